#pragma once
// What the program asks of the window system: message boxes, the file chooser, its three modal
// dialogs, the modeless messages window and the message pump. Implemented by the desktop program
// (Qt), by pondrel-cli (console) and by the tests (scripted). The dialogs' logic (what they show
// when they open, what OK does) lives above this layer and is handed in through the *Logic
// interfaces below, so every implementation behaves the same.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/LevelViewLogic.h"

namespace pondrel {

enum class Buttons { Ok, OkCancel, YesNo, SaveDiscardCancel };
enum class Answer { Ok, Cancel, Yes, No, Save, Discard };
// Which window a message box belongs to: none, the current messages window, or the dialog that
// is open (it then stays modal over that dialog).
enum class Owner { None, MessagesWindow, Dialog };
// Which of the program's message boxes a request is (platform/Questions.h has the table).
enum class QuestionId;

struct MessageBoxRequest {
    std::string title;
    std::string text;
    Buttons buttons = Buttons::Ok;
    int defaultButton = 0;  // 0 = the first button, 1 = the second
    Owner owner = Owner::None;
    // Faces that answer without a user answer by this, never by the title.
    QuestionId id{};
};

struct FileChooserRequest {
    std::string initialDirectory;
    std::string initialFileName;
    std::string title;
    std::string filterName;     // e.g. "Harrowmoor Scene files (.scn)"
    std::string filterPattern;  // e.g. "*.scn"
};

// A window's top-left corner on the screen.
struct WindowPosition {
    int left = 0;
    int top = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// Control ids of the Select Action dialog; the dialog ends with the id of the button pressed.
namespace SelectActionId {
constexpr int ImportDirectory = 1008;
constexpr int UpdateSwp = 1009;
constexpr int ImportFile = 1010;
constexpr int VerifyLevel = 1019;
constexpr int ExtractModel = 1021;
constexpr int RenameLevel = 1030;
constexpr int ViewLevel = 1032;
constexpr int VerboseCheckBox = 1029;
constexpr int Exit = 2;
}  // namespace SelectActionId

class SelectActionLogic {
public:
    virtual std::optional<WindowPosition> savedPosition() = 0;
    virtual bool initialVerbose() = 0;
    // The model files the two import actions take, for their descriptions: the extensions
    // (".grf;.3ds;...") and the file chooser's patterns ("*.grf;*.3ds;..."), in the import's order.
    virtual std::string modelFileExtensions() = 0;
    virtual std::string modelFilePatterns() = 0;
    // One of the buttons (the actions' and Exit): takes the check box's state and the window's
    // position.
    virtual void buttonPressed(int id, bool verboseChecked, WindowPosition position) = 0;
    // Closed from the window frame: the dialog ends with Exit.
    virtual void closedFromFrame(WindowPosition position) = 0;

protected:
    ~SelectActionLogic() = default;
};

// Control ids of the Import Options dialog.
namespace ImportOptionsId {
constexpr int XOffset = 1005;
constexpr int YOffset = 1006;
constexpr int ZOffset = 1007;
constexpr int Scale = 1008;
constexpr int UseExtImportScale = 1022;
constexpr int AddExtImportScale = 1023;
constexpr int ReplaceMeshes = 1024;
constexpr int ReplaceInstances = 1025;
constexpr int NormalizeTextureNames = 1028;
constexpr int SimplifyOverLimits = 1030;
}  // namespace ImportOptionsId

struct ImportOptionsFields {
    std::string xOffset, yOffset, zOffset, scale;  // the edit fields' texts
    bool useExtImportScale = false;
    bool addExtImportScale = false;
    bool replaceMeshes = false;
    bool replaceInstances = false;
    bool normalizeTextureNames = true;
    bool simplifyOverLimits = false;  // else meshes over the game's limits are split
};

class ImportOptionsLogic {
public:
    virtual ImportOptionsFields initialFields() = 0;
    // OK pressed. False keeps the dialog open (the logic has told the user why).
    virtual bool accept(const ImportOptionsFields& fields) = 0;

protected:
    ~ImportOptionsLogic() = default;
};

class TextPromptLogic {
public:
    virtual std::string promptText() = 0;
    virtual std::string initialValue() = 0;
    // Texts the field offers as the user types (the Extract Model prompt: the level's models).
    virtual std::vector<std::string> completions() { return {}; }
    // A choice offered under the field, after its label (the Extract Model prompt: the file's
    // format); none when `choices` is empty. The first entry is chosen until the user chooses.
    virtual std::string choiceLabel() { return {}; }
    virtual std::vector<std::string> choices() { return {}; }
    // OK pressed: first the index of the entry chosen (when there is a choice), then the text.
    virtual void choose(std::size_t /*index*/) {}
    virtual void accept(const std::string& text) = 0;  // OK pressed with the field's text

protected:
    ~TextPromptLogic() = default;
};

// The messages window's read-only text view: appending, the selection (character offsets) and
// scrolling by lines, as the message log needs them.
class MessagesView {
public:
    virtual std::size_t textLength() = 0;
    virtual void selection(std::size_t& start, std::size_t& end) = 0;
    virtual void setSelection(std::size_t start, std::size_t end) = 0;
    virtual void replaceSelection(const std::string& text) = 0;
    virtual int firstVisibleLine() = 0;
    virtual void scrollLines(int lines) = 0;
    virtual void scrollCaretIntoView() = 0;

