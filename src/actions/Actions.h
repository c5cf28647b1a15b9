#pragma once
// The six actions of the Select Action dialog and their dispatch.

#include "actions/AppContext.h"
#include "level/Level.h"

namespace pondrel {

enum class Action { ImportFile, ImportDirectory, UpdateSwp, VerifyLevel, ExtractModel, RenameLevel };

// Runs the action on the chosen level; every line goes to the messages window.
void runAction(AppContext& ctx, Action action, const Level& level);

}  // namespace pondrel
