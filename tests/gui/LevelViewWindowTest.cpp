// The View Level window forwards the mouse and keys to the view's logic and shows what a click
// found; a fake logic records what it was asked.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "faces/qt/LevelViewCanvas.h"
#include "faces/qt/LevelViewWindow.h"
#include "faces/qt/QtUserInterface.h"

namespace pondrel {
namespace {

// Checks the level window without drawing a level: mouse, wheel and key events are sent straight
// to its canvas, and a fake logic records the calls they lead to. The fixture hands the fake to
// the window, which owns it, and keeps a plain pointer for reading the records. Events are
// delivered synchronously, so results can be checked right after each one. The last test goes
// through the user interface instead and follows a window from opening to destruction.
struct FakeView final : LevelViewLogic {
    // Running sums, so a test checks the whole distance of a drag and not how many moves it was
    // split into.
    double turnedX = 0, turnedY = 0, pannedX = 0, pannedY = 0, zoomed = 0;
    int framed = 0;
    std::vector<std::array<int, 4>> picks;
    bool hidden = false;

    std::string title() const override { return "demo"; }
    Result<> initialise() override { return {}; }
    void release() override {}
    void draw(int, int) override {}
    void turn(double dx, double dy) override { turnedX += dx, turnedY += dy; }
    void pan(double dx, double dy, int, int) override { pannedX += dx, pannedY += dy; }
    void zoom(double steps) override { zoomed += steps; }
    void frameAll() override { ++framed; }
    // A crate on the left half of the picture, nothing on the right.
    std::optional<PickedModel> pick(int x, int y, int width, int height) override
    {
        // Recorded before the hit is decided, so a click on empty space counts as well.
        picks.push_back({x, y, width, height});
        if (x < width / 2)
            return PickedModel{"Crate-1", "Crate", "CInstance", 256, 128.5, 0};
        return std::nullopt;
    }
    void setShowHidden(bool show) override { hidden = show; }
    bool showHidden() const override { return hidden; }
    std::string scaleText() const override { return "grid squares of 500 units"; }
};

class LevelViewWindowTest : public ::testing::Test {
protected:
    LevelViewWindowTest() : window(std::make_unique<FakeView>())
    {
        // The cast holds because the constructor has just put a FakeView there. The pointer is
        // valid as long as the window lives.
        view = static_cast<FakeView*>(&window.canvas().logic());
        // A fixed size, because each pick also reports the picture's width and height.
        window.canvas().resize(400, 300);
    }
    // Follows Qt's rules for the two button arguments: a move names no button as its cause but
    // lists the one held, and a release names its button but no longer lists it as held.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, window.canvas().mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                          held, modifiers);
        QApplication::sendEvent(&window.canvas(), &event);
    }
    // Two moves, halfway and to the end, show that each step is measured from the previous one.
    // From (100, 100) to (140, 80) they are (20, -10) each and add up to (40, -20); measuring both
    // from the press would give (60, -30).
    void drag(QPointF from, QPointF to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, from, button, modifiers);
        mouse(QEvent::MouseMove, (from + to) / 2, button, modifiers);
        mouse(QEvent::MouseMove, to, button, modifiers);
        mouse(QEvent::MouseButtonRelease, to, button, modifiers);
    }
    void click(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }

    qt::LevelViewWindow window;
    FakeView* view = nullptr;
};

TEST_F(LevelViewWindowTest, IsTitledByTheLevelAndSaysHowToClick)
{
    EXPECT_EQ(window.windowTitle(), "View Level - demo");
    EXPECT_EQ(window.pickedText(), "Click a model to see its instance, mesh, class and position.");
}

TEST_F(LevelViewWindowTest, LeftDragTurnsOtherDragsPanAndNeitherPicks)
{
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {101, 101}, Qt::LeftButton);  // within a click's slack: no turn
    mouse(QEvent::MouseButtonRelease, {101, 101}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->turnedX, 0);
    // The short press above stays within a click's slack and may have picked, so the list is
    // emptied before the drags are judged.
    view->picks.clear();
    drag({100, 100}, {140, 80}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->turnedX, 40);
    EXPECT_DOUBLE_EQ(view->turnedY, -20);
    drag({100, 100}, {100, 160}, Qt::RightButton);
    drag({100, 100}, {60, 100}, Qt::MiddleButton);
    drag({100, 100}, {100, 90}, Qt::LeftButton, Qt::ShiftModifier);
    // The right drag adds (0, 60), the middle one (-40, 0) and the left one with Shift (0, -10),
    // giving (-40, 50). The unchanged turn below shows that Shift replaces turning.
    EXPECT_DOUBLE_EQ(view->pannedX, -40);
    EXPECT_DOUBLE_EQ(view->pannedY, 60 - 10);
    EXPECT_DOUBLE_EQ(view->turnedX, 40);
    EXPECT_TRUE(view->picks.empty());
}

TEST_F(LevelViewWindowTest, AClickShowsTheModelUnderItOrNone)
{
    click({50, 60});
    ASSERT_EQ(view->picks.size(), 1u);
    const double ratio = window.canvas().devicePixelRatioF();
    // Picks are in device pixels while events use widget units, so position and size are both
    // scaled: a ratio of 2 gives {100, 120, 800, 600}.
    EXPECT_EQ(view->picks[0], (std::array<int, 4>{int(50 * ratio), int(60 * ratio), int(400 * ratio), int(300 * ratio)}));
    EXPECT_EQ(window.pickedText(), "Instance Crate-1   mesh Crate   class CInstance   at (256, 128.5, 0)");
    click({350, 60});
    EXPECT_EQ(window.pickedText(), "Click a model to see its instance, mesh, class and position.");
}

TEST_F(LevelViewWindowTest, WheelZoomsAKeyFramesTheLevelTheBoxShowsHiddenMeshes)
{
    // An angle of 120 is one notch of a usual wheel, so 240 must arrive as two zoom steps.
    QWheelEvent wheel({10, 10}, window.canvas().mapToGlobal(QPointF(10, 10)), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&window.canvas(), &wheel);
    EXPECT_DOUBLE_EQ(view->zoomed, 2);
    for (int key : {Qt::Key_F, Qt::Key_Home}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&window.canvas(), &press);
    }
    EXPECT_EQ(view->framed, 2);
    window.hiddenToggle().setChecked(true);
    EXPECT_TRUE(view->hidden);
}

TEST(QtUserInterfaceLevelView, OpensAWindowThatGoesWhenClosed)
{
    auto ui = std::make_unique<qt::QtUserInterface>();
    ui->showLevelView(std::make_unique<FakeView>());
    QWidget* shown = nullptr;
    // The window is looked up by title among the visible top-level ones.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == "View Level - demo" && widget->isVisible())
            shown = widget;
    ASSERT_NE(shown, nullptr);
    // Becomes null when the widget is destroyed, where a plain pointer would dangle.
    QPointer<QWidget> watched(shown);
    shown->close();
    // No event loop runs here to carry out a deferred deletion, so it is delivered by hand. The
    // interface is still alive, so it is the close that destroys the window.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

}  // namespace
}  // namespace pondrel
