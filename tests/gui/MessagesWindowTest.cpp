// The modeless messages window: its controls, who decides that it closes, and the text view as
// the program's message log appends to it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <optional>
#include <string>
#include <vector>

#include "gui/ModalDriver.h"
#include "platform/MessageLog.h"
#include "faces/qt/QtUserInterface.h"

namespace pondrel {
namespace {

using testing::control;
using testing::whenModalOpens;

// Stands in for the logic behind the messages window, so the tests can drive the real Qt window
// and see what it asks. A test sets `position` before openMessagesWindow and `agree` before an
// attempt to close; closeRequested records the attempt and answers with `agree`. The text view
// tests below need it just to open the window, and check the view against the Qt widget that shows
// it.
struct FakeMessagesLogic final : MessagesWindowLogic {
    struct Request {
        bool fromFrame;
        bool closeEnabled;
        WindowPosition position;
        // Lets a test compare whole lists, so the number, order and contents of the requests are
        // checked at once.
        friend bool operator==(const Request&, const Request&) = default;
    };
    std::optional<WindowPosition> position;
    // Refusal is the default: an attempt to close by frame or button leaves the window open until
    // a test sets this.
    bool agree = false;
    std::vector<Request> requests;

    std::optional<WindowPosition> savedPosition() override { return position; }
    bool closeRequested(bool fromFrame, bool closeEnabled, WindowPosition at) override
    {
        // Recorded before the answer is given, so refused attempts are in the list too.
        requests.push_back({fromFrame, closeEnabled, at});
        return agree;
    }
};

TEST(MessagesWindow, OpensAtTheSavedPlaceWithCloseDisabled)
{
    qt::QtUserInterface ui;
    EXPECT_EQ(ui.messagesView(), nullptr);
    FakeMessagesLogic logic;
    logic.position = WindowPosition{53, 67};
    ui.openMessagesWindow(logic);
    QWidget* window = ui.messagesWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(ui.messagesView(), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "Pondrel v0.1");
    EXPECT_EQ(window->pos(), QPoint(53, 67));
    // control() finds a child by its number as object name: 1020 is the text, 1 the Close button.
    auto* text = control<QPlainTextEdit>(*window, 1020);
    auto* close = control<QPushButton>(*window, 1);
    ASSERT_TRUE(text && close);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(close->text(), "Close");
    EXPECT_TRUE(close->isDefault());
    EXPECT_FALSE(close->isEnabled());

    ui.setMessagesCloseEnabled(true);
    EXPECT_TRUE(close->isEnabled());
    // The program's own close needs no consent: `agree` is still false here, yet window and view
    // are gone afterwards.
    ui.closeMessagesWindow();
    EXPECT_EQ(ui.messagesWindow(), nullptr);
    EXPECT_EQ(ui.messagesView(), nullptr);
}

TEST(MessagesWindow, FrameCloseIsIgnoredUntilTheLogicAgrees)
{
    qt::QtUserInterface ui;
    FakeMessagesLogic logic;
    logic.position = WindowPosition{20, 30};
    ui.openMessagesWindow(logic);
    QWidget& window = *ui.messagesWindow();

    // Two attempts are made with Close disabled, but the list at the end holds one such request:
    // Escape must neither reach the logic nor hide the window, as it would a plain QDialog.
    window.close();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &escape);
    EXPECT_TRUE(window.isVisible());

