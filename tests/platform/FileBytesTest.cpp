// The whole of a file in memory: every byte as it is, in a string or a byte vector, from a file
// found without regard to letter case; nothing for what is no readable regular file; and a limit
// on how many bytes are taken.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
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

// A named pipe, a device or a link where links are refused is no file to read: a pipe would keep
// the reader waiting for a writer for ever (a level folder passed around can hold one under any
// name), so it is refused at once.
TEST_F(FileBytes, APipeIsRefusedAtOnceAndALinkWhereLinksAreRefused)
{
    const fs::path pipe = folder / "model.tpm";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(readFileBytes<std::string>(pipe), std::nullopt);
    EXPECT_EQ(readFileStart(pipe, 4), std::nullopt);

    const fs::path target = write("note.txt", "3 4\n");
    fs::create_symlink(target, folder / "link.txt");
    EXPECT_EQ(readFileBytes<std::string>(folder / "link.txt"), "3 4\n");
    EXPECT_EQ(readFileBytes<std::string>(folder / "link.txt", kAnyFileSize, nullptr, Links::Refuse), std::nullopt);
    EXPECT_EQ(readFileBytes<std::string>(target, kAnyFileSize, nullptr, Links::Refuse), "3 4\n");
    EXPECT_EQ(readFileStart(target, 2), (std::vector<std::uint8_t>{'3', ' '}));
    EXPECT_EQ(readFileStart(target, 10), (std::vector<std::uint8_t>{'3', ' ', '4', '\n'}));
}

}  // namespace
}  // namespace pondrel
