// Faults that are no crash: two programs racing on one level (one held up inside its save with
// strace's delay_enter), and saves whose writes fail (strace's error injection) after their backup
// was made. Two imports end with both models stored, or one refused with nothing changed; a failed
// save keeps a backup exactly when it replaced a file, and that backup brings the level back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "crash/CrashSupport.h"
#include "platform/FileSystem.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using namespace crash;

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (shell("strace -V").status != 0)
            GTEST_SKIP() << "strace is not installed";
        root = fs::temp_directory_path() / "faults";
        level = root / "level";
        fs::remove_all(root);
        fs::create_directories(root);
        copyFolder(kExamples / "demo", level);
        before = snapshot(level);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string scn() const { return (level / "demo.scn").string(); }
    std::string import(const std::string& model, const std::string& options = "") const
    {
        return kCli + " import " + scn() + " " + (sampleModels() / model).string() + options + kBase;
    }
    bool levelHasMesh(const std::string& name) const
    {
        SceneFile scene;
        EXPECT_TRUE(SceneReader(nullptr).read(scene, level / "demo.grf"));
        for (const auto& mesh : scene.meshes)
            if (mesh->name == name)
                return true;
        return false;
    }

    fs::path root;
    fs::path level;
    Snapshot before;
};

// ---- two programs on one level ----

struct RaceRun {
    ShellRun first, second;
};

// The first command runs under strace, held up for 3 s at its first write of texture pixels (a
// write to the level's SWP), which is inside its save with the level's lock held; the second
// starts once the lock file names the first program (or after 20 s, should it never).
RaceRun race(const fs::path& folder, const std::string& first, const std::string& second)
{
    const fs::path lock = folder / "level" / "demo.pondrel-lock";
    const fs::path swp = folder / "level" / "demo-130.swp";
    const std::string script = "( strace -f -qq -o /dev/null -P " + swp.string() +
                               " -e trace=pwrite64 -e inject=pwrite64:delay_enter=3000000:when=1 " + first + " > " +
                               (folder / "first.out").string() + " 2>&1; echo $? > " +
                               (folder / "first.status").string() + " ) & i=0; while [ ! -s " + lock.string() +
                               " ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; " + second + " > " + (folder / "second.out").string() +
                               " 2>&1; echo $? > " + (folder / "second.status").string() + "; wait";
    shell(script);
    RaceRun run;
    for (auto [which, name] : {std::pair{&run.first, "first"}, std::pair{&run.second, "second"}}) {
        which->out = bytesOf(folder / (std::string(name) + ".out"));
        which->status = std::stoi(bytesOf(folder / (std::string(name) + ".status")));
    }
    return run;
}

TEST_F(Faults, ASecondImportIsRefusedWhileTheFirstHoldsTheLevel)
{
    const RaceRun run = race(root, import("log.tpm"), import("barrel.3ds"));
    EXPECT_EQ(run.first.status, 0) << run.first.out;
    EXPECT_EQ(run.second.status, 2) << run.second.out;
    const std::string refusal = "ERROR: level \"demo\" is being changed by pondrel-cli (process ";
    EXPECT_NE(run.second.out.find(refusal), std::string::npos) << run.second.out;
    EXPECT_TRUE(run.second.out.ends_with("; nothing was changed.\n")) << run.second.out;
    EXPECT_EQ(run.second.out.find("Loading object import files"), std::string::npos) << run.second.out;

    EXPECT_TRUE(levelHasMesh("Log"));
    EXPECT_FALSE(levelHasMesh("Barrel"));
    EXPECT_TRUE(missingTextures(level, "demo").empty());
    EXPECT_EQ(verifyStatus(level, "demo"), 0);
    EXPECT_FALSE(fs::exists(level / "demo.pondrel-lock"));
}

TEST_F(Faults, ASecondImportThatWaitsStoresItsModelAfterTheFirst)
{
    const RaceRun run = race(root, import("log.tpm"), import("barrel.3ds", " --wait 120"));
    EXPECT_EQ(run.first.status, 0) << run.first.out;
    EXPECT_EQ(run.second.status, 0) << run.second.out;
    EXPECT_NE(run.second.out.find("Level \"demo\" is being changed by pondrel-cli (process "), std::string::npos)
        << run.second.out;
    EXPECT_NE(run.second.out.find("; waiting up to 120 seconds for it...\nThe level is free again.\n"),
              std::string::npos)
        << run.second.out;

    // Both models, and every texture the saved scene names is in the saved index.
    EXPECT_TRUE(levelHasMesh("Log"));
    EXPECT_TRUE(levelHasMesh("Barrel"));
    EXPECT_TRUE(missingTextures(level, "demo").empty());
    EXPECT_EQ(verifyStatus(level, "demo"), 0);
    EXPECT_EQ(generations(level, "demo"), (std::vector<std::string>{"1", "2"}));
}

// ---- saves that fail after their backup was made ----

// The n-th call of `call` (over all processes) whose line in a trace holds `needle`, counted among
// all calls of that name; 0 when there is none.
int callNumber(const std::string& command, const std::string& call, const std::string& needle)
{
    const fs::path trace = fs::temp_directory_path() / "renames.trace";
    shell("strace -f -qq -s 4096 -o " + trace.string() + " -e trace=" + call + " " + command + " >/dev/null");
    std::ifstream in(trace);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find(call + "(") == std::string::npos)
            continue;
        ++number;
        if (line.find(needle) != std::string::npos)
            return number;
    }
    return 0;
}

