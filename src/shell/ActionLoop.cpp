#include "shell/ActionLoop.h"

#include <cstring>
#include <utility>

#include "actions/Actions.h"
#include "actions/LevelLock.h"
#include "import/ModelFormats.h"
#include "shell/LevelSelection.h"
#include "shell/ShellSettings.h"
#include "verify/LevelVerification.h"

namespace pondrel {

const char* const kMessagesWindowTitle = "Pondrel v0.1";

namespace {

class SelectAction final : public SelectActionLogic {
public:
    explicit SelectAction(AppContext& ctx) : ctx_(ctx) {}
    std::optional<WindowPosition> savedPosition() override
    {
        return readSetting(*ctx_.settings, kSelectActionPosition);
    }
    bool initialVerbose() override { return readSetting(*ctx_.settings, kVerboseMessages); }
    std::string modelFileExtensions() override { return pondrel::modelFileExtensions(); }
    std::string modelFilePatterns() override { return pondrel::modelFilePatterns(); }
    void buttonPressed(int, bool verboseChecked, WindowPosition position) override
    {
        ctx_.log.verbose = verboseChecked;
        writeSetting(*ctx_.settings, kVerboseMessages, verboseChecked);
        writeSetting(*ctx_.settings, kSelectActionPosition, position);
    }
    void closedFromFrame(WindowPosition position) override
    {
        writeSetting(*ctx_.settings, kSelectActionPosition, position);
    }

private:
    AppContext& ctx_;
};

}  // namespace

std::optional<WindowPosition> MessagesWindowBehaviour::savedPosition()
{
    return readSetting(*ctx_.settings, kMessagesWindowPosition);
}

bool MessagesWindowBehaviour::closeRequested(bool fromFrame, bool closeButtonEnabled, WindowPosition position)
{
    // While an action runs (Close disabled) or its save question is up, the window stays; a close
    // from the frame while the action runs is kept and honoured when the action has finished.
    if (ctx_.window.confirmationBoxUp || (fromFrame && !closeButtonEnabled)) {
        if (!closeButtonEnabled && !std::exchange(ctx_.window.closePending, true))
            ctx_.log.logMessage("The window will close when the action has finished.\n");
        return false;
    }
    ctx_.window.closeRequested = true;
    writeSetting(*ctx_.settings, kMessagesWindowPosition, position);
    return true;
}

const char* greetingOf(Action action)
{
    switch (action) {
    case Action::ImportFile: return "Import File: please select the level, then the model file to import.";
    case Action::ImportDirectory:
        return "Import Directory: please select the level, then any file of the directory to import.";
    case Action::UpdateSwp: return "Update SWP: please select the level whose new textures to store.";
    case Action::VerifyLevel: return "Verify Level: please select the level to verify.";
    case Action::ExtractModel:
        return "Extract Model: please select the level to extract a model from. The model goes to Pondrel's working "
               "folder, as a GRF for Import File or as glTF or OBJ for a modelling tool (in Blender: File > Import > "
               "glTF 2.0); the window says where when it is written.";
    case Action::RenameLevel: return "Rename Level: please select the level to rename.";
    case Action::ViewLevel: return "View Level: please select the level to view.";
    }
    return "";
}

Action actionOfButton(int button)
{
    struct ButtonAction {
        int button;
        Action action;
    };
    static constexpr ButtonAction kButtons[] = {
        {SelectActionId::ImportFile, Action::ImportFile},     {SelectActionId::ImportDirectory, Action::ImportDirectory},
        {SelectActionId::UpdateSwp, Action::UpdateSwp},       {SelectActionId::VerifyLevel, Action::VerifyLevel},
        {SelectActionId::ExtractModel, Action::ExtractModel}, {SelectActionId::RenameLevel, Action::RenameLevel},
        {SelectActionId::ViewLevel, Action::ViewLevel},
    };
    for (const ButtonAction& entry : kButtons) {
        if (entry.button == button)
            return entry.action;
    }
    return Action::ImportFile;
}

namespace {

void startUp(AppContext& ctx)
{
    std::string base = ctx.workingDirectory.string();
    if (base.empty() || (base.back() != '/' && base.back() != '\\'))
        base += '/';
    ctx.baseDirectory = base;
    ctx.settings = std::make_unique<ProfileFile>(ctx.baseDirectory / "Pondrel.ini");
    loadNameList(ctx.baseDirectory / "Pondrel.ignoretextures.txt", ctx.ignoreTextures, ctx.ui, ctx.log);
    loadNameList(ctx.baseDirectory / "Pondrel.knownvalues.txt", ctx.knownValues, ctx.ui, ctx.log);
    ctx.valueNameIndex = ValueNameIndex(ctx.knownValues);
}

// While an action runs the program shows that it is busy. A request to quit or to close the
// messages window that comes meanwhile is kept and honoured once the action, and so its save, has
// finished: the window then closes at once. At the end the window shows how many problem lines
// the action reported.
void runActionBusy(AppContext& ctx, Action action, const Level& level)
{
    ctx.ui.setBusy(true);
    runAction(ctx, action, level);
    ctx.ui.showProgress({});
    ctx.ui.setBusy(false);
}

// One cycle: messages window, level choice, action, and the wait for the user to close.
void runCycle(AppContext& ctx, int action)
{
    ctx.ui.openMessagesWindow(*ctx.window.messagesLogic);
    if (!ctx.ui.pumpMessages())
        ctx.log.quitRequested = true;
    ctx.log.resetProblemCounts();
    ctx.log.logMessage("Welcome to Pondrel.\n%s\n\n", greetingOf(actionOfButton(action)));
    Level level;
    const Action chosen = actionOfButton(action);
    // Verify Level, Extract Model and View Level only read the level: its files need not be
    // writable.
    if (!chooseLevel(ctx, level, changesLevel(chosen))) {
        ctx.log.logMessage("Load aborted.\n");
    } else {
        // A change holds the level's lock until it has ended; an undo that a stop interrupted is
        // completed first, and one that cannot be completed stops the action.
        LevelLock lock;
        if (!changesLevel(chosen) || openLevelForChange(ctx, level, lock) != LevelOpening::Refused)
            runActionBusy(ctx, chosen, level);
    }
    ctx.ui.showProblemCounts(ctx.log.problemCounts());
    if (!ctx.ui.pumpMessages())
        ctx.log.quitRequested = true;
    if (std::exchange(ctx.log.quitRequested, false) || std::exchange(ctx.window.closePending, false))
        ctx.window.closeRequested = true;
    ctx.ui.setMessagesCloseEnabled(true);
    ctx.ui.focusMessagesClose();
    while (!ctx.window.closeRequested) {
        if (!ctx.ui.pumpMessages(true))
            ctx.window.closeRequested = true;  // a quit request closes the messages window only
    }
    ctx.ui.closeMessagesWindow();
}

}  // namespace

int runPondrel(AppContext& ctx)
{
    ctx.log.openFile(ctx.workingDirectory / "Pondrel_log.txt");
    ctx.log.logMessage("Pondrel debug log\n=================\n");
    if (ctx.ui.showMessageBox(questionBox(QuestionId::Disclaimer)) != Answer::Ok)
        return 0;
    startUp(ctx);

    SelectAction selectAction(ctx);
    MessagesWindowBehaviour messagesWindow(ctx);
    ctx.window.messagesLogic = &messagesWindow;
    for (;;) {
        ctx.window.closeRequested = false;
        const int action = ctx.ui.runSelectAction(selectAction);
        if (action == SelectActionId::Exit)
            break;
        runCycle(ctx, action);
    }
    ctx.window.messagesLogic = nullptr;
    ctx.log.closeFile();
    return 0;
}

}  // namespace pondrel
