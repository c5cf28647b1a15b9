// Crash safety of every command that writes a level: each is run once per system call that
// writes, syncs, renames, links or removes, killed at that call (strace's fault injection), and
// what is left on disk must be a level the game loads: the old one, the new one, or (where
// textures are added) the old scene with new textures that nothing uses yet. A full disk and a
// read-only level folder end with a clear line, exit status 2 and nothing changed.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "crash/CrashSupport.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using namespace crash;

// One command under test: it works on the level "demo" in `level`, prepared from the demo level.
struct Scenario {
    const char* name;
    std::function<void(const fs::path& level)> prepare;
    std::function<std::string(const fs::path& level)> command;
    // Checks what a kill left, given the level before and after an uninterrupted run.
    std::function<void(const fs::path& level, const Snapshot& before, const Snapshot& after, int verifiedBefore)> check;
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// The files a save replaces whole are each the old or the new version, and the scene is new only
// when the texture index is: the index may be ahead of the scene, never behind it.
void checkOldOrNewLevel(const fs::path& level, const Snapshot& before, const Snapshot& after, int verifiedBefore)
{
    const Snapshot now = snapshot(level);
    for (const char* file : {"demo.scn", "demo.grf", "demo-130.pid"}) {
        const std::string& bytes = now.at(file);
        EXPECT_TRUE(bytes == before.at(file) || bytes == after.at(file)) << file << " is neither the old nor the new one";
    }
    if (now.at("demo.grf") != before.at("demo.grf")) {
        EXPECT_EQ(now.at("demo-130.pid"), after.at("demo-130.pid")) << "the scene is ahead of the texture index";
    }
    EXPECT_TRUE(levelReads(level, "demo"));
    EXPECT_LE(verifyStatus(level, "demo"), verifiedBefore);
}



// An undo stopped at any step leaves a level that loads, its scene never ahead of its index; run
// again, `undo` completes the stopped undo and stops there. The level is then the one the undo
// went back to, never the one before it, which one more step back would bring; only an undo that
// had finished (its note gone) is undone by the second run.
void checkUndoStoppedThenRunAgain(const fs::path& level, const Snapshot& before, const Snapshot& after,
                                  int verifiedBefore)
{
    EXPECT_TRUE(levelReads(level, "demo"));
    EXPECT_LE(verifyStatus(level, "demo"), verifiedBefore);
    std::set<std::uint32_t> allowed = missingTextures(before);
    allowed.merge(missingTextures(after));
    for (const std::uint32_t id : missingTextures(level, "demo"))
        EXPECT_TRUE(allowed.contains(id)) << "the scene names texture " << id << ", which the index in place lacks";

    const Snapshot now = snapshot(level);
    const bool noted = fs::exists(level / "demo.pondrel-backups" / "undo-in-progress");
    const bool untouched = wholeFiles(now) == wholeFiles(before);
    const bool finished = !noted && wholeFiles(now) == wholeFiles(after);
    ASSERT_TRUE(noted || untouched || finished) << "a stopped undo left a mix of files and no note";
    const ShellRun again = shell(kCli + " undo " + (level / "demo.scn").string() + kBase);
    EXPECT_EQ(again.status, 0) << again.out;
    if (noted) {
        EXPECT_NE(again.out.find("An undo of this level that was stopped has been completed"), std::string::npos)
            << again.out;
    }
    EXPECT_EQ(wholeFiles(snapshot(level)), wholeFiles(finished ? before : after));
    EXPECT_FALSE(fs::exists(level / "demo.pondrel-backups" / "undo-in-progress"));
}

const Scenario kScenarios[] = {
    {"ImportDirectory", [](const fs::path&) {},
     [](const fs::path& level) {
         return kCli + " import " + (level / "demo.scn").string() + " --directory " + sampleModels().string() + kBase;
     },
     checkOldOrNewLevel},
    {"UpdateSwp",
     // The import's textures are taken out of the index again: the scene names them, the pages
     // hold them, but the index does not.
     [](const fs::path& level) {
         const std::string pid = bytesOf(level / "demo-130.pid");
         ASSERT_EQ(shell(kCli + " import " + (level / "demo.scn").string() + " --directory " + sampleModels().string() + kBase)
                       .status,
                   0);
         std::ofstream(level / "demo-130.pid", std::ios::binary) << pid;
         fs::remove_all(level / "demo.pondrel-backups");
     },
     [](const fs::path& level) {
         return kCli + " update-swp " + (level / "demo.scn").string() + " " + sampleModels().string() + kBase;
     },
     checkOldOrNewLevel},
    // Arranging: a copy, which the GRF alone carries.
    {"Place", [](const fs::path&) {},
     [](const fs::path& level) {
         return kCli + " place " + (level / "demo.scn").string() + " Crate-1 --copy Crate-9 --position 10 20 0" + kBase;
     },
     checkOldOrNewLevel},
    {"RenameByCopy", [](const fs::path&) {},
     [](const fs::path& level) { return kCli + " rename " + (level / "demo.scn").string() + " castle" + kBase; },
     [](const fs::path& level, const Snapshot& before, const Snapshot&, int verifiedBefore) {
         const Snapshot now = snapshot(level);
         for (const auto& [file, bytes] : before)
             EXPECT_EQ(now.at(file), bytes) << file << " of the old level changed";
         EXPECT_LE(verifyStatus(level, "demo"), verifiedBefore);
     }},
    {"RenameByMove", [](const fs::path&) {},
     [](const fs::path& level) {
         return kCli + " rename " + (level / "demo.scn").string() + " castle --move" + kBase;
     },
     [](const fs::path& level, const Snapshot& before, const Snapshot&, int verifiedBefore) {
         // At least one whole level: the old one untouched, or the new one complete.
         const Snapshot now = snapshot(level);
         bool oldComplete = true;
         for (const auto& [file, bytes] : before)
             oldComplete = oldComplete && now.contains(file) && now.at(file) == bytes;
         if (oldComplete)
             return;
         ASSERT_TRUE(levelReads(level, "castle")) << "neither level is complete";
         EXPECT_LE(verifyStatus(level, "castle"), verifiedBefore);
     }},
    {"Extract",
     [](const fs::path&) {},
     [](const fs::path& level) {
         return kCli + " extract " + (level / "demo.scn").string() + " Crate --output " + level.parent_path().string() +
                kBase;
     },
     [](const fs::path& level, const Snapshot& before, const Snapshot&, int) {
         EXPECT_EQ(snapshot(level), before);
         const fs::path model = level.parent_path() / "Crate.grf";
         if (fs::exists(model)) {
             SceneFile scene;
             EXPECT_TRUE(SceneReader(nullptr).read(scene, model));
         }
     }},
    // A model as glTF: its values file first, then the model, each whole; a model that is there
    // has its values file beside it.
    {"ExtractAsGlb",
     [](const fs::path&) {},
     [](const fs::path& level) {
         return kCli + " extract " + (level / "demo.scn").string() + " Signpost --format glb --output " +
                level.parent_path().string() + kBase;
     },
     [](const fs::path& level, const Snapshot& before, const Snapshot&, int) {
         EXPECT_EQ(snapshot(level), before);
         const fs::path model = level.parent_path() / "Signpost.glb";
         if (fs::exists(model)) {
             const std::string glb = bytesOf(model);
             ASSERT_GE(glb.size(), 12u);
             const auto length = static_cast<std::uint32_t>(static_cast<unsigned char>(glb[8]) |
                                                             static_cast<unsigned char>(glb[9]) << 8 |
                                                             static_cast<unsigned char>(glb[10]) << 16 |
                                                             static_cast<unsigned char>(glb[11]) << 24);
             EXPECT_EQ(glb.substr(0, 4), "glTF");
             EXPECT_EQ(length, glb.size()) << "the model is whole";
             EXPECT_TRUE(bytesOf(level.parent_path() / "Signpost.values.txt").ends_with("}\n"));
         }
     }},
    {"Undo",
     [](const fs::path& level) {
         ASSERT_EQ(shell(kCli + " import " + (level / "demo.scn").string() + " --directory " + sampleModels().string() + kBase)
                       .status,
                   0);
     },
     [](const fs::path& level) { return kCli + " undo " + (level / "demo.scn").string() + kBase; },
     checkUndoStoppedThenRunAgain},
    // Going back to the import: its scene needs the textures of its own index, which must come
    // first (the undo before it puts the scene first).
    {"UndoOfTheUndo",
     [](const fs::path& level) {
         ASSERT_EQ(shell(kCli + " import " + (level / "demo.scn").string() + " --directory " + sampleModels().string() + kBase)
                       .status,
                   0);
         ASSERT_EQ(shell(kCli + " undo " + (level / "demo.scn").string() + kBase).status, 0);
     },
     [](const fs::path& level) { return kCli + " undo " + (level / "demo.scn").string() + kBase; },
     checkUndoStoppedThenRunAgain},
};

class KilledAtEveryWrite : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / (std::string("crash-") + GetParam().name);
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path fresh(const std::string& name)
    {
        const fs::path level = root / name / "level";
        copyFolder(root / "pristine", level);
        return level;
    }

