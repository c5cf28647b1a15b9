#include "shell/ActionLoop.h"
#include "support/ShellHarness.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include "platform/FileLock.h"

#include <set>
#include <string>

namespace pondrel {
namespace {

using ActionLoop = test::ShellHarness;

// The greeting of each action's messages window names the action and what the user chooses.
std::string welcome(int button)
{
    return std::string("Welcome to Pondrel.\n") + greetingOf(actionOfButton(button)) + "\n\n";
}

TEST_F(ActionLoop, CancelledDisclaimerEndsBeforeTheSettingsAreRead)
{
    ui.expectMessageBox(QuestionId::Disclaimer, Answer::Cancel);
    EXPECT_EQ(runPondrel(ctx), 0);
    EXPECT_EQ(ui.messageBoxes()[0].request.buttons, Buttons::OkCancel);
    EXPECT_EQ(ui.messageBoxes()[0].request.text.substr(0, 16), "IMPORTANT NOTES:");
    EXPECT_FALSE(std::filesystem::exists(dir / "Pondrel.ini"));
    EXPECT_EQ(fileText(dir / "Pondrel_log.txt"), "Pondrel debug log\n=================\n");
}

TEST_F(ActionLoop, CycleWithAnAbortedChoiceThenExitFromTheFrame)
{
    ui.expectMessageBox(QuestionId::Disclaimer);
    ui.expectSelectAction(SelectActionId::VerifyLevel, false, {100, 200});
    ui.expectFileChooser("Select Level", "");
    ui.expectMessagesClose(false, {30, 40});
    ui.expectSelectActionClosedFromFrame({5, 6});
    EXPECT_EQ(runPondrel(ctx), 0);
    EXPECT_EQ(ui.lastWindowLines(), "Welcome to Pondrel.\nVerify Level: please select the level to verify.\n\nLoad aborted.\n");
    // The button press stored the check box; leaving from the frame stored only the position.
    EXPECT_EQ(ctx.settings->getString("StartupWindow", "VerboseMessages", ""), "0");
    EXPECT_FALSE(ctx.log.verbose);
    const auto position = ctx.settings->getStruct("WindowPosition", "StartupWindow", 8);
    ASSERT_TRUE(position);
    EXPECT_EQ((*position)[0], 5);
    EXPECT_EQ(fileText(dir / "Pondrel_log.txt"), "Pondrel debug log\n=================\nFound \"" +
                                                     (dir / "Pondrel.ignoretextures.txt").string() + "\":\nFound \"" +
                                                     (dir / "Pondrel.knownvalues.txt").string() + "\":\n" +
                                                     welcome(SelectActionId::VerifyLevel) + "Load aborted.\n");
}

// The Verbose check box and the dialog's place as the Select Action dialog opens: checked with a
// fresh settings file, then as the user left them, in this run and the next.
TEST_F(ActionLoop, SelectActionShowsTheVerboseSettingAndPlaceTheUserLeft)
{
    ui.expectMessageBox(QuestionId::Disclaimer);
    ui.expectSelectAction(SelectActionId::VerifyLevel, false, {100, 200});  // switched off
    ui.expectFileChooser("Select Level", "");
    ui.expectMessagesClose();
    ui.expectSelectAction(SelectActionId::Exit, false, {100, 200});
    EXPECT_EQ(runPondrel(ctx), 0);
    ASSERT_EQ(ui.selectActions().size(), 2u);
    EXPECT_TRUE(ui.selectActions()[0].verboseChecked);
    EXPECT_FALSE(ui.selectActions()[0].position);
    EXPECT_FALSE(ui.selectActions()[1].verboseChecked);
    EXPECT_EQ(ui.selectActions()[1].position, (WindowPosition{100, 200}));

    ScriptedUserInterface nextRun;
    AppContext run(nextRun);
    run.workingDirectory = dir;
    run.winePrefix = dir / "no-wine";
    nextRun.expectMessageBox(QuestionId::Disclaimer);
    nextRun.expectSelectAction(SelectActionId::Exit, false);
    EXPECT_EQ(runPondrel(run), 0);
    ASSERT_EQ(nextRun.selectActions().size(), 1u);
    EXPECT_FALSE(nextRun.selectActions()[0].verboseChecked);
    EXPECT_EQ(nextRun.selectActions()[0].position, (WindowPosition{100, 200}));
}

// The descriptions of the two import actions name the model files of the table of formats.
TEST_F(ActionLoop, SelectActionNamesTheModelFilesOfEveryFormat)
{
    ui.expectMessageBox(QuestionId::Disclaimer);
    ui.expectSelectAction(SelectActionId::Exit, false);
    EXPECT_EQ(runPondrel(ctx), 0);
    ASSERT_EQ(ui.selectActions().size(), 1u);
    EXPECT_EQ(ui.selectActions()[0].modelFileExtensions, ".grf;.3ds;.tpm;.gltf;.glb;.obj;.fbx;.dae");
    EXPECT_EQ(ui.selectActions()[0].modelFilePatterns, "*.grf;*.3ds;*.tpm;*.gltf;*.glb;*.obj;*.fbx;*.dae");
}

TEST_F(ActionLoop, StartUpLoadsBothListsAndGoesOnWithoutThem)
{
    std::filesystem::remove(dir / "Pondrel.ignoretextures.txt");
    std::filesystem::remove(dir / "Pondrel.knownvalues.txt");
    ui.expectMessageBox(QuestionId::Disclaimer);
    ui.expectMessageBox(QuestionId::ListNotFound);
    ui.expectMessageBox(QuestionId::ListNotFound);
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
    local.expectMessageBox(QuestionId::Disclaimer);
    local.expectSelectAction(SelectActionId::Exit);
    runPondrel(run);
    EXPECT_EQ(run.ignoreTextures, (IgnoreTextures{"sky.bmp"}));
    EXPECT_EQ(run.knownValues, (KnownValues{"Class", "Height"}));
}

TEST_F(ActionLoop, EveryActionIsDispatchedAndWindowPositionsComeBack)
{
    writeScn(dir / "data" / "cave.scn");
    touch(dir / "data" / "cave.grf");
    touch(dir / "data" / "cave-130.pid");
    // Each action's first dialog is cancelled (the verification needs none).
    struct Dispatched {
        int button;
        const char* chooser;   // the action's first dialog, a file chooser, or null
        const char* expected;  // the action's lines after the welcome
    };
    const Dispatched actions[] = {
        {SelectActionId::ImportFile, "Select import file", "Load aborted.\n"},
        {SelectActionId::ImportDirectory, "Select any file from import directory", "Load aborted.\n"},
        {SelectActionId::UpdateSwp, "Select any file from import directory", "Load aborted.\n"},
        {SelectActionId::VerifyLevel, nullptr, nullptr},
        {SelectActionId::ExtractModel, nullptr,
         "Model to export: \"\"\nERROR: \"\" cannot be used as a file name: the name is empty.\n"},
        {SelectActionId::RenameLevel, nullptr, nullptr},
        {SelectActionId::ViewLevel, nullptr,
         "A level is seen in the window of the desktop program; pondrel-cli render draws a picture of it.\n"},
    };
    ui.expectMessageBox(QuestionId::Disclaimer);
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        ui.expectSelectAction(actions[i].button);
        ui.expectFileChooser("Select Level", (dir / "data" / "cave.scn").string());
        if (actions[i].chooser != nullptr)
            ui.expectFileChooser(actions[i].chooser, "");
        if (actions[i].button == SelectActionId::ExtractModel)
            ui.expectTextPrompt("");
        if (actions[i].button == SelectActionId::RenameLevel)
            ui.expectMessageBox(QuestionId::RenameWarning, Answer::No);
        ui.expectMessagesClose(i % 2 == 1, {static_cast<int>(i) * 10, 7});
    }
    const std::set<std::string> greetings = {greetingOf(Action::ImportFile), greetingOf(Action::ImportDirectory),
                                             greetingOf(Action::UpdateSwp),  greetingOf(Action::VerifyLevel),
                                             greetingOf(Action::ExtractModel), greetingOf(Action::RenameLevel),
                                             greetingOf(Action::ViewLevel)};
    EXPECT_EQ(greetings.size(), std::size(actions)) << "each action greets with its own line";
    ui.expectSelectAction(SelectActionId::Exit);
    EXPECT_EQ(runPondrel(ctx), 0);

