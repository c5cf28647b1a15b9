// The modal windows of the Qt window system: their controls, what they hand to their logic and
// how they end.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <ostream>
#include <vector>

#include "gui/ModalDriver.h"
#include "faces/qt/QtUserInterface.h"

namespace pondrel {
namespace {

using testing::click;
using testing::control;
using testing::whenModalOpens;

// Drives the user interface's modal windows from the inside. A test arms a callback with
// whenModalOpens and then calls the function that shows the window; that call blocks until the
// callback has ended the dialog, so arming must come first. Inside the callback, controls are
// looked up by numeric id, checked and clicked, while a fake logic supplies the dialog's content
// and records what it is handed. Once the call returns, the test compares its result with those
// records. An ASSERT that fails inside a callback leaves only the callback, not the test.
void pressEscape(QWidget& window)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
}

// Reads the place in the same form the logic receives it, so a test can compare the two even when
// no saved position fixed the place beforehand.
WindowPosition positionOf(const QWidget& window)
{
    return WindowPosition{window.pos().x(), window.pos().y()};
}

// Gathers the text of every label at any depth below the window, for captions that are looked up
// by wording instead of by id. The order is that of the widget tree, so callers search the list
// and do not index it.
std::vector<std::string> labelTexts(const QWidget& window)
{
    std::vector<std::string> texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts.push_back(label->text().toStdString());
    return texts;
}

// ---- Select Action ----

struct FakeSelectAction final : SelectActionLogic {
    // One report of a pressed button. The defaulted comparison lets a test match the whole list at
    // once, so an extra, missing or altered report fails.
    struct Press {
        int id;
        bool verbose;
        WindowPosition position;
        friend bool operator==(const Press&, const Press&) = default;
    };
    // Left empty, it stands for a first run without a saved place; a test then has to read the
    // real place from the open dialog.
    std::optional<WindowPosition> position;
    bool verbose = true;
    std::vector<Press> presses;
    // Filled by the frame's close and by nothing else, so an empty value after the run shows that
    // the dialog ended some other way.
    std::optional<WindowPosition> closedAt;

    std::optional<WindowPosition> savedPosition() override { return position; }
    bool initialVerbose() override { return verbose; }
    // This list and the pattern list below reappear inside the first two descriptions of kActions,
    // the dotted form for 1010 and the starred form for 1008. Changing one here means changing the
    // table too.
    std::string modelFileExtensions() override { return ".grf;.3ds;.tpm;.gltf;.glb;.obj;.fbx;.dae"; }
    std::string modelFilePatterns() override { return "*.grf;*.3ds;*.tpm;*.gltf;*.glb;*.obj;*.fbx;*.dae"; }
    // Appends instead of overwriting, so a press reported twice would show as two entries.
    void buttonPressed(int id, bool checked, WindowPosition at) override { presses.push_back({id, checked, at}); }
    void closedFromFrame(WindowPosition at) override { closedAt = at; }
};

struct ActionRow {
    int id;
    const char* label;
    const char* description;
};

// The order matters: an entry's index is also the grid row its button must occupy, so 1009, at
// index 2, is expected in row 2. The ampersands belong to the button text and mark the shortcut
// letter.
const ActionRow kActions[] = {
    {1010, "Import &File", "Import a single model file (.grf;.3ds;.tpm;.gltf;.glb;.obj;.fbx;.dae)"},
    {1008, "Import &Directory",
     "Import all model files in a directory (*.grf;*.3ds;*.tpm;*.gltf;*.glb;*.obj;*.fbx;*.dae)"},
    {1009, "Update &SWP", "Given scene files (SCN/GRF), add new textures to existing PID/SWP."},
    {1030, "&Rename Level", "Rename a level"},
    {1019, "&Verify Level",
     "Perform basic level verification, warning of things known to cause problems in Harrowmoor."},
    {1021, "Extract Model",
     "[Experimental] Extract model and sub-objects as a .GRF file which Pondrel can load"},
    {1032, "View &Level",
     "See the level in 3D: drag to turn, right-drag to pan, wheel to zoom; click a model to see its instance, mesh, "
     "class and position."},
};

// Gives -1 when the dialog's layout is not a grid or the widget does not sit directly in it. No
// table index is negative, so comparing a button's row with its index also catches a button
// outside the grid.
int gridRow(QDialog& dialog, QWidget* widget)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    int row = -1, column = 0, rowSpan = 0, columnSpan = 0;
    if (grid && grid->indexOf(widget) >= 0)
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
    return row;
}

