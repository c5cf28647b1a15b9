/*
 * Runs the import options dialog and the text prompt through scripted user answers, and checks the
 * float formatting and parsing beneath them. Each dialog test first queues its answers on `ui`, in
 * the order the dialogs will appear, and then makes the call that uses them up. Accepted options
 * are compared both as returned values and as the text of Pondrel.ini, which carries them from one
 * opening of the dialog to the next.
 */
#include "actions/OptionDialogs.h"
#include "support/ShellHarness.h"

namespace pondrel {
namespace {

using OptionDialogsTest = test::ShellHarness;

TEST_F(OptionDialogsTest, NumbersAreReadAndStoredAndTheScaleIsMadePositive)
{
    ui.expectImportOptions([](ImportOptionsFields& f) {
        f.xOffset = "1.5";
        f.yOffset = " -2";
        f.zOffset = "3e2abc";  // a leading number is enough
        f.scale = "-2";
        f.replaceMeshes = true;
        f.normalizeTextureNames = false;
        f.simplifyOverLimits = true;
    });
    const std::optional<ImportOptions> accepted = editImportOptions(ctx);
    // Stops the test here if nothing was accepted, since the lines below dereference the optional.
    ASSERT_TRUE(accepted);
    // Exact comparison works because 1.5, -2, 300 and 2 all have exact float representations.
    EXPECT_EQ(accepted->XOffset, 1.5f);
    EXPECT_EQ(accepted->YOffset, -2.0f);
    EXPECT_EQ(accepted->ZOffset, 300.0f);
    EXPECT_EQ(accepted->Scale, 2.0f);
    EXPECT_FALSE(accepted->UseExtImportScale);
    EXPECT_FALSE(accepted->AddExtImportScale);
    EXPECT_TRUE(accepted->ReplaceMeshes);
    EXPECT_FALSE(accepted->ReplaceInstances);
    EXPECT_FALSE(accepted->NormalizeTextureNames);
    EXPECT_TRUE(accepted->SimplifyOverLimits);
    // The file holds the values after parsing, not the typed text: "3e2abc" is stored as 300 and
    // the scale "-2" as 2. The whole text is compared, so key order and the 0/1 form of the flags
    // count too.
    EXPECT_EQ(fileText(dir / "Pondrel.ini"),
              "[Import3ds]\nXOffset=1.5\nYOffset=-2\nZOffset=300\nScale=2\nUseExtImportScale=0\n"
              "AddExtImportScale=0\nReplaceMeshes=1\nReplaceInstances=0\nNormalizeTextureNames=0\n"
              "SimplifyOverLimits=1\n");

    // Opened again, the dialog shows what was stored, and OK unchanged returns it (but the scale).
    ui.expectImportOptions([](ImportOptionsFields& f) {
        EXPECT_EQ(f.xOffset, "1.5");
        EXPECT_EQ(f.scale, "2");
        EXPECT_TRUE(f.replaceMeshes);
        EXPECT_FALSE(f.normalizeTextureNames);
        EXPECT_TRUE(f.simplifyOverLimits);
        // Zero has no positive counterpart, so it comes back as 1, whereas -2 above merely lost
        // its sign.
        f.scale = "0";
    });
    const std::optional<ImportOptions> again = editImportOptions(ctx);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Scale, 1.0f);
    EXPECT_EQ(again->ZOffset, 300.0f);
    EXPECT_TRUE(again->ReplaceMeshes);
    EXPECT_FALSE(again->NormalizeTextureNames);
}

TEST_F(OptionDialogsTest, NonNumericEntryIsRefusedAndTheDialogStaysOpen)
{
    ui.expectImportOptions([](ImportOptionsFields& f) { f.yOffset = "abc"; });
    // The message box is queued between two dialogs because the refused entry must bring the same
    // dialog up again within one call.
    ui.expectMessageBox(QuestionId::OptionsNotNumeric);
    ui.expectImportOptions([](ImportOptionsFields& f) { f.yOffset = "4"; });
    const std::optional<ImportOptions> accepted = editImportOptions(ctx);
    ASSERT_TRUE(accepted);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].request.text, "Please enter numeric values");
    EXPECT_EQ(ui.messageBoxes()[0].request.owner, Owner::Dialog);
    EXPECT_EQ(accepted->YOffset, 4.0f);
}

TEST_F(OptionDialogsTest, CancelLeavesTheSettingsFileUnchanged)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // dialog reads it.
    std::ofstream(dir / "Pondrel.ini") << "[Import3ds]\nScale=not a number\nXOffset=7\n";
    ui.expectImportOptions([](ImportOptionsFields& f) {
        EXPECT_EQ(f.scale, "1");  // unreadable: the default
        f.xOffset = "oops";
    });
    ui.expectMessageBox(QuestionId::OptionsNotNumeric);
    ui.expectImportOptionsCancel();
    EXPECT_EQ(editImportOptions(ctx), std::nullopt);
    // The unreadable scale must survive as written; saving on cancel would have replaced it with
    // the default 1.
    EXPECT_EQ(fileText(dir / "Pondrel.ini"), "[Import3ds]\nScale=not a number\nXOffset=7\n");
    // What the refused OK took over went with the cancel: the next dialog shows what was read.
    ui.expectImportOptions([](ImportOptionsFields& f) {
        EXPECT_EQ(f.xOffset, "7");
        EXPECT_EQ(f.scale, "1");
    });
    const std::optional<ImportOptions> accepted = editImportOptions(ctx);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->XOffset, 7.0f);
    EXPECT_EQ(accepted->Scale, 1.0f);
}

TEST_F(OptionDialogsTest, TextPromptKeepsItsPresetOnAnEmptyEntryAndAnswersNothingWhenCancelled)
{
    ui.expectTextPrompt("");
    EXPECT_EQ(promptForText(ctx, "Enter new level name:", "newlev"), "newlev");
    ui.expectTextPrompt("island");
    EXPECT_EQ(promptForText(ctx, "Enter new level name:", "newlev"), "island");
    // An entry of 300 characters is cut to its first 256, not refused.
    ui.expectTextPrompt(std::string(300, 'x'));
    EXPECT_EQ(promptForText(ctx, "Enter new level name:", "newlev"), std::string(256, 'x'));
    ui.expectTextPromptCancel();
    // Cancelling gives no value at all, so a caller can tell it from an empty entry, which gives
    // the preset.
    EXPECT_EQ(promptForText(ctx, "Enter new level name:", "newlev"), std::nullopt);
}

TEST(FloatText, FormatsAsPercentGAndReadsAsPercentF)
{
    EXPECT_EQ(formatG(1.0f), "1");
    EXPECT_EQ(formatG(0.5f), "0.5");
    // %g keeps six significant digits, so 1234567 rounds to 1.23457e+06 and would not read back as
    // the same number.
    EXPECT_EQ(formatG(1234567.0f), "1.23457e+06");
    EXPECT_EQ(formatG(-0.001f), "-0.001");
    float v = 0;
    // Leading blanks and a plus sign are accepted, and reading ends at the first character that
    // cannot continue the number.
    EXPECT_TRUE(parseFloatText("  +2.5xyz", v));
    EXPECT_EQ(v, 2.5f);
    EXPECT_FALSE(parseFloatText("not a number", v));
    EXPECT_FALSE(parseFloatText("", v));
}

}  // namespace
}  // namespace pondrel
