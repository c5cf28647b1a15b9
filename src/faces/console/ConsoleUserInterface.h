#pragma once
// The platform of pondrel-cli: no windows. What the messages window would show goes to standard
// output; message boxes are printed with their title and answered from the command line's
// choice; the file chooser answers with the paths the command line named, in order.

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/UserInterface.h"

namespace pondrel {

class ConsoleUserInterface final : public UserInterface {
public:
    // `yes`: questions are answered OK or Yes; otherwise Cancel or No.
    ConsoleUserInterface(std::FILE* out, bool yes) : out_(out), boxes_(out), yes_(yes), view_(out) {}
    // Message boxes to a stream of their own (standard error, so that standard output carries
    // only what the messages window would show).
    void setMessageBoxStream(std::FILE* boxes) { boxes_ = boxes; }
    // Where the progress of an action and its count of problem lines are shown: a terminal, on
    // one line that each report rewrites (a pipe or a file gets nothing extra). Null: nowhere.
    void setProgressTerminal(std::FILE* terminal) { view_.setTerminal(terminal); }

    void addChosenFile(std::string path) { chosenFiles_.push_back(std::move(path)); }
    void setPromptAnswer(std::string answer) { promptAnswer_ = std::move(answer); }
    // The answer to the question `id` (a Yes/No or OK/Cancel box), in place of the general one,
    // decided when the question comes (for example on what the action reported so far). The
    // question is known by its id, never by its title, so rewording a title keeps its answer.
    void setAnswer(QuestionId id, std::function<Answer()> decide) { answers_[id] = std::move(decide); }
    // Changes the Import Options dialog's fields before OK is pressed (the command's options).
    void setImportOptionsEdit(std::function<void(ImportOptionsFields&)> edit) { editImportOptions_ = std::move(edit); }

    Answer showMessageBox(const MessageBoxRequest& request) override;
    std::string chooseFile(const FileChooserRequest& request) override;
    int runSelectAction(SelectActionLogic&) override { return SelectActionId::Exit; }
    bool runImportOptions(ImportOptionsLogic& logic) override;
    bool runTextPrompt(TextPromptLogic& logic) override;
    void openMessagesWindow(MessagesWindowLogic& logic) override;
    // Opens the output "window" for a command that runs outside the action loop: nothing keeps a
    // position and nothing waits for it to close.
    void openMessagesWindow() { openMessagesWindow(standalone_); }
    MessagesView* messagesView() override { return open_ ? &view_ : nullptr; }
    void setMessagesCloseEnabled(bool) override {}
    void focusMessagesClose() override {}
    void closeMessagesWindow() override { open_ = false; }
    bool pumpMessages(bool wait = false) override;
    void showProgress(const Progress& progress) override { view_.showProgress(progress); }
    void showProblemCounts(const ProblemCounts& counts) override { view_.showProblemCounts(counts); }
    [[noreturn]] void exitProcess(int code) override;

private:
    // Prints what is appended, with plain line ends; the selection always sits at the end. On a
    // terminal it also keeps the progress line, which it takes away before it prints.
    class Printer final : public MessagesView {
    public:
        explicit Printer(std::FILE* out) : out_(out) {}
        void setTerminal(std::FILE* terminal) { terminal_ = terminal; }
        void showProgress(const Progress& progress);
        void showProblemCounts(const ProblemCounts& counts);
        std::size_t textLength() override { return length_; }
        void selection(std::size_t& start, std::size_t& end) override { start = end = length_; }
        void setSelection(std::size_t, std::size_t) override {}
        void replaceSelection(const std::string& text) override;
        int firstVisibleLine() override { return 0; }
        void scrollLines(int) override {}
        void scrollCaretIntoView() override {}

    private:
        void eraseProgress();

        std::FILE* out_;
        std::size_t length_ = 0;
        std::FILE* terminal_ = nullptr;
        bool progressShown_ = false;
        std::chrono::steady_clock::time_point lastShown_{};
    };

    struct StandaloneWindow final : MessagesWindowLogic {
        std::optional<WindowPosition> savedPosition() override { return std::nullopt; }
        bool closeRequested(bool, bool, WindowPosition) override { return true; }
    };

    StandaloneWindow standalone_;
    std::FILE* out_;
    std::FILE* boxes_;
    bool yes_;
    Printer view_;
    bool open_ = false;
    MessagesWindowLogic* logic_ = nullptr;
    std::deque<std::string> chosenFiles_;
    std::map<QuestionId, std::function<Answer()>> answers_;
    std::function<void(ImportOptionsFields&)> editImportOptions_;
    std::string promptAnswer_;
};

}  // namespace pondrel