TEST(SelectActionDialog, ShowsEachActionBesideItsDescriptionAtTheSavedPlace)
{
    qt::QtUserInterface ui;
    FakeSelectAction logic;
    // An explicit place serves two checks: the dialog must open there, and the same pair must come
    // back with the press.
    logic.position = WindowPosition{37, 41};
    // Differs from the fake's default of true, so an unticked box shows that the dialog asked the
    // logic.
    logic.verbose = false;
    whenModalOpens([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Pondrel - Select Action");
        EXPECT_EQ(dialog.pos(), QPoint(37, 41));
        for (const ActionRow& action : kActions) {
            SCOPED_TRACE(action.id);
            auto* button = control<QPushButton>(dialog, action.id);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text().toStdString(), action.label);
            QLabel* description = nullptr;
            // The descriptions are found by their exact text, and the pointer stays null if none
            // matches, which the assertion below reports.
            for (QLabel* label : dialog.findChildren<QLabel*>())
                if (label->text() == QString::fromUtf8(action.description))
                    description = label;
            ASSERT_NE(description, nullptr);
            EXPECT_EQ(gridRow(dialog, description), gridRow(dialog, button));
            // The subtraction gives the index only because the loop variable is a reference into
            // kActions; a copy would have an unrelated address.
            EXPECT_EQ(gridRow(dialog, button), &action - kActions) << "the buttons keep their order, top to bottom";
        }
        auto* verbose = control<QCheckBox>(dialog, 1029);
        ASSERT_NE(verbose, nullptr);
        EXPECT_EQ(verbose->text(), "Verbose mode (prints detailed information about what's happening)");
        EXPECT_FALSE(verbose->isChecked());
        auto* exit = control<QPushButton>(dialog, 2);
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->text(), "E&xit");
        exit->click();
    });
    EXPECT_EQ(ui.runSelectAction(logic), 2);
    // Exit is reported like any other button, with its id, the box's state and the place, and
    // closedAt stays empty.
    EXPECT_EQ(logic.presses, (std::vector<FakeSelectAction::Press>{{2, false, {37, 41}}}));
    EXPECT_FALSE(logic.closedAt);
}

// The parameter is the id of the button to press, so each action runs as a test of its own.
class SelectActionButtons : public ::testing::TestWithParam<int> {};

TEST_P(SelectActionButtons, EndWithTheirIdAndReportTheCheckBox)
{
    qt::QtUserInterface ui;
    FakeSelectAction logic;
    // Filled in by the callback while the dialog is open. The logic has no saved position here, so
    // the place is unknown until then.
    WindowPosition shownAt;
    whenModalOpens([&](QDialog& dialog) {
        shownAt = positionOf(dialog);
        click(dialog, 1029);  // verbose starts on, the user turns it off
        click(dialog, GetParam());
    });
    EXPECT_EQ(ui.runSelectAction(logic), GetParam());
    // The box started ticked and was clicked once, so false proves that the state is read at the
    // press and not taken from the initial value.
    EXPECT_EQ(logic.presses, (std::vector<FakeSelectAction::Press>{{GetParam(), false, shownAt}}));
}

// Turns the id into a readable test name. The framework requires names that are unique within the
// suite and made of letters, digits or underscores, so an id without a case still gets one: 42
// would become "Button42".
std::string buttonName(const ::testing::TestParamInfo<int>& test)
{
    switch (test.param) {
    case SelectActionId::ImportFile: return "ImportFile";
    case SelectActionId::ImportDirectory: return "ImportDirectory";
    case SelectActionId::UpdateSwp: return "UpdateSwp";
    case SelectActionId::RenameLevel: return "RenameLevel";
    case SelectActionId::VerifyLevel: return "VerifyLevel";
    case SelectActionId::ExtractModel: return "ExtractModel";
    case SelectActionId::ViewLevel: return "ViewLevel";
    case SelectActionId::Exit: return "Exit";
    default: return "Button" + std::to_string(test.param);
    }
}

