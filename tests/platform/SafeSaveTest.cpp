// Saving a file whole: the order of the steps that make a save survive a crash (seen through a
// layer that records them), a save whose step fails, and what every file the program replaces
// keeps of the old one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "level/SceneWriter.h"
#include "platform/ProfileFile.h"
#include "platform/SafeSave.h"
#include "textures/TextureDatabase.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// Names the rows of a table by their `label`.
struct ByLabel {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const
    {
        return row.param.label;
    }
};

class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');  // a table's row
        dir = fs::temp_directory_path() / ("pondrel-save-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        target = dir / "level.grf";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    fs::path target;
};

// The system's steps, each recorded before it is taken; one of them can be made to fail.
class RecordingSteps final : public SaveSteps {
public:
    std::vector<std::string> calls;
    struct stat syncedFile {};  // the file as it stood when it was synced
    fs::path replacedFrom, replacedTo, syncedDirectory;
    std::string failing;  // the call that fails instead of being taken

    bool syncFile(int fd) override
    {
        calls.push_back("syncFile");
        ::fstat(fd, &syncedFile);
        return failing != "syncFile" && SaveSteps::syncFile(fd);
    }
    bool replace(const fs::path& from, const fs::path& to) override
    {
        calls.push_back("replace");
        replacedFrom = from;
        replacedTo = to;
        return failing != "replace" && SaveSteps::replace(from, to);
    }
    bool syncDirectory(const fs::path& directory) override
    {
        calls.push_back("syncDirectory");
        syncedDirectory = directory;
        return failing != "syncDirectory" && SaveSteps::syncDirectory(directory);
    }
};

Result<> saveText(SafeSave& save, const fs::path& target, const std::string& text)
{
    if (Result<> opened = save.open(target); !opened)
        return opened;
    if (std::fwrite(text.data(), 1, text.size(), save.file()) != text.size())
        return Error("short write");
    return save.commit();
}

// The new contents reach the disk before they take the old file's name, and the name reaches the
// disk after that: a crash at any point leaves either the old file or the new one whole.
TEST_F(SaveFolder, SyncsTheWrittenFileThenRenamesItOverTheTargetThenSyncsTheDirectory)
{
    std::ofstream(target) << "the old level";
    RecordingSteps steps;
    SafeSave save(steps);
    ASSERT_EQ(saveText(save, target, "the new level").message(), "");

    EXPECT_EQ(steps.calls, (std::vector<std::string>{"syncFile", "replace", "syncDirectory"}));
    struct stat saved {};
    ASSERT_EQ(::stat(target.c_str(), &saved), 0);
    EXPECT_EQ(steps.syncedFile.st_ino, saved.st_ino) << "the file synced is the one that took the target's name";
    EXPECT_EQ(steps.syncedFile.st_size, 13) << "every byte had left the C library's buffer when it was synced";
    EXPECT_EQ(steps.replacedFrom.parent_path(), dir);  // a rename within one directory
    EXPECT_EQ(steps.replacedTo, target);
    EXPECT_EQ(steps.syncedDirectory, dir);
    EXPECT_EQ(fileText(target), "the new level");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"level.grf"});
}

struct FailedStepCase {
    const char* label;
    const char* failing;
    std::vector<std::string> calls;
    const char* errorStart;  // followed by the target's path and the system's reason
};

void PrintTo(const FailedStepCase& c, std::ostream* os) { *os << c.label; }

class FailedStep : public SaveFolder, public ::testing::WithParamInterface<FailedStepCase> {};

TEST_P(FailedStep, FailsTheSaveAndLeavesTheOldFileAndNoTemporaryFile)
{
    std::ofstream(target) << "the old level";
    RecordingSteps steps;
    steps.failing = GetParam().failing;
    SafeSave save(steps);
    const Result<> saved = saveText(save, target, "the new level");
    EXPECT_FALSE(saved);
    EXPECT_EQ(steps.calls, GetParam().calls);
    EXPECT_THAT(saved.message(), ::testing::StartsWith(GetParam().errorStart + target.string()));
    EXPECT_EQ(fileText(target), "the old level");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"level.grf"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedStep,
    ::testing::Values(FailedStepCase{"SyncOfTheFile", "syncFile", {"syncFile"}, "cannot flush "},
                      FailedStepCase{"RenameOverTheTarget", "replace", {"syncFile", "replace"}, "cannot replace "}),
    ByLabel{});

