// The desktop program as it ships, under a virtual display: the program's own main.cpp, linked with
// the libraries the program links and a driver that plays the user (DesktopDriver.cpp), goes
// through every action on a copy of the demo level. The test then reads what is on disk, the text
// the messages window showed and the program's exit status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "level/SceneFile.h"
#include "level/SceneReader.h"
#include "support/Files.h"

extern char** environ;

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using test::fileBytes;
using test::fileText;
using test::TemporaryFolder;

// One X server for the test program: Xvfb, on the first free display, which it writes to a pipe.
// Its screen has a common desktop's size, on which the messages window, a question and a view of
// the level stand side by side.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char number[32] = {};
        std::size_t got = 0;
        while (got + 1 < sizeof number) {
            const ssize_t n = ::read(ready[0], number + got, sizeof number - 1 - got);
            if (n <= 0 || std::memchr(number, '\n', got + static_cast<std::size_t>(n)))
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(ready[0]);
        const std::string text(number);
        if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])))
            display_ = ":" + text.substr(0, text.find_first_not_of("0123456789"));
    }
    ~VirtualDisplay()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not end by itself
    std::string errors;
};

class DesktopProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new VirtualDisplay; }
    static void TearDownTestSuite()
    {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        fs::create_directories(home());
        fs::create_directories(level());
        fs::create_directories(out());
        for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_EXAMPLES) / "demo"))
            fs::copy_file(entry.path(), level() / entry.path().filename());
        fs::copy(fs::path(PONDREL_EXAMPLES) / "models", models());
        // Without Wine, the game's installation comes from the settings.
        std::ofstream(home() / "Pondrel.ini") << "[Registry]\nData Drive=\nInstalled Directory=\nPatch Dir=\n";
    }

    // What the driver wrote (screenshots, the windows' texts) is kept when the test fails, in the
    // test's working folder, and always when $PONDREL_DESKTOP_KEEP names a folder.
    void TearDown() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("desktop-") + test->name();
        fs::path keep;
        if (const char* folder = std::getenv("PONDREL_DESKTOP_KEEP"))
            keep = fs::path(folder) / name;
        else if (HasFailure())
            keep = fs::current_path() / name;
        if (keep.empty())
            return;
        std::error_code ignored;
        fs::remove_all(keep, ignored);
        fs::create_directories(keep.parent_path(), ignored);
        fs::copy(out(), keep, fs::copy_options::recursive, ignored);
        fs::copy(home() / "Pondrel_log.txt", keep / "Pondrel_log.txt", ignored);
    }

    fs::path home() const { return folder_.path() / "home"; }
    fs::path level() const { return folder_.path() / "level"; }
    fs::path models() const { return folder_.path() / "models"; }
    fs::path out() const { return folder_.path() / "out"; }
    std::string scn() const { return (level() / "demo.scn").string(); }

    // Runs the program through `steps` (tab-separated words, one step a line).
    ProgramRun run(const std::vector<std::string>& steps)
    {
        {
            std::ofstream script(folder_.path() / "script.txt");
            for (const std::string& step : steps)
                script << step << '\n';
        }
        std::vector<std::string> settings = {
            "DISPLAY=" + display_->name(),
            "PONDREL_HOME=" + home().string(),
            "PONDREL_DRIVER_SCRIPT=" + (folder_.path() / "script.txt").string(),
            "PONDREL_DRIVER_OUT=" + out().string(),
            "HOME=" + folder_.path().string(),
            "WINEPREFIX=" + (folder_.path() / "no-wine").string(),
            "QT_QPA_PLATFORM=xcb",
        };
        for (char** variable = environ; *variable; ++variable) {
            const std::string entry = *variable;
            const std::string name = entry.substr(0, entry.find('='));
            if (std::none_of(settings.begin(), settings.end(),
                             [&](const std::string& set) { return set.compare(0, name.size() + 1, name + "=") == 0; }))
                settings.push_back(entry);
        }
        std::vector<char*> env;
        for (std::string& entry : settings)
            env.push_back(entry.data());
        env.push_back(nullptr);

        const fs::path errors = folder_.path() / "stderr.txt";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string program = PONDREL_DRIVEN;
        char* argv[] = {program.data(), nullptr};
        pid_t pid = -1;
        ProgramRun result;
        if (posix_spawn(&pid, program.c_str(), &files, nullptr, argv, env.data()) != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return result;
        }
        posix_spawn_file_actions_destroy(&files);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.errors = fileText(errors);
        return result;
    }

    // What the driver's step "view NAME" wrote: the lines but the count of colours, and that count.
    struct ViewReport {
        std::string text;
        int colours = 0;
    };
    ViewReport viewReport(const std::string& name) const
    {
        ViewReport report;
        std::istringstream lines(fileText(out() / (name + ".txt")));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("colours=", 0) == 0)
                report.colours = std::atoi(line.c_str() + 8);
            else
                report.text += line + "\n";
        }
        return report;
    }
    // A picture of the level has many colours (its textures, light and shade); an empty or failed
    // one has a handful.
    static constexpr int kDrawnColours = 100;

    // The messages window's text when the n-th action had finished.
    std::string messages(int n) const { return fileText(out() / ("messages-" + std::to_string(n) + ".txt")); }

    static std::vector<std::string> meshNames(const fs::path& grf)
    {
        SceneFile scene;
        SceneReader reader(nullptr);
        EXPECT_TRUE(reader.read(scene, grf)) << reader.error();
        std::vector<std::string> names;
        for (const auto& mesh : scene.meshes)
            names.push_back(mesh->name);
        return names;
    }

    static bool holds(const std::vector<std::string>& names, const std::string& name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    static std::string step(std::initializer_list<std::string> words)
    {
        std::string line;
        for (const std::string& word : words)
            line += (line.empty() ? "" : "\t") + word;
        return line;
    }

    std::vector<std::string> startSteps() const
    {
        return {step({"box", "Pondrel Technology Preview", "OK"}), step({"shot", "select-action"})};
    }

    static inline VirtualDisplay* display_ = nullptr;
    TemporaryFolder folder_;
};

