/*
 * Builds the log's text view and Close button, and passes both ways of closing through
 * closeRequested() to the logic, which decides. The button hides the window on a yes; the frame's
 * close accepts or ignores its event.
 */
#include "platform/qt/MessagesWindow.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/WindowSupport.h"

namespace pondrel {

namespace {
constexpr int kTextId = 1020;
constexpr int kCloseId = 1;

QPlainTextEdit* makeTextView()
{
    auto* text = withId(new QPlainTextEdit, kTextId);
    text->setReadOnly(true);
    // Read-only, yet the user can place the caret and select with the keyboard too; the log
    // then leaves the view alone until the caret is back at the end.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setUndoRedoEnabled(false);
    return text;
}
}  // namespace

// view_ is built on *text_, so text_ must stay declared before it in the class.
MessagesWindow::MessagesWindow(MessagesWindowLogic& logic, QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      text_(makeTextView()),
      close_(withId(new QPushButton(QStringLiteral("Close")), kCloseId)),
      view_(*text_)
{
    setWindowTitle(QStringLiteral("Pondrel v0.1"));
    setModal(false);
    auto* column = new QVBoxLayout(this);
    column->addWidget(text_, 1);

    close_->setDefault(true);
    close_->setEnabled(false);
    connect(close_, &QPushButton::clicked, this, [this] {
        // hide(), not close(): close() would send a close event and ask the logic a second time,
        // as if from the frame.
        if (closeRequested(false))
            hide();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close_);
    column->addLayout(buttons);

    resize(640, 420);
    moveToSavedPosition(*this, logic_.savedPosition());
}

void MessagesWindow::setCloseEnabled(bool enabled)
{
    close_->setEnabled(enabled);
}

void MessagesWindow::focusClose()
{
    activateWindow();
    close_->setFocus(Qt::OtherFocusReason);
}

bool MessagesWindow::closeRequested(bool fromFrame)
{
    // The button's state tells the logic whether an action still runs: a frame close while it is
    // disabled is refused now and honoured when the action ends.
    return logic_.closeRequested(fromFrame, close_->isEnabled(), windowPosition(*this));
}

void MessagesWindow::closeEvent(QCloseEvent* event)
{
    if (closeRequested(true))
        event->accept();
    else
        event->ignore();
}

// Escape arrives here; QDialog's own reject() would hide the window without asking the logic.
void MessagesWindow::reject()
{
}

}  // namespace pondrel
