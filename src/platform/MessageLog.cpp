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

void MessageLog::appendToWindow(const std::string& text)
{
    if (MessagesView* view = ui_.messagesView())
        view->appendAtEnd(text);
}

void MessagesView::appendAtEnd(const std::string& text)
{
    std::size_t start = 0, end = 0;
    selection(start, end);
    const int firstBefore = firstVisibleLine();
    const std::size_t length = textLength();
    setSelection(length, length);
    replaceSelection(text);
    const std::size_t newLength = textLength();
    if (end == length) {
        setSelection(newLength, newLength);
        scrollCaretIntoView();
    } else {
        scrollLines(firstBefore - firstVisibleLine());
        setSelection(start, end);
    }
}

}  // namespace pondrel
