/*
 * The expect methods build steps and append them to one queue, and the overrides that show
 * something take them off its front, so the two must run in the same order. A dialog override
 * first gets its step from next, then records what was shown, then hands the scripted answer to
 * the program or to the dialog's logic object. Messages windows work through a View that edits the
 * last string of windows_ in place. pumpMessages stands in for event processing: it fires text
 * triggers and pending closes, and uses up a step only when asked to wait.
 */
#include "faces/scripted/ScriptedUserInterface.h"

#include <utility>

#include <algorithm>

namespace pondrel {

ScriptedUserInterface::Step ScriptedUserInterface::makeStep(Kind kind, std::string title)
{
    Step step;
    step.kind = kind;
    step.title = std::move(title);
    return step;
}

void ScriptedUserInterface::expectMessageBox(QuestionId id, Answer answer)
{
    expectMessageBox(id, answer, {});
}

// The step's title names the box in the script's errors: its id and the title it shows.
void ScriptedUserInterface::expectMessageBox(QuestionId id, Answer answer, std::function<void()> whileShown)
{
    // The question is looked up when the step is added, so the step carries its own title;
    // matching later goes by the id, not by this text.
    const Question& question = questionOf(id);
    Step step = makeStep(Kind::MessageBox, std::string(question.name) + ": " + question.title);
    step.question = id;
    step.answer = answer;
    step.whileShown = std::move(whileShown);
    steps_.push_back(std::move(step));
}

void ScriptedUserInterface::expectFileChooser(std::string title, std::string chosenPath)
{
    Step step = makeStep(Kind::FileChooser, std::move(title));
    step.text = std::move(chosenPath);
    steps_.push_back(std::move(step));
}

void ScriptedUserInterface::expectSelectAction(int button, bool verboseChecked, WindowPosition position)
{
    Step step = makeStep(Kind::SelectAction, "Pondrel - Select Action");
    step.button = button;
    step.flag = verboseChecked;
    step.position = position;
    steps_.push_back(std::move(step));
}

// Shares its title with expectSelectAction; the kind alone makes runSelectAction take the frame's
// path instead of pressing a button.
void ScriptedUserInterface::expectSelectActionClosedFromFrame(WindowPosition position)
{
    Step step = makeStep(Kind::SelectActionFrame, "Pondrel - Select Action");
    step.position = position;
    steps_.push_back(std::move(step));
}

void ScriptedUserInterface::expectImportOptions(std::function<void(ImportOptionsFields&)> edit)
{
    Step step = makeStep(Kind::ImportOptions, "Import Options");
    step.edit = std::move(edit);
    steps_.push_back(std::move(step));
}

void ScriptedUserInterface::expectImportOptionsCancel()
{
    steps_.push_back(makeStep(Kind::ImportOptionsCancel, "Import Options"));
}

void ScriptedUserInterface::expectTextPrompt(std::string entry, std::size_t choice)
{
    Step step = makeStep(Kind::TextPrompt, "Pondrel");
    step.text = std::move(entry);
    // The choice index travels in the button field, and runTextPrompt casts it back.
    step.button = static_cast<int>(choice);
    steps_.push_back(std::move(step));
}

void ScriptedUserInterface::expectTextPromptCancel()
{
    steps_.push_back(makeStep(Kind::TextPromptCancel, "Pondrel"));
}

void ScriptedUserInterface::expectMessagesClose(bool fromFrame, WindowPosition position)
{
    // The title serves error texts only; pumpMessages does not compare it with the window's.
    Step step = makeStep(Kind::MessagesClose, "Pondrel v0.1");
    step.flag = fromFrame;
    step.position = position;
    steps_.push_back(std::move(step));
}

// These texts also decide matching: next treats two kinds with the same text as interchangeable. A
// new kind therefore needs its own text unless its caller checks step.kind afterwards, as the
// callers for the cancel and frame kinds do.
const char* ScriptedUserInterface::describe(Kind kind)
{
    switch (kind) {
    case Kind::MessageBox: return "message box";
    case Kind::FileChooser: return "file chooser";
    case Kind::SelectAction:
    case Kind::SelectActionFrame: return "Select Action dialog";
    case Kind::ImportOptions:
    case Kind::ImportOptionsCancel: return "Import Options dialog";
    case Kind::TextPrompt:
    case Kind::TextPromptCancel: return "text prompt";
    case Kind::MessagesClose: return "close of the messages window";
    }
    return "step";
}

// The next step of the script, which must be of `kind`; `what` names what the program showed.
ScriptedUserInterface::Step ScriptedUserInterface::next(Kind kind, const std::string& what)
{
    // Lets a caller ask for the plain kind and still receive its variant, so a request for
    // ImportOptions also accepts ImportOptionsCancel.
    auto same = [](Kind a, Kind b) { return a == b || std::string(describe(a)) == describe(b); };
    if (steps_.empty())
        throw ScriptError("unexpected " + what + ": the script has no more steps");
    Step step = steps_.front();
    if (!same(step.kind, kind))
        throw ScriptError("unexpected " + what + ": the script expects the " + describe(step.kind) + " \"" +
                          step.title + "\"");
    // Removed only after the kind matched, so a mismatch leaves the step queued and scriptDone
    // stays false.
    steps_.pop_front();
    return step;
}

Answer ScriptedUserInterface::showMessageBox(const MessageBoxRequest& request)
{
    const std::string what = "message box \"" + request.title + "\" saying \"" + request.text + "\"";
    const Step step = next(Kind::MessageBox, what);
    if (step.question != request.id)
        throw ScriptError("unexpected " + what + " (" + questionOf(request.id).name +
                          "): the script expects the message box \"" + step.title + "\"");
    // Recorded before whileShown runs, so the callback already finds this box in messageBoxes.
    boxes_.push_back({request, step.answer});
    if (step.whileShown)
        step.whileShown();
    return step.answer;
}

std::string ScriptedUserInterface::chooseFile(const FileChooserRequest& request)
{
    const std::string what = "file chooser \"" + request.title + "\"";
    const Step step = next(Kind::FileChooser, what);
    if (step.title != request.title)
        throw ScriptError("unexpected " + what + ": the script expects the file chooser \"" + step.title + "\"");
    choosers_.push_back(request);
    return step.text;
}

int ScriptedUserInterface::runSelectAction(SelectActionLogic& logic)
{
    const Step step = next(Kind::SelectAction, "Select Action dialog");
    ShownSelectAction shown;
    // The state is read before the logic hears of a button, so the record holds what the dialog
    // opened with.
    shown.position = logic.savedPosition();
    shown.verboseChecked = logic.initialVerbose();
    shown.modelFileExtensions = logic.modelFileExtensions();
    shown.modelFilePatterns = logic.modelFilePatterns();
    selectActions_.push_back(shown);
    if (step.kind == Kind::SelectActionFrame) {
        logic.closedFromFrame(step.position);
        return SelectActionId::Exit;
    }
    logic.buttonPressed(step.button, step.flag, step.position);
    return step.button;
}

bool ScriptedUserInterface::runImportOptions(ImportOptionsLogic& logic)
{
    // Kept outside the loop so that edits build up: after a refused OK, the next step's edit
    // starts from the refused values, not from the initial ones. If no step follows the refusal,
    // next throws.
    ImportOptionsFields fields = logic.initialFields();
    // A refused OK keeps the dialog open: the script's next step answers it again.
    for (;;) {
        const Step step = next(Kind::ImportOptions, "Import Options dialog");
        if (step.kind == Kind::ImportOptionsCancel)
            return false;
        // An empty edit is a plain OK on the fields as they stand.
        if (step.edit)
            step.edit(fields);
        if (logic.accept(fields))
            return true;
    }
}

bool ScriptedUserInterface::runTextPrompt(TextPromptLogic& logic)
{
    const Step step = next(Kind::TextPrompt, "text prompt \"" + logic.promptText() + "\"");
    // Recorded before the cancel check, so a cancelled prompt has its entries in both lists too.
    promptCompletions.push_back(logic.completions());
    promptChoices.push_back(logic.choices());
    if (step.kind == Kind::TextPromptCancel)
        return false;
    // The choice is made before accept, so the logic knows it when it judges the text; a prompt
    // without choices ignores the step's index.
    if (!logic.choices().empty())
        logic.choose(static_cast<std::size_t>(step.button));
    logic.accept(step.text);
    return true;
}

void ScriptedUserInterface::openMessagesWindow(MessagesWindowLogic& logic)
{
    windows_.emplace_back();
    // The view holds a reference to the new string, so it must be made after emplace_back, which
    // may move the strings already in the vector. The previous view is replaced here for the same
    // reason.
    view_ = std::make_unique<View>(windows_.back());
    windowLogic_ = &logic;
    closeEnabled_ = false;
    const std::optional<WindowPosition> saved = logic.savedPosition();
    // A window without a saved position is recorded as (-1, -1), which keeps openedAt in step with
    // windows.
    openedAt.push_back(saved.value_or(WindowPosition{-1, -1}));
}

MessagesView* ScriptedUserInterface::messagesView() { return view_.get(); }

void ScriptedUserInterface::closeMessagesWindow()
{
    // The text stays in windows_, so it can still be read after the window closes.
    view_.reset();
    windowLogic_ = nullptr;
}

bool ScriptedUserInterface::pumpMessages(bool wait)
{
    // Triggers are matched against text without "\r", so a trigger spanning lines must use "\n".
    // The text is taken once, before the loop: what a callback adds to the window is seen at the
    // next call.
    const std::string shown = windows_.empty() || windowTriggers_.empty() ? std::string() : lastWindowLines();
    for (auto trigger = windowTriggers_.begin(); trigger != windowTriggers_.end();) {
        if (shown.find(trigger->text) == std::string::npos) {
            ++trigger;
            continue;
        }
        // Moved out first because erase destroys the trigger; erasing before the call makes it
        // fire once.
        const std::function<void()> then = std::move(trigger->then);
        trigger = windowTriggers_.erase(trigger);
        then();
    }
    if (!wait) {
        // A close from the frame needs an open window: it waits for one.
        if (frameClosePending_ && view_ != nullptr && windowLogic_ != nullptr) {
            frameClosePending_ = false;
            windowLogic_->closeRequested(true, closeEnabled_, {});
        }
        // Returns false once for a pending quit and clears it, so the next call returns true
        // again.
        return !std::exchange(quitPending_, false);
    }
    if (windowLogic_ == nullptr)
        throw ScriptError("waiting for events with no messages window open");
    const Step step = next(Kind::MessagesClose, "wait for the user to close the messages window");
    windowLogic_->closeRequested(step.flag, closeEnabled_, step.position);
    return true;
}

std::string ScriptedUserInterface::lastWindowLines() const
{
    if (windows_.empty())
        return {};
    std::string text = windows_.back();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// ---- View ----

void ScriptedUserInterface::View::selection(std::size_t& start, std::size_t& end)
{
    start = start_;
    end = end_;
}

void ScriptedUserInterface::View::setSelection(std::size_t start, std::size_t end)
{
    // Offsets past the end are cut to the text's length: with 5 characters, (3, 100) becomes (3,
    // 5). Start may stay greater than end.
    start_ = std::min(start, text_.size());
    end_ = std::min(end, text_.size());
}

void ScriptedUserInterface::View::replaceSelection(const std::string& text)
{
    // The selection may run backwards: from start 7 and end 4, three characters from offset 4 are
    // replaced, and inserting "ab" leaves both ends at 6.
    const std::size_t from = std::min(start_, end_);
    const std::size_t to = std::max(start_, end_);
    text_.replace(from, to - from, text);
    start_ = end_ = from + text.size();
}

int ScriptedUserInterface::View::lineOf(std::size_t offset) const
{
    return static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// An empty text has one line, and a final line feed starts another.
int ScriptedUserInterface::View::lineCount() const { return lineOf(text_.size()) + 1; }

void ScriptedUserInterface::View::scrollLines(int lines)
{
    firstLine_ = std::clamp(firstLine_ + lines, 0, std::max(0, lineCount() - 1));
}

void ScriptedUserInterface::View::scrollCaretIntoView()
{
    const int caretLine = lineOf(end_);
    if (caretLine < firstLine_)
        firstLine_ = caretLine;
    else if (caretLine >= firstLine_ + kVisibleLines)
        firstLine_ = caretLine - kVisibleLines + 1;
}

}  // namespace pondrel