    ui.setMessagesCloseEnabled(true);
    logic.agree = true;
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(logic.requests, (std::vector<FakeMessagesLogic::Request>{{true, false, {20, 30}}, {true, true, {20, 30}}}));
}

TEST(MessagesWindow, CloseButtonAsksTheLogic)
{
    qt::QtUserInterface ui;
    FakeMessagesLogic logic;
    ui.openMessagesWindow(logic);
    QWidget& window = *ui.messagesWindow();
    // No place was saved, so it is read once the window is shown; both requests must carry this
    // same place.
    const WindowPosition shownAt{window.pos().x(), window.pos().y()};
    // Needed before the clicks below, since click() does nothing on a disabled button.
    ui.setMessagesCloseEnabled(true);
    ui.focusMessagesClose();
    auto* close = control<QPushButton>(window, 1);
    ASSERT_NE(close, nullptr);

    close->click();
    EXPECT_TRUE(window.isVisible());
    logic.agree = true;
    close->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(logic.requests, (std::vector<FakeMessagesLogic::Request>{{false, true, shownAt}, {false, true, shownAt}}));
}

// A question of an action stands beside the messages window and leaves it usable, so the user can
// scroll through the lines it asks to review.
TEST(MessagesWindow, OwnsTheMessageBoxesGivenToItWithoutBlockingIt)
{
    qt::QtUserInterface ui;
    FakeMessagesLogic logic;
    ui.openMessagesWindow(logic);
    bool answered = false;
    // showMessageBox returns only with an answer, so the checks are queued first and run from the
    // event loop while the box is open.
    QTimer::singleShot(0, [&] {
        // The box blocks no window, so activeModalWidget() is null and cannot find it; it is
        // looked for among the visible top-level widgets instead.
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible())
                box = candidate;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), ui.messagesWindow());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the messages window is not blocked";
        box->button(QMessageBox::No)->click();
        answered = true;
    });
    EXPECT_EQ(ui.showMessageBox({"Confirm Save Level", "text", Buttons::YesNo, 0, Owner::MessagesWindow}), Answer::No);
    // An ASSERT that fails inside the lambda leaves just the lambda; this shows that it ran to its
    // end.
    EXPECT_TRUE(answered);
}

// ---- The text view ----

class MessagesText : public ::testing::Test {
protected:
    // Takes two handles on one text: `view_` is the program's interface, `edit_` the widget behind
    // it, so one can be checked against the other.
    void SetUp() override
    {
        ui_.openMessagesWindow(logic_);
        view_ = ui_.messagesView();
        edit_ = control<QPlainTextEdit>(*ui_.messagesWindow(), 1020);
        ASSERT_TRUE(view_ && edit_);
        QApplication::processEvents();
    }

    std::pair<std::size_t, std::size_t> selection()
    {
        std::size_t start = 0, end = 0;
        view_->selection(start, end);
        return {start, end};
    }

    // A message of the program's message log, which appends it to this window.
    void append(const std::string& text)
    {
        log_.logText(text);
        // Gathered text reaches the widget here, so a test may read `edit_` directly without
        // asking the view first.
        QApplication::processEvents();
    }

    // After n lines the widget has n + 1 blocks, the last one empty: 100 and then 50 lines give
    // the 151 blocks expected below.
    void appendLines(int count)
    {
        for (int i = 0; i < count; ++i)
            append("line " + std::to_string(i) + "\n");
    }

    // Asks the widget which block is at the top left, as a check on firstVisibleLine() that does
    // not go through the view.
    int topBlock() const { return edit_->cursorForPosition(QPoint(0, 0)).block().blockNumber(); }

    bool caretVisible() const
    {
        // The whole caret must lie inside; one cut by an edge does not count.
        return edit_->viewport()->rect().contains(edit_->cursorRect());
    }

    qt::QtUserInterface ui_;
    // Built from `ui_`, which therefore has to be declared before it.
    MessageLog log_{ui_};
    FakeMessagesLogic logic_;
    MessagesView* view_ = nullptr;
    QPlainTextEdit* edit_ = nullptr;
};

