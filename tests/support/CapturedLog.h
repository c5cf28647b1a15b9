#pragma once
// A message log whose lines a test reads back, over the scripted platform with a messages window
// open.

#include <optional>
#include <string>

#include "platform/MessageLog.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "support/Files.h"

namespace pondrel::test {

// The logic of a messages window that a test opens and closes as it likes: no saved place, and a
// close is always allowed.
struct ClosableMessagesWindow final : MessagesWindowLogic {
    std::optional<WindowPosition> savedPosition() override { return std::nullopt; }
    bool closeRequested(bool, bool, WindowPosition) override { return true; }
};

class CapturedLog {
public:
    explicit CapturedLog(bool verbose = false)
    {
        ui_.openMessagesWindow(window_);
        log.verbose = verbose;
    }
    // Everything logged so far, with plain "\n" line ends.
    std::string lines() const { return ui_.lastWindowLines(); }

private:
    ScriptedUserInterface ui_;
    ClosableMessagesWindow window_;

public:
    MessageLog log{ui_};
};

}  // namespace pondrel::test