// The ids are written as plain numbers while buttonName uses the named constants, so a constant
// whose value changed would show up as a "Button" name in the test list.
INSTANTIATE_TEST_SUITE_P(Actions, SelectActionButtons, ::testing::Values(1010, 1008, 1009, 1030, 1019, 1021, 1032, 2),
                         buttonName);

// Both ways return 2, so the return value cannot tell them apart; the difference lies in which
// function of the logic is called. The frame's close reports only the place, Escape counts as a
// press of Exit.
TEST(SelectActionDialog, FrameCloseEndsWithExitWithoutAPressButEscapeIsExit)
{
    qt::QtUserInterface ui;
    FakeSelectAction logic;
    logic.position = WindowPosition{12, 34};
    whenModalOpens([](QDialog& dialog) { dialog.close(); });
    EXPECT_EQ(ui.runSelectAction(logic), 2);
    EXPECT_EQ(logic.closedAt, (WindowPosition{12, 34}));
    EXPECT_TRUE(logic.presses.empty());

    // A second fake is needed because the first one already holds a closedAt, which would spoil
    // the last check.
    FakeSelectAction escaped;
    whenModalOpens([](QDialog& dialog) { pressEscape(dialog); });
    EXPECT_EQ(ui.runSelectAction(escaped), 2);
    ASSERT_EQ(escaped.presses.size(), 1u);
    EXPECT_EQ(escaped.presses[0].id, 2);
    EXPECT_TRUE(escaped.presses[0].verbose);
    EXPECT_FALSE(escaped.closedAt);
}

// ---- Import Options ----

struct FakeImportOptions final : ImportOptionsLogic {
    ImportOptionsFields initial;
    std::vector<ImportOptionsFields> offered;
    // Answers are used in order, and an offer beyond the end of the list is refused.
    std::vector<bool> answers;  // one per OK press
    // Runs inside accept, while the dialog is still open and waiting for its answer; that is the
    // moment at which a real logic would show its refusal.
    std::function<void()> onOffer;

    ImportOptionsFields initialFields() override { return initial; }
    bool accept(const ImportOptionsFields& fields) override
    {
        // Recorded before onOffer runs, so the hook already sees a size of 1 during the first
        // offer.
        offered.push_back(fields);
        if (onOffer)
            onOffer();
        // The size already counts the current offer, hence the minus one. With answers {false,
        // true}, the first offer reads index 0 and is refused, the second reads index 1 and is
        // accepted, and a third would be refused without reading past the end.
        return offered.size() <= answers.size() && answers[offered.size() - 1];
    }
};

// Needed only so that the messages window can be opened and serve as the dialog's parent.
struct FakeMessagesWindow final : MessagesWindowLogic {
    std::optional<WindowPosition> savedPosition() override { return std::nullopt; }
    bool closeRequested(bool, bool, WindowPosition) override { return true; }
};