    ASSERT_EQ(ui.windows().size(), std::size(actions));
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        std::string text = ui.windows()[i];
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        const std::string greeting = welcome(actions[i].button);
        if (actions[i].button == SelectActionId::VerifyLevel) {
            EXPECT_THAT(text, ::testing::StartsWith(greeting + "\nLoading level for verification...\n"));
            EXPECT_THAT(text, ::testing::EndsWith("Finished verification.\n\n"));
        } else if (actions[i].button == SelectActionId::RenameLevel) {
            EXPECT_THAT(text, ::testing::StartsWith(greeting + "Loading level...\nFile: \""));
            EXPECT_THAT(text, ::testing::EndsWith("/data/cave.scn\"\nRename level cancelled.\n"));
        } else {
            EXPECT_EQ(text, greeting + actions[i].expected);
        }
    }
    EXPECT_EQ(ui.openedAt[0], (WindowPosition{-1, -1}));  // nothing stored yet: the default place
    EXPECT_EQ(ui.openedAt[3], (WindowPosition{20, 7}));   // where the window was closed last time
    EXPECT_EQ(ctx.settings->getString("StartupWindow", "VerboseMessages", ""), "1");
}

// Verify Level, Extract Model and View Level only read the level: they need neither writable files
// nor the level's lock. The actions that change it hold the lock, and while another program has it the
// window asks whether to wait; No changes nothing.
TEST_F(ActionLoop, ReadingActionsNeedNoLockAndChangingOnesAskForIt)
{
    writeScn(dir / "data" / "cave.scn");
    touch(dir / "data" / "cave.grf");
    touch(dir / "data" / "cave-130.pid");
    const bool canBeReadOnly = ::geteuid() != 0;  // the superuser writes every file
    if (canBeReadOnly)
        for (const char* file : {"cave.scn", "cave.grf", "cave-130.pid"})
            std::filesystem::permissions(dir / "data" / file, std::filesystem::perms::owner_read);
    FileLock other;
    ASSERT_EQ(other.tryTake(dir / "data" / "cave.pondrel-lock", "pondrel-cli").value(), FileLock::Attempt::Taken);

    ui.expectMessageBox(QuestionId::Disclaimer);
    ui.showsLevelViews = true;
    ui.expectSelectAction(SelectActionId::VerifyLevel);
    ui.expectFileChooser("Select Level", (dir / "data" / "cave.scn").string());
    ui.expectMessagesClose();
    ui.expectSelectAction(SelectActionId::ViewLevel);
    ui.expectFileChooser("Select Level", (dir / "data" / "cave.scn").string());
    ui.expectMessagesClose();
    ui.expectSelectAction(SelectActionId::ImportFile);
    ui.expectFileChooser("Select Level", (dir / "data" / "cave.scn").string());
    if (canBeReadOnly)
        ui.expectMessageBox(QuestionId::LevelFileReadOnly);
    else
        ui.expectMessageBox(QuestionId::LevelInUse, Answer::No);
    ui.expectMessagesClose();
    ui.expectSelectAction(SelectActionId::Exit);
    EXPECT_EQ(runPondrel(ctx), 0);
    ASSERT_EQ(ui.windows().size(), 3u);
    EXPECT_NE(ui.windows()[0].find("Finished verification."), std::string::npos) << ui.windows()[0];
    // The level is read (a file of one byte is no GRF).
    EXPECT_NE(ui.windows()[1].find("Loading level...\r\nERROR: could not read the level's GRF"), std::string::npos)
        << ui.windows()[1];
    if (!canBeReadOnly) {
        EXPECT_EQ(ui.lastWindowLines(), welcome(SelectActionId::ImportFile) + "ERROR: level \"cave\" is being changed by " +
                                            describeHolder(other.holder()) + "; nothing was changed.\n");
    }
}