TEST_F(DesktopProgram, ImportsAFileAnsweringYesThenLeavesTheLevelAloneAnsweringNo)
{
    std::vector<std::string> steps = startSteps();
    const std::vector<std::string> first = {
        step({"select", "1010"}),
        step({"choose", scn()}),
        step({"choose", (models() / "stump.tpm").string()}),
        step({"options"}),
        step({"view", "preview", "Confirm Save Level"}),
        step({"beside", "Confirm Save Level"}),
        step({"shot", "save-question"}),
        step({"close-view"}),
        step({"box", "Confirm Save Level", "Yes"}),
        step({"finished"}),
        step({"shot", "import-finished"}),
        step({"close"}),
        step({"gone"}),
        step({"select", "1010"}),
        step({"choose", scn()}),
        step({"choose", (models() / "barrel.3ds").string()}),
        step({"options"}),
        step({"box", "Confirm Save Level", "No"}),
        step({"finished"}),
        step({"close"}),
        step({"select", "2"}),
    };
    steps.insert(steps.end(), first.begin(), first.end());
    const ProgramRun result = run(steps);
    ASSERT_EQ(result.status, 0) << result.errors;

    const std::vector<std::string> meshes = meshNames(level() / "demo.grf");
    EXPECT_TRUE(holds(meshes, "Stump")) << "the first import was saved";
    EXPECT_FALSE(holds(meshes, "Barrel")) << "the second was not";
    EXPECT_NE(messages(1).find("Saving SCN"), std::string::npos) << messages(1);
    EXPECT_NE(messages(2).find("Save level canceled."), std::string::npos) << messages(2);
    EXPECT_EQ(fileText(out() / "beside.txt"), "blocks=0 covers=0\n")
        << "the save question neither blocks nor covers the lines it asks the user to review";
    // Beside the question, the level as the save writes it; closing it left the question up.
    const ViewReport preview = viewReport("preview");
    EXPECT_EQ(preview.text, "windows=1\ntitle=View Level - demo with the import\nfailure=\ncovers-messages=0\n"
                            "covers-other=0\n");
    EXPECT_GT(preview.colours, kDrawnColours) << "the preview shows the level (see out/preview.png)";
}

// With the preview turned off in the settings, the save question comes alone.
TEST_F(DesktopProgram, PreviewBeforeSaveZeroAsksWithoutAView)
{
    std::ofstream(home() / "Pondrel.ini", std::ios::app) << "[View]\nPreviewBeforeSave=0\n";
    std::vector<std::string> steps = startSteps();
    const std::vector<std::string> import = {
        step({"select", "1010"}),
        step({"choose", scn()}),
        step({"choose", (models() / "stump.tpm").string()}),
        step({"options"}),
        step({"view", "no-preview", "Confirm Save Level"}),
        step({"box", "Confirm Save Level", "No"}),
        step({"finished"}),
        step({"close"}),
        step({"select", "2"}),
    };
    steps.insert(steps.end(), import.begin(), import.end());
    const ProgramRun result = run(steps);
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(fileText(out() / "no-preview.txt"), "windows=0\n");
    EXPECT_NE(messages(1).find("Save level canceled."), std::string::npos) << messages(1);
}