TEST(ImportOptionsDialog, ShowsTheFieldsAndClosesOnlyWhenTheLogicAccepts)
{
    qt::QtUserInterface ui;
    FakeMessagesWindow messagesLogic;
    // Has to be open before the options dialog is run, because the callback expects that dialog to
    // be its child.
    ui.openMessagesWindow(messagesLogic);
    FakeImportOptions logic;
    // The values go by position: three offsets, the scale, then flags. The two true flags must
    // appear as ticks on boxes 1024 and 1028; box 1030 is expected to start unticked.
    logic.initial = {"1.5", "0", "-2", "1", false, false, true, false, true};
    logic.answers = {false, true};
    QDialog* importDialog = nullptr;
    logic.onOffer = [&] {
        // Only the first offer is refused. Arming a callback on the accepted second one would
        // leave it waiting for a box that is not shown.
        if (logic.offered.size() != 1)
            return;
        // The refusal box belongs to the Import Options dialog, modal over it.
        whenModalOpens([&](QDialog& box) {
            EXPECT_EQ(box.parentWidget(), importDialog);
            EXPECT_EQ(box.windowTitle(), "Pondrel");
            EXPECT_EQ(dynamic_cast<QMessageBox&>(box).text(), "Please enter numeric values");
            dynamic_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
        });
        // Blocks inside accept, which itself runs inside the click on OK in the outer callback.
        // The inner callback must therefore be armed just before it, although the outer one has
        // not finished.
        EXPECT_EQ(ui.showMessageBox({"Pondrel", "Please enter numeric values", Buttons::Ok, 0, Owner::Dialog}),
                  Answer::Ok);
    };

    whenModalOpens([&](QDialog& dialog) {
        // Kept for the nested callback, which runs later, during the click on OK, and compares the
        // box's parent with it.
        importDialog = &dialog;
        EXPECT_EQ(dialog.windowTitle(), "Import Options");
        EXPECT_EQ(dialog.parentWidget(), ui.messagesWindow());
        const std::vector<std::string> labels = labelTexts(dialog);
        for (const char* text : {"Amount to offset imported object positions by:", "X:", "Y:", "Z:", "Scale factor:"})
            EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
        const std::pair<int, const char*> fields[] = {{1005, "1.5"}, {1006, "0"}, {1007, "-2"}, {1008, "1"}};
        for (auto [id, text] : fields) {
            auto* field = control<QLineEdit>(dialog, id);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text(), text) << id;
        }
        const std::tuple<int, const char*, bool> boxes[] = {
            {1025, "Replace existing instances", false},
            {1024, "Replace existing meshes", true},
            {1023, "Save scale factor to new object HScript (ext_ImportScale)", false},
            {1022, "When replacing objects, use the stored scale factor if it exists", false},
            {1028, "Convert texture names to form \"Map\\<LevelName>\\<FileName.bmp>\"", true},
            {1030, "Simplify meshes over the game's limits into one mesh (else split them)", false},
        };
        for (auto [id, text, checked] : boxes) {
            auto* box = control<QCheckBox>(dialog, id);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), text) << id;
            EXPECT_EQ(box->isChecked(), checked) << id;
        }
        auto* ok = control<QPushButton>(dialog, 1);
        auto* cancel = control<QPushButton>(dialog, 2);
        ASSERT_TRUE(ok && cancel);
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(cancel->text(), "Cancel");

        // The dialog passes text on as typed and leaves judging it to the logic, so "abc" must
        // arrive unchanged in the first offer.
        control<QLineEdit>(dialog, 1006)->setText("abc");
        click(dialog, 1025);
        // The click is handled at once: the offer, the message box and the refusal are all over
        // when the next line runs.
        ok->click();
        EXPECT_TRUE(dialog.isVisible()) << "refused fields must keep the dialog open";
        control<QLineEdit>(dialog, 1006)->setText("3");
        // Box 1028 goes from ticked to unticked and 1030 the other way, so the second offer must
        // show both changes. Box 1025, ticked before the refusal, is left alone to show that a
        // refusal resets nothing.
        click(dialog, 1028);
        click(dialog, 1030);
        ok->click();
    });
    EXPECT_TRUE(ui.runImportOptions(logic));

    ASSERT_EQ(logic.offered.size(), 2u);
    EXPECT_EQ(logic.offered[0].yOffset, "abc");
    EXPECT_TRUE(logic.offered[0].replaceInstances);
    const ImportOptionsFields& last = logic.offered[1];
    EXPECT_EQ(last.xOffset, "1.5");
    EXPECT_EQ(last.yOffset, "3");
    EXPECT_EQ(last.zOffset, "-2");
    EXPECT_EQ(last.scale, "1");
    EXPECT_FALSE(last.useExtImportScale);
    EXPECT_FALSE(last.addExtImportScale);
    EXPECT_TRUE(last.replaceMeshes);
    EXPECT_TRUE(last.replaceInstances);
    EXPECT_FALSE(last.normalizeTextureNames);
    EXPECT_TRUE(last.simplifyOverLimits);
}