    fs::path root;
};

TEST_P(KilledAtEveryWrite, LeavesALevelThatLoads)
{
    if (shell("strace -V").status != 0)
        GTEST_SKIP() << "strace is not installed";
    const Scenario& s = GetParam();
    copyFolder(kExamples / "demo", root / "pristine");
    s.prepare(root / "pristine");
    const Snapshot before = snapshot(root / "pristine");
    const int verifiedBefore = verifyStatus(root / "pristine", "demo");

    // The folders have names of one length: the SCN names its GRF by its whole path.
    const fs::path whole = fresh("whole1");
    const ShellRun complete = shell(s.command(whole));
    ASSERT_LE(complete.status, 1) << complete.out;
    Snapshot after = snapshot(whole);
    for (auto& [file, bytes] : after)
        for (std::size_t at; (at = bytes.find("whole1")) != std::string::npos;)
            bytes.replace(at, 6, "killed");

    const std::map<std::string, int> counts = countCalls(s.command(fresh("count1")));
    ASSERT_FALSE(counts.empty());
    int runs = 0, killed = 0;
    for (const auto& [call, count] : counts) {
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(call + " number " + std::to_string(n));
            const fs::path level = fresh("killed");
            fs::remove(level.parent_path().parent_path() / "Crate.grf");
            for (const char* model : {"Signpost.glb", "Signpost.values.txt"})
                fs::remove(level.parent_path() / model);
            const ShellRun run = shell("strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
                                       ":signal=KILL:when=" + std::to_string(n) + " " + s.command(level) + " >/dev/null");
            ++runs;
            if (run.status == 128 + SIGKILL)
                ++killed;
            s.check(level, before, after, verifiedBefore);
            if (HasFailure())
                return;
        }
    }
    // The command itself was killed in most runs (a kill in the 3DS reading child is survived).
    EXPECT_GT(killed, runs / 2) << killed << " of " << runs << " runs were killed";
    std::printf("%s: killed at %d of %d writing calls\n", s.name, killed, runs);
}

