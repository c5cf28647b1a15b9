#include "shell/LevelSelection.h"

#include "platform/FileSystem.h"
#include "support/ShellHarness.h"

namespace pondrel {
namespace {

struct NameCase {
    const char* label;
    const char* path;
    const char* directory;  // directoryOf
    const char* name;       // levelNameOf
    const char* asWritten;  // levelNameOf, letter case kept
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.path; }

class LevelNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(LevelNames, FromTheChosenPath)
{
    EXPECT_EQ(directoryOf(GetParam().path), GetParam().directory);
    EXPECT_EQ(levelNameOf(GetParam().path), GetParam().name);
    EXPECT_EQ(levelNameOf(GetParam().path, LetterCase::AsWritten), GetParam().asWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LevelNames,
    ::testing::Values(NameCase{"CutAtTheLastDash", "/Games/Data/Beach-Test.SCN", "/games/data/", "beach", "Beach"},
                      NameCase{"CutAtTheLastDot", "/games/data/Jungle1.scn", "/games/data/", "jungle1", "Jungle1"},
                      NameCase{"TexturePageSuffix", "/games/data/Level-130.scn", "/games/data/", "level", "Level"},
                      NameCase{"DashAndDotInTheFolder", "/games/my-levels.v2/Jungle1.scn", "/games/my-levels.v2/",
                               "jungle1", "Jungle1"},
                      NameCase{"WindowsPath", "C:\\Harrowmoor\\Data\\Cave.scn", "c:\\harrowmoor\\data\\", "cave",
                               "Cave"},
                      NameCase{"NoFolder", "plain", "", "plain", "plain"}),
    [](const ::testing::TestParamInfo<NameCase>& test) { return std::string(test.param.label); });

TEST(SplitPath, KeepsTheSeparatorWithTheDirectory)
{
    EXPECT_EQ(splitPath("/a/b.scn"), (std::pair<std::string, std::string>{"/a/", "b.scn"}));
    EXPECT_EQ(splitPath("a\\b/c"), (std::pair<std::string, std::string>{"a\\b/", "c"}));
    EXPECT_EQ(splitPath("name"), (std::pair<std::string, std::string>{"", "name"}));
}

class ChooseLevel : public test::ShellHarness {
protected:
    // A level whose files are named in another letter case than the program asks for.
    void makeLevel(bool withSpz = false)
    {
        data = dir / "Games" / "Data";
        writeScn(data / "BEACH.SCN");
        touch(data / "Beach.grf");
        touch(data / "beach-130.PID");
        touch(data / "beach-130.SWP");
        if (withSpz)
            touch(data / "Beach-130.spz");
    }
    std::filesystem::path data;
    Level level;
};

TEST_F(ChooseLevel, FindsTheFilesWhateverTheirLetterCase)
{
    makeLevel();
    ui.expectFileChooser("Select Level", (data / "Beach.SCN").string());
    ASSERT_TRUE(chooseLevel(ctx, level));
    const std::string lower = directoryOf((data / "x").string());
    EXPECT_EQ(level.name, "beach");
    EXPECT_EQ(level.scnPath, lower + "beach.scn");
    EXPECT_EQ(level.grfPath, lower + "beach.grf");
    EXPECT_EQ(level.pidPath, lower + "beach-130.pid");
    EXPECT_EQ(level.swpPath, lower + "beach-130.swp");
    EXPECT_EQ(level.spzPath, "");

    const FileChooserRequest& chooser = ui.fileChoosers()[0];
    // No registry, no stored path and no home folder: the working folder.
    EXPECT_EQ(chooser.initialDirectory, dir.string() + "/");
    EXPECT_EQ(chooser.filterName, "Harrowmoor Scene files (.scn)");
    EXPECT_EQ(chooser.filterPattern, "*.scn");
    EXPECT_EQ(ctx.settings->getString("Paths", "LevelLoadPath", ""), (data / "Beach.SCN").string());

    // The next choice starts where the last one was.
    ui.expectFileChooser("Select Level", "");
    EXPECT_FALSE(chooseLevel(ctx, level));
    EXPECT_EQ(ui.fileChoosers()[1].initialDirectory, data.string() + "/");
    EXPECT_EQ(ui.fileChoosers()[1].initialFileName, "Beach.SCN");
}

// A level's name is its scene file's name up to the last "-", and its folder the chosen one in
// lower case. Where that would be another level than the file chosen, the choice is refused with
// the reason, rather than the other level changed.
TEST_F(ChooseLevel, AFileThatNamesAnotherLevelIsRefused)
{
    makeLevel();
    writeScn(data / "beach-v2.scn");
    const std::string lower = directoryOf((data / "x").string());
    ui.expectFileChooser("Select Level", (data / "beach-v2.scn").string());
    ui.expectMessageBox(QuestionId::NotNamedLikeLevelScene);
    EXPECT_FALSE(chooseLevel(ctx, level));
    EXPECT_EQ(ui.messageBoxes().back().request.text,
              "File \"" + (data / "beach-v2.scn").string() +
                  "\"\nis not named like a level's scene file: a level's name is the file name up to its last "
                  "\"-\",\nso it would load level \"beach\" (\"" + lower + "beach.scn\"), cannot load level.");

    // "Levels" and "levels" side by side: the lower-case one would be changed.
    const std::filesystem::path twin = dir / "games" / "data";
    writeScn(twin / "beach.scn");
    ui.expectFileChooser("Select Level", (data / "BEACH.SCN").string());
    ui.expectMessageBox(QuestionId::FolderTwinInLowerCase);
    EXPECT_FALSE(chooseLevel(ctx, level));
    EXPECT_EQ(ui.messageBoxes().back().request.text,
              "Folder \"" + data.string() + "/\"\nhas a twin named in lower case, \"" + twin.string() +
                  "/\",\nwhich is the folder Pondrel would change, cannot load level.");
    EXPECT_TRUE(ui.scriptDone());
}

TEST_F(ChooseLevel, WithAnSpzTheSwpIsLookedForInTheGameDirectory)
{
    makeLevel(true);
    ui.expectFileChooser("Select Level", (data / "beach.scn").string());
    ASSERT_TRUE(chooseLevel(ctx, level));
    EXPECT_EQ(level.spzPath, directoryOf((data / "x").string()) + "beach-130.spz");
    EXPECT_EQ(level.swpPath, "");  // only beside the level, which does not count then

    touch(dir / "Install" / "BEACH-130.swp");
    ctx.settings->writeString("Registry", "Installed Directory", (dir / "Install").string() + "/");
    ctx.settings->writeString("Registry", "Data Drive", "/games/");
    ui.expectFileChooser("Select Level", (data / "beach.scn").string());
    ASSERT_TRUE(chooseLevel(ctx, level));
    EXPECT_EQ(level.swpPath, (dir / "Install").string() + "/beach-130.swp");
}

TEST_F(ChooseLevel, PatchNoticeComesBeforeTheChecks)
{
    ctx.settings->writeString("Registry", "Patch Dir", "/games/patch");
    ui.expectFileChooser("Select Level", (dir / "gone.scn").string());
    ui.expectMessageBox(QuestionId::PatchedVersionNotice);
    ui.expectMessageBox(QuestionId::LevelFileNotFound);
    EXPECT_FALSE(chooseLevel(ctx, level));
    const std::string lower = directoryOf((dir / "x").string());
    EXPECT_EQ(ui.messageBoxes()[0].request.text,
              "To use Pondrel with the patched version of Harrowmoor: After saving a level you\n"
              "must manually copy the level's GRF and SCN files from \"" + lower + "\" to\n"
              "the Harrowmoor\\patch directory \"/games/patch\".");
    EXPECT_EQ(ui.messageBoxes()[1].request.text, "File \"" + lower + "gone.scn\"\ndoes not exist, cannot load level.");
    EXPECT_EQ(ui.messageBoxes()[1].request.owner, Owner::None);
}

TEST_F(ChooseLevel, AGrfThatCannotBeWrittenStopsBeforeThePid)
{
    writeScn(dir / "cave.scn");
    std::filesystem::path readOnly = dir / "locked.grf";
    touch(readOnly);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    if (canOpenForWriting(readOnly)) {
        // The administrator writes any ordinary file: take one the system keeps read-only.
        readOnly = "/sys/kernel/mm/transparent_hugepage/hpage_pmd_size";
        if (!fileExists(readOnly) || canOpenForWriting(readOnly))
            GTEST_SKIP() << "no file here that cannot be opened for writing";
    }
    std::filesystem::create_symlink(readOnly, dir / "cave.grf");
    ui.expectFileChooser("Select Level", (dir / "cave.scn").string());
    ui.expectMessageBox(QuestionId::LevelFileReadOnly);
    EXPECT_FALSE(chooseLevel(ctx, level));
    EXPECT_EQ(ui.messageBoxes()[0].request.text,
              "File \"" + directoryOf((dir / "x").string()) + "cave.grf\"\nis read-only, cannot save level.");
}

TEST_F(ChooseLevel, AFolderNamedLikeALevelFileIsNoSuchFile)
{
    writeScn(dir / "cave.scn");
    std::filesystem::create_directory(dir / "cave.grf");
    ui.expectFileChooser("Select Level", (dir / "cave.scn").string());
    ui.expectMessageBox(QuestionId::LevelFileNotFound);
    EXPECT_FALSE(chooseLevel(ctx, level));
    EXPECT_EQ(ui.messageBoxes()[0].request.text,
              "File \"" + directoryOf((dir / "x").string()) + "cave.grf\"\ndoes not exist, cannot load level.");
}

// A file that is not a scene file is said to be one, rather than sending the user after a level's
// files named after it; a scene file whose extension is in capitals is one.
TEST_F(ChooseLevel, AFileThatIsNotASceneFileIsSaidToBeNone)
{
    touch(dir / "README.md");
    ui.expectFileChooser("Select Level", (dir / "README.md").string());
    ui.expectMessageBox(QuestionId::NotSceneByExtension);
    EXPECT_FALSE(chooseLevel(ctx, level));
    EXPECT_EQ(ui.messageBoxes()[0].request.text,
              "File \"" + (dir / "README.md").string() + "\"\nis not a level scene file: its name does not end in \".scn\".");

    // Named like one, but holding something else: said so, with the reader's reason, before any
    // other file of the level is looked for.
    std::ofstream(dir / "notes.scn") << "these are my notes, not a level: they say nothing of meshes at all";
    ui.expectFileChooser("Select Level", (dir / "notes.scn").string());
    ui.expectMessageBox(QuestionId::NotLevelScene);
    EXPECT_FALSE(chooseLevel(ctx, level));
    EXPECT_EQ(ui.messageBoxes()[1].request.text,
              "File \"" + directoryOf((dir / "x").string()) +
                  "notes.scn\"\nis not a level scene file: the first word is 0x73656874, not "
                  "0xACEBABE (at byte offset 0).");

    touch(dir / "cave.grf");
    touch(dir / "cave-130.pid");
    writeScn(dir / "CAVE.SCN");
    ui.expectFileChooser("Select Level", (dir / "CAVE.SCN").string());
    EXPECT_TRUE(chooseLevel(ctx, level));
}

}  // namespace
}  // namespace pondrel
