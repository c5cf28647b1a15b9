#pragma once
// The modeless messages window: a read-only text view (id 1020) that the message log writes
// into, with its problem lines coloured; below it a status line (id 1040) and a progress bar
// (id 1041) that show how far the running action is and, when it has finished, how many problem
// lines it reported; and a Close button (id 1, the default button) that starts disabled. The
// Close button and the frame's close ask the logic, and the window ends only when it agrees.
// Escape does nothing.

#include <QDialog>
#include <optional>

#include "platform/UserInterface.h"
#include "faces/qt/MessagesTextView.h"

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace pondrel::qt {

class MessagesWindow final : public QDialog {
public:
    explicit MessagesWindow(MessagesWindowLogic& logic, QWidget* parent = nullptr);

    MessagesView& view() { return view_; }
    void setCloseEnabled(bool enabled);
    void focusClose();
    // Shown when the event loop next runs: an action reports every model, and a progress bar
    // repaints itself at once on every new value.
    void showProgress(const Progress& progress);
    void showProblemCounts(const ProblemCounts& counts);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool closeRequested(bool fromFrame);

    MessagesWindowLogic& logic_;
    QPlainTextEdit* text_;
    QLabel* status_;
    QProgressBar* progress_;
    std::optional<Progress> pendingProgress_;

    void applyProgress();
    QPushButton* close_;
    MessagesTextView view_;
};

}  // namespace pondrel::qt
