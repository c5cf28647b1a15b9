#include "actions/Actions.h"

#include "actions/ExtractModel.h"
#include "actions/ImportModels.h"
#include "actions/RenameLevel.h"
#include "actions/UpdateSwp.h"
#include "actions/ViewLevel.h"
#include "verify/LevelVerification.h"

namespace pondrel {

namespace {

// Whether the action ran out of texture space, which ends the program with exit status 3 once
// the action has left every file as it was.
bool dispatch(AppContext& ctx, Action action, const Level& level)
{
    switch (action) {
    case Action::ImportFile: return importModels(ctx, level, false).outcome == ImportOutcome::OutOfTextureSpace;
    case Action::ImportDirectory: return importModels(ctx, level, true).outcome == ImportOutcome::OutOfTextureSpace;
    case Action::UpdateSwp: return updateSwp(ctx, level).outcome == UpdateSwpOutcome::OutOfTextureSpace;
    case Action::VerifyLevel:
        ctx.ui.showProgress({"Verifying"});
        verifyLevel(level, ctx.knownValues, ctx.ignoreTextures, printTo(ctx.log)); return false;
    case Action::ExtractModel: extractModel(ctx, level); return false;
    case Action::RenameLevel: renameLevel(ctx, level); return false;
    case Action::ViewLevel: viewLevel(ctx, level); return false;
    }
    return false;
}

}  // namespace

void runAction(AppContext& ctx, Action action, const Level& level)
{
    // No exception leaves an action: the readers refuse what they cannot hold, and the saves
    // replace files only when they are complete, so an action stopped by one has left each file
    // of the level whole: as it was, or as the step that replaced it wrote it.
    bool outOfSpace = false;
    runStoppable(ctx, [&] { outOfSpace = dispatch(ctx, action, level); });
    if (outOfSpace)
        ctx.ui.exitProcess(3);
}

void reportStoppedAction(AppContext& ctx, const std::string& stopped)
{
    ctx.log.problemsReported = true;
    if (ctx.filesWritten.empty()) {
        ctx.log.logMessage("ERROR: %s; the level's files are as they were.\n", stopped.c_str());
        return;
    }
    std::string written;
    for (const std::string& file : ctx.filesWritten)
        written += (written.empty() ? "\"" : ", \"") + file + "\"";
    ctx.log.logMessage("ERROR: %s; it had written %s already, each whole; the level's other files are as they were.\n",
                       stopped.c_str(), written.c_str());
}

bool changesLevel(Action action)
{
    return action != Action::VerifyLevel && action != Action::ExtractModel && action != Action::ViewLevel;
}

}  // namespace pondrel
