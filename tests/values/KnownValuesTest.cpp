// The name lists read at start-up (known value names, ignored textures) and the matching of
// value names against the patterns among the known names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MessageLog.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "support/Files.h"
#include "support/ValueTestSupport.h"
#include "values/KnownValues.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using test::ByLabel;

// Keeps the order of the set, so comparing the vectors checks the byte order as well as the
// content.
std::vector<std::string> entriesOf(const NameList& names) { return {names.begin(), names.end()}; }

NameList readText(const std::string& text)
{
    std::istringstream in(text);
    NameList names;
    readNameList(in, names);
    return names;
}

// ---- list text ----

struct ListCase {
    std::string label;
    std::string text;
    std::vector<std::string> entries;  // in set order
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << test::shownText(c.text); }

class ListText : public testing::TestWithParam<ListCase> {};

TEST_P(ListText, GivesTheEntriesInByteOrder)
{
    EXPECT_EQ(entriesOf(readText(GetParam().text)), GetParam().entries);
}

// The longest piece that is read at once. It must stand above kListCases, which uses it, because
// these constants are initialised in the order they are written.
const std::string k1023(kMaxNameListLine, 'x');

// Texts with a zero byte give their length, 14 and 8, since a plain literal would end at that
// byte. The piece cases are built to end exactly at 1023 bytes: 1020 letters and 3 spaces fill one
// piece, so "%tail" starts the next and counts as a comment. In the last case "Name" and 1019
// spaces fill the first piece, and the tab before "Tail" is skipped as leading space.
const std::vector<ListCase> kListCases = {
    {"Empty", "", {}},
    {"OneNamePerLine", "Height\nDiffuse\nClass\n", {"Class", "Diffuse", "Height"}},
    {"LastLineWithoutBreak", "Height\nDiffuse", {"Diffuse", "Height"}},
    {"OnlyCommentsAndBlankLines", "% known values\n\n   \n\t\n%Anim%02d\n  % indented comment\n", {}},
    {"PatternsAreEntries", "Anim%02d\nDetail%d\n", {"Anim%02d", "Detail%d"}},
    {"PercentInsideIsNoComment", "Height%\n", {"Height%"}},
    {"LeadingSpacesAndTabsSkipped", "  \t Height\n", {"Height"}},
    {"TrailingSpacesTabsAndLineBreaksCut", "Height \t \r\n", {"Height"}},
    {"WindowsLineEnds", "Height\r\nDiffuse\r\n", {"Diffuse", "Height"}},
    {"InnerSpacesKept", "Map\\level\\old wall.bmp  \n", {"Map\\level\\old wall.bmp"}},
    {"RepeatedEntryKeptOnce", "Height\n  Height\nHeight \n", {"Height"}},
    {"CaseCounts", "height\nHeight\n", {"Height", "height"}},
    {"ByteOrderPutsHighBytesLast", "\xC3\xA9t\xC3\xA9\nZeta\nalpha\n", {"Zeta", "alpha", "\xC3\xA9t\xC3\xA9"}},
    // A carriage return is white space only at the end: at the start it is part of the entry.
    {"LeadingCarriageReturnKept", "\rHeight\n", {"\rHeight"}},
    {"ZeroByteEndsEntry", std::string("Hei\0ght\nClass\n", 14), {"Class", "Hei"}},
    {"ZeroByteFirstIsComment", std::string("\0Height\n", 8), {}},
    // fgets-sized pieces: 1023 bytes, then the rest of the line is read as a line of its own.
    {"LineOf1023Bytes", k1023 + "\nNext\n", {"Next", k1023}},
    {"LongLineInPieces", k1023 + "y  \n", {k1023, "y"}},
    {"PieceEndingInSpacesCut", std::string(1020, 'x') + "   " + "%tail\n", {std::string(1020, 'x')}},
    {"PieceBoundaryInsideSpaces", "Name" + std::string(1019, ' ') + "\tTail\n", {"Name", "Tail"}},
};
INSTANTIATE_TEST_SUITE_P(NameLists, ListText, testing::ValuesIn(kListCases), ByLabel{});