INSTANTIATE_TEST_SUITE_P(Commands, KilledAtEveryWrite, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& test) { return std::string(test.param.name); });

class RefusedWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / "refused";
        fs::remove_all(root);
        copyFolder(kExamples / "demo", root / "level");
        before = snapshot(root / "level");
    }
    void TearDown() override { fs::remove_all(root); }
    std::string import() const
    {
        return kCli + " import " + (root / "level" / "demo.scn").string() + " --directory " + sampleModels().string() + kBase;
    }
    fs::path root;
    Snapshot before;
};

TEST_F(RefusedWrites, AFullDiskIsAClearErrorAndChangesNothing)
{
    // Files may grow to 16 KB: the texture pages (6 MB already) cannot take a byte more.
    const ShellRun run = shell("sh -c 'ulimit -f 16; exec " + import() + "'");
    EXPECT_EQ(run.status, 2) << run.out;
    const std::size_t line = run.out.find("ERROR: cannot write the texture pages");
    ASSERT_NE(line, std::string::npos) << run.out;
    // With the system's reason.
    EXPECT_NE(run.out.substr(line, run.out.find('\n', line) - line).find(std::strerror(EFBIG)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ERROR: the level was not saved"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Saving GRF"), std::string::npos) << run.out;
    EXPECT_EQ(snapshot(root / "level"), before);
    EXPECT_TRUE(!fs::exists(root / "level" / "demo.pondrel-backups") ||
                fs::is_empty(root / "level" / "demo.pondrel-backups"));
}

TEST_F(RefusedWrites, AReadOnlyLevelFolderIsRefusedBeforeAnyWork)
{
    if (shell("setpriv --version").status != 0)
        GTEST_SKIP() << "setpriv is not installed";
    // Files anyone may write, in a folder only its owner (the administrator) may change: the
    // command runs as another user, who could rewrite the files in place but not save them whole.
    for (fs::path p = root / "level"; p != p.parent_path() && p != "/tmp"; p = p.parent_path())
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const auto& entry : fs::directory_iterator(root / "level"))
        fs::permissions(entry.path(), fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    const ShellRun run = shell("TMPDIR=/tmp setpriv --reuid=65534 --regid=65534 --clear-groups " + import());
    if (run.out.find("Operation not permitted") != std::string::npos)
        GTEST_SKIP() << "this machine does not let the tests change user: " << run.out;
    EXPECT_EQ(run.status, 2) << run.out;
    // The program names level folders in lower case, as the game does.
    std::string folder = (root / "level").string() + "/";
    std::transform(folder.begin(), folder.end(), folder.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(run.out, "[Read-Only Folder]\nFolder \"" + folder + "\"\nis read-only, cannot save level.\n");
    EXPECT_EQ(snapshot(root / "level"), before);
}

}  // namespace
}  // namespace pondrel
