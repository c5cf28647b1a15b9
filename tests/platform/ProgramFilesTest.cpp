// Where the programs find their shipped lists (an installation, a build tree) and how the desktop
// program's working folder gets them.

#include "platform/ProgramFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder with helpers to fill it and read it back. Files are made by the
// tests themselves, since each needs a different layout.
class ProgramFiles : public ::testing::Test {
protected:
    // The folder's name is fixed, so whatever an interrupted run left there is removed first;
    // otherwise an old list could be found where a test expects none.
    void SetUp() override
    {
        root = fs::temp_directory_path() / "pondrel-program-files";
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Makes missing parent folders and replaces an existing file, which lets a test play the user
    // who edits a list.
    void write(const fs::path& path, const std::string& text) const
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Stream buffer iterators keep all whitespace. A file that cannot be opened gives an empty
    // string, so a comparison with real content fails.
    static std::string text(const fs::path& path)
    {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path root;
};

// A layout of files under the test's folder, the executable's path in it, and where the lists are
// found ("" for nowhere).
struct LayoutCase {
    const char* label;
    std::vector<std::pair<const char*, const char*>> files;  // path, content; "@" in a content is the folder
    const char* executable;
    const char* found;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.label; }

// Two routes are covered. For usr/bin/pondrel-cli the lists are in usr/share/pondrel, beside bin.
// For build/src/cli/pondrel-cli a CMakeCache.txt higher up, in build, names the source tree, whose
// share folder is used. The installed route wins when both exist. A folder counts only if it holds
// Pondrel.knownvalues.txt, and a cache counts only if it has this project's own variable.
const LayoutCase kLayouts[] = {
    {"Installed", {{"usr/share/pondrel/Pondrel.knownvalues.txt", "Class\n"}}, "usr/bin/pondrel-cli",
     "usr/share/pondrel"},
    {"BuildTree",
     {{"build/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Debug\nPondrel_SOURCE_DIR:STATIC=@/source\n"},
      {"source/share/Pondrel.knownvalues.txt", "Class\n"}},
     "build/src/cli/pondrel-cli", "source/share"},
    {"InstalledBeforeTheBuildTree",
     {{"CMakeCache.txt", "Pondrel_SOURCE_DIR:STATIC=@/source\n"},
      {"source/share/Pondrel.knownvalues.txt", "Class\n"},
      {"share/pondrel/Pondrel.knownvalues.txt", "Class\n"}},
     "bin/pondrel", "share/pondrel"},
    {"BuildTreeOfAnotherProject",
     {{"build/CMakeCache.txt", "Other_SOURCE_DIR:STATIC=@/source\n"}, {"source/share/Pondrel.knownvalues.txt", ""}},
     "build/src/cli/pondrel-cli", ""},
    {"SourceTreeWithoutTheLists",
     {{"build/CMakeCache.txt", "Pondrel_SOURCE_DIR:STATIC=@/source\n"}, {"source/share/README", ""}},
     "build/src/app/pondrel", ""},
    {"ASharedFolderWithoutTheKnownValues", {{"usr/share/pondrel/Pondrel.ignoretextures.txt", ""}},
     "usr/bin/pondrel", ""},
    {"Nothing", {}, "opt/pondrel/bin/pondrel", ""},
};

class ShippedFiles : public ProgramFiles, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ShippedFiles, AreFoundFromTheExecutable)
{
    for (const auto& [path, content] : GetParam().files) {
        std::string body = content;
        // The cache must hold an absolute source path, which is known only at run time. Only the
        // first "@" of a content is replaced.
        if (const std::size_t at = body.find('@'); at != std::string::npos)
            body.replace(at, 1, root.string());
        write(root / path, body);
    }
    // The executable itself is never created: the search needs only its path.
    const fs::path found = shippedFilesDirectory(root / GetParam().executable);
    // An empty expectation needs its own branch, because root / "" is the root with a trailing
    // slash and not an empty path.
    EXPECT_EQ(found, *GetParam().found == 0 ? fs::path() : root / GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShippedFiles, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& test) { return std::string(test.param.label); });

TEST_F(ProgramFiles, TheRunningProgramIsKnown)
{
    const fs::path executable = executablePath();
    EXPECT_TRUE(executable.is_absolute()) << executable;
    // Tied to the name of the test binary, so renaming that build target means changing this line.
    EXPECT_EQ(executable.filename(), "platform_tests");
    EXPECT_EQ(shippedFilesDirectory(""), fs::path());
}

TEST_F(ProgramFiles, TheWorkingFolderIsPondrelHomeElseInTheHomeFolder)
{
    // The first argument is used as it stands, while the home folder gets "Pondrel" appended.
    // Empty and null both count as not set, which suits values taken from getenv.
    EXPECT_EQ(workingFolder("/data/pondrel", "/home/me"), fs::path("/data/pondrel"));
    EXPECT_EQ(workingFolder("", "/home/me"), fs::path("/home/me/Pondrel"));
    EXPECT_EQ(workingFolder(nullptr, "/home/me"), fs::path("/home/me/Pondrel"));
}

TEST_F(ProgramFiles, TheWorkingFolderGetsTheShippedFilesItLacksAndKeepsTheUsersOwn)
{
    const fs::path shipped = root / "share" / "pondrel";
    write(shipped / "Pondrel.knownvalues.txt", "Class\n");
    write(shipped / "Pondrel.ignoretextures.txt", "% none\n");
    const fs::path folder = root / "home" / "Pondrel";
    // Neither "home" nor "Pondrel" exists yet, so the parents must be made as well.
    ASSERT_TRUE(provideWorkingFolder(folder, shipped).ok());
    EXPECT_EQ(text(folder / "Pondrel.knownvalues.txt"), "Class\n");
    EXPECT_EQ(text(folder / "Pondrel.ignoretextures.txt"), "% none\n");

    // The user's changes stay; a list missing again comes back.
    write(folder / "Pondrel.knownvalues.txt", "Class\nMyValue\n");
    fs::remove(folder / "Pondrel.ignoretextures.txt");
    // The second call meets one edited and one missing list. Only the missing one may be copied;
    // overwriting by default would lose the user's "MyValue" line.
    ASSERT_TRUE(provideWorkingFolder(folder, shipped).ok());
    EXPECT_EQ(text(folder / "Pondrel.knownvalues.txt"), "Class\nMyValue\n");
    EXPECT_EQ(text(folder / "Pondrel.ignoretextures.txt"), "% none\n");

    // Without shipped files the folder is still made.
    ASSERT_TRUE(provideWorkingFolder(root / "other", "").ok());
    EXPECT_TRUE(fs::is_directory(root / "other"));

    // A file where the folder should be.
    write(root / "taken", "x");
    const Result<> taken = provideWorkingFolder(root / "taken", shipped);
    // Only the start of the message is compared, so the reason that follows is left open; the full
    // text is printed if the check fails.
    EXPECT_EQ(taken.message().find("cannot make the folder '" + (root / "taken").string() + "'"), 0u) << taken.message();
}

TEST_F(ProgramFiles, EnteringAFolderMakesItTheCurrentOne)
{
    // The current folder belongs to the whole process, so it is saved for the tests that run
    // later.
    const fs::path before = fs::current_path();
    EXPECT_EQ(enterFolder(root / "none").message(), "cannot enter the folder '" + (root / "none").string() + "': " + std::strerror(ENOENT));
    // A failed call must leave the current folder as it was.
    EXPECT_EQ(fs::current_path(), before);
    ASSERT_TRUE(enterFolder(root).ok());
    // The system reports the current folder with links resolved, so the expected path is made
    // canonical in case the temporary directory is reached through a link.
    EXPECT_EQ(fs::current_path(), fs::canonical(root));
    // Must come before TearDown removes root, or the process would be left in a deleted folder.
    fs::current_path(before);
}

}  // namespace
}  // namespace pondrel
