// Value files beside a model: reading (with the excerpt of a rejected file), loading, and the
// binding of their top-level values to meshes in both message styles.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/CapturedLog.h"
#include "support/ValueTestSupport.h"
#include "values/ValueFile.h"

namespace pondrel {
namespace {

using test::ByLabel;
using test::describe;

std::vector<std::string> describeTable(const ValueFileTable& table)
{
    std::vector<std::string> out;
    for (const auto& [name, value] : table)
        out.push_back(name + ": " + describe(*value));
    return out;
}

// ---- reading ----

struct ReadCase {
    std::string label;
    std::string text;
    bool verbose;
    bool accepted;
    std::string lines;
    std::vector<std::string> table;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class ValueFileText : public testing::TestWithParam<ReadCase> {};

TEST_P(ValueFileText, LogsItsLinesAndFillsTheTable)
{
    const ReadCase& c = GetParam();
    test::CapturedLog captured(c.verbose);
    ValueFileTable table;
    std::istringstream in(c.text);
    EXPECT_EQ(readValueFile(table, in, "Crate.tpm", captured.log), c.accepted);
    EXPECT_EQ(captured.lines(), c.lines);
    EXPECT_EQ(describeTable(table), c.table);
    EXPECT_EQ(captured.log.problemsReported, c.lines.find("ERROR") != std::string::npos);
}

const std::string kRejected = "      ERROR: \"Crate.tpm\" is not a valid value file. (skipping)\n"
                              "      The problem is in or near the following lines:\n";

const std::vector<ReadCase> kReadCases = {
    {"Empty", "", false, true, "", {}},
    {"OnlyWhiteSpace", " \n\t\r\n  \n", false, true, "", {}},
    {"TwoGroupsVerbose",
     "group Lid = { int Height = 3 }\r\ngroup Crate = {\r\n  string Class = \"CInstance\"\r\n}\r\n",
     true,
     true,
     "  Value: Lid\n  Value: Crate\n",
     {"Crate: group Crate={string Class=\"CInstance\"}", "Lid: group Lid={int Height=3}"}},
    {"AnyKindAtTopLevel", "float Scale = 2\n", false, true, "", {"Scale: float Scale=2"}},
    // Only a "\r\n" pair is a line end: a lone carriage return is a byte of the line it is in.
    {"LoneCarriageReturnsStayInTheirLines",
     "group Lid = {\r\n  string Label = \"a\rb\"\r\n  int x\r= 1\r\n}\r\n",
     false,
     true,
     "",
     {"Lid: group Lid={string Label=\"a\rb\" int x\r=1}"}},
    // Nothing of a file with an error is taken, not even the groups before it.
    {"BadThirdGroupDropsAll",
     "group A = { int x = 1 }\ngroup B = { int y = 2 }\ngroup C = { int z = oops }\n",
     true,
     false,
     kRejected + "      group C = { int z = oops }\n",
     {}},
    // The excerpt starts with the file's first byte; three lines, the last with a line break of
    // its own after the line's.
    {"ErrorOnTheFirstLine",
     "bogus A = 1\ngroup B = {}\ngroup C = {}\ngroup D = {}\n",
     false,
     false,
     kRejected + "      bogus A = 1\n      group B = {}\n      group C = {}\n\n",
     {}},
    // Only the lines that remain are shown; the last has no line break.
    {"ErrorNearTheEndOfATwoLineFile",
     "group A = { int x = 1 }\nfloat F = x",
     false,
     false,
     kRejected + "      float F = x",
     {}},
    // Reading stopped at the line break after the word "bogus": the excerpt starts after it.
    {"ErrorAtALineBreak", "group A = {}\nbogus\nint x = 1\n", false, false, kRejected + "      int x = 1\n", {}},
    // On a long line the excerpt starts 99 bytes before the place where reading stopped.
    {"ErrorFarIntoALongLine",
     "group A = { " + std::string(120, ' ') + "int y = ?\n",
     false,
     false,
     kRejected + "      " + std::string(91, ' ') + "int y = ?\n",
     {}},
    // A line longer than 1023 bytes is shown in pieces of 1023.
    {"ExcerptLinesOf1023Bytes",
     "bogus" + std::string(1100, ' ') + "\n",
     false,
     false,
     kRejected + "      bogus" + std::string(1018, ' ') + "      " + std::string(82, ' ') + "\n",
     {}},
    {"DuplicateTopLevelName",
     "group Lid = { int x = 1 }\ngroup Lid = { int x = 2 }\n",
     true,
     true,
     "  Value: Lid\n"
     "      ERROR: value Lid in file \"Crate.tpm\" has already been imported from another file.\n",
     {"Lid: group Lid={int x=1}"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ValueFileText, testing::ValuesIn(kReadCases), ByLabel());

// ---- loading ----

TEST(ValueFileLoad, MissingFileIsANote)
{
    test::TemporaryFolder folder;
    test::CapturedLog captured;
    ValueFileTable table;
    const auto path = folder.path() / "Crate.values.txt";
    EXPECT_FALSE(loadValueFile(table, path, captured.log));
    EXPECT_EQ(captured.lines(), "      NOTE: Value file \"" + path.string() + "\" not found.\n");
    EXPECT_TRUE(captured.log.problemsReported);
    EXPECT_TRUE(table.empty());
}

TEST(ValueFileLoad, FileIsNamedThenRead)
{
    test::TemporaryFolder folder;
    test::CapturedLog captured(true);
    ValueFileTable table;
    const auto path = folder.write("Crate.values.txt", "group Crate = { bool Visible = TRUE }\n");
    EXPECT_TRUE(loadValueFile(table, path, captured.log));
    EXPECT_EQ(captured.lines(), "File: \"" + path.string() + "\"\n  Value: Crate\n");
    EXPECT_EQ(describeTable(table), std::vector<std::string>{"Crate: group Crate={bool Visible=true}"});
    EXPECT_FALSE(captured.log.problemsReported);
}

TEST(ValueFileLoad, FileInAnotherLetterCaseIsFound)
{
    test::TemporaryFolder folder;
    test::CapturedLog captured;
    ValueFileTable table;
    folder.write("CRATE.VALUES.TXT", "group Crate = {}\n");
    EXPECT_TRUE(loadValueFile(table, folder.path() / "Crate.values.txt", captured.log));
    EXPECT_EQ(table.size(), 1u);
}

// ---- binding ----

struct TestMesh {
    std::string name;
    std::unique_ptr<ValueTable> values;
};

struct BindCase {
    std::string label;
    BindStyle style;
    std::string lines;
};

void PrintTo(const BindCase& c, std::ostream* os) { *os << c.label; }

class ValueBinding : public testing::TestWithParam<BindCase> {};

// Meshes Crate, Lamp (with values of its own) and a second Crate; the file has groups for
// Crate, Lamp and crate (another letter case) and a top-level int Zed.
TEST_P(ValueBinding, GivesEachMeshItsGroupAndReportsTheRest)
{
    test::CapturedLog captured;
    ValueFileTable table;
    std::istringstream in("group Crate = { int a = 1 } group Lamp = { int b = 2 } group crate = { int c = 3 } int Zed = 4");
    ASSERT_TRUE(readValueFile(table, in, "m.tpm", captured.log));

    std::vector<std::unique_ptr<TestMesh>> meshes;
    meshes.push_back(std::make_unique<TestMesh>(TestMesh{"Crate", nullptr}));
    meshes.push_back(std::make_unique<TestMesh>(TestMesh{"Lamp", std::make_unique<Value>(ValueType::Group, "Own")}));
    meshes.push_back(std::make_unique<TestMesh>(TestMesh{"Crate", nullptr}));
    bool notes = false;
    bindValueTables(table, meshValueSlots(meshes), GetParam().style, captured.log, &notes);

    EXPECT_EQ(captured.lines(), GetParam().lines);
    EXPECT_TRUE(table.empty());
    ASSERT_NE(meshes[0]->values, nullptr);
    EXPECT_EQ(describe(*meshes[0]->values), "group Crate={int a=1}");
    EXPECT_EQ(describe(*meshes[1]->values), "group Own={}");
    EXPECT_EQ(meshes[2]->values, nullptr);
    // Each style sets its own flag.
    EXPECT_EQ(notes, GetParam().style == BindStyle::TextModel);
    EXPECT_EQ(captured.log.problemsReported, GetParam().style == BindStyle::Model3ds);
}

INSTANTIATE_TEST_SUITE_P(Styles, ValueBinding,
                         testing::Values(BindCase{"Model3ds", BindStyle::Model3ds,
                                                  "  NOTE: found multiple copies of values for mesh \"Lamp\".\n"
                                                  "      NOTE: value \"Lamp\" was not used.\n"
                                                  "      NOTE: value \"Zed\" was not used.\n"
                                                  "      NOTE: value \"crate\" was not used.\n"},
                                         BindCase{"TextModel", BindStyle::TextModel,
                                                  "NOTE: found multiple copies of the values for mesh \"Lamp\".\n"
                                                  "NOTE: value \"Lamp\" was not used.\n"
                                                  "NOTE: value \"Zed\" was not used.\n"
                                                  "NOTE: value \"crate\" was not used.\n"}),
                         ByLabel());

TEST(ValueBinding, ValueOfAnyKindBindsSilently)
{
    test::CapturedLog captured;
    ValueFileTable table;
    std::istringstream in("string Zed = \"z\"");
    ASSERT_TRUE(readValueFile(table, in, "m.tpm", captured.log));
    std::vector<std::unique_ptr<TestMesh>> meshes;
    meshes.push_back(std::make_unique<TestMesh>(TestMesh{"Zed", nullptr}));
    bindValueTables(table, meshValueSlots(meshes), BindStyle::Model3ds, captured.log);
    EXPECT_EQ(captured.lines(), "");
    EXPECT_FALSE(captured.log.problemsReported);
    ASSERT_NE(meshes[0]->values, nullptr);
    EXPECT_EQ(describe(*meshes[0]->values), "string Zed=\"z\"");
}

}  // namespace
}  // namespace pondrel
