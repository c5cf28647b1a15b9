/*
 * Checks StdioFileStream, which writes and reads plain files, and ExpandingFileStream, which gives
 * the content of an SZDD-compressed file as if it were plain. The fixtures crate.grf and
 * crate.grf_ hold the same content, so the plain one is the yardstick for the expanded one. The
 * damaged inputs are a truncated fixture and a copy in memory whose length field is patched before
 * it goes straight to expandSzdd.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "level/FileStream.h"
#include "support/Files.h"
#include "support/LevelFixtures.h"

namespace pondrel {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(PONDREL_FIXTURES) / "level";

using test::fileBytes;

TEST(StdioFileStream, WritesReadsAndGivesZeroAtTheEndOfTheFile)
{
    const test::TemporaryFolder folder;
    const auto path = folder.path() / "stdio-test.bin";
    {
        StdioFileStream out;
        ASSERT_TRUE(out.open(path, "wb"));
        EXPECT_TRUE(out.write("hello", 5));
        EXPECT_EQ(out.size(), 5);
        EXPECT_EQ(out.tell(), 5);
        EXPECT_TRUE(out.close());
    }
    StdioFileStream in;
    ASSERT_TRUE(in.open(path, "rb"));
    char text[5] = {};
    EXPECT_TRUE(in.read(text, 4));
    EXPECT_EQ(std::string(text, 4), "hell");
    EXPECT_FALSE(in.read(text, 2));  // one byte more than is left
    // The failed read leaves no position to count on, so the test seeks to offset 4, the last of
    // the five bytes.
    ASSERT_TRUE(in.seek(4));
    EXPECT_EQ(in.readByte(), 'o');
    EXPECT_EQ(in.readByte(), 0);  // the end of the file, not the C library's EOF as 0xFF
    in.close();
}

TEST(ExpandingFileStream, PlainFileReadsAsItIs)
{
    ExpandingFileStream s;
    ASSERT_TRUE(s.open(kFixtures / "crate.grf"));
    EXPECT_EQ(s.size(), -1);
    EXPECT_EQ(s.tell(), -1);
    EXPECT_FALSE(s.isCompressed());
    std::uint32_t magic = 0;
    EXPECT_TRUE(s.read(&magic, 4));
    EXPECT_EQ(magic, 0x0ACEBABEu);
    // Four bytes were read, so skipping -4 lands on offset 0, and one step further back would
    // leave the file.
    EXPECT_TRUE(s.skip(-4));
    EXPECT_FALSE(s.skip(-1));
    EXPECT_TRUE(s.seek(100000));
    std::uint8_t b = 0;
    EXPECT_TRUE(s.read(&b, 1));  // a short read still counts as success
}

TEST(ExpandingFileStream, SzddFileReadsExpanded)
{
    const std::vector<std::uint8_t> plain = fileBytes(kFixtures / "crate.grf");
    ExpandingFileStream s;
    ASSERT_TRUE(s.open(kFixtures / "crate.grf_")) << s.openError();
    EXPECT_TRUE(s.isCompressed());
    ASSERT_EQ(s.contentLength(), static_cast<std::int64_t>(plain.size()));
    std::vector<std::uint8_t> expanded(plain.size());
    EXPECT_TRUE(s.readExactly(expanded.data(), expanded.size()));
    EXPECT_EQ(expanded, plain);
}

TEST(ExpandingFileStream, BrokenSzddIsRefused)
{
    ExpandingFileStream s;
    EXPECT_FALSE(s.open(kFixtures / "crate-truncated.grf_"));
    EXPECT_NE(s.openError().find("truncated"), std::string::npos) << s.openError();

    // A header that promises far more than the body can hold is refused before allocating.
    std::vector<std::uint8_t> lying = fileBytes(kFixtures / "crate.grf_");
    // An SZDD header keeps the expanded length at offset 10. 0x3FFFFFFF is one below 1 << 30, the
    // limit passed next, so the limit alone cannot refuse it.
    test::patchU32(lying, 10, 0x3FFFFFFF);
    const Result<std::vector<std::uint8_t>> expanded = expandSzdd(lying, 1u << 30);
    EXPECT_NE(expanded.message().find("more than its body"), std::string::npos) << expanded.message();
    test::patchU32(lying, 10, 0xFFFFFFFF);
    EXPECT_FALSE(expandSzdd(lying, 1u << 30));
}

}  // namespace
}  // namespace pondrel