TEST(ImportOptionsDialog, CancelEscapeAndFrameCloseEndItUnconfirmed)
{
    qt::QtUserInterface ui;
    const std::pair<const char*, std::function<void(QDialog&)>> ways[] = {
        {"Cancel", [](QDialog& dialog) { click(dialog, 2); }},
        {"Escape", [](QDialog& dialog) { pressEscape(dialog); }},
        {"frame", [](QDialog& dialog) { dialog.close(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        FakeImportOptions logic;
        // The logic would accept if asked, so a false result together with an empty list shows
        // that these ways out bypass it altogether.
        logic.answers = {true};
        whenModalOpens(close);
        EXPECT_FALSE(ui.runImportOptions(logic));
        EXPECT_TRUE(logic.offered.empty());
    }
}

// ---- Text prompt ----

struct FakeTextPrompt final : TextPromptLogic {
    // Kept across several runs of the same fake, so a cancelled run that still handed over text
    // would add an entry.
    std::vector<std::string> accepted;
    // The angle brackets would be taken for a tag if the label guessed its format, which is why
    // the test also demands plain text.
    std::string promptText() override { return "New level name (8 letters <max>):"; }
    std::string initialValue() override { return "newlev"; }
    std::vector<std::string> completions() override { return {"marsh", "island", "swamp-marsh"}; }
    void accept(const std::string& text) override { accepted.push_back(text); }
};

TEST(TextPromptDialog, ShowsThePresetOffersTheCompletionsAndEndsWithOkOrCancel)
{
    qt::QtUserInterface ui;
    FakeTextPrompt logic;
    whenModalOpens([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Pondrel");
        auto* prompt = control<QLabel>(dialog, 1031);
        auto* field = control<QLineEdit>(dialog, 1006);
        ASSERT_TRUE(prompt && field);
        EXPECT_EQ(prompt->text(), "New level name (8 letters <max>):");
        EXPECT_EQ(prompt->textFormat(), Qt::PlainText);
        EXPECT_EQ(field->text(), "newlev");
        ASSERT_NE(field->completer(), nullptr);
        // Set on the completer directly, without typing. "ma" begins "marsh" but sits in the
        // middle of "swamp-marsh", so a count of 2 needs matching anywhere in the word; matching
        // from the start would give 1.
        field->completer()->setCompletionPrefix(QStringLiteral("ma"));
        EXPECT_EQ(field->completer()->completionCount(), 2) << "marsh and swamp-marsh hold \"ma\"";
        auto* ok = control<QPushButton>(dialog, 1);
        ASSERT_TRUE(ok && control<QPushButton>(dialog, 2));
        EXPECT_TRUE(ok->isDefault());
        field->setText("marsh");
        ok->click();
    });
    EXPECT_TRUE(ui.runTextPrompt(logic));
    EXPECT_EQ(logic.accepted, std::vector<std::string>{"marsh"});

    // Cancel, Escape and the frame's close each end it without an answer.
    const std::function<void(QDialog&)> ends[] = {
        [](QDialog& dialog) { click(dialog, 2); },
        [](QDialog& dialog) { pressEscape(dialog); },
        [](QDialog& dialog) { dialog.close(); },
    };
    for (const auto& end : ends) {
        whenModalOpens([&end](QDialog& dialog) { end(dialog); });
        EXPECT_FALSE(ui.runTextPrompt(logic));
    }
    EXPECT_EQ(logic.accepted, std::vector<std::string>{"marsh"});
    // Without choices the prompt shows none.
    whenModalOpens([](QDialog& dialog) {
        // FakeTextPrompt does not override choices(), so this covers the prompt of a logic that
        // offers none.
        EXPECT_TRUE(dialog.findChildren<QComboBox*>().isEmpty());
        click(dialog, 2);
    });
    EXPECT_FALSE(ui.runTextPrompt(logic));
}

// The Extract Model prompt: a choice under the field, after its label, the first entry chosen at
// first; OK hands the logic the entry chosen, then the text.
struct FakeChoicePrompt final : TextPromptLogic {
    // Both calls write to one list, so comparing it checks their order as well as their values.
    std::vector<std::string> events;
    std::string promptText() override { return "Enter name of model to extract:"; }
    std::string initialValue() override { return ""; }
    std::string choiceLabel() override { return "Write it as:"; }
    std::vector<std::string> choices() override { return {"GRF", "glTF binary (.glb)", "OBJ"}; }
    void choose(std::size_t index) override { events.push_back("choose " + std::to_string(index)); }
    void accept(const std::string& text) override { events.push_back("accept " + text); }
};

TEST(TextPromptDialog, OffersTheLogicsChoiceAndHandsOnTheEntryChosen)
{
    qt::QtUserInterface ui;
    FakeChoicePrompt logic;
    whenModalOpens([](QDialog& dialog) {
        auto* choice = control<QComboBox>(dialog, 1007);
        ASSERT_NE(choice, nullptr);
        ASSERT_EQ(choice->count(), 3);
        EXPECT_EQ(choice->currentIndex(), 0);
        EXPECT_EQ(choice->itemText(1), "glTF binary (.glb)");
        bool labelled = false;
        // Wording alone is not enough: the label must also be the combo box's buddy, which ties
        // the caption to that control for keyboard focus.
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labelled = labelled || (label->text() == "Write it as:" && label->buddy() == choice);
        EXPECT_TRUE(labelled);
        control<QLineEdit>(dialog, 1006)->setText("Signpost");
        choice->setCurrentIndex(1);
        click(dialog, 1);
    });
    EXPECT_TRUE(ui.runTextPrompt(logic));
    EXPECT_EQ(logic.events, (std::vector<std::string>{"choose 1", "accept Signpost"}));
}

// ---- Message boxes ----

struct BoxCase {
    Buttons buttons;
    // An index into `shown` too, and the same number is passed to showMessageBox. The order of
    // `shown` therefore has to follow the order in which the interface counts its buttons.
    int defaultButton;
    QList<QMessageBox::StandardButton> shown;
    int clicked;  // index into `shown`
    Answer answer;
};

// The test framework finds this by its name and argument type and uses it to describe the
// parameter when a case fails.
void PrintTo(const BoxCase& c, std::ostream* out)
{
    const char* names[] = {"Ok", "OkCancel", "YesNo"};
    *out << names[static_cast<int>(c.buttons)] << ", default " << c.defaultButton << ", clicked " << c.clicked;
}

// "OkCancelDefault1AnswersOk": the buttons, the default one and the answer of the click.
std::string boxCaseName(const ::testing::TestParamInfo<BoxCase>& test)
{
    // Both tables are indexed by the enumerators' values, so their order must follow Buttons and
    // Answer. Yes and No with default 1 and the answer Yes gives "YesNoDefault1AnswersYes".
    const char* buttons[] = {"Ok", "OkCancel", "YesNo"};
    const char* answers[] = {"Ok", "Cancel", "Yes", "No"};
    return std::string(buttons[static_cast<int>(test.param.buttons)]) + "Default" +
           std::to_string(test.param.defaultButton) + "Answers" + answers[static_cast<int>(test.param.answer)];
}

class MessageBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxes, ShowTheirButtonsAndAnswerWithTheOneClicked)
{
    const BoxCase& c = GetParam();
    qt::QtUserInterface ui;
    // The angle brackets, line break and ampersand would each be altered if the text were read as
    // markup or as a button label; it must come back unchanged.
    const std::string text = "The HScript for <filename>.3ds\nis in <filename>.values.txt & nowhere else";
    whenModalOpens([&](QDialog& dialog) {
        auto& box = dynamic_cast<QMessageBox&>(dialog);
        EXPECT_EQ(box.windowTitle(), "Confirm Save Level");
        EXPECT_EQ(box.text().toStdString(), text);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.parentWidget(), nullptr);
        QList<QMessageBox::StandardButton> shown;
        for (QAbstractButton* button : box.buttons())
            shown.append(box.standardButton(button));
        // The order of buttons in a box depends on the platform's style, so both lists are sorted
        // before comparing. The expected one is a copy because c.shown must keep its order for the
        // two indices below.
        std::sort(shown.begin(), shown.end());
        QList<QMessageBox::StandardButton> expected = c.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(box.defaultButton(), box.button(c.shown[c.defaultButton]));
        box.button(c.shown[c.clicked])->click();
    });
    EXPECT_EQ(ui.showMessageBox({"Confirm Save Level", text, c.buttons, c.defaultButton, Owner::None}), c.answer);
}

// In each case with two buttons the clicked one is not the default, so an answer taken from the
// default button would fail.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageBoxes,
    ::testing::Values(BoxCase{Buttons::Ok, 0, {QMessageBox::Ok}, 0, Answer::Ok},
                      BoxCase{Buttons::OkCancel, 0, {QMessageBox::Ok, QMessageBox::Cancel}, 1, Answer::Cancel},
                      BoxCase{Buttons::OkCancel, 1, {QMessageBox::Ok, QMessageBox::Cancel}, 0, Answer::Ok},
                      BoxCase{Buttons::YesNo, 0, {QMessageBox::Yes, QMessageBox::No}, 1, Answer::No},
                      BoxCase{Buttons::YesNo, 1, {QMessageBox::Yes, QMessageBox::No}, 0, Answer::Yes}),
    boxCaseName);

