/*
 * Logs through the harness's context and compares what reaches the two outputs, the messages
 * window and the log file. The window is opened through the scripted interface, which then gives
 * back its text, scroll position and selection. The file is closed before its text is read.
 */
#include "support/CapturedLog.h"
#include "support/ShellHarness.h"

namespace pondrel {
namespace {

class MessageLogTest : public test::ShellHarness {
protected:
    test::ClosableMessagesWindow window;
};

TEST_F(MessageLogTest, WindowGetsCarriageReturnsAndTheFileTheMessageAsItIs)
{
    ASSERT_TRUE(ctx.log.openFile(dir / "Pondrel_log.txt"));
    ctx.log.logMessage("before any window\n");
    // Text logged before this call reaches the file only: opening the window does not replay it.
    ui.openMessagesWindow(window);
    ctx.log.logMessage("%s and %d\nsecond line\n", "first", 1);
    // An empty text and a null format add nothing to either output.
    ctx.log.logMessage("%s", "");
    ctx.log.logMessage(nullptr);
    ctx.log.closeFile();
    EXPECT_EQ(ui.windows().back(), "first and 1\r\nsecond line\r\n");
    EXPECT_EQ(fileText(dir / "Pondrel_log.txt"), "before any window\nfirst and 1\nsecond line\n");
}

TEST_F(MessageLogTest, LongMessagesAreCutAt4095Characters)
{
    ASSERT_TRUE(ctx.log.openFile(dir / "Pondrel_log.txt"));
    ui.openMessagesWindow(window);
    const std::string longText(5000, 'x');
    ctx.log.logMessage("%s", longText.c_str());
    ctx.log.closeFile();
    EXPECT_EQ(ui.windows().back(), std::string(4095, 'x'));
    EXPECT_EQ(fileText(dir / "Pondrel_log.txt").size(), 4095u);
}

TEST_F(MessageLogTest, WindowFollowsTheEndUnlessTheUserMovedAway)
{
    ui.openMessagesWindow(window);
    for (int i = 0; i < 30; ++i)
        ctx.log.logMessage("line %d\n", i);
    // Thirty newlines leave an empty 31st line at the bottom, so the first visible line, counted
    // from 0, is 31 - kVisibleLines.
    auto* view = ui.view();
    // Following: the last line is in view.
    EXPECT_EQ(view->firstVisibleLine(), 30 - ScriptedUserInterface::View::kVisibleLines + 1);

    // The user scrolls up and selects something in the middle.
    view->scrollLines(-15);
    view->setSelection(10, 14);
    const int first = view->firstVisibleLine();
    ctx.log.logMessage("more\nand more\n");
    std::size_t start = 0, end = 0;
    view->selection(start, end);
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(end, 14u);
    EXPECT_EQ(view->firstVisibleLine(), first);

    // Back at the end, it follows again.
    view->setSelection(view->textLength(), view->textLength());
    ctx.log.logMessage("last\n");
    // 30 + 2 + 1 newlines make 34 lines, the last one empty.
    EXPECT_EQ(view->firstVisibleLine(), 33 - ScriptedUserInterface::View::kVisibleLines + 1);
}

}  // namespace
}  // namespace pondrel
