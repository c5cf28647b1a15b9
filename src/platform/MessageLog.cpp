#include "platform/MessageLog.h"

#include <cstdarg>

namespace pondrel {

bool MessageLog::openFile(const std::filesystem::path& path)
{
    closeFile();
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void MessageLog::closeFile()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void MessageLog::logMessage(const char* format, ...)
{
    if (format == nullptr)
        return;
    char buffer[kMaxMessage + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    buffer[kMaxMessage] = 0;
    logText(buffer);
}

void MessageLog::logText(const std::string& message)
{
    const std::string text = message.substr(0, kMaxMessage);
    problemLines_.add(text);
    if (file_ != nullptr) {
        // Flushed at once, so that the log is complete even if the program stops unexpectedly.
        std::fputs(text.c_str(), file_);
        std::fflush(file_);
    }
    std::string windowText;
    windowText.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n')
            windowText += '\r';
        windowText += c;
    }
    appendToWindow(windowText);
    if (!ui_.pumpMessages())
        quitRequested = true;
}

// Appends at the end of the text. When the caret (or the selection's end) was at the end, the
// window follows the new text; otherwise the user's view and selection stay where they were.
void MessageLog::appendToWindow(const std::string& text)
{
    MessagesView* view = ui_.messagesView();
    if (view == nullptr)
        return;
    std::size_t start = 0, end = 0;
    view->selection(start, end);
    const int firstBefore = view->firstVisibleLine();
    const std::size_t length = view->textLength();
    view->setSelection(length, length);
    view->replaceSelection(text);
    const std::size_t newLength = view->textLength();
    if (end == length) {
        view->setSelection(newLength, newLength);
        view->scrollCaretIntoView();
    } else {
        view->scrollLines(firstBefore - view->firstVisibleLine());
        view->setSelection(start, end);
    }
}

}  // namespace pondrel