// The call that renames a path over the level's GRF: rename or renameat, whichever the system's
// library uses.
std::pair<std::string, int> grfRename(const std::string& command)
{
    for (const char* call : {"rename", "renameat", "renameat2"})
        if (const int number = callNumber(command, call, "demo.grf\""); number > 0)
            return {call, number};
    return {"", 0};
}

// With new textures, the texture index has been replaced when the GRF cannot be: the backup holds
// the only copy of the index before, so it stays, and `undo` brings the level back. Without new
// textures nothing was replaced, and the backup, which would only repeat the files in place, goes.
TEST_F(Faults, AGrfThatCannotBeSavedKeepsTheBackupOnlyWhenTheIndexWasReplaced)
{
    struct Case {
        const char* label;
        std::string command;
        bool indexReplaced;
    };
    // A model without textures.
    std::ofstream(root / "plain.tpm") << "mesh Plain\n{\n    v = 0, 0, 0\n    v = 1, 0, 0\n    v = 0, 1, 0\n"
                                         "    t = 0, 0\n    n = 0, 0, 1\n    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n}\n"
                                         "instance Plain\n{\n    mesh = Plain\n}\n";
    std::ofstream(root / "plain.values.txt") << "group Plain = {\n    string Class = \"CInstance\"\n}\n";
    const Case cases[] = {
        {"NewTextures", import("log.tpm"), true},
        {"NoNewTextures", kCli + " import " + scn() + " " + (root / "plain.tpm").string() + kBase, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        copyFolder(kExamples / "demo", level);
        const auto [call, number] = grfRename(c.command);
        ASSERT_GT(number, 0) << "no rename over the GRF";
        copyFolder(kExamples / "demo", level);
        const ShellRun run = shell("strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
                                   ":error=EIO:when=" + std::to_string(number) + " " + c.command);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.out.find("ERROR: could not save \"" + toLowerAscii(level.string()) + "/demo.grf\": "),
                  std::string::npos)
            << run.out;
        const Snapshot now = snapshot(level);
        EXPECT_EQ(now.at("demo.grf"), before.at("demo.grf"));
        EXPECT_EQ(now.at("demo.scn"), before.at("demo.scn"));
        EXPECT_EQ(now.at("demo-130.pid") != before.at("demo-130.pid"), c.indexReplaced);
        if (!c.indexReplaced) {
            EXPECT_TRUE(generations(level, "demo").empty());
            continue;
        }
        ASSERT_EQ(generations(level, "demo"), std::vector<std::string>{"1"});
        EXPECT_EQ(bytesOf(level / "demo.pondrel-backups" / "1" / "demo-130.pid"), before.at("demo-130.pid"));
        const ShellRun undo = shell(kCli + " undo " + scn() + kBase);
        EXPECT_EQ(undo.status, 0) << undo.out;
        EXPECT_EQ(wholeFiles(snapshot(level)), wholeFiles(before));
    }
}

// Every writing call of an import fails in turn (as a full disk, a lost device or a refused rename
// would make it): each file the save replaces whole is the old or the new one, the scene never
// ahead of its index, and a backup is left exactly when a file was replaced, holding the old files.
TEST_F(Faults, AnImportWhoseWritesFailLeavesABackupExactlyWhenAFileWasReplaced)
{
    const std::string command = kCli + " import " + scn() + " --directory " + sampleModels().string() + kBase;
    const ShellRun complete = shell(command);
    ASSERT_EQ(complete.status, 0) << complete.out;
    const Snapshot after = snapshot(level);
    copyFolder(kExamples / "demo", level);
    const std::map<std::string, int> counts = countCalls(command);
    ASSERT_FALSE(counts.empty());
    int runs = 0, failedSaves = 0;
    for (const auto& [call, count] : counts) {
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(call + " number " + std::to_string(n));
            copyFolder(kExamples / "demo", level);
            const ShellRun run = shell("strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
                                       ":error=EIO:when=" + std::to_string(n) + " " + command);
            ++runs;
            const Snapshot now = snapshot(level);
            for (const char* file : {"demo.scn", "demo.grf", "demo-130.pid"})
                EXPECT_TRUE(now.at(file) == before.at(file) || now.at(file) == after.at(file)) << file << run.out;
            EXPECT_TRUE(missingTextures(level, "demo").empty()) << run.out;
            const bool replaced = wholeFiles(now) != wholeFiles(before);
            if (!replaced) {
                EXPECT_TRUE(generations(level, "demo").empty()) << run.out;
            } else {
                ASSERT_EQ(generations(level, "demo"), std::vector<std::string>{"1"}) << run.out;
                for (const char* file : {"demo.scn", "demo.grf", "demo-130.pid"})
                    EXPECT_EQ(bytesOf(level / "demo.pondrel-backups" / "1" / file), before.at(file)) << file;
            }
            if (replaced && wholeFiles(now) != wholeFiles(after))
                ++failedSaves;
            if (HasFailure())
                return;
        }
    }
    std::printf("failed at %d writing calls, %d saves stopped after replacing a file\n", runs, failedSaves);
    EXPECT_GT(failedSaves, 0);
}

}  // namespace
}  // namespace pondrel