TEST(ListText, HostileBytesGiveBoundedEntriesWithoutEdgeBlanks)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(300000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() % 256);
    // The line breaks after the noise end whatever piece it was in, so "Last" is sure to be read
    // as an entry of its own.
    const std::string hostile = std::string(1 << 20, 'A') + noise + std::string(5000, '\n') + "Last";
    const NameList names = readText(hostile);
    EXPECT_TRUE(names.contains("Last"));
    // The megabyte line is 1025 equal pieces, then one byte that runs into the noise.
    EXPECT_TRUE(names.contains(std::string(kMaxNameListLine, 'A')));
    for (const std::string& entry : names) {
        // Must stop the test at an empty entry, because front() and back() below need at least one
        // character.
        ASSERT_FALSE(entry.empty());
        EXPECT_LE(entry.size(), kMaxNameListLine);
        EXPECT_EQ(entry.find('\0'), std::string::npos);
        EXPECT_NE(entry.front(), ' ');
        EXPECT_NE(entry.front(), '\t');
        EXPECT_NE(entry.front(), '%');
        // A carriage return is refused only here, at the end; at the front it may stay, so no
        // check above forbids it.
        EXPECT_EQ(std::string(" \t\r\n").find(entry.back()), std::string::npos);
    }
}

// ---- the list files ----

class ListFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(log.openFile(dir / "Pondrel_log.txt")); }
    // Fails a test whose script still holds an expected message box, so calling expectMessageBox
    // is itself a check that the box appears.
    void TearDown() override { EXPECT_TRUE(ui.scriptDone()) << "an expected message box was not shown"; }
    // Closes the log before reading it, so that buffered lines are in the file. Call it last, as
    // later messages would no longer reach the file.
    std::string logText()
    {
        log.closeFile();
        return test::fileText(dir / "Pondrel_log.txt");
    }
    // Binary mode keeps line ends as given; text mode on Windows would turn each \n into \r\n.
    void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    test::TemporaryFolder folder;
    const fs::path dir = folder.path();
    ScriptedUserInterface ui;
    // Takes ui by reference and so is declared after it.
    MessageLog log{ui};
};

TEST_F(ListFile, FoundFileReplacesTheSetAndIsNamedInTheLogOnly)
{
    const fs::path path = dir / "Pondrel.knownvalues.txt";
    write(path, "% known values\nHeight\n\nAnim%02d\n");
    // The old entry shows that loading replaces the set instead of adding to it.
    NameList names{"Stale"};
    EXPECT_TRUE(loadNameList(path, names, ui, log));
    EXPECT_EQ(entriesOf(names), (std::vector<std::string>{"Anim%02d", "Height"}));
    EXPECT_TRUE(ui.messageBoxes().empty());
    EXPECT_EQ(logText(), "Found \"" + path.string() + "\":\n");
}

TEST_F(ListFile, MissingFileShowsTheBoxLogsAndLeavesTheSetEmpty)
{
    const fs::path path = dir / "Pondrel.ignoretextures.txt";
    // The answer must be scripted before the call that shows the box.
    ui.expectMessageBox(QuestionId::ListNotFound);
    // Even when the file is missing, the old entries must go, so a failed load cannot leave an
    // outdated list in use.
    NameList names{"Stale"};
    EXPECT_FALSE(loadNameList(path, names, ui, log));
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    const MessageBoxRequest& box = ui.messageBoxes()[0].request;
    EXPECT_EQ(box.text, "Couldn't locate file \"" + path.string() + "\"\n");
    EXPECT_EQ(box.buttons, Buttons::Ok);
    EXPECT_EQ(logText(), "Couldn't find \"" + path.string() + "\"\n\n");
}

// The box must not depend on the log: with the log file closed, the user still has to learn that
// the list is missing.
TEST_F(ListFile, MissingFileWithoutLogFileStillShowsTheBox)
{
    log.closeFile();
    ui.expectMessageBox(QuestionId::ListNotFound);
    NameList names;
    EXPECT_FALSE(loadNameList(dir / "Pondrel.knownvalues.txt", names, ui, log));
    EXPECT_TRUE(names.empty());
}

// Matters where file names are case sensitive: the exact path does not exist there, so the folder
// has to be searched for a name that differs only in case.
TEST_F(ListFile, NameInOtherLetterCaseIsFound)
{
    write(dir / "pondrel.KNOWNVALUES.txt", "Height\n");
    NameList names;
    EXPECT_TRUE(loadNameList(dir / "Pondrel.knownvalues.txt", names, ui, log));
    EXPECT_EQ(entriesOf(names), std::vector<std::string>{"Height"});
}

TEST_F(ListFile, DirectoryInPlaceOfTheFileGivesNoEntries)
{
    fs::create_directories(dir / "Pondrel.knownvalues.txt");
    NameList names{"Stale"};
    // It opens, but every read fails: the reading ends at once with nothing read.
    EXPECT_TRUE(loadNameList(dir / "Pondrel.knownvalues.txt", names, ui, log));
    EXPECT_TRUE(names.empty());
}

// ---- patterns ----

struct ScanCase {
    std::string label;
    std::string pattern;
    std::string name;
    bool scans;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.pattern << " / " << testing::PrintToString(c.name); }

