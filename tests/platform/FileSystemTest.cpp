/*
 * Checks file lookup, copying, linking, folder handling, drive mapping and problem messages
 * against a real directory tree instead of a mock. Each fixture test starts with a new temporary
 * tree of mixed-case names and a named pipe, calls the platform functions with paths in another
 * letter case or through links, then looks at the disk with exact-case calls. Operations that can
 * fail return a result whose message is empty on success, so comparing it with "" also prints the
 * reason when a test fails.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/SafeSave.h"
#include "support/Files.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

class PlatformFiles : public ::testing::Test {
protected:
    // The stream is a temporary, so the file is flushed and closed at the end of its statement,
    // before a test reads it. The pipe has no writer, so a plain blocking open for reading would
    // hang on it.
    void SetUp() override
    {
        fs::create_directories(root / "Data" / "Levels");
        std::ofstream(root / "Data" / "Levels" / "BEACH.grf") << "grf";
        ::mkfifo((root / "Data" / "pipe.tpm").c_str(), 0600);
    }
    test::TemporaryFolder folder;
    // Initialised from the member above, so it must stay declared after it.
    const fs::path root = folder.path();
};

TEST_F(PlatformFiles, PathsResolveWithoutRegardToLetterCase)
{
    // Every component is matched on its own: "data", "levels" and "beach.GRF" each come back in
    // the spelling on disk.
    EXPECT_EQ(resolveCase(root / "data" / "levels" / "beach.GRF"), root / "Data" / "Levels" / "BEACH.grf");
    // A new file keeps its name in its real directory.
    EXPECT_EQ(resolveCase(root / "data" / "levels" / "new.pid"), root / "Data" / "Levels" / "new.pid");
    EXPECT_TRUE(fileExists(root / "DATA/levels/Beach.grf"));
    EXPECT_FALSE(fileExists(""));
    // The file name would match, but a folder on the way to it is missing.
    EXPECT_FALSE(fileExists(root / "data/other/beach.grf"));
    // The target folder is also given in the wrong case. The copy must land in the existing
    // Data/Levels and not in a new lower-case folder, which the exact-case check on the next line
    // proves.
    EXPECT_TRUE(copyFile(root / "data/levels/beach.grf", root / "data/levels/copy.grf"));
    EXPECT_TRUE(fs::exists(root / "Data/Levels/copy.grf"));
    // The pattern ignores case while the names come back as they are on disk, and their order is
    // part of the expectation.
    EXPECT_EQ(listFiles(root / "data/levels", "*.GRF"), (std::vector<std::string>{"BEACH.grf", "copy.grf"}));
    EXPECT_TRUE(moveFile(root / "data/levels/COPY.grf", root / "data/levels/moved.grf"));
    EXPECT_TRUE(deleteFile(root / "data/levels/Moved.grf"));
    EXPECT_FALSE(fs::exists(root / "Data/Levels/moved.grf"));
}

TEST_F(PlatformFiles, WholeCopiesAndSecondNamesReplaceTheTargetInOneStep)
{
    const fs::path levels = root / "Data" / "Levels";
    const auto text = [](const fs::path& path) { return test::fileText(path); };
    // Lists again at each call. Folders are left out of the listing, so the folder taken.swp made
    // below does not appear, while a leftover temporary file would.
    auto names = [&] { return listFiles(levels, "*"); };
    std::ofstream(levels / "old.swp") << "the old pages";

    // A copy replaces the target whatever its case; a copy that cannot be made leaves it as it was.
    EXPECT_EQ(copyFileWhole(root / "data/levels/beach.grf", root / "data/levels/OLD.swp").message(), "");
    EXPECT_EQ(text(levels / "old.swp"), "grf");
    // Equal content but separate files: a later change to one must not show in the other. This is
    // the difference from the links made below.
    EXPECT_FALSE(isSameFile(levels / "BEACH.grf", levels / "old.swp"));
    const Result<> missing = copyFileWhole(levels / "missing.grf", levels / "old.swp");
    // The message names the path that could not be opened as well as the system's reason, and the
    // error keeps the number, so callers can test for ENOENT without parsing text.
    EXPECT_EQ(missing.message(), "cannot open " + (levels / "missing.grf").string() + ": " + std::strerror(ENOENT));
    EXPECT_EQ(missing.error().systemError(), ENOENT);
    EXPECT_EQ(text(levels / "old.swp"), "grf");
    // A folder under the target's name makes the replacement fail at the target, not at the
    // source.
    fs::create_directories(levels / "taken.swp");
    EXPECT_FALSE(copyFileWhole(levels / "BEACH.grf", levels / "taken.swp"));
    EXPECT_EQ(names(), (std::vector<std::string>{"BEACH.grf", "old.swp"}));  // no temporary file is left

    // A second name is the same file; given again (the target already is one), nothing is left over.
    EXPECT_EQ(linkFileReplacing(levels / "beach.grf", levels / "old.swp").message(), "");
    EXPECT_TRUE(isSameFile(levels / "BEACH.grf", root / "data/levels/OLD.swp"));
    // POSIX rename does nothing when both names already belong to one file, and it leaves both in
    // place. A replacement made through a temporary name would therefore leave that name behind
    // unless it is removed; the listing checks for that.
    EXPECT_EQ(linkFileReplacing(levels / "BEACH.grf", levels / "old.swp").message(), "");
    EXPECT_EQ(names(), (std::vector<std::string>{"BEACH.grf", "old.swp"}));
    EXPECT_FALSE(linkFileReplacing(levels / "missing.grf", levels / "new.swp"));
    EXPECT_FALSE(pathExists(levels / "new.swp"));
    EXPECT_TRUE(pathExists(levels / "taken.swp"));
    EXPECT_FALSE(pathExists(""));
}

// What backups are made of: a second name for the file a link leads to (a link kept as a link
// would show whatever it leads to later), folders that are never links, and reasons in the
// system's words.
TEST_F(PlatformFiles, SecondNamesAndFoldersNeverFollowWhatCameWithAFolder)
{
    const fs::path levels = root / "Data" / "Levels";
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "real.pid") << "pid";
    fs::create_symlink(outside / "real.pid", levels / "beach-130.pid");
    fs::create_directories(levels / "kept");
    // The source is a link, yet the new entry must be a regular file. Being the same file as
    // outside/real.pid shows that a second name was made and not a copy.
    ASSERT_TRUE(linkOrCopyFile(levels / "beach-130.pid", levels / "kept" / "beach-130.pid"));
    EXPECT_EQ(entryKind(levels / "kept" / "beach-130.pid"), EntryKind::File);
    EXPECT_TRUE(isSameFile(levels / "kept" / "beach-130.pid", outside / "real.pid"));
    // The kind describes the entry itself and not what it leads to, so the source still counts as
    // a link after the call.
    EXPECT_EQ(entryKind(levels / "beach-130.pid"), EntryKind::Link);
    EXPECT_EQ(followLinks(levels / "beach-130.pid"), outside / "real.pid");

    const Result<> missing = linkOrCopyFile(levels / "none.pid", levels / "kept" / "none.pid");
    // Here the message is the bare system reason without a path, unlike that of copyFileWhole.
    EXPECT_EQ(missing.message(), std::strerror(ENOENT));
    // An existing target is an error and keeps its content, whereas linkFileReplacing would take
    // its place.
    const Result<> taken = linkOrCopyFile(levels / "BEACH.grf", levels / "kept" / "beach-130.pid");
    EXPECT_EQ(taken.message(), std::strerror(EEXIST));
    EXPECT_EQ(renameDurably(levels / "none", levels / "other").message(), std::strerror(ENOENT));

    fs::create_directory_symlink(outside, levels / "elsewhere");
    // The link leads to a real folder, but it is still refused: accepting it would put later files
    // outside the level's folder.
    EXPECT_EQ(makeFolder(levels / "elsewhere").message(), "it is a symbolic link, not a folder");
    EXPECT_EQ(listFolders(levels), (std::vector<std::string>{"kept"}));
    // A link inside the folder to be removed. Removal must delete the link without descending into
    // it, or real.pid would be lost. The second name kept/beach-130.pid goes as well, which leaves
    // the data reachable under its outside name.
    fs::create_directory_symlink(outside, levels / "kept" / "inside");
    EXPECT_TRUE(removeFolder(levels / "kept"));
    EXPECT_EQ(entryKind(levels / "kept"), EntryKind::Missing);
    EXPECT_EQ(test::fileText(outside / "real.pid"), "pid");
    EXPECT_EQ(entryKind(root / "Data" / "pipe.tpm"), EntryKind::Other);
    EXPECT_EQ(entryKind(levels), EntryKind::Folder);
}

TEST(Wildcards, MatchLikeTheGamePlatform)
{
    // Case is ignored and the whole name must match. In "a?c*" the "?" takes "b" and the "*" takes
    // "def"; "*.3ds" fails on "tree.3ds.bak" because ".bak" is left over; "*" also matches an
    // empty name.
    EXPECT_TRUE(wildcardMatch("*.3ds", "Tree.3DS"));
    EXPECT_TRUE(wildcardMatch("a?c*", "abcdef"));
    EXPECT_FALSE(wildcardMatch("*.3ds", "tree.3ds.bak"));
    EXPECT_TRUE(wildcardMatch("*", ""));
}

TEST_F(PlatformFiles, WineRegistryValuesAndDrivePaths)
{
    const fs::path prefix = root / "prefix";
    fs::create_directories(prefix / "drive_c" / "Games");
    fs::create_directories(prefix / "dosdevices");
    // A relative link, resolved from dosdevices, while d: below is absolute. Both forms must lead
    // to the right folder.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    fs::create_directory_symlink(root / "Data", prefix / "dosdevices" / "d:");
    // The first section holds the same value name with drive X:, so a search that ignores sections
    // would return the wrong drive. The number after a section name and the "#time" line must be
    // skipped. Four backslashes in this source are two in the file, which stand for one in the
    // value: the data drive reads as D:\.
    std::ofstream(prefix / "system.reg") << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                                             "[Software\\\\Other] 1\n\"Data Drive\"=\"X:\\\\\"\n\n"
                                             "[Software\\\\QUILLBROOK\\\\Harrowmoor] 1700000000\n#time=1\n"
                                             "\"Data Drive\"=\"D:\\\\\"\n"
                                             "\"Installed Directory\"=\"C:\\\\Games\\\\Harrowmoor\\\\\"\n";
    ProfileFile settings(root / "none.ini");
    const GameRegistry registry = readGameRegistry(prefix, settings);
    EXPECT_EQ(registry.dataDrive, fs::canonical(root / "Data").string() + "/");
    EXPECT_EQ(registry.installedDirectory, fs::canonical(prefix / "drive_c").string() + "/Games/Harrowmoor/");
    EXPECT_EQ(registry.patchDir, "");

    EXPECT_EQ(linuxToWindowsPath(prefix / "drive_c" / "Games" / "beach.grf", prefix), "C:\\Games\\beach.grf");
    // A path under neither mapped folder falls back to Z: as the root, even though this prefix has
    // no z: link.
    EXPECT_EQ(linuxToWindowsPath("/opt/levels/beach.grf", prefix), "Z:\\opt\\levels\\beach.grf");
}

// The level's paths are lower-cased; a prefix with capitals in its path still maps its drives,
// and the path keeps the letter case it has on disk.
TEST_F(PlatformFiles, ALowerCasedLevelPathUnderAPrefixWithCapitalsIsOnItsDrive)
{
    const fs::path prefix = root / "Wine Prefix";
    fs::create_directories(prefix / "drive_c" / "Games");
    fs::create_directories(prefix / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    // The temporary folder's own path is lower-cased too, so this string need not exist on disk as
    // written. The result must still find drive C: and give "Games" its capital back, while
    // beach.grf, which does not exist, keeps the name given.
    const std::string lowered = toLowerAscii((prefix / "drive_c" / "Games").string()) + "/beach.grf";
    EXPECT_EQ(linuxToWindowsPath(lowered, prefix), "C:\\Games\\beach.grf");
}

TEST_F(PlatformFiles, WithoutWineTheSettingsFileHoldsTheRegistryValues)
{
    std::ofstream(root / "Pondrel.ini") << "[Registry]\nPatch Dir=/games/patch\n";
    ProfileFile settings(root / "Pondrel.ini");
    // The prefix folder does not exist, so values come from the [Registry] section; one that is
    // missing there is an empty string.
    const GameRegistry registry = readGameRegistry(root / "no-prefix", settings);
    EXPECT_EQ(registry.patchDir, "/games/patch");
    EXPECT_EQ(registry.dataDrive, "");
}

// What a message says after "cannot read 'PATH': " or "cannot open the folder 'PATH': ".
struct ProblemCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    const char* path;  // under the test's folder, which holds Data/Levels/BEACH.grf
    // Empty means the path is usable in that role. Strings are stored, not pointers, because
    // strerror may reuse its buffer.
    std::string fileProblem, folderProblem;
};

// GoogleTest finds this by argument-dependent lookup and prints the path for a failed case.
void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.path; }

// Inherits SetUp, so every case gets its own new tree.
class PathProblems : public PlatformFiles, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(PathProblems, SayWhyAPathCannotBeUsed)
{
    EXPECT_EQ(canReadFile(root / GetParam().path).message(), GetParam().fileProblem);
    EXPECT_EQ(canListFolder(root / GetParam().path).message(), GetParam().folderProblem);
}

// A path that exists is usable in at most one role, so the other role must say what was found. A
// missing entry and a path through a file give the system's reason for both. The pipe case must
// return without waiting for a writer.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathProblems,
    ::testing::Values(ProblemCase{"File", "Data/Levels/BEACH.grf", "", "it is a file, not a folder"},
                      ProblemCase{"FileInOtherLetterCase", "data/levels/beach.GRF", "", "it is a file, not a folder"},
                      ProblemCase{"Folder", "Data/Levels", "it is a folder, not a file", ""},
                      ProblemCase{"FolderInOtherLetterCase", "DATA/levels/", "it is a folder, not a file", ""},
                      ProblemCase{"Missing", "Data/Levels/none.grf", std::strerror(ENOENT), std::strerror(ENOENT)},
                      ProblemCase{"ThroughAFile", "Data/Levels/BEACH.grf/x", std::strerror(ENOTDIR),
                                  std::strerror(ENOTDIR)},
                      ProblemCase{"NamedPipe", "Data/pipe.tpm", "it is not a regular file", "it is a file, not a folder"}),
    [](const ::testing::TestParamInfo<ProblemCase>& test) { return std::string(test.param.label); });

TEST_F(PlatformFiles, AFileOrFolderWithoutPermissionGivesTheSystemsReason)
{
    // Permission bits do not stop root from reading, so the EACCES expectations would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may read and list everything";
    // The file is checked first, while its folder can still be searched; the next change takes
    // that away.
    fs::permissions(root / "Data" / "Levels" / "BEACH.grf", fs::perms::none);
    EXPECT_EQ(canReadFile(root / "Data" / "Levels" / "BEACH.grf").message(), std::strerror(EACCES));
    fs::permissions(root / "Data" / "Levels", fs::perms::owner_write);
    EXPECT_EQ(canListFolder(root / "Data" / "Levels").message(), std::strerror(EACCES));
    // Gives access back so that the temporary folder can be emptied. The file may stay without
    // permissions, since deleting it depends on its folder's.
    fs::permissions(root / "Data" / "Levels", fs::perms::owner_all);
}

// A plain TEST, so no tree is built. It does not clash with the parameterised suite, which is
// registered as Paths/PathProblems. An empty path must not be taken for the current folder.
TEST(PathProblems, AnEmptyPathIsNoFileAndNoFolder)
{
    EXPECT_EQ(canReadFile("").message(), std::strerror(ENOENT));
    EXPECT_EQ(canListFolder("").message(), std::strerror(ENOENT));
}

}  // namespace
}  // namespace pondrel
