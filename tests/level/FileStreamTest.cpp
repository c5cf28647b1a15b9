#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "level/FileStream.h"
#include "level/LevelFixtures.h"

namespace pondrel {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(PONDREL_FIXTURES) / "level";

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MemoryStream, ReadsUpToTheEndAndNotPastIt)
{
    std::uint8_t data[] = {1, 2, 3, 4};
    MemoryStream s(data, 4);
    std::uint8_t out[5] = {};
    EXPECT_TRUE(s.read(out, 2));
    EXPECT_FALSE(s.read(out, 3));  // one byte more than is left: nothing moves
    EXPECT_EQ(s.tell(), 2);
    EXPECT_TRUE(s.read(out, 2));
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(s.readByte(), 0);  // at the end: 0, no move
    EXPECT_EQ(s.tell(), 4);
}

TEST(MemoryStream, SeekAndSkipBounds)
{
    std::uint8_t data[] = {1, 2, 3};
    MemoryStream s(data, 3);
    EXPECT_FALSE(s.skip(-1));
    EXPECT_FALSE(s.seek(-1));
    EXPECT_TRUE(s.seek(10));  // past the end is accepted; the next read fails
    std::uint8_t b = 0;
    EXPECT_FALSE(s.read(&b, 1));
    EXPECT_TRUE(s.skip(-9));
    EXPECT_EQ(s.readByte(), 2);
    EXPECT_EQ(s.size(), 3);
}

TEST(MemoryStream, WritePastTheBlockIsRefused)
{
    MemoryStream s(4);
    EXPECT_TRUE(s.ownsData());
    EXPECT_TRUE(s.write("abc", 3));
    EXPECT_FALSE(s.write("de", 2));
    EXPECT_EQ(s.tell(), 3);
    EXPECT_EQ(std::memcmp(s.data(), "abc\0", 4), 0);
}

TEST(FileStreamHelpers, CStringAndCopyKeepPositions)
{
    std::uint8_t data[] = {'a', 'b', 'c', 0, 'd'};
    MemoryStream source(data, 5);
    EXPECT_EQ(readCString(source), "abc");
    EXPECT_EQ(source.readByte(), 'd');
    EXPECT_EQ(readCString(source), "");  // an exhausted stream ends the string

    source.seek(2);
    MemoryStream copy(8);
    copy.seek(1);
    EXPECT_TRUE(copyFrom(copy, source));
    EXPECT_EQ(source.tell(), 2);
    EXPECT_EQ(std::memcmp(copy.data() + 1, data, 5), 0);
    EXPECT_TRUE(writeCString(copy, "x"));
    EXPECT_EQ(copy.data()[7], 0);
}

TEST(StdioFileStream, WritesReadsAndEndsStringsAtTheEndOfTheFile)
{
    const auto path = std::filesystem::temp_directory_path() / "pondrel-stdio-test.bin";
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
    EXPECT_EQ(readCString(in), "hello");  // no zero byte: the end of the file ends it
    in.close();
    std::filesystem::remove(path);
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
    test::patchU32(lying, 10, 0x3FFFFFFF);
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(expandSzdd(lying, out, &error, 1u << 30));
    EXPECT_NE(error.find("more than its body"), std::string::npos) << error;
    test::patchU32(lying, 10, 0xFFFFFFFF);
    EXPECT_FALSE(expandSzdd(lying, out, &error, 1u << 30));
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace pondrel