class ScanWithNumber : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanWithNumber, MatchesLettersThenNeedsANumber)
{
    // The name comes first and the pattern second, the reverse of their order in ScanCase.
    EXPECT_EQ(scansWithNumber(GetParam().name, GetParam().pattern), GetParam().scans);
}

// The rules are those of sscanf reading one integer. Letters must match exactly, a blank in the
// pattern matches any run of white space or none, and %% stands for one percent sign. What follows
// the number is not looked at. A width counts the sign: %1d on "-5" takes only the minus and finds
// no digit, while %2d reads -5. "Rate%%" matches its text but reads no number, so it fails.
const std::vector<ScanCase> kScanCases = {
    {"OneDigit", "Anim%02d", "Anim5", true},
    {"TwoDigits", "Anim%02d", "Anim05", true},
    {"TextAfterNumberIgnored", "Anim%02d", "Anim05x", true},
    {"MoreDigitsThanWidth", "Anim%02d", "Anim12345", true},
    {"LettersCompareExactly", "Anim%02d", "anim05", false},
    {"NoNumber", "Anim%02d", "Anim", false},
    {"LetterForNumber", "Anim%02d", "Animx5", false},
    {"NameShorterThanLetters", "Anim%02d", "An", false},
    {"MinusSign", "Anim%d", "Anim-5", true},
    {"PlusSign", "Anim%d", "Anim+5", true},
    {"SignWithoutDigit", "Anim%d", "Anim-", false},
    {"WhiteSpaceBeforeNumber", "Anim%d", "Anim \t7", true},
    {"WidthTakenBySign", "Anim%1d", "Anim-5", false},
    {"WidthHoldsSignAndDigit", "Anim%2d", "Anim-5", true},
    {"ActionSlot", "A%d", "A00", true},
    {"ActionSlotIsNotAnim", "A%d", "Anim00", false},
    {"ActionSlotWithSuffix", "A%d", "A5x", true},
    {"NumberOnly", "%d", "12", true},
    {"LiteralAfterNumberNotLookedAt", "Sound%dVolume", "Sound3Pitch", true},
    {"BlankMatchesNoSpace", "Gap %d", "Gap5", true},
    {"BlankMatchesSpaces", "Gap %d", "Gap \t 5", true},
    {"BlankBeforeLettersMatchesNone", "Name Part%d", "NamePart3", true},
    {"BlankThenLettersAfterSpaces", "Name Part%d", "Name \tPart3", true},
    {"PercentSignLiteral", "100%%%d", "100%5", true},
    {"PercentSignMissing", "100%%%d", "1005", false},
    {"OnlyPercentSigns", "Rate%%", "Rate%", false},
    {"TextConversion", "Name%s", "NameFoo", false},
    {"FloatConversion", "Scale%f", "Scale1.5", false},
    {"SuppressedConversion", "Anim%*d", "Anim5", false},
    {"LengthModifier", "Id%ld", "Id9", true},
    {"PatternEndsAtPercent", "Anim%", "Anim5", false},
    {"NoConversion", "Anim", "Anim", false},
};
INSTANTIATE_TEST_SUITE_P(Patterns, ScanWithNumber, testing::ValuesIn(kScanCases), ByLabel{});

TEST(KnownValueNames, ExactNamesAndPatternsAreKnown)
{
    const KnownValues known = readText("Height\nAnim%02d\nDetail%d\n%comment\n");
    const KnownValueNames names(known);
    EXPECT_FALSE(names.empty());
    // Only entries with a conversion become patterns. "Height" has none, and the "%comment" line
    // was already dropped when the list was read.
    EXPECT_EQ(names.patterns(), (std::vector<std::string>{"Anim%02d", "Detail%d"}));
    for (const char* name : {"Height", "Anim5", "Anim05", "Anim05x", "Detail12"})
        EXPECT_TRUE(names.isKnown(name)) << name;
    // Plain names must match whole and in the same case, without trimming, so "Heigh" and "Height
    // " are unknown. "Anim" and "Detail" match the letters of a pattern but have no number.
    for (const char* name : {"height", "anim05", "Anim", "Heigh", "Height ", "Detail"})
        EXPECT_FALSE(names.isKnown(name)) << name;
}

// A list with no entries and names made without a list must behave alike, so callers can use
// empty() for both.
TEST(KnownValueNames, CommentsOnlyListIsEmpty)
{
    const KnownValues known = readText("% nothing here\n\n");
    EXPECT_TRUE(KnownValueNames(known).empty());
    EXPECT_TRUE(KnownValueNames().empty());
}

}  // namespace
}  // namespace pondrel
