// pondrel-cli facing level folders and model files from strangers, and being stopped: a level
// whose files lead outside its folder is refused by every command that changes a level; --wait
// takes only a number of seconds it can count; a command killed while its reader is busy leaves
// the level free at once; a command stopped by SIGTERM or SIGINT leaves no scratch folder, reader
// or lock behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliRun.h"
#include "support/Files.h"

extern char** environ;

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::CliRun;
using test::fileText;
using test::runCli;

class LevelSafety : public test::PondrelCli {
protected:
    void SetUp() override
    {
        PondrelCli::SetUp();
        level = dir / "level";
        fs::create_directories(level);
        for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_EXAMPLES) / "demo"))
            fs::copy_file(entry.path(), level / entry.path().filename());
        scn = (level / "demo.scn").string();
        base = " --base " + std::string(PONDREL_SHARE);
    }

    // A model that Assimp takes seconds to read: a grid of `side` x `side` squares in an OBJ.
    std::string slowModel(int side = 700) const
    {
        const fs::path path = dir / "models" / "grid.obj";
        fs::create_directories(path.parent_path());
        std::ofstream obj(path);
        for (int j = 0; j <= side; ++j)
            for (int i = 0; i <= side; ++i)
                obj << "v " << i << ' ' << j << " 0\n";
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const int a = j * (side + 1) + i + 1, b = a + 1, c = a + side + 1, d = c + 1;
                obj << "f " << a << ' ' << b << ' ' << d << "\nf " << a << ' ' << d << ' ' << c << '\n';
            }
        return path.string();
    }

    // Starts pondrel-cli with `arguments`, its output to `output`; its pid.
    pid_t startCli(const std::vector<std::string>& arguments, const fs::path& output) const
    {
        std::vector<std::string> words = {PONDREL_CLI};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        pid_t pid = -1;
        const int started = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        return started == 0 ? pid : -1;
    }

    // The first child of `pid` that shows up within 20 s (its reader), or -1.
    static pid_t firstChildOf(pid_t pid)
    {
        const fs::path children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
        for (const auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            pid_t child = -1;
            if (std::ifstream(children) >> child)
                return child;
            std::this_thread::sleep_for(2ms);
        }
        return -1;
    }

    static bool goneWithin(pid_t pid, std::chrono::milliseconds time)
    {
        for (const auto until = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < until;) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            bool zombie = false;
            for (; std::getline(status, line);)
                zombie = zombie || line.starts_with("State:\tZ");
            if (!status.is_open() || zombie)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    static std::vector<std::string> scratchFolders()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
            if (entry.path().filename().string().starts_with("pondrel-cli-"))
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path level;
    std::string scn, base;
};

// ---- links outside the level's folder ----

struct ChangingCommand {
    const char* label;
    std::string arguments;  // after the level's scene file
};

void PrintTo(const ChangingCommand& c, std::ostream* os) { *os << c.label; }

class ALinkOutsideTheLevel : public LevelSafety, public ::testing::WithParamInterface<ChangingCommand> {};

