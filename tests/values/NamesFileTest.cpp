// Names files: the line rules, and the two lookups (names byte for byte, textures in any case).

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/CapturedLog.h"
#include "support/ValueTestSupport.h"
#include "values/NamesFile.h"

namespace pondrel {
namespace {

using test::ByLabel;
using Pairs = std::map<std::string, std::string, std::less<>>;

// Feeds text and files to NameMaps and compares the pairs and log lines that come out. The
// parameterized cases hand each text to addPairs and compare the whole nameMap, so an extra pair
// fails as well as a missing one. The lookup test asks for one stored pair under several
// spellings, and the file tests go through readNamesFile, which fills the maps and writes to the
// log.
struct NamesCase {
    std::string label;
    std::string text;
    Pairs pairs;
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << test::shownText(c.text); }

class NamesFileLines : public testing::TestWithParam<NamesCase> {};

TEST_P(NamesFileLines, GiveThePairs)
{
    NameMaps maps;
    maps.addPairs(GetParam().text);
    EXPECT_EQ(maps.nameMap, GetParam().pairs);
}

// A key ends at the first space or tab, the blanks after it are skipped, and the rest is kept,
// trailing space included. A line with a key alone adds no pair. The zero-byte text is given its
// length, 13, because a string made from the bare literal would stop at the zero.
const std::vector<NamesCase> kNamesCases = {
    {"Empty", "", {}},
    {"BlankAndOneWordLines", "\n   \n\t\nBox01\nBox02   \n", {}},
    {"InnerAndTrailingSpacesKept", "Box01 Crate with  lid \n", {{"Box01", "Crate with  lid "}}},
    {"LeadingBlanksAndTabsSkipped", " \tBox01\t \tBig crate\n", {{"Box01", "Big crate"}}},
    {"LastLineWithoutBreak", "Box01 Crate\nBox02 Lamp", {{"Box01", "Crate"}, {"Box02", "Lamp"}}},
    {"LastLineForAKeyWins", "Box01 Crate\nBox01 Lamp\n", {{"Box01", "Lamp"}}},
    {"NameEndsAtAZeroByte", std::string("Box01 Cra\0te\n", 13), {{"Box01", "Cra"}}},
    {"KeyEndsAtATab", "Box01\tCrate\n", {{"Box01", "Crate"}}},
    {"CarriageReturnsAloneEndLines", "Box01 Crate\rBox02 Lamp\r", {{"Box01", "Crate"}, {"Box02", "Lamp"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NamesFileLines, testing::ValuesIn(kNamesCases), ByLabel());

TEST(NamesFileLookup, CapitalKeyMatchesTexturesInAnyCaseAndMeshesExactly)
{
    NameMaps maps;
    maps.addPairs("BOX01 Crate Lid\n");
    EXPECT_EQ(maps.findNewTextureName("box01"), "Crate Lid");
    EXPECT_EQ(maps.findNewTextureName("Box01"), "Crate Lid");
    EXPECT_EQ(maps.findNewName("BOX01"), "Crate Lid");
    // An exact lookup that misses gives an empty string, not the name asked for.
    EXPECT_EQ(maps.findNewName("Box01"), "");
    EXPECT_EQ(maps.findNewName("Other"), "");
    maps.clear();
    EXPECT_EQ(maps.findNewTextureName("box01"), "");
}

TEST(NamesFileRead, MissingFileIsSilent)
{
    test::TemporaryFolder folder;
    test::CapturedLog captured;
    NameMaps maps;
    EXPECT_FALSE(readNamesFile(folder.path() / "crate.names.txt", maps, captured.log));
    EXPECT_EQ(captured.lines(), "");
    EXPECT_FALSE(captured.log.problemsReported);
}

TEST(NamesFileRead, FileIsNamedAndItsWindowsLineEndsDropped)
{
    test::TemporaryFolder folder;
    test::CapturedLog captured;
    NameMaps maps;
    const auto path = folder.write("crate.names.txt", "Box01 Crate\r\nMat01 wood.bmp\r\n");
    EXPECT_TRUE(readNamesFile(path, maps, captured.log));
    EXPECT_EQ(captured.lines(), "File: \"" + path.string() + "\"\n");
    EXPECT_EQ(maps.nameMap, (Pairs{{"Box01", "Crate"}, {"Mat01", "wood.bmp"}}));
    // The key went in as Mat01, so the stored spelling need not be in capitals either.
    EXPECT_EQ(maps.findNewTextureName("MAT01"), "wood.bmp");
}

}  // namespace
}  // namespace pondrel
