// Reading a level's SCN: the container with one "Header" section whose block names the GRF. The
// files are built byte by byte; one written by our writer reads back too.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/LevelFixtures.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"

namespace pondrel {
namespace {

using test::Bytes;
using test::SceneBytes;

// Ties the section to its name: levelScn gives both the same handle, and that is how the section
// comes to be the Header section.
constexpr std::uint32_t kHeaderHandle = 0xA00000;

// The Header block as the game's tools write it: 22, three zeros, the path and its zero, zeros
// to 1348 bytes.
std::vector<std::uint8_t> headerBlock(const std::string& grfPath, std::size_t size = 1348)
{
    Bytes block;
    block.u8(22).zeros(3).cstring(grfPath);
    // Pads with zeros up to size, but would also cut: the path has room for size - 5 characters,
    // 1343 by default, before its closing zero is lost.
    block.data.resize(size, 0);
    return block.data;
}

SceneBytes levelScn(std::vector<std::uint8_t> block)
{
    SceneBytes scn;
    scn.name(kHeaderHandle, "Header");
    scn.section(kHeaderHandle, 0x80000000u, std::move(block));
    return scn;
}

// Reads an SCN from bytes in memory. The message is handed out whether or not the read succeeds,
// so a string used before is overwritten.
bool readScn(LevelScn& scn, const std::vector<std::uint8_t>& bytes, std::string* error = nullptr)
{
    const Result<> read = readLevelScnBytes(scn, bytes.data(), bytes.size());
    if (error != nullptr)
        *error = read.message();
    return read.ok();
}

TEST(LevelScn, NamesItsGrfInTheHeaderBlock)
{
    LevelScn scn;
    std::string error;
    ASSERT_TRUE(readScn(scn, levelScn(headerBlock("C:\\Harrowmoor\\data\\beach.grf")).build(), &error)) << error;
    EXPECT_EQ(scn.grfPath, "C:\\Harrowmoor\\data\\beach.grf");
    EXPECT_EQ(scn.headerByte, 22);
    EXPECT_EQ(scn.headerBlockSize, 1348u);
    ASSERT_EQ(scn.layout.sections.size(), 1u);
    // The block follows the 48-byte file header and a single 32-byte directory entry, which gives
    // the 80 that the error messages below report as well.
    EXPECT_EQ(scn.layout.sections[0].offset, 48u + 32);
    EXPECT_EQ(scn.layout.sections[0].type, 0x80000000u);
    ASSERT_EQ(scn.layout.names.size(), 1u);
    EXPECT_EQ(scn.layout.names[0].text, "Header");
    EXPECT_TRUE(isLevelScn(scn.layout));
}

TEST(LevelScn, AGrfIsNoScnAndAnScnIsNoGrf)
{
    LevelScn scn;
    std::string error;
    EXPECT_FALSE(readScn(scn, test::kind1Level().build(), &error));
    EXPECT_EQ(error, "the file has no Header section, so it is no level's SCN (at byte offset 48)");
    EXPECT_FALSE(isLevelScn(scn.layout));  // read as far as its directory

    // A GRF's directory with a Header section added is still a GRF: it has a value table.
    SceneBytes grf = test::kind1Level();
    // The read succeeds once there is a Header section, so its success does not prove that the
    // file is a level's SCN; isLevelScn on the layout has to settle that.
    grf.section(kHeaderHandle, 0x80000000u, headerBlock("x.grf"));
    EXPECT_TRUE(readScn(scn, grf.build()));
    EXPECT_FALSE(isLevelScn(scn.layout));

    const std::vector<std::uint8_t> bytes = levelScn(headerBlock("x.grf")).build();
    SceneFile scene;
    EXPECT_FALSE(readSceneBytes(scene, bytes.data(), bytes.size()));
}

// A file that must be refused and the whole message expected, offset included. The offset tells
// which part is at fault: 0 for the file header, 48 for the directory, 80 for the section's block.
struct BrokenScnCase {
    const char* label;
    std::function<std::vector<std::uint8_t>()> make;
    const char* error;
};

void PrintTo(const BrokenScnCase& c, std::ostream* os) { *os << c.label; }

class BrokenScn : public ::testing::TestWithParam<BrokenScnCase> {};

TEST_P(BrokenScn, IsRefusedWithItsProblemAndOffset)
{
    LevelScn scn;
    std::string error;
    EXPECT_FALSE(readScn(scn, GetParam().make(), &error));
    EXPECT_EQ(error, GetParam().error);
    // A failed read must leave no path behind that a caller could take for a result.
    EXPECT_EQ(scn.grfPath, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenScn,
    ::testing::Values(
        BrokenScnCase{"PathWithoutItsZero",
                      [] {
                          Bytes block;
                          // No closing zero is added here, so the block is 1 + 3 + 9 = 13 bytes,
                          // the size in the message.
                          block.u8(22).zeros(3).text("beach.grf");
                          return levelScn(block.data).build();
                      },
                      "the Header section of 13 bytes holds no GRF path that ends in a zero byte (at byte offset 80)"},
        BrokenScnCase{"BlockShorterThanItsLeadingWord", [] { return levelScn({22, 0, 0}).build(); },
                      "the Header section of 3 bytes holds no GRF path that ends in a zero byte (at byte offset 80)"},
        BrokenScnCase{"BlockPastTheEndOfTheFile",
                      [] {
                          std::vector<std::uint8_t> bytes = levelScn(headerBlock("beach.grf")).build();
                          // 1348 is 0x0544, stored low byte first as 44 05, so changing the second
                          // byte to 0x20 makes the size 0x2044, the 8260 in the message.
                          bytes[60 + 1] = 0x20;  // the directory entry's size word: 0x2000 + 0x44 bytes
                          return bytes;
                      },
                      "section 0 (offset 80, size 8260) reaches past the end of the file (at byte offset 48)"},
        BrokenScnCase{"NotAContainer", [] { return std::vector<std::uint8_t>(10, 0); },
                      "the file is shorter than its 48-byte header (at byte offset 0)"}),
    [](const ::testing::TestParamInfo<BrokenScnCase>& test) { return std::string(test.param.label); });

TEST(LevelScn, WrittenByTheWriterReadsBackFromTheFileWithProgressLines)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "pondrel-level-scn-test.scn";
    const std::string grf(kMaxScnGrfPath, 'g');
    ASSERT_TRUE(SceneWriter(nullptr).writeLevelScn(path, grf));
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* progress = open_memstream(&text, &length);
    SceneReader reader(progress);
    LevelScn scn;
    EXPECT_EQ(reader.readLevelScn(path, scn).message(), "");
    // open_memstream brings text and length up to date on a flush or close, so the stream is
    // closed before they are read. The buffer then belongs to the caller, who has to free it.
    std::fclose(progress);
    EXPECT_EQ(std::string(text, length), "Loading: '" + path.string() + "'\nReading name table\nReading data dir\n");
    std::free(text);
    // The file goes before the second read, which needs the path missing to check that the
    // system's error text reaches the message.
    std::filesystem::remove(path);
    EXPECT_EQ(scn.grfPath, grf);

    SceneReader quiet(nullptr);  // the first reader's stream is closed
    const Result<> read = quiet.readLevelScn(path, scn);
    EXPECT_NE(read.message().find("No such file or directory"), std::string::npos) << read.message();
}

}  // namespace
}  // namespace pondrel
