// The whole of a file in memory: every byte as it is, in a string or a byte vector, from a file
// found without regard to letter case; nothing for what is no readable file; and a limit that
// holds for a file whose size is known beforehand and for one whose bytes only come as it is read.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileBytes.h"
#include "support/Files.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

class FileBytes : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) const { return temporary.write(name, bytes); }

    test::TemporaryFolder temporary;
    const fs::path folder = temporary.path();
};

// Zero bytes, a "\r\n" that stays as it is, bytes above 127.
const std::string kAwkwardBytes("a\0b\r\nc\xff\x80", 8);

TEST_F(FileBytes, AreEveryByteAsItIsFoundInAnyLetterCase)
{
    write("Model.TPM", kAwkwardBytes);
    EXPECT_EQ(readFileBytes<std::string>(folder / "model.tpm"), kAwkwardBytes);
    EXPECT_EQ(readFileBytes(folder / "MODEL.tpm"),
              std::vector<std::uint8_t>(kAwkwardBytes.begin(), kAwkwardBytes.end()));
    write("empty", "");
    EXPECT_EQ(readFileBytes<std::string>(folder / "empty"), "");
}

TEST_F(FileBytes, AreNothingForWhatIsNoReadableFile)
{
    bool tooLarge = true;
    EXPECT_EQ(readFileBytes(folder / "missing.bmp", kAnyFileSize, &tooLarge), std::nullopt);
    EXPECT_FALSE(tooLarge);
    fs::create_directories(folder / "folder.bmp");
    EXPECT_EQ(readFileBytes<std::string>(folder / "folder.bmp"), std::nullopt);
}

TEST_F(FileBytes, AreRefusedBeyondTheLimitAndTakenUpToIt)
{
    const fs::path path = write("model.3ds", std::string(1000, 'x'));
    bool tooLarge = true;
    EXPECT_EQ(readFileBytes(path, 1000, &tooLarge).value_or(std::vector<std::uint8_t>{}).size(), 1000u);
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(readFileBytes(path, 999, &tooLarge), std::nullopt);
    EXPECT_TRUE(tooLarge);
}

// A pipe has no size beforehand: its bytes are taken block by block as they come, and the limit
// is kept while they come. The writer's bytes fit in the pipe's buffer (or are all read), so it
// never waits for a reader that has stopped.
class FromAPipe : public FileBytes {
protected:
    std::optional<std::vector<std::uint8_t>> readWhileWriting(const std::string& bytes, std::uint64_t limit,
                                                              bool& tooLarge)
    {
        const fs::path pipe = folder / "pipe";
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << bytes; });
        auto read = readFileBytes(pipe, limit, &tooLarge);
        writer.join();
        return read;
    }
};

TEST_F(FromAPipe, AllBytesComeInBlocks)
{
    std::string bytes(200'000, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    bool tooLarge = true;
    EXPECT_EQ(readWhileWriting(bytes, kAnyFileSize, tooLarge), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_FALSE(tooLarge);
}

TEST_F(FromAPipe, BytesBeyondTheLimitAreRefused)
{
    bool tooLarge = false;
    EXPECT_EQ(readWhileWriting(std::string(1000, 'x'), 999, tooLarge), std::nullopt);
    EXPECT_TRUE(tooLarge);
}

}  // namespace
}  // namespace pondrel