TEST_F(MessagesText, CountsEachLineEndAsOneCharacter)
{
    // 15 characters go in and 13 are counted: 5 + 1 for the first line, 6 + 1 for the second.
    view_->replaceSelection("first\r\nsecond\r\n");
    EXPECT_EQ(edit_->toPlainText().toStdString(), "first\nsecond\n");
    EXPECT_EQ(view_->textLength(), 13u);
    EXPECT_EQ(edit_->blockCount(), 3);
    EXPECT_EQ(selection(), (std::pair<std::size_t, std::size_t>{13, 13}));

    view_->setSelection(2, 4);
    EXPECT_EQ(selection(), (std::pair<std::size_t, std::size_t>{2, 4}));
    // Replaces "rs" with four counted characters: 13 - 2 + 4 = 15, and the caret ends at 2 + 4 =
    // 6.
    view_->replaceSelection("XY\r\nZ");
    EXPECT_EQ(edit_->toPlainText().toStdString(), "fiXY\nZt\nsecond\n");
    EXPECT_EQ(view_->textLength(), 15u);
    EXPECT_EQ(selection(), (std::pair<std::size_t, std::size_t>{6, 6}));

    // An end beyond the text is cut back to its length, 15, while the start stays.
    view_->setSelection(13, 500);
    EXPECT_EQ(selection(), (std::pair<std::size_t, std::size_t>{13, 15}));
}

TEST_F(MessagesText, ScrollsByTheLinesItCountsAsVisible)
{
    appendLines(200);
    EXPECT_GT(view_->firstVisibleLine(), 150) << "the view follows the end";
    EXPECT_TRUE(caretVisible());

    // The step is relative and negative means up, so this reaches the top whatever the window's
    // height.
    view_->scrollLines(-view_->firstVisibleLine());
    EXPECT_EQ(view_->firstVisibleLine(), 0);
    view_->scrollLines(10);
    EXPECT_EQ(view_->firstVisibleLine(), 10);
    view_->scrollLines(-3);
    EXPECT_EQ(view_->firstVisibleLine(), 7);
    EXPECT_EQ(topBlock(), 7);
}

TEST_F(MessagesText, AppendingLeavesTheUsersViewAndSelectionWhereTheyAre)
{
    appendLines(100);
    view_->scrollLines(5 - view_->firstVisibleLine());
    view_->setSelection(20, 27);
    QApplication::processEvents();
    EXPECT_EQ(view_->firstVisibleLine(), 5) << "selecting does not scroll";

    appendLines(50);
    EXPECT_EQ(selection(), (std::pair<std::size_t, std::size_t>{20, 27}));
    EXPECT_EQ(view_->firstVisibleLine(), 5);
    EXPECT_EQ(topBlock(), 5);
    EXPECT_EQ(edit_->blockCount(), 151);

    // Back at the end, the view follows again.
    const std::size_t end = view_->textLength();
    // Only the caret moves and nothing is scrolled by hand; a caret at the end is enough for the
    // next append to be followed.
    view_->setSelection(end, end);
    append("last line\n");
    EXPECT_GT(view_->firstVisibleLine(), 100);
    EXPECT_TRUE(caretVisible());
}

// The window gathers appended text; it must still be there, in order, for any question asked of
// the view and for the next picture of the window, without a further call.
TEST_F(MessagesText, GatheredTextIsShownBeforeAnyQuestionAndByTheEventLoop)
{
    view_->appendAtEnd("one\r\n");
    view_->appendAtEnd("two\r\n");
    // No events have run since the appends, so the question itself must bring the text in: 2 x (3
    // + 1) = 8.
    EXPECT_EQ(view_->textLength(), 8u);
    EXPECT_EQ(edit_->toPlainText().toStdString(), "one\ntwo\n");

    view_->appendAtEnd("three\r\n");
    // This time the view is not asked before the widget is read, so the event loop alone has to
    // deliver the line. The caret then stands at 8 + 6 = 14.
    QApplication::processEvents();
    EXPECT_EQ(edit_->toPlainText().toStdString(), "one\ntwo\nthree\n");
    EXPECT_EQ(selection(), (std::pair<std::size_t, std::size_t>{14, 14}));
}

}  // namespace
}  // namespace pondrel
