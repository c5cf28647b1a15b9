#include "shell/ActionLoop.h"
#include "shell/ShellHarness.h"

#include <gmock/gmock.h>

namespace pondrel {
namespace {

using ActionLoop = test::ShellHarness;

const char* const kWelcome = "Welcome to Pondrel.\nPlease select level and file or directory to import.\n\n";

TEST_F(ActionLoop, CancelledDisclaimerEndsBeforeTheSettingsAreRead)
{
    ui.expectMessageBox("Pondrel Technology Preview", Answer::Cancel);
    EXPECT_EQ(runPondrel(ctx), 0);
    EXPECT_EQ(ui.messageBoxes()[0].request.buttons, Buttons::OkCancel);
    EXPECT_EQ(ui.messageBoxes()[0].request.text.substr(0, 16), "IMPORTANT NOTES:");
    EXPECT_FALSE(std::filesystem::exists(dir / "Pondrel.ini"));
    EXPECT_EQ(fileText(dir / "Pondrel_log.txt"), "Pondrel debug log\n=================\n");
}

TEST_F(ActionLoop, CycleWithAnAbortedChoiceThenExitFromTheFrame)
{
    ui.expectMessageBox("Pondrel Technology Preview");
    ui.expectSelectAction(SelectActionId::VerifyLevel, false, {100, 200});
    ui.expectFileChooser("Select Level", "");
    ui.expectMessagesClose(false, {30, 40});
    ui.expectSelectActionClosedFromFrame({5, 6});
    EXPECT_EQ(runPondrel(ctx), 0);
    EXPECT_EQ(ui.lastWindowLines(), std::string(kWelcome) + "Load aborted.\n");
    // The button press stored the check box; leaving from the frame stored only the position.
    EXPECT_EQ(ctx.settings->getString("StartupWindow", "VerboseMessages", ""), "0");
    EXPECT_FALSE(ctx.log.verbose);
    const auto position = ctx.settings->getStruct("WindowPosition", "StartupWindow", 8);
    ASSERT_TRUE(position);
    EXPECT_EQ((*position)[0], 5);
    EXPECT_EQ(fileText(dir / "Pondrel_log.txt"), "Pondrel debug log\n=================\nFound \"" +
                                                     (dir / "Pondrel.ignoretextures.txt").string() + "\":\nFound \"" +
                                                     (dir / "Pondrel.knownvalues.txt").string() + "\":\n" +
                                                     std::string(kWelcome) + "Load aborted.\n");
}

TEST_F(ActionLoop, StartUpLoadsBothListsAndGoesOnWithoutThem)
{
    std::filesystem::remove(dir / "Pondrel.ignoretextures.txt");
    std::filesystem::remove(dir / "Pondrel.knownvalues.txt");
    ui.expectMessageBox("Pondrel Technology Preview");
    ui.expectMessageBox("Message");
    ui.expectMessageBox("Message");
    ui.expectSelectAction(SelectActionId::Exit);
    EXPECT_EQ(runPondrel(ctx), 0);
    const std::string ignore = (dir / "Pondrel.ignoretextures.txt").string();
    const std::string known = (dir / "Pondrel.knownvalues.txt").string();
    // Ignored textures first, then the known values.
    EXPECT_EQ(ui.messageBoxes()[1].request.text, "Couldn't locate file \"" + ignore + "\"\n");
    EXPECT_EQ(ui.messageBoxes()[2].request.text, "Couldn't locate file \"" + known + "\"\n");
    EXPECT_EQ(fileText(dir / "Pondrel_log.txt"), "Pondrel debug log\n=================\nCouldn't find \"" + ignore +
                                                     "\"\n\nCouldn't find \"" + known + "\"\n\n");
    EXPECT_TRUE(ctx.knownValues.empty());

    // With the files there, both lists are read.
    ScriptedUserInterface local;
    AppContext run(local);
    run.workingDirectory = dir;
    run.winePrefix = dir / "no-wine";
    std::ofstream(dir / "Pondrel.ignoretextures.txt") << "% skip\nsky.bmp\n";
    std::ofstream(dir / "Pondrel.knownvalues.txt") << "Class\nHeight\n";
    local.expectMessageBox("Pondrel Technology Preview");
    local.expectSelectAction(SelectActionId::Exit);
    runPondrel(run);
    EXPECT_EQ(run.ignoreTextures, (IgnoreTextures{"sky.bmp"}));
    EXPECT_EQ(run.knownValues, (KnownValues{"Class", "Height"}));
}

TEST_F(ActionLoop, EveryActionIsDispatchedAndWindowPositionsComeBack)
{
    touch(dir / "data" / "cave.scn");
    touch(dir / "data" / "cave.grf");
    touch(dir / "data" / "cave-130.pid");
    // Each action is stopped at its first question: its own file chooser is cancelled, or its
    // first message box answered No.
    struct Dispatched {
        int button;
        const char* name;
        const char* chooser = nullptr;
        const char* box = nullptr;
    };
    const Dispatched actions[] = {
        {SelectActionId::ImportFile, "Import File", "Select import file"},
        {SelectActionId::ImportDirectory, "Import Directory", "Select any file from import directory"},
        {SelectActionId::UpdateSwp, "Update SWP", "Select any file from import directory"},
        {SelectActionId::VerifyLevel, "Verify Level"},
        {SelectActionId::ExtractModel, "Extract Model"},
        {SelectActionId::RenameLevel, "Rename Level", nullptr, "Rename Level"},
    };
    ui.expectMessageBox("Pondrel Technology Preview");
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        ui.expectSelectAction(actions[i].button);
        ui.expectFileChooser("Select Level", (dir / "data" / "cave.scn").string());
        if (actions[i].chooser != nullptr)
            ui.expectFileChooser(actions[i].chooser, "");
        if (actions[i].box != nullptr)
            ui.expectMessageBox(actions[i].box, Answer::No);
        ui.expectMessagesClose(i % 2 == 1, {static_cast<int>(i) * 10, 7});
    }
    ui.expectSelectAction(SelectActionId::Exit);
    EXPECT_EQ(runPondrel(ctx), 0);