    // Appends at the end of the text. When the caret (or the selection's end) was at the end, the
    // view follows the new text; otherwise the user's view and selection stay where they were.
    // A view may gather appended text and show it later, as long as it shows it before it answers
    // any other call and before its window is next drawn.
    virtual void appendAtEnd(const std::string& text);

protected:
    ~MessagesView() = default;
};

// What the messages window reports; the answers decide whether it closes.
class MessagesWindowLogic {
public:
    virtual std::optional<WindowPosition> savedPosition() = 0;
    // The Close button, or the frame's close when `fromFrame`. True: the window ends.
    virtual bool closeRequested(bool fromFrame, bool closeButtonEnabled, WindowPosition position) = 0;

protected:
    ~MessagesWindowLogic() = default;
};

// How far a running action is: the step it is in and, for a step that counts, how many of how
// many are done (`total` 0: the step has no count). An empty phase: no action is running.
struct Progress {
    std::string phase;
    std::size_t done = 0;
    std::size_t total = 0;
};

// How many lines of each kind of problem the messages window received during one action.
struct ProblemCounts {
    int fatalErrors = 0;
    int errors = 0;
    int warnings = 0;
    int notes = 0;
    friend bool operator==(const ProblemCounts&, const ProblemCounts&) = default;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    virtual Answer showMessageBox(const MessageBoxRequest& request) = 0;
    // The chosen full path, or "" when cancelled.
    virtual std::string chooseFile(const FileChooserRequest& request) = 0;
    // Ends with the id of the button pressed (SelectActionId).
    virtual int runSelectAction(SelectActionLogic& logic) = 0;
    // True when confirmed with OK.
    virtual bool runImportOptions(ImportOptionsLogic& logic) = 0;
    // True when confirmed with OK; false when the user cancelled.
    virtual bool runTextPrompt(TextPromptLogic& logic) = 0;
    // Whether the text prompt shows its logic's completions to a user who types (a face whose
    // answers are given beforehand has no use for them).
    virtual bool offersCompletions() const { return false; }

    // Opens a new messages window (titled "Pondrel v0.1", Close disabled) and makes it current.
    virtual void openMessagesWindow(MessagesWindowLogic& logic) = 0;
    // The current messages window's text view, or null when none is open.
    virtual MessagesView* messagesView() = 0;
    virtual void setMessagesCloseEnabled(bool enabled) = 0;
    virtual void focusMessagesClose() = 0;
    virtual void closeMessagesWindow() = 0;
    // Processes the waiting window events; false when a quit request was among them. With
    // `wait`, first blocks until at least one event arrives (the loop that waits for the user to
    // close the messages window uses it, so waiting costs no processor time).
    virtual bool pumpMessages(bool wait = false) = 0;

    // Shows, or stops showing, that an action is running (a busy pointer over the windows).
    virtual void setBusy(bool busy) { (void)busy; }
    // Shows how far the running action is; called often, so it must be cheap.
    virtual void showProgress(const Progress& progress) { (void)progress; }
    // Shows, when an action has finished, how many problem lines it reported.
    virtual void showProblemCounts(const ProblemCounts& counts) { (void)counts; }

    // Whether this face shows level views. A view decodes the level's textures when it is made,
    // so a caller asks first and makes none for a face without windows.
    virtual bool canShowLevelView() const { return false; }
    // Shows a level in a View Level window of its own, beside the windows already open, and
    // returns at once. The window owns `view`; closing it changes nothing. Faces without windows
    // let it go (the scripted one records its title).
    virtual void showLevelView(std::unique_ptr<LevelViewLogic> view) { (void)view; }

    // Ends the process with `code` (the texture pages running out of space ends it with 3).
    [[noreturn]] virtual void exitProcess(int code) = 0;
};

}  // namespace pondrel
