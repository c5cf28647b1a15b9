#pragma once
// The modeless messages window: a read-only text view (id 1020) that the message log writes
// into, and a Close button (id 1, the default button) that starts disabled. The Close button and
// the frame's close ask the logic, and the window ends only when it agrees. Escape does nothing.

#include <QDialog>

#include "platform/UserInterface.h"
#include "platform/qt/MessagesTextView.h"

class QCloseEvent;
class QPlainTextEdit;
class QPushButton;

namespace pondrel {

class MessagesWindow final : public QDialog {
public:
    explicit MessagesWindow(MessagesWindowLogic& logic, QWidget* parent = nullptr);

    MessagesView& view() { return view_; }
    void setCloseEnabled(bool enabled);
    void focusClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool closeRequested(bool fromFrame);

    MessagesWindowLogic& logic_;
    QPlainTextEdit* text_;
    QPushButton* close_;
    MessagesTextView view_;
};

}  // namespace pondrel
