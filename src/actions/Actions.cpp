#include "actions/Actions.h"

#include <exception>
#include <new>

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
    // replace files only when they are complete, so an action stopped by one has left the level's
    // files as they were (or as a complete earlier step left them).
    bool outOfSpace = false;
    try {
        outOfSpace = dispatch(ctx, action, level);
    } catch (const std::bad_alloc&) {
        ctx.log.problemsReported = true;
        ctx.log.logMessage("ERROR: the action ran out of memory and was stopped; the level's files are as they were.\n");
    } catch (const std::exception& error) {
        ctx.log.problemsReported = true;
        ctx.log.logMessage("ERROR: the action was stopped: %s; the level's files are as they were.\n", error.what());
    }
    if (outOfSpace)
        ctx.ui.exitProcess(3);
}

bool changesLevel(Action action)
{
    return action != Action::VerifyLevel && action != Action::ExtractModel && action != Action::ViewLevel;
}

}  // namespace pondrel