// The seventh button: View Level shows the demo beside the messages window and changes nothing;
// its window closes from its frame.
TEST_F(DesktopProgram, ViewLevelShowsTheDemoAndClosesLeavingItAsItWas)
{
    std::vector<std::string> steps = startSteps();
    const std::vector<std::string> view = {
        step({"select", "1032"}),
        step({"choose", scn()}),
        step({"finished"}),
        step({"view", "view-level"}),
        step({"shot", "view-level-screen"}),
        step({"close-view"}),
        step({"close"}),
        step({"view", "after-close", "Pondrel - Select Action"}),
        step({"select", "2"}),
    };
    steps.insert(steps.end(), view.begin(), view.end());
    const ProgramRun result = run(steps);
    ASSERT_EQ(result.status, 0) << result.errors;

    const ViewReport shown = viewReport("view-level");
    EXPECT_EQ(shown.text, "windows=1\ntitle=View Level - demo\nfailure=\ncovers-messages=0\ncovers-other=0\n");
    EXPECT_GT(shown.colours, kDrawnColours) << "the window shows the level (see out/view-level.png)";
    EXPECT_EQ(fileText(out() / "after-close.txt"), "windows=0\n");
    EXPECT_NE(messages(1).find("View Level: please select the level to view."), std::string::npos) << messages(1);
    EXPECT_NE(messages(1).find("Showing level \"demo\": "), std::string::npos) << messages(1);
    EXPECT_EQ(messages(1).find("ERROR"), std::string::npos) << messages(1);
    for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_EXAMPLES) / "demo"))
        EXPECT_EQ(fileBytes(level() / entry.path().filename()), fileBytes(entry.path())) << entry.path().filename();
}

// One run through the other actions, each on the demo as the one before left it: Import Directory,
// whose messages window the user closes from its frame while it runs; Update SWP; Rename Level by
// copy; Verify Level; Extract Model of a model the import brought; then Exit.
TEST_F(DesktopProgram, RunsEveryOtherActionAndEndsWithExit)
{
    std::vector<std::string> steps = startSteps();
    const std::vector<std::string> rest = {
        step({"select", "1008"}),
        step({"choose", scn()}),
        step({"choose", (models() / "crate.tpm").string()}),
        step({"options-then-close"}),
        step({"box", "Confirm Save Level", "Yes"}),
        step({"gone"}),

        step({"select", "1009"}),
        step({"choose", scn()}),
        step({"choose", (models() / "bark.bmp").string()}),
        step({"finished"}),
        step({"shot", "update-swp"}),
        step({"close"}),

        step({"select", "1030"}),
        step({"choose", scn()}),
        step({"box", "Rename Level", "Yes"}),
        step({"prompt", "copied"}),
        step({"box", "Message", "Yes"}),
        step({"finished"}),
        step({"close"}),

        step({"select", "1019"}),
        step({"choose", scn()}),
        step({"finished"}),
        step({"shot", "verify"}),
        step({"close"}),

        step({"select", "1021"}),
        step({"choose", scn()}),
        step({"prompt", "Stump"}),
        step({"finished"}),
        step({"close"}),
        step({"select", "2"}),
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    const ProgramRun result = run(steps);
    ASSERT_EQ(result.status, 0) << result.errors;

    // The import saved, and the close that came while it ran was said and then carried out.
    const std::vector<std::string> meshes = meshNames(level() / "demo.grf");
    EXPECT_TRUE(holds(meshes, "Stump") && holds(meshes, "Crate") && holds(meshes, "Barrel")) << "the import was saved";
    const std::string log = fileText(home() / "Pondrel_log.txt");
    EXPECT_NE(log.find("The window will close when the action has finished.\n"), std::string::npos);
    // Update SWP finds every texture stored; the renamed copy; the verification of the level.
    EXPECT_NE(messages(1).find("Update SWP: please select"), std::string::npos) << messages(1);
    EXPECT_NE(messages(1).find("No new textures to add to level."), std::string::npos) << messages(1);
    EXPECT_TRUE(fs::exists(level() / "copied.scn") && fs::exists(level() / "copied.grf") &&
                fs::exists(level() / "copied-130.pid"));
    EXPECT_TRUE(fs::exists(level() / "demo.scn")) << "a copy keeps the original";
    EXPECT_NE(messages(3).find("Finished verification."), std::string::npos) << messages(3);
    EXPECT_EQ(messages(3).find("ERROR"), std::string::npos) << messages(3);
    // The extracted model is a GRF the import can read, in the program's folder.
    EXPECT_EQ(meshNames(home() / "Stump.grf"), (std::vector<std::string>{"Stump"}));
}

}  // namespace
}  // namespace pondrel
