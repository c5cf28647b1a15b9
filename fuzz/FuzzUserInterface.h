#pragma once
// A user interface for the fuzzers: message boxes are answered OK, and ending the process throws,
// so that a run that would end the program ("Ran out of texture space") is an ordinary outcome.

#include "platform/UserInterface.h"

namespace pondrel::fuzz {

struct ProcessEnded {
    int code;
};

class FuzzUserInterface final : public UserInterface {
public:
    Answer showMessageBox(const MessageBoxRequest&) override { return Answer::Ok; }
    std::string chooseFile(const FileChooserRequest&) override { return {}; }
    int runSelectAction(SelectActionLogic&) override { return SelectActionId::Exit; }
    bool runImportOptions(ImportOptionsLogic&) override { return false; }
    bool runTextPrompt(TextPromptLogic&) override { return false; }
    void openMessagesWindow(MessagesWindowLogic&) override {}
    MessagesView* messagesView() override { return nullptr; }
    void setMessagesCloseEnabled(bool) override {}
    void focusMessagesClose() override {}
    void closeMessagesWindow() override {}
    bool pumpMessages(bool) override { return true; }
    [[noreturn]] void exitProcess(int code) override { throw ProcessEnded{code}; }
};

}  // namespace pondrel::fuzz