// A request to quit, or a close of the messages window from its frame, while an action runs is
// neither dropped nor carried out in the middle of it: the window closes once the action is done.
TEST_F(ActionLoop, CloseAndQuitRequestsDuringAnActionAreHonouredWhenItEnds)
{
    writeScn(dir / "data" / "cave.scn");
    touch(dir / "data" / "cave.grf");
    touch(dir / "data" / "cave-130.pid");
    // Nothing in the script closes the messages window: the request made while the action runs
    // does, once the action is over.
    for (const bool quit : {true, false}) {
        ui.expectMessageBox(QuestionId::Disclaimer);
        ui.expectSelectAction(SelectActionId::ImportFile);
        ui.expectFileChooser("Select Level", (dir / "data" / "cave.scn").string());
        ui.expectFileChooser("Select import file", "");
        ui.expectSelectAction(SelectActionId::Exit);
        if (quit)
            ui.quitAtNextEvents();
        else
            ui.frameCloseAtNextEvents();
        EXPECT_EQ(runPondrel(ctx), 0);
        EXPECT_TRUE(ui.scriptDone());
    }
    EXPECT_EQ(ui.windows().size(), 2u);
    EXPECT_EQ(ui.busyChanges, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ActionLoop, MessagesWindowIgnoresClosingWhileAnActionRuns)
{
    MessagesWindowBehaviour window(ctx);
    EXPECT_FALSE(window.closeRequested(true, false, {1, 2}));  // frame close while Close is disabled
    EXPECT_TRUE(ctx.window.closePending);  // kept, and honoured once the action has finished
    ctx.window.confirmationBoxUp = true;
    EXPECT_FALSE(window.closeRequested(false, true, {1, 2}));  // the save question is up
    EXPECT_FALSE(ctx.window.closeRequested);
    EXPECT_FALSE(window.savedPosition());
    ctx.window.confirmationBoxUp = false;
    EXPECT_TRUE(window.closeRequested(true, true, {1, 2}));
    EXPECT_TRUE(ctx.window.closeRequested);
    EXPECT_EQ(window.savedPosition(), (WindowPosition{1, 2}));
}

TEST_F(ActionLoop, BaseDirectoryGetsOneSeparator)
{
    for (const std::string& working : {dir.string(), dir.string() + "/"}) {
        ScriptedUserInterface local;
        AppContext run(local);
        run.workingDirectory = working;
        run.winePrefix = dir / "no-wine";
        local.expectMessageBox(QuestionId::Disclaimer);
        local.expectSelectAction(SelectActionId::Exit);
        runPondrel(run);
        EXPECT_EQ(run.baseDirectory.string(), dir.string() + "/");
        EXPECT_EQ(run.settings->path(), dir / "Pondrel.ini");
    }
}


// Each action button runs its own action; the dialog ends with nothing else, and any other result
// runs Import File.
struct ButtonCase {
    const char* label;
    int button;
    Action action;
};

class SelectActionResult : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(SelectActionResult, RunsItsAction) { EXPECT_EQ(actionOfButton(GetParam().button), GetParam().action); }

INSTANTIATE_TEST_SUITE_P(
    Table, SelectActionResult,
    ::testing::Values(ButtonCase{"ImportFile", SelectActionId::ImportFile, Action::ImportFile},
                      ButtonCase{"ImportDirectory", SelectActionId::ImportDirectory, Action::ImportDirectory},
                      ButtonCase{"UpdateSwp", SelectActionId::UpdateSwp, Action::UpdateSwp},
                      ButtonCase{"VerifyLevel", SelectActionId::VerifyLevel, Action::VerifyLevel},
                      ButtonCase{"ExtractModel", SelectActionId::ExtractModel, Action::ExtractModel},
                      ButtonCase{"RenameLevel", SelectActionId::RenameLevel, Action::RenameLevel},
                      ButtonCase{"ViewLevel", SelectActionId::ViewLevel, Action::ViewLevel},
                      ButtonCase{"TheVerboseCheckBox", SelectActionId::VerboseCheckBox, Action::ImportFile},
                      ButtonCase{"NoButton", 0, Action::ImportFile},
                      ButtonCase{"ANegativeResult", -1, Action::ImportFile}),
    [](const ::testing::TestParamInfo<ButtonCase>& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace pondrel
