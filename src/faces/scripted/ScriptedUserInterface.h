#pragma once
// The platform of the tests. A test states, in order, each dialog or message box the program is
// expected to show and the answer to give; a dialog the script does not expect stops the run
// with a ScriptError naming its title and text. Everything shown is recorded: the message boxes,
// the file choosers and the exact text of every messages window.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Questions.h"
#include "platform/UserInterface.h"

namespace pondrel {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by exitProcess, so that a test can see the exit code of a run that ends the process.
struct ProcessExit {
    int code;
};

class ScriptedUserInterface final : public UserInterface {
public:
    // ---- the script ----
    // A message box is expected by its id (platform/Questions.h), as pondrel-cli answers it: two
    // boxes of one title are told apart, and a reworded title keeps the script's answer.
    void expectMessageBox(QuestionId id, Answer answer = Answer::Ok);
    // The same, and `whileShown` runs while the box is up: what the user or another program does
    // meanwhile (a file changed behind the program's back).
    void expectMessageBox(QuestionId id, Answer answer, std::function<void()> whileShown);
    void expectFileChooser(std::string title, std::string chosenPath);  // "" cancels
    void expectSelectAction(int button, bool verboseChecked = true, WindowPosition position = {});
    void expectSelectActionClosedFromFrame(WindowPosition position = {});
    // OK in the Import Options dialog after `edit` changed the fields it opened with.
    void expectImportOptions(std::function<void(ImportOptionsFields&)> edit = {});
    void expectImportOptionsCancel();
    // `choice`: the entry chosen in the prompt's choice (by index), when it offers one.
    void expectTextPrompt(std::string entry, std::size_t choice = 0);
    void expectTextPromptCancel();
    // The completions each text prompt offered, in order.
    std::vector<std::vector<std::string>> promptCompletions;
    // The choices each text prompt offered (empty for a prompt without one), in order.
    std::vector<std::vector<std::string>> promptChoices;
    // Each progress report, in order, and each count of problem lines shown at an action's end.
    std::vector<Progress> progress;
    std::vector<ProblemCounts> problemCounts;
    // The user closes the messages window (the Close button, or the frame's close).
    void expectMessagesClose(bool fromFrame = false, WindowPosition position = {});

    bool scriptDone() const { return steps_.empty(); }

    // While an action runs: the window system asks the program to quit, or the user closes the
    // messages window from its frame, at the next processing of events.
    void quitAtNextEvents() { quitPending_ = true; }
    void frameCloseAtNextEvents() { frameClosePending_ = true; }
    // Runs `then` at the first processing of events after the messages window shows `text`: what
    // happens on disk while an action runs (another program's change, a folder in the way).
    void whenWindowShows(std::string text, std::function<void()> then)
    {
        windowTriggers_.push_back({std::move(text), std::move(then)});
    }
    // Each change of the busy state, in order.
    std::vector<bool> busyChanges;

    // ---- what was shown ----
    struct ShownBox {
        MessageBoxRequest request;
        Answer answer;
    };
    const std::vector<ShownBox>& messageBoxes() const { return boxes_; }
    const std::vector<FileChooserRequest>& fileChoosers() const { return choosers_; }
    // Each Select Action dialog as it opened: where it was placed (its saved position, if any)
    // and whether its Verbose check box was checked.
    struct ShownSelectAction {
        std::optional<WindowPosition> position;
        bool verboseChecked = false;
        std::string modelFileExtensions, modelFilePatterns;  // for the import actions' descriptions
    };
    const std::vector<ShownSelectAction>& selectActions() const { return selectActions_; }
    // The text of each messages window opened, in order, with the "\r\n" line ends it was given.
    const std::vector<std::string>& windows() const { return windows_; }
    // The last messages window's text with plain "\n" line ends.
    std::string lastWindowLines() const;
    std::vector<WindowPosition> openedAt;  // where each messages window was placed (saved position)
    std::vector<std::string> levelViewTitles;                  // each View Level window shown
    std::vector<std::unique_ptr<LevelViewLogic>> levelViews;  // and what it would have drawn

    // ---- UserInterface ----
    Answer showMessageBox(const MessageBoxRequest& request) override;
    std::string chooseFile(const FileChooserRequest& request) override;
    int runSelectAction(SelectActionLogic& logic) override;
    bool runImportOptions(ImportOptionsLogic& logic) override;
    bool runTextPrompt(TextPromptLogic& logic) override;
    bool offersCompletions() const override { return showsCompletions; }
    bool showsCompletions = false;  // as the desktop program's prompt does
    void openMessagesWindow(MessagesWindowLogic& logic) override;
    MessagesView* messagesView() override;
    void setMessagesCloseEnabled(bool enabled) override { closeEnabled_ = enabled; }
    void focusMessagesClose() override {}
    void closeMessagesWindow() override;
    bool pumpMessages(bool wait = false) override;
    void setBusy(bool busy) override { busyChanges.push_back(busy); }
    void showProgress(const Progress& report) override { progress.push_back(report); }
    void showProblemCounts(const ProblemCounts& counts) override { problemCounts.push_back(counts); }
    bool canShowLevelView() const override { return showsLevelViews; }
    bool showsLevelViews = false;  // true: views are made as for the desktop program (kept, not drawn)
    // Keeps the view, so that a test can look at what would be shown; its title is recorded.
    void showLevelView(std::unique_ptr<LevelViewLogic> view) override
    {
        levelViewTitles.push_back(view->title());
        levelViews.push_back(std::move(view));
    }
    [[noreturn]] void exitProcess(int code) override { throw ProcessExit{code}; }

    // The text view of the open window, for tests that move the caret themselves.
    class View final : public MessagesView {
    public:
        explicit View(std::string& text) : text_(text) {}
        std::size_t textLength() override { return text_.size(); }
        void selection(std::size_t& start, std::size_t& end) override;
        void setSelection(std::size_t start, std::size_t end) override;
        void replaceSelection(const std::string& text) override;
        int firstVisibleLine() override { return firstLine_; }
        void scrollLines(int lines) override;
        void scrollCaretIntoView() override;
        int lineCount() const;
        static constexpr int kVisibleLines = 10;

    private:
        int lineOf(std::size_t offset) const;
        std::string& text_;
        std::size_t start_ = 0, end_ = 0;
        int firstLine_ = 0;
    };
    View* view() { return view_.get(); }

private:
    enum class Kind { MessageBox, FileChooser, SelectAction, SelectActionFrame, ImportOptions, ImportOptionsCancel,
                      TextPrompt, TextPromptCancel, MessagesClose };
    struct Step {
        Kind kind = Kind::MessageBox;
        std::string title;
        QuestionId question{};  // of a message box
        Answer answer = Answer::Ok;
        std::string text;
        int button = 0;
        bool flag = false;
        WindowPosition position;
        std::function<void(ImportOptionsFields&)> edit;
        std::function<void()> whileShown;
    };
    static Step makeStep(Kind kind, std::string title);
    Step next(Kind kind, const std::string& what);
    static const char* describe(Kind kind);

    std::deque<Step> steps_;
    std::vector<ShownBox> boxes_;
    std::vector<FileChooserRequest> choosers_;
    std::vector<ShownSelectAction> selectActions_;
    std::vector<std::string> windows_;
    std::unique_ptr<View> view_;
    MessagesWindowLogic* windowLogic_ = nullptr;
    bool closeEnabled_ = false;
    bool quitPending_ = false;
    bool frameClosePending_ = false;
    struct WindowTrigger {
        std::string text;
        std::function<void()> then;
    };
    std::vector<WindowTrigger> windowTriggers_;
};

}  // namespace pondrel
