/*
 * Checks reading and writing of an INI-style settings file by comparing both the returned values
 * and the exact bytes left on disk. Each test puts text in a temporary file or leaves it absent,
 * works through one ProfileFile object, and may read the file back past that object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ProfileFile.h"
#include "support/Files.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
protected:
    // Replaces the whole file, and binary mode lets "\r\n" reach the disk unchanged.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() const { return test::fileText(path); }

    test::TemporaryFolder folder;
    const fs::path path = folder.path() / "Pondrel.ini";
};

TEST_F(ProfileFileTest, SectionsAndKeysMatchWithoutRegardToCase)
{
    // Covers the trimmed space after a value, stripped quotes and numbers with trailing letters.
    write("; settings\n[paths]\nlevelloadpath = /games/beach.scn \n[Import3ds]\nScale=\"2.5\"\nReplaceMeshes=1x\nBad=x\n");
    ProfileFile ini(path);
    EXPECT_EQ(ini.getString("Paths", "LevelLoadPath", "none"), "/games/beach.scn");
    EXPECT_EQ(ini.getString("IMPORT3DS", "scale", "none"), "2.5");
    EXPECT_EQ(ini.getString("Paths", "Missing", "none"), "none");
    // The last argument limits the length: the first 7 characters of "/games/beach.scn" are
    // "/games/".
    EXPECT_EQ(ini.getString("Paths", "LevelLoadPath", "", 7), "/games/");
    EXPECT_EQ(ini.getInt("Import3ds", "ReplaceMeshes", 5), 1);
    // The default stands in only for a missing key. A value without leading digits reads as 0, and
    // "1x" above reads as 1.
    EXPECT_EQ(ini.getInt("Import3ds", "Bad", 5), 0);
    EXPECT_EQ(ini.getInt("Import3ds", "Absent", 5), 5);
}

TEST_F(ProfileFileTest, WritingAKeyKeepsEveryOtherLine)
{
    write("; my comment\r\n[Paths]\r\nLevelLoadPath=/old\r\n\r\n; tail comment\r\n[Other]\r\nA=1\r\n");
    ProfileFile ini(path);
    ASSERT_TRUE(ini.writeString("PATHS", "levelloadpath", "/new"));
    ASSERT_TRUE(ini.writeString("Paths", "BmpImportPath", "/bmp"));
    ASSERT_TRUE(ini.writeString("Fresh", "Key", "v"));
    // A replaced line takes the caller's spelling of the key and keeps its "\r\n". A new key goes
    // after the section's last entry, before the blank line, and ends in "\n"; a new section goes
    // at the end of the file.
    EXPECT_EQ(read(), "; my comment\r\n[Paths]\r\nlevelloadpath=/new\r\nBmpImportPath=/bmp\n\r\n; tail comment\r\n"
                      "[Other]\r\nA=1\r\n[Fresh]\nKey=v\n");
    EXPECT_EQ(ini.getString("Paths", "LevelLoadPath", ""), "/new");
}

TEST_F(ProfileFileTest, StructuredRecordsCarryAChecksum)
{
    ProfileFile ini(path);
    ASSERT_TRUE(ini.writeStruct("WindowPosition", "MainWindow", {0x10, 0x00, 0x00, 0x00, 0xF0, 0xFF, 0xFF, 0xFF}));
    // The last two digits are the sum of the bytes modulo 256: 0x10 + 0xF0 + 3 * 0xFF = 0x3FD,
    // which leaves FD.
    EXPECT_EQ(ini.getString("WindowPosition", "MainWindow", ""), "10000000F0FFFFFFFD");
    EXPECT_EQ(ini.getStruct("WindowPosition", "MainWindow", 8),
              (std::vector<std::uint8_t>{0x10, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF}));

    // In turn: a wrong checksum, no checksum byte, one byte too many, and a digit that is not
    // hexadecimal. Each must give nothing rather than a partly filled record.
    for (const char* damaged : {"10000000F0FFFFFFFE", "10000000F0FFFFFF", "10000000F0FFFFFFFDAA", "1G000000F0FFFFFFFD"}) {
        ini.writeString("WindowPosition", "MainWindow", damaged);
        EXPECT_FALSE(ini.getStruct("WindowPosition", "MainWindow", 8)) << damaged;
    }
    EXPECT_FALSE(ini.getStruct("WindowPosition", "StartupWindow", 8));
}

TEST_F(ProfileFileTest, MissingFileReadsAsEmptyAndIsCreatedOnWrite)
{
    // Constructing and reading must work without a file; the first write creates it, with the
    // section header before the key.
    ProfileFile ini(path);
    EXPECT_EQ(ini.getString("A", "B", "default"), "default");
    ASSERT_TRUE(ini.writeString("A", "B", "c"));
    EXPECT_EQ(read(), "[A]\nB=c\n");
}

}  // namespace
}  // namespace pondrel