// The demo's texture pages become a link to a file elsewhere: every command that changes the
// level refuses with one line, changes nothing, and the file the link leads to stays byte for byte.
TEST_P(ALinkOutsideTheLevel, IsRefusedByEveryCommandThatChangesIt)
{
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    const fs::path thesis = outside / "thesis.dat";
    test::writeFile(thesis, std::vector<std::uint8_t>(3 << 20, 0x42));
    fs::remove(level / "demo-130.swp");
    fs::create_symlink(thesis, level / "demo-130.swp");
    const std::string models = (fs::path(PONDREL_EXAMPLES) / "models").string();
    std::string arguments = GetParam().arguments;
    if (const auto at = arguments.find("MODELS"); at != std::string::npos)
        arguments.replace(at, 6, models);
    const CliRun run = runCli(GetParam().label + std::string(" ") + scn + " " + arguments + base, dir / "err.txt");
    EXPECT_EQ(run.status, 2) << run.out << fileText(dir / "err.txt");
    EXPECT_NE(run.out.find("ERROR: the file \"" + (level / "demo-130.swp").string() + "\" of level \"demo\" leads to \"" +
                           fs::canonical(thesis).string() + "\", outside the level's folder"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(test::fileBytes(thesis), std::vector<std::uint8_t>(3 << 20, 0x42));
    EXPECT_FALSE(fs::exists(level / "newdemo.scn"));
}

INSTANTIATE_TEST_SUITE_P(Commands, ALinkOutsideTheLevel,
                         ::testing::Values(ChangingCommand{"import", "--directory MODELS --force"},
                                           ChangingCommand{"update-swp", "MODELS --force"},
                                           ChangingCommand{"place", "Signpost --position 1 2 3"},
                                           ChangingCommand{"rename", "newdemo"},
                                           ChangingCommand{"undo", ""}),
                         [](const auto& p) {
                             std::string name = p.param.label;
                             std::erase(name, '-');
                             return name;
                         });

// ---- --wait ----

class WaitOutOfRange : public LevelSafety, public ::testing::WithParamInterface<const char*> {};

// A wait that cannot be counted is refused as a wrong command line, before anything is opened.
TEST_P(WaitOutOfRange, IsAWrongCommandLine)
{
    const CliRun run = runCli("undo " + scn + " --wait " + GetParam() + base, dir / "err.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string line = fileText(dir / "err.txt");
    EXPECT_TRUE(line.starts_with("pondrel-cli undo: --wait: '" + std::string(GetParam()) + "'")) << line;
    EXPECT_NE(line.find("86400"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
}

INSTANTIATE_TEST_SUITE_P(Values, WaitOutOfRange, ::testing::Values("nan", "inf", "1e10", "1e17", "86401", "-1"),
                         [](const auto& p) {
                             std::string name;
                             for (const char c : std::string(p.param))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST_F(LevelSafety, TheLongestWaitIsADay)
{
    const CliRun run = runCli("undo " + scn + " --wait 86400" + base, dir / "err.txt");
    EXPECT_EQ(run.status, 1) << fileText(dir / "err.txt");  // no backup to go back to
    EXPECT_NE(run.out.find("There is no backup of level \"demo\" to go back to.\n"), std::string::npos) << run.out;
}

// ---- stopped while its reader is busy ----

// Killed without a chance to do anything, the command's reader goes with it and holds nothing: a
// second import of the level, allowed to wait a second, takes the lock.
TEST_F(LevelSafety, AKilledImportLeavesTheLevelFreeAtOnce)
{
    const pid_t cli = startCli({"import", scn, slowModel(), "--force", "--base", PONDREL_SHARE}, dir / "first.txt");
    ASSERT_GT(cli, 0);
    const pid_t reader = firstChildOf(cli);
    ASSERT_GT(reader, 0) << fileText(dir / "first.txt");
    ASSERT_EQ(::kill(cli, SIGKILL), 0);
    ASSERT_EQ(::waitpid(cli, nullptr, 0), cli);
    const CliRun second = runCli("import " + scn + " " + (fs::path(PONDREL_EXAMPLES) / "models" / "crate.tpm").string() +
                                     " --wait 1" + base,
                                 dir / "err.txt");
    EXPECT_NE(second.status, 2) << second.out << fileText(dir / "err.txt");
    EXPECT_EQ(second.out.find("is still being changed"), std::string::npos) << second.out;
    EXPECT_TRUE(goneWithin(reader, 1s));
}

// SIGTERM and SIGINT end the command as they would have, and nothing of it is left: no reader, no
// scratch folder, no lock file.
class StopSignal : public LevelSafety, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, LeavesNothingBehind)
{
    const std::vector<std::string> scratchBefore = scratchFolders();
    const pid_t cli = startCli({"import", scn, slowModel(), "--force", "--base", PONDREL_SHARE}, dir / "first.txt");
    ASSERT_GT(cli, 0);
    const pid_t reader = firstChildOf(cli);
    ASSERT_GT(reader, 0) << fileText(dir / "first.txt");
    ASSERT_EQ(::kill(cli, GetParam()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(cli, &status, 0), cli);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    EXPECT_TRUE(goneWithin(reader, 1s));
    EXPECT_EQ(scratchFolders(), scratchBefore);
    EXPECT_FALSE(fs::exists(level / "demo.pondrel-lock"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& p) { return std::string(p.param == SIGTERM ? "Sigterm" : "Sigint"); });

}  // namespace
}  // namespace pondrel
