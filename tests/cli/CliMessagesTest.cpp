// What pondrel-cli says when it cannot do what it is asked: a command line it cannot run, a file
// or folder it cannot use. Each gets one line on standard error naming the word or the path and
// the problem, nothing on standard output, and the exit status its help documents.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CliRun.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::fileText;
using test::PondrelCli;
using test::runCli;

const std::vector<std::string> kSubcommands = {"inspect", "rewrite", "pages",  "render", "verify",  "import",
                                               "rename",  "update-swp", "extract", "export",  "backups", "undo"};

// In the arguments and messages of a case, "@" stands for the test's own folder, "{LEVEL}" for a
// copy of the demo level's scene file and "{MODEL}" for a sample model.
struct MessageCase {
    std::string label;
    std::string arguments;
    int status;
    std::string line;  // the one line on standard error, without its line break
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.arguments; }

class CliMessages : public PondrelCli, public ::testing::WithParamInterface<MessageCase> {
protected:
    void SetUp() override
    {
        PondrelCli::SetUp();
        fs::create_directories(dir / "level");
        for (const char* file : {"demo.scn", "demo.grf", "demo-130.pid", "demo-130.swp"})
            fs::copy_file(fs::path(PONDREL_EXAMPLES) / "demo" / file, dir / "level" / file);
        fs::create_directories(dir / "folder");
        std::ofstream(dir / "file.txt") << "x";
    }
    std::string expand(std::string text) const
    {
        const std::pair<std::string, std::string> words[] = {
            {"{LEVEL}", (dir / "level" / "demo.scn").string()},
            {"{MODEL}", (fs::path(PONDREL_EXAMPLES) / "models" / "crate.tpm").string()},
            {"@", dir.string()},
        };
        for (const auto& [word, meaning] : words) {
            for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += meaning.size())
                text.replace(at, word.size(), meaning);
        }
        return text;
    }
};

TEST_P(CliMessages, AreOneLineWithTheirStatus)
{
    const MessageCase& c = GetParam();
    const CliRun run = runCli(expand(c.arguments), dir / "err.txt");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(fileText(dir / "err.txt"), expand(c.line) + "\n");
}

const std::string kMissing = std::strerror(ENOENT);
const std::string kNotAFolder = std::strerror(ENOTDIR);

