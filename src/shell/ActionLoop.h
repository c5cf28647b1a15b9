#pragma once
// Start-up and the action loop: the disclaimer, then Select Action, a fresh messages window, the
// choice of a level, the action, and the wait for the user to close the messages window, until
// the user chooses Exit.

#include "shell/AppContext.h"

namespace pondrel {

// Runs the program; the result is the process's exit code. `ctx.workingDirectory` and
// `ctx.winePrefix` are set by the caller.
int runPondrel(AppContext& ctx);

// Texts of the dialogs, shared by every face of the program.
extern const char* const kDisclaimerTitle;
extern const char* const kDisclaimerText;
extern const char* const kMessagesWindowTitle;  // "Pondrel v0.1"

}  // namespace pondrel