// ---- every file the program replaces whole ----

struct SaverCase {
    const char* label;
    std::function<bool(const fs::path&)> save;
};

// Sets the process's file-creation mask for the life of the object.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

mode_t permissionsOf(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

void PrintTo(const SaverCase& c, std::ostream* os) { *os << c.label; }

class Saver : public SaveFolder, public ::testing::WithParamInterface<SaverCase> {};

TEST_P(Saver, ReplacingAFileKeepsItsPermissionBits)
{
    const Umask mask(022);
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(GetParam().save(target));
    EXPECT_NE(fileText(target), "old");
    EXPECT_EQ(permissionsOf(target), 0640u);
}

TEST_P(Saver, NewFileGetsTheUsualPermissionsUnderTheUmask)
{
    struct MaskCase {
        mode_t mask;
        mode_t expected;  // 0666 without the mask's bits
    };
    for (const MaskCase c : {MaskCase{022, 0644}, MaskCase{027, 0640}, MaskCase{0, 0666}}) {
        SCOPED_TRACE(c.mask);
        fs::remove(target);
        const Umask set(c.mask);
        ASSERT_TRUE(GetParam().save(target));
        EXPECT_EQ(permissionsOf(target), c.expected);
    }
}

TEST_P(Saver, TargetThatIsADirectoryFailsTheSaveAndLeavesNoTemporaryFile)
{
    fs::create_directory(target);
    EXPECT_FALSE(GetParam().save(target));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"level.grf"});
}

// A level file or settings file kept elsewhere and linked into place stays linked: the new
// contents go to the link's target, written in the target's own folder.
TEST_P(Saver, ASymbolicLinkIsSavedThroughAndStays)
{
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "real") << "old";
    fs::create_symlink("elsewhere/real", target);
    ASSERT_TRUE(GetParam().save(target));
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(fs::read_symlink(target), "elsewhere/real");
    EXPECT_NE(fileText(elsewhere / "real"), "old");
    EXPECT_EQ(namesIn(elsewhere), std::vector<std::string>{"real"});
}

TEST(SettingsFile, AValueWithALineBreakIsNotStoredAndTheOldOneStays)
{
    const fs::path path = fs::temp_directory_path() / "settings-line-break.ini";
    fs::remove(path);
    ProfileFile settings(path);
    ASSERT_TRUE(settings.writeString("Paths", "LevelLoadPath", "/levels/beach.scn"));
    for (const char* value : {"/x\n[Registry]\nData Drive=/evil/", "/x\rInjected=1"}) {
        EXPECT_FALSE(settings.writeString("Paths", "LevelLoadPath", value));
        EXPECT_EQ(settings.getString("Paths", "LevelLoadPath", ""), "/levels/beach.scn");
        EXPECT_EQ(settings.getString("Registry", "Data Drive", "none"), "none");
    }
    fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Saver,
    ::testing::Values(SaverCase{"LevelGeometry",
                                [](const fs::path& path) {
                                    SceneFile scene;
                                    return SceneWriter(nullptr).write(scene, path).ok();
                                }},
                      SaverCase{"LevelScene",
                                [](const fs::path& path) {
                                    return SceneWriter(nullptr).writeLevelScn(path, "level.grf").ok();
                                }},
                      SaverCase{"TextureIndex",
                                [](const fs::path& path) {
                                    TextureDatabase db;
                                    return db.writePid(path).ok();
                                }},
                      SaverCase{"SettingsFile",
                                [](const fs::path& path) {
                                    return ProfileFile(path).writeString("StartupWindow", "VerboseMessages", "0");
                                }},
                      SaverCase{"WholeFile", [](const fs::path& path) { return saveFileWhole(path, "bytes", 5).ok(); }}),
    ByLabel{});

}  // namespace
}  // namespace pondrel
