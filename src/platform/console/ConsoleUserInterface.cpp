/*
 * Answers the program's requests without windows or a user: message boxes are printed and answered
 * at once, and file choices come from a queue filled beforehand. openMessagesWindow() keeps the
 * logic that a waiting pumpMessages() later asks to close.
 */
#include "platform/console/ConsoleUserInterface.h"

#include <cstdlib>

namespace pondrel {

Answer ConsoleUserInterface::showMessageBox(const MessageBoxRequest& request)
{
    std::fprintf(boxes_, "[%s]\n%s\n", request.title.c_str(), request.text.c_str());
    bool yes = yes_;
    if (const auto answer = answers_.find(request.title); answer != answers_.end())
        yes = answer->second() == Answer::Yes || answer->second() == Answer::Ok;
    switch (request.buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return yes ? Answer::Ok : Answer::Cancel;
    case Buttons::YesNo: return yes ? Answer::Yes : Answer::No;
    }
    return Answer::Ok;
}

std::string ConsoleUserInterface::chooseFile(const FileChooserRequest&)
{
    if (chosenFiles_.empty())
        return {};
    // Each request uses up one path, so an import needs the level's path queued first, then the
    // model's; an empty queue reads as cancelled.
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

void ConsoleUserInterface::runTextPrompt(TextPromptLogic& logic)
{
    logic.accept(promptAnswer_.empty() ? logic.initialValue() : promptAnswer_);
}

void ConsoleUserInterface::openMessagesWindow(MessagesWindowLogic& logic)
{
    logic_ = &logic;
    open_ = true;
}

// Without a window, waiting for the user means closing at once.
bool ConsoleUserInterface::pumpMessages(bool wait)
{
    // The result is not needed: a logic that agrees records the close itself, which ends the
    // waiting loop in runCycle().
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
    for (char c : text) {
        if (c != '\r')
            std::fputc(c, out_);
    }
    std::fflush(out_);
    // Counts the dropped '\r' too: "a\r\n" prints two characters but adds 3.
    length_ += text.size();
}

}  // namespace pondrel
