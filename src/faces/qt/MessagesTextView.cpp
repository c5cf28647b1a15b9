#include "faces/qt/MessagesTextView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "faces/qt/WindowSupport.h"

namespace pondrel::qt {

namespace {

// Puts both scroll bars back where they were when it goes: moving the caret would otherwise
// scroll it into view.
class KeepScrollPosition {
public:
    explicit KeepScrollPosition(QPlainTextEdit& edit)
        : edit_(edit),
          vertical_(edit.verticalScrollBar()->value()),
          horizontal_(edit.horizontalScrollBar()->value())
    {
    }
    ~KeepScrollPosition()
    {
        edit_.verticalScrollBar()->setValue(vertical_);
        edit_.horizontalScrollBar()->setValue(horizontal_);
    }
    KeepScrollPosition(const KeepScrollPosition&) = delete;
    KeepScrollPosition& operator=(const KeepScrollPosition&) = delete;

private:
    QPlainTextEdit& edit_;
    int vertical_;
    int horizontal_;
};

// "\r\n" and a lone "\r" are one line break, as the view stores it.
QString viewText(const std::string& text)
{
    QString result = toQString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

}  // namespace

std::size_t MessagesTextView::textLength()
{
    flush();
    // The document always ends with one paragraph separator that is not part of the text.
    return static_cast<std::size_t>(std::max(0, edit_.document()->characterCount() - 1));
}

void MessagesTextView::selection(std::size_t& start, std::size_t& end)
{
    flush();
    const QTextCursor cursor = edit_.textCursor();
    start = static_cast<std::size_t>(cursor.selectionStart());
    end = static_cast<std::size_t>(cursor.selectionEnd());
}

void MessagesTextView::setSelection(std::size_t start, std::size_t end)
{
    flush();
    const std::size_t length = textLength();
    QTextCursor cursor(edit_.document());
    cursor.setPosition(static_cast<int>(std::min(start, length)));
    cursor.setPosition(static_cast<int>(std::min(end, length)), QTextCursor::KeepAnchor);
    KeepScrollPosition keep(edit_);
    edit_.setTextCursor(cursor);
}

void MessagesTextView::replaceSelection(const std::string& text)
{
    flush();
    QTextCursor cursor = edit_.textCursor();
    KeepScrollPosition keep(edit_);
    cursor.insertText(viewText(text));
    edit_.setTextCursor(cursor);
}

int MessagesTextView::firstVisibleLine()
{
    flush();
    return edit_.verticalScrollBar()->value();
}

void MessagesTextView::scrollLines(int lines)
{
    flush();
    QScrollBar* bar = edit_.verticalScrollBar();
    bar->setValue(bar->value() + lines);
}

void MessagesTextView::scrollCaretIntoView()
{
    flush();
    edit_.ensureCursorVisible();
}

void MessagesTextView::appendAtEnd(const std::string& text)
{
    if (pending_.empty())
        QTimer::singleShot(0, &edit_, [this] { flush(); });
    pending_ += text;
}

void MessagesTextView::flush()
{
    if (pending_.empty())
        return;
    // Taken out first: the insertion below calls back into this view.
    const std::string text = std::exchange(pending_, {});
    MessagesView::appendAtEnd(text);
}

}  // namespace pondrel::qt
