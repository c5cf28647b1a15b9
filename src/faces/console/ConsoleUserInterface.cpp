/*
 * Answers the program's questions without a user at hand and writes its output to C streams.
 * Replies are set beforehand through the setters and taken when an action asks for them, while
 * reported text goes through the nested Printer. Text and the progress line may share one screen,
 * so Printer erases the line before it prints and lets the next report draw it again.
 * messagesView() gives the Printer out only between openMessagesWindow and closeMessagesWindow.
 */
#include "faces/console/ConsoleUserInterface.h"

#include <cstdlib>

#include "platform/ProblemLines.h"

namespace pondrel {

Answer ConsoleUserInterface::showMessageBox(const MessageBoxRequest& request)
{
    std::fprintf(boxes_, "[%s]\n%s\n", request.title.c_str(), request.text.c_str());
    bool yes = yes_;
    // An answer registered for this id beats the general yes_. Ok and Yes both count as yes, so a
    // callback that gives Ok makes a YesNo box return Yes.
    if (const auto answer = answers_.find(request.id); answer != answers_.end()) {
        const Answer given = answer->second();
        yes = given == Answer::Yes || given == Answer::Ok;
    }
    switch (request.buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return yes ? Answer::Ok : Answer::Cancel;
    case Buttons::YesNo: return yes ? Answer::Yes : Answer::No;
    case Buttons::SaveDiscardCancel: return yes ? Answer::Save : Answer::Cancel;
    }
    return Answer::Ok;
}

// Each call uses up one path; once the queue is empty, the result is an empty string.
std::string ConsoleUserInterface::chooseFile(const FileChooserRequest&)
{
    if (chosenFiles_.empty())
        return {};
    std::string path = chosenFiles_.front();
    chosenFiles_.pop_front();
    return path;
}

bool ConsoleUserInterface::runImportOptions(ImportOptionsLogic& logic)
{
    ImportOptionsFields fields = logic.initialFields();
    if (editImportOptions_)
        editImportOptions_(fields);
    return logic.accept(fields);
}

bool ConsoleUserInterface::runTextPrompt(TextPromptLogic& logic)
{
    // An empty promptAnswer_ counts as not set, and the prompt's own initial value is accepted
    // instead.
    logic.accept(promptAnswer_.empty() ? logic.initialValue() : promptAnswer_);
    return true;
}

void ConsoleUserInterface::openMessagesWindow(MessagesWindowLogic& logic)
{
    logic_ = &logic;
    open_ = true;
}

// Without a window, waiting for the user means closing at once.
bool ConsoleUserInterface::pumpMessages(bool wait)
{
    if (wait && logic_ != nullptr)
        logic_->closeRequested(false, true, {});
    return true;
}

void ConsoleUserInterface::exitProcess(int code)
{
    std::fflush(out_);
    std::exit(code);
}

void ConsoleUserInterface::Printer::replaceSelection(const std::string& text)
{
    eraseProgress();
    for (char c : text) {
        if (c != '\r')
            std::fputc(c, out_);
    }
    std::fflush(out_);
    length_ += text.size();
}

// The line is rewritten at most ten times a second: a terminal that scrolls thousands of reports
// a second costs more than the action.
void ConsoleUserInterface::Printer::showProgress(const Progress& progress)
{
    if (terminal_ == nullptr)
        return;
    if (progress.phase.empty()) {
        eraseProgress();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The finishing report passes the 100 ms limit: 500 of 500 is drawn even 20 ms after 499, so
    // the line does not stay at an older count. A total of 0 never counts as finished.
    const bool last = progress.total != 0 && progress.done == progress.total;
    if (progressShown_ && !last && now - lastShown_ < std::chrono::milliseconds(100))
        return;
    lastShown_ = now;
    std::fprintf(terminal_, "\r\033[K%s", progressText(progress).c_str());
    std::fflush(terminal_);
    progressShown_ = true;
}

void ConsoleUserInterface::Printer::showProblemCounts(const ProblemCounts& counts)
{
    if (terminal_ == nullptr)
        return;
    eraseProgress();
    std::fprintf(terminal_, "%s\n", problemCountsText(counts).c_str());
    std::fflush(terminal_);
}

void ConsoleUserInterface::Printer::eraseProgress()
{
    // progressShown_ turns true only past the null check in showProgress, which is why
    // replaceSelection can call this when no terminal was set.
    if (!progressShown_)
        return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    progressShown_ = false;
}

}  // namespace pondrel
