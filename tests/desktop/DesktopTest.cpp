// The desktop program as it ships, under a virtual display: the program's own main.cpp, linked with
// the libraries the program links and a driver that plays the user (DesktopDriver.cpp), goes
// through every action on a copy of the demo level. The test then reads what is on disk, the text
// the messages window showed and the program's exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "level/SceneFile.h"
#include "level/SceneReader.h"
#include "platform/FileLock.h"
#include "support/Files.h"
#include "support/ProgramRunner.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using test::fileBytes;
using test::fileText;
using test::TemporaryFolder;
using test::VirtualDisplay;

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
        const std::vector<std::string> settings = {
            "DISPLAY=" + display_->name(),
            "PONDREL_HOME=" + home().string(),
            "PONDREL_DRIVER_SCRIPT=" + (folder_.path() / "script.txt").string(),
            "PONDREL_DRIVER_OUT=" + out().string(),
            "HOME=" + folder_.path().string(),
            "WINEPREFIX=" + (folder_.path() / "no-wine").string(),
            "QT_QPA_PLATFORM=xcb",
        };
        const fs::path errors = folder_.path() / "stderr.txt";
        ProgramRun result;
        result.status = test::runProgram({PONDREL_DRIVEN}, settings, errors);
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
        EXPECT_EQ(reader.read(scene, grf).message(), "");
        std::vector<std::string> names;
        for (const auto& mesh : scene.meshes)
            names.push_back(mesh->name);
        return names;
    }

    static std::vector<std::string> instanceNames(const fs::path& grf)
    {
        SceneFile scene;
        SceneReader reader(nullptr);
        EXPECT_EQ(reader.read(scene, grf).message(), "");
        std::vector<std::string> names;
        for (const auto& instance : scene.instances)
            names.push_back(instance->name);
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
        return {step({"box", "Pondrel Technology Preview", "OK"}), step({"shot", "select-action", "Pondrel - Select Action"})};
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
// its window closes from its frame, which ends the action.
TEST_F(DesktopProgram, ViewLevelShowsTheDemoAndClosesLeavingItAsItWas)
{
    std::vector<std::string> steps = startSteps();
    const std::vector<std::string> view = {
        step({"select", "1032"}),
        step({"choose", scn()}),
        step({"view", "view-level"}),
        step({"shot", "view-level-screen"}),
        step({"close-view"}),
        step({"finished"}),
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

// Arranging the demo with the keyboard alone, as the View Level window offers it: Crate-1 found
// by the filter and given a new place and turn in the panel, copied, Pillar-1 deleted and the
// deletion undone, then saved. The level read back from disk holds exactly those changes, the
// backup the level as it was, and the verification after the save reports no ERROR.
TEST_F(DesktopProgram, ArrangesTheDemoFromTheKeyboardAndSavesIt)
{
    const std::vector<std::string> before = instanceNames(level() / "demo.grf");
    std::vector<std::string> steps = startSteps();
    const std::vector<std::string> arrange = {
        step({"select", "1032"}),
        step({"choose", scn()}),
        step({"view", "arrange-opened"}),
        step({"keys", "Ctrl+F"}),
        step({"type", "Crate-1"}),
        step({"keys", "Return", "F2"}),
        step({"type", "100"}),
        step({"keys", "Tab"}),
        step({"type", "200"}),
        step({"keys", "Tab"}),
        step({"type", "0"}),
        step({"keys", "Tab", "Tab", "Tab"}),
        step({"type", "45"}),
        step({"keys", "Return", "Ctrl+D", "Ctrl+F"}),
        step({"type", "Pillar-1"}),
        step({"keys", "Return", "Tab", "Delete", "Ctrl+Z"}),
        step({"status", "before-save"}),
        step({"view", "arranged"}),
        step({"shot", "arrange-screen"}),
        step({"keys", "Ctrl+S"}),
        step({"status", "after-save"}),
        step({"close-view"}),
        step({"finished"}),
        step({"close"}),
        step({"select", "2"}),
    };
    steps.insert(steps.end(), arrange.begin(), arrange.end());
    const ProgramRun result = run(steps);
    ASSERT_EQ(result.status, 0) << result.errors;

    EXPECT_EQ(fileText(out() / "before-save.txt"), "title=View Level - demo *\nstatus=Undone: delete Pillar-1.\n");
    EXPECT_EQ(fileText(out() / "after-save.txt"), "title=View Level - demo\nstatus=Saved.\n");
    SceneFile scene;
    SceneReader reader(nullptr);
    ASSERT_EQ(reader.read(scene, level() / "demo.grf").message(), "");
    std::vector<std::string> names;
    for (const auto& instance : scene.instances)
        names.push_back(instance->name);
    std::vector<std::string> expected = before;
    expected.push_back("Crate-4");
    EXPECT_EQ(names, expected) << "one copy added; the deletion was undone";
    const Instance* crate = scene.instances[static_cast<std::size_t>(
        std::find(names.begin(), names.end(), "Crate-1") - names.begin())].get();
    EXPECT_EQ(crate->position.x, 100);
    EXPECT_EQ(crate->position.y, 200);
    EXPECT_EQ(crate->position.z, 0);
    EXPECT_NEAR(crate->rotation.z, 3.14159265 / 4, 1e-6);
    const Instance& copy = *scene.instances.back();
    EXPECT_EQ(copy.mesh, crate->mesh);
    EXPECT_EQ(copy.rotation.z, crate->rotation.z);
    EXPECT_GT(copy.position.x, 100) << "one grid step aside";
    EXPECT_EQ(copy.position.y, 200);
    // The backup holds the level as it was; the verification after the save found nothing wrong.
    EXPECT_EQ(fileBytes(level() / "demo.pondrel-backups" / "1" / "demo.grf"),
              fileBytes(fs::path(PONDREL_EXAMPLES) / "demo" / "demo.grf"));
    EXPECT_NE(messages(1).find("Saving GRF"), std::string::npos) << messages(1);
    EXPECT_NE(messages(1).find("Finished verification."), std::string::npos) << messages(1);
    EXPECT_EQ(messages(1).find("ERROR"), std::string::npos) << messages(1);
    EXPECT_GT(viewReport("arranged").colours, kDrawnColours);
}

// While another program changes the level, the view can be looked at but not changed, and says
// which program has the level.
TEST_F(DesktopProgram, ArrangingALevelAnotherProgramHoldsStaysReadOnly)
{
    FileLock other;
    ASSERT_EQ(other.tryTake(level() / "demo.pondrel-lock", "pondrel-cli").value(), FileLock::Attempt::Taken);
    const std::string holder = describeHolder(other.holder());
    std::vector<std::string> steps = startSteps();
    const std::vector<std::string> arrange = {
        step({"select", "1032"}),
        step({"choose", scn()}),
        step({"view", "opened"}),
        step({"keys", "Ctrl+F"}),
        step({"type", "Crate-1"}),
        step({"keys", "Return", "Ctrl+D"}),
        step({"status", "refused"}),
        step({"close-view"}),
        step({"finished"}),
        step({"close"}),
        step({"select", "2"}),
    };
    steps.insert(steps.end(), arrange.begin(), arrange.end());
    const ProgramRun result = run(steps);
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(fileText(out() / "refused.txt"),
              "title=View Level - demo\nstatus=Read only: level \"demo\" is being changed by " + holder + ".\n");
    EXPECT_NE(messages(1).find("ERROR: level \"demo\" is being changed by " + holder), std::string::npos) << messages(1);
    for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_EXAMPLES) / "demo"))
        EXPECT_EQ(fileBytes(level() / entry.path().filename()), fileBytes(entry.path())) << entry.path().filename();
}

