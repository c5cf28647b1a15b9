#pragma once
// The seven actions of the Select Action dialog and their dispatch.

#include "actions/AppContext.h"
#include "level/Level.h"

namespace pondrel {

enum class Action { ImportFile, ImportDirectory, UpdateSwp, VerifyLevel, ExtractModel, RenameLevel, ViewLevel };

// Runs the action on the chosen level; every line goes to the messages window. An action that
// ran out of texture space has left the level's files as they were; the program then ends with
// exit status 3.
void runAction(AppContext& ctx, Action action, const Level& level);

// Whether the action writes the level (Verify Level, Extract Model and View Level only read it).
bool changesLevel(Action action);

}  // namespace pondrel