// ---- File chooser ----

class FileChooser : public ::testing::Test {
protected:
    // Clears what an interrupted run may have left before building the folders; removing a path
    // that does not exist is no error.
    void SetUp() override
    {
        root_ = std::filesystem::path(::testing::TempDir()) / "pondrel_gui_chooser";
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "Data" / "Beach");
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before a chooser looks for it.
        std::ofstream(root_ / "Data" / "Beach" / "Beach.scn") << "scene";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path root_;
};

// The folder a chooser starts in comes found already (see tests/actions/ChooserStartTest.cpp, for
// backslashes and letter case); the preset file name is matched in it whatever its case.
TEST_F(FileChooser, StartsInTheGivenFolderWithThePresetFileAndReturnsTheChosenPath)
{
    qt::QtUserInterface ui;
    const std::filesystem::path directory = root_ / "Data" / "Beach";
    const std::filesystem::path chosen = directory / "Beach.scn";
    whenModalOpens([&](QDialog& dialog) {
        auto& chooser = dynamic_cast<QFileDialog&>(dialog);
        EXPECT_EQ(chooser.windowTitle(), "Select Level");
        EXPECT_EQ(chooser.nameFilters(), QStringList{"Harrowmoor Scene files (.scn) (*.scn)"});
        EXPECT_EQ(chooser.fileMode(), QFileDialog::ExistingFile);
        // The request names the folder with a trailing slash, while absolutePath gives it without
        // one.
        EXPECT_EQ(chooser.directory().absolutePath().toStdString(), directory.string());
        EXPECT_EQ(chooser.selectedFiles(), QStringList{QString::fromStdString(chosen.string())});
        chooser.selectFile(QString::fromStdString(chosen.string()));
        // Called through QDialog, where accept is public; QFileDialog overrides it as protected.
        dialog.accept();
    });
    // The preset name is in capitals while the file on disk is Beach.scn, so the selection checked
    // above must carry the spelling found on disk.
    const FileChooserRequest request{directory.string() + "/", "BEACH.SCN", "Select Level",
                                     "Harrowmoor Scene files (.scn)", "*.scn"};
    EXPECT_EQ(ui.chooseFile(request), chosen.string());
}