// A window manager on the test's display while it lives: Openbox, which frames every window with a
// title bar and tells the program how wide the frame is only after the window is shown, as the
// desktops modders use do. A window's frame and its contents then have different corners.
class WindowManager {
public:
    // Returns once Openbox manages the screen: it runs its startup command when it has taken it,
    // and the program's first window must map after that, however slow the machine is.
    WindowManager(const std::string& display, const fs::path& ready)
    {
        fs::remove(ready);
        const std::string startup = "touch '" + ready.string() + "'";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            ::execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int waited = 0; waited < 600 && !fs::exists(ready); ++waited)
            ::usleep(50'000);
    }
    ~WindowManager()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    pid_t pid_ = -1;
};

// The line of Pondrel.ini that holds Select Action's place.
std::string storedSelectActionPlace(const fs::path& settings)
{
    std::istringstream lines(fileText(settings));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("StartupWindow=", 0) == 0)
            return line;
    }
    return {};
}

// Under a window manager, Select Action opens where it was when it closed: the place it stores is
// read back as the same place, run after run (it used to creep up by a title bar's height).
TEST_F(DesktopProgram, SelectActionOpensWhereItWasLeftUnderAWindowManager)
{
    const WindowManager manager(display_->name(), home() / "window-manager-ready");
    std::vector<std::string> places;
    for (int run = 0; run < 3; ++run) {
        std::vector<std::string> steps = startSteps();
        steps.push_back(step({"select", "2"}));
        const ProgramRun result = this->run(steps);
        ASSERT_EQ(result.status, 0) << result.errors;
        places.push_back(storedSelectActionPlace(home() / "Pondrel.ini"));
    }
    ASSERT_FALSE(places[0].empty()) << fileText(home() / "Pondrel.ini");
    EXPECT_EQ(places[1], places[0]);
    EXPECT_EQ(places[2], places[0]);
}

// One run through the other actions, each on the demo as the one before left it: Import Directory,
// whose messages window the user closes from its frame while it runs; Update SWP; Rename Level by
// copy; Verify Level; Extract Model of a model the import brought, as a GRF and then, chosen in
// its prompt, as glTF; then Exit.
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

        step({"select", "1021"}),
        step({"choose", scn()}),
        step({"prompt", "Stump", "glTF binary (.glb)"}),
        step({"finished"}),
        step({"close"}),
        step({"select", "2"}),
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    const ProgramRun result = run(steps);
    ASSERT_EQ(result.status, 0) << result.errors;

    // The import saved, and the close that came while it ran was said and then carried out.
    const std::vector<std::string> meshes = meshNames(level() / "demo.grf");
    EXPECT_TRUE(holds(meshes, "Stump") && holds(meshes, "Crate") && holds(meshes, "Barrel") && holds(meshes, "Lantern"))
        << "the import was saved, the glTF lantern with the rest";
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
    // As glTF, with its values beside it; the window says where it is and how to open it.
    EXPECT_EQ(fileText(home() / "Stump.glb").substr(0, 4), "glTF");
    EXPECT_TRUE(fs::exists(home() / "Stump.values.txt"));
    EXPECT_NE(messages(5).find("Stump.glb\"; to open it in Blender: File > Import > glTF 2.0"), std::string::npos)
        << messages(5);
}

}  // namespace
}  // namespace pondrel
