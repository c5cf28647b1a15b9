#pragma once
// The messages window's text view as the message log sees it, over a read-only QPlainTextEdit.
//
// Offsets count the view's own characters, in which a line break is one character: the log
// writes "\r\n" line ends, and each becomes a single break here. Lines are the view's visual
// lines, as its vertical scroll bar counts them, so firstVisibleLine and scrollLines agree.
// Only scrollCaretIntoView moves the view; setting the selection and replacing it leave the
// view where it is, which lets the log restore the user's view exactly.
//
// Appended text is gathered and inserted in one piece when the event loop next runs (before the
// window is drawn) or when any other call needs the text: inserting an action's lines one by one,
// each with its own layout and scrolling, cost an import of thousands of models more than its
// work.

#include <string>

#include "platform/UserInterface.h"

class QPlainTextEdit;

namespace pondrel::qt {

class MessagesTextView final : public MessagesView {
public:
    explicit MessagesTextView(QPlainTextEdit& edit) : edit_(edit) {}

    std::size_t textLength() override;
    void selection(std::size_t& start, std::size_t& end) override;
    void setSelection(std::size_t start, std::size_t end) override;
    // Replaces the selection with `text` and leaves the caret after it.
    void replaceSelection(const std::string& text) override;
    int firstVisibleLine() override;
    void scrollLines(int lines) override;
    void scrollCaretIntoView() override;
    void appendAtEnd(const std::string& text) override;

    // Inserts what was gathered. Every other call does it first.
    void flush();

private:
    QPlainTextEdit& edit_;
    std::string pending_;
};

}  // namespace pondrel::qt
