#include "actions/Actions.h"

#include "actions/ExtractModel.h"
#include "actions/ImportModels.h"
#include "actions/RenameLevel.h"
#include "actions/UpdateSwp.h"
#include "verify/LevelVerification.h"

namespace pondrel {

void runAction(AppContext& ctx, Action action, const Level& level)
{
    switch (action) {
    case Action::ImportFile: importModels(ctx, level, false); return;
    case Action::ImportDirectory: importModels(ctx, level, true); return;
    case Action::UpdateSwp: updateSwp(ctx, level); return;
    case Action::VerifyLevel: verifyLevel(level, ctx.knownValues, ctx.ignoreTextures, printTo(ctx.log)); return;
    case Action::ExtractModel: extractModel(ctx, level); return;
    case Action::RenameLevel: renameLevel(ctx, level); return;
    }
}

}  // namespace pondrel