    ASSERT_EQ(ui.windows().size(), std::size(actions));
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        std::string text = ui.windows()[i];
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        if (actions[i].button == SelectActionId::VerifyLevel) {
            EXPECT_THAT(text, ::testing::StartsWith(std::string(kWelcome) + "\nLoading level for verification...\n"));
            EXPECT_THAT(text, ::testing::EndsWith("Finished verification.\n\n"));
        } else if (actions[i].chooser != nullptr) {
            EXPECT_EQ(text, std::string(kWelcome) + "Load aborted.\n") << actions[i].name;
        } else if (actions[i].box != nullptr) {
            EXPECT_THAT(text, ::testing::StartsWith(std::string(kWelcome) + "Loading level...\nFile: \""));
            EXPECT_THAT(text, ::testing::EndsWith("/data/cave.scn\"\nRename level cancelled.\n"));
        } else {
            EXPECT_EQ(text, std::string(kWelcome) + actions[i].name + " is not available in this build.\n");
        }
    }
    EXPECT_EQ(ui.openedAt[0], (WindowPosition{-1, -1}));  // nothing stored yet: the default place
    EXPECT_EQ(ui.openedAt[3], (WindowPosition{20, 7}));   // where the window was closed last time
    EXPECT_EQ(ctx.settings->getString("StartupWindow", "VerboseMessages", ""), "1");
}

TEST_F(ActionLoop, MessagesWindowIgnoresClosingWhileAnActionRuns)
{
    MessagesWindowBehaviour window(ctx);
    EXPECT_FALSE(window.closeRequested(true, false, {1, 2}));  // frame close while Close is disabled
    ctx.confirmationBoxUp = true;
    EXPECT_FALSE(window.closeRequested(false, true, {1, 2}));  // the save question is up
    EXPECT_FALSE(ctx.closeRequested);
    EXPECT_FALSE(window.savedPosition());
    ctx.confirmationBoxUp = false;
    EXPECT_TRUE(window.closeRequested(true, true, {1, 2}));
    EXPECT_TRUE(ctx.closeRequested);
    EXPECT_EQ(window.savedPosition(), (WindowPosition{1, 2}));
}

TEST_F(ActionLoop, BaseDirectoryGetsOneSeparator)
{
    for (const std::string& working : {dir.string(), dir.string() + "/"}) {
        ScriptedUserInterface local;
        AppContext run(local);
        run.workingDirectory = working;
        run.winePrefix = dir / "no-wine";
        local.expectMessageBox("Pondrel Technology Preview");
        local.expectSelectAction(SelectActionId::Exit);
        runPondrel(run);
        EXPECT_EQ(run.baseDirectory.string(), dir.string() + "/");
        EXPECT_EQ(run.settings->path(), dir / "Pondrel.ini");
    }
}

}  // namespace
}  // namespace pondrel
