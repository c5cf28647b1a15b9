#pragma once
// Start-up and the action loop: the disclaimer, then Select Action, a fresh messages window, the
// choice of a level, the action, and the wait for the user to close the messages window, until
// the user chooses Exit.

#include "actions/Actions.h"
#include "actions/AppContext.h"

namespace pondrel {

// Runs the program; the result is the process's exit code. `ctx.workingDirectory` and
// `ctx.winePrefix` are set by the caller.
int runPondrel(AppContext& ctx);

// What the messages window does when the user closes it: nothing while an action runs (its
// Close button is disabled then) or while an action's save question is up; otherwise it ends
// the wait of the cycle and keeps the window's position.
class MessagesWindowBehaviour final : public MessagesWindowLogic {
public:
    explicit MessagesWindowBehaviour(AppContext& ctx) : ctx_(ctx) {}
    std::optional<WindowPosition> savedPosition() override;
    bool closeRequested(bool fromFrame, bool closeButtonEnabled, WindowPosition position) override;

private:
    AppContext& ctx_;
};

// The action that a result of the Select Action dialog other than Exit runs: each action button's
// own. The dialog ends with nothing else; any other result runs Import File, as the program has
// always done (the first action of the dialog, whose file chooser can still be cancelled).
Action actionOfButton(int button);

// The second line of the messages window's greeting: what the user is asked to choose, for which
// action.
const char* greetingOf(Action action);

// Texts of the dialogs, shared by every face of the program.
extern const char* const kMessagesWindowTitle;  // "Pondrel v0.1"

}  // namespace pondrel
