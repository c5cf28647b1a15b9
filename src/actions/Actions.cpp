#include "actions/Actions.h"

#include <exception>
#include <new>

#include "actions/ExtractModel.h"
#include "actions/ImportModels.h"
#include "actions/RenameLevel.h"
#include "actions/UpdateSwp.h"
#include "verify/LevelVerification.h"

namespace pondrel {

namespace {

void dispatch(AppContext& ctx, Action action, const Level& level)
{
    switch (action) {
    case Action::ImportFile: importModels(ctx, level, false); return;
    case Action::ImportDirectory: importModels(ctx, level, true); return;
    case Action::UpdateSwp: updateSwp(ctx, level); return;
    case Action::VerifyLevel:
        ctx.ui.showProgress({"Verifying"});
        verifyLevel(level, ctx.knownValues, ctx.ignoreTextures, printTo(ctx.log)); return;
    case Action::ExtractModel: extractModel(ctx, level); return;
    case Action::RenameLevel: renameLevel(ctx, level); return;
    }
}

}  // namespace

void runAction(AppContext& ctx, Action action, const Level& level)
{
    // No exception leaves an action: the readers refuse what they cannot hold, and the saves
    // replace files only when they are complete, so an action stopped by one has left the level's
    // files as they were (or as a complete earlier step left them).
    try {
        dispatch(ctx, action, level);
    } catch (const std::bad_alloc&) {
        ctx.log.problemsReported = true;
        ctx.log.logMessage("ERROR: the action ran out of memory and was stopped; the level's files are as they were.\n");
    } catch (const std::exception& error) {
        ctx.log.problemsReported = true;
        ctx.log.logMessage("ERROR: the action was stopped: %s; the level's files are as they were.\n", error.what());
    }
}

}  // namespace pondrel