TEST_F(FileChooser, CancelledGivesNothingAndSemicolonsSeparatePatterns)
{
    qt::QtUserInterface ui;
    whenModalOpens([](QDialog& dialog) {
        auto& chooser = dynamic_cast<QFileDialog&>(dialog);
        // Qt separates the patterns of one filter by spaces, so the semicolons of the request must
        // be converted there, while those in the description stay.
        EXPECT_EQ(chooser.nameFilters(),
                  QStringList{"Object files (.grf;.3ds;.tpm;.gltf;.glb;.obj;.fbx;.dae) "
                              "(*.grf *.3ds *.tpm *.gltf *.glb *.obj *.fbx *.dae)"});
        dialog.reject();
    });
    EXPECT_EQ(ui.chooseFile({root_.string(), "", "Select import file",
                             "Object files (.grf;.3ds;.tpm;.gltf;.glb;.obj;.fbx;.dae)",
                             "*.grf;*.3ds;*.tpm;*.gltf;*.glb;*.obj;*.fbx;*.dae"}),
              "");
}

// ---- Message pump ----

TEST(MessagePump, ReportsAQuitRequestOnce)
{
    qt::QtUserInterface ui;
    EXPECT_TRUE(ui.pumpMessages());
    // The event queue takes ownership of a posted event and deletes it, so it has to come from
    // new.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    EXPECT_FALSE(ui.pumpMessages(true));
    // The request was used up by the call before, so pumping goes on as if none had been made.
    EXPECT_TRUE(ui.pumpMessages());
}

}  // namespace
}  // namespace pondrel
