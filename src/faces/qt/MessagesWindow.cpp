/*
 * Lays out the message text, status line, progress bar and Close button, and passes requests to
 * close on to the logic. Progress is stored and applied from a zero-length timer, so several
 * reports within one turn of the event loop cost a single repaint. The final problem counts bypass
 * that path and discard a waiting report, because both write to the same status label.
 */
#include "faces/qt/MessagesWindow.h"

#include <QCloseEvent>
#include <QColor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <utility>

#include "platform/ProblemLines.h"
#include "faces/qt/ProblemHighlighter.h"
#include "faces/qt/WindowSupport.h"

namespace pondrel::qt {

namespace {
constexpr int kTextId = 1020;
constexpr int kCloseId = 1;
constexpr int kStatusId = 1040;
constexpr int kProgressId = 1041;

QPlainTextEdit* makeTextView()
{
    auto* text = withId(new QPlainTextEdit, kTextId);
    text->setReadOnly(true);
    // Read-only, yet the user can place the caret and select with the keyboard too; the log
    // then leaves the view alone until the caret is back at the end.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The text grows by insertion, and an undo history would keep a record of those edits.
    text->setUndoRedoEnabled(false);
    // The document becomes the highlighter's parent and deletes it.
    new ProblemHighlighter(text->document());
    return text;
}

QProgressBar* makeProgressBar()
{
    auto* bar = withId(new QProgressBar, kProgressId);
    bar->setTextVisible(true);
    bar->setMaximumWidth(220);
    // Hidden explicitly, so that showing the window does not show the bar; applyProgress() does
    // that.
    bar->hide();
    return bar;
}
}  // namespace

MessagesWindow::MessagesWindow(MessagesWindowLogic& logic, QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      text_(makeTextView()),
      status_(withId(new QLabel, kStatusId)),
      progress_(makeProgressBar()),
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
        // Hides directly, because close() would go through closeEvent() and ask the logic a second
        // time.
        if (closeRequested(false))
            hide();
    });
    status_->setTextFormat(Qt::PlainText);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(progress_);
    buttons->addWidget(close_);
    column->addLayout(buttons);

    resize(720, 480);
    moveToSavedPosition(*this, logic_.savedPosition());
}

void MessagesWindow::setCloseEnabled(bool enabled)
{
    close_->setEnabled(enabled);
}

// The window is activated first because a button gets keyboard focus only in the active window.
// The button must already be enabled, since a disabled widget refuses focus.
void MessagesWindow::focusClose()
{
    activateWindow();
    close_->setFocus(Qt::OtherFocusReason);
}

void MessagesWindow::showProgress(const Progress& progress)
{
    // An empty slot means no timer is waiting. Later reports in the same turn just replace the
    // stored value, so the newest one is shown.
    if (!pendingProgress_)
        QTimer::singleShot(0, this, [this] { applyProgress(); });
    pendingProgress_ = progress;
}

void MessagesWindow::applyProgress()
{
    // Empty here when showProblemCounts() dropped the report after the timer was set.
    if (!pendingProgress_)
        return;
    const Progress progress = *std::exchange(pendingProgress_, std::nullopt);
    // An empty phase means there is no step to show, so the bar and the status text go away.
    if (progress.phase.empty()) {
        progress_->hide();
        status_->clear();
        return;
    }
    const QString phase = toQString(progress.phase);
    if (status_->text() != phase)
        status_->setText(phase);
    if (progress.total == 0) {
        // A step without a count: the bar only shows that something is going on.
        progress_->setRange(0, 0);
    } else {
        // QProgressBar counts in int, so a larger total is capped.
        const int total = static_cast<int>(std::min<std::size_t>(progress.total, INT_MAX));
        progress_->setRange(0, total);
        // The range is set first because a value outside it is ignored. For the same reason done
        // is held to the total: 12 of 10 shows as "10 of 10".
        progress_->setValue(static_cast<int>(std::min<std::size_t>(progress.done, progress.total)));
        progress_->setFormat(QStringLiteral("%v of %m"));
    }
    progress_->show();
}

void MessagesWindow::showProblemCounts(const ProblemCounts& counts)
{
    // Otherwise a timer still waiting would write the old phase over the counts.
    pendingProgress_.reset();
    progress_->hide();
    status_->setText(toQString(problemCountsText(counts)));
    QPalette palette = status_->palette();
    // Errors outrank warnings: one error and five warnings give red, while warnings alone give
    // amber.
    const bool bad = counts.fatalErrors > 0 || counts.errors > 0;
    palette.setColor(QPalette::WindowText, bad ? QColor(0xc6, 0x17, 0x1e) : counts.warnings > 0 ? QColor(0xa8, 0x5d, 0x00)
                                                                                                : palette.color(QPalette::WindowText));
    status_->setPalette(palette);
}

bool MessagesWindow::closeRequested(bool fromFrame)
{
    return logic_.closeRequested(fromFrame, close_->isEnabled(), windowPosition(*this));
}

// Does not call QDialog's version, which closes through reject(), and that does nothing here.
// Ignoring the event keeps the window open.
void MessagesWindow::closeEvent(QCloseEvent* event)
{
    if (closeRequested(true))
        event->accept();
    else
        event->ignore();
}

// QDialog sends Escape here. The empty body keeps that key from hiding the window without the
// logic being asked.
void MessagesWindow::reject()
{
}

}  // namespace pondrel::qt