const MessageCase kMessageCases[] = {
    // The command line.
    {"MissingFile", "inspect", 2, "pondrel-cli inspect: FILE is required (see pondrel-cli inspect --help)"},
    {"MissingOutput", "rewrite @/in.grf", 2, "pondrel-cli rewrite: OUT is required (see pondrel-cli rewrite --help)"},
    {"UnexpectedOption", "inspect --bogus @/x.grf", 2,
     "pondrel-cli inspect: the following argument was not expected: --bogus (see pondrel-cli inspect --help)"},
    {"NumberOfTheWrongForm", "import --scale big {LEVEL} {MODEL}", 2,
     "pondrel-cli import: could not convert: --scale = big (see pondrel-cli import --help)"},
    {"ImportOfNothing", "import {LEVEL}", 2,
     "pondrel-cli import: name at least one MODEL, or --directory DIR (see pondrel-cli import --help)"},
    // Files that cannot be read: status 1 for the file commands.
    {"InspectAFolder", "inspect @/folder", 1, "pondrel-cli: cannot read '@/folder': it is a folder, not a file"},
    {"InspectAMissingFile", "inspect @/none.grf", 1, ("pondrel-cli: cannot read '@/none.grf': " + kMissing)},
    {"InspectAMissingPid", "inspect @/none-130.pid", 1,
     ("pondrel-cli: cannot read '@/none-130.pid': " + kMissing)},
    {"InspectAMissingModel", "inspect @/none.tpm", 1, ("pondrel-cli: cannot read '@/none.tpm': " + kMissing)},
    {"InspectAPathThroughAFile", "inspect @/file.txt/x.grf", 1,
     ("pondrel-cli: cannot read '@/file.txt/x.grf': " + kNotAFolder)},
    {"RewriteAFolder", "rewrite @/folder @/out.grf", 1,
     "pondrel-cli: cannot read '@/folder': it is a folder, not a file"},
    {"PagesOfAMissingSwp", "pages @/level/demo-130.pid @/none.swp @/p.png", 1,
     ("pondrel-cli: cannot read '@/none.swp': " + kMissing)},
    // A level that cannot be opened: status 2 for the commands that take a level.
    {"VerifyAFolder", "verify @/folder", 2, "pondrel-cli: cannot open the level '@/folder': it is a folder, not a file"},
    {"VerifyAMissingLevel", "verify @/none.scn", 2, ("pondrel-cli: cannot open the level '@/none.scn': " + kMissing)},
    {"ImportIntoAMissingLevel", "import @/none.scn {MODEL}", 2,
     ("pondrel-cli: cannot open the level '@/none.scn': " + kMissing)},
    {"UpdateSwpOfAMissingLevel", "update-swp @/none.scn @/folder", 2,
     ("pondrel-cli: cannot open the level '@/none.scn': " + kMissing)},
    {"ExtractFromAFolder", "extract @/folder Crate", 2,
     "pondrel-cli: cannot open the level '@/folder': it is a folder, not a file"},
    {"ExtractInAnUnknownFormat", "extract {LEVEL} Signpost --format fbx", 2,
     "pondrel-cli extract: --format: fbx not in {grf,glb,gltf,obj} (see pondrel-cli extract --help)"},
    {"ExportOfAMissingLevel", "export @/none.scn @/demo.glb", 2,
     ("pondrel-cli: cannot open the level '@/none.scn': " + kMissing)},
    {"ExportToAFormatOfNoModelFile", "export {LEVEL} @/demo.fbx", 2,
     "pondrel-cli export: OUT: '@/demo.fbx' does not end in .glb, .gltf or .obj (see pondrel-cli export --help)"},
    {"RenameAMissingLevel", "rename @/none.scn other", 2,
     "pondrel-cli: cannot open the level '@/none.scn': " + kMissing},
    {"BackupsOfAFolder", "backups @/folder", 2, "pondrel-cli: cannot open the level '@/folder': it is a folder, not a file"},
    {"UndoOfAMissingLevel", "undo @/none.scn", 2, "pondrel-cli: cannot open the level '@/none.scn': " + kMissing},
    {"RenderAMissingLevel", "render @/none.scn @/p.png", 2,
     ("pondrel-cli: cannot open the level '@/none.scn': " + kMissing)},
    {"RenderIntoAMissingFolder", "render {LEVEL} @/none/p.png --size 40 30", 1,
     "pondrel-cli render: cannot write '@/none/p.png'"},
    {"RenderOfNoSize", "render {LEVEL} @/p.png --size 0 30", 2,
     "pondrel-cli render: --size takes a width and a height from 1 to 8192"},
    {"RenderFromAnUnknownAngle", "render {LEVEL} @/p.png --view diagonal", 2,
     "pondrel-cli render: --view: diagonal not in {top,front,side,iso} (see pondrel-cli render --help)"},
    {"UndoWithoutALevel", "undo", 2, "pondrel-cli undo: LEVEL is required (see pondrel-cli undo --help)"},
    // Inputs of the actions.
    {"ImportAFolderAsAModel", "import {LEVEL} @/folder", 2,
     "pondrel-cli: cannot open the model '@/folder': it is a folder (use --directory for a folder of models)"},
    {"ImportAMissingFolder", "import {LEVEL} --directory @/none", 2,
     ("pondrel-cli: cannot open the folder '@/none': " + kMissing)},
    {"ImportAFileAsItsFolder", "import {LEVEL} --directory @/file.txt", 2,
     "pondrel-cli: cannot open the folder '@/file.txt': it is a file, not a folder"},
    {"UpdateSwpFromAFile", "update-swp {LEVEL} @/file.txt", 2,
     "pondrel-cli: cannot open the texture folder '@/file.txt': it is a file, not a folder"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliMessages, ::testing::ValuesIn(kMessageCases),
                         [](const ::testing::TestParamInfo<MessageCase>& test) { return test.param.label; });

// The subcommands are listed by name; the list grows with the program, so each is looked for.
TEST_F(PondrelCli, AnUnknownOrMissingSubcommandListsTheSubcommands)
{
    const struct {
        const char* arguments;
        const char* start;
    } cases[] = {
        {"frobnicate", "pondrel-cli: 'frobnicate' is not a subcommand; the subcommands are "},
        {"--help-me", "pondrel-cli: a subcommand is required: "},
        {"", "pondrel-cli: a subcommand is required: "},
    };
    for (const auto& c : cases) {
        const CliRun run = runCli(c.arguments, dir / "err.txt");
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.out, "");
        const std::string line = fileText(dir / "err.txt");
        EXPECT_TRUE(line.starts_with(c.start)) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        for (const std::string& subcommand : kSubcommands)
            EXPECT_NE(line.find(subcommand), std::string::npos) << subcommand << " in " << line;
    }
}

// Every help ends with the exit statuses, from 0 to 2, the status of a wrong command line.
TEST_F(PondrelCli, EachHelpListsTheExitStatuses)
{
    CliRun run = runCli("--help", dir / "err.txt");
    EXPECT_EQ(run.status, 0);
    const std::string statuses = run.out.substr(std::min(run.out.find("Exit status:\n"), run.out.size()));
    for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  "})
        EXPECT_NE(statuses.find(status), std::string::npos) << run.out;
    for (const std::string& subcommand : kSubcommands) {
        run = runCli(subcommand + " --help", dir / "err.txt");
        EXPECT_EQ(run.status, 0) << subcommand;
        EXPECT_TRUE(run.out.starts_with("Usage: pondrel-cli " + subcommand) ||
                    run.out.find("\nUsage: pondrel-cli " + subcommand) != std::string::npos)
            << run.out;
        const std::size_t footer = run.out.find("Exit status:\n  0  ");
        ASSERT_NE(footer, std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\n  2  ", footer), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("the command line is wrong", footer), std::string::npos) << run.out;
        EXPECT_EQ(fileText(dir / "err.txt"), "");
        // The commands that change a level wait for another program only when told, and those
        // that store textures end with 3 when the pages run out of space.
        const bool changes = subcommand == "import" || subcommand == "update-swp" || subcommand == "rename" ||
                             subcommand == "undo";
        EXPECT_EQ(run.out.find("--wait SECONDS") != std::string::npos, changes) << run.out;
        const bool storesTextures = subcommand == "import" || subcommand == "update-swp";
        EXPECT_EQ(run.out.find("\n  3  the texture pages ran out of space", footer) != std::string::npos, storesTextures)
            << run.out;
    }
}

}  // namespace
}  // namespace pondrel
