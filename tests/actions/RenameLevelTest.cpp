// Rename Level, run whole through the scripted platform: the questions, the lines of the messages
// window, and the files on disk before and after, read back with the scene and PID readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "actions/Backups.h"
#include "actions/RenameLevel.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "platform/FileSystem.h"
#include "support/ActionFixture.h"
#include "support/LevelFixtures.h"
#include "support/PlayableLevel.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureId.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// Every entry under a folder with its bytes ("<folder>" for a folder), by path relative to it:
// what "nothing changed on disk" is checked against.
using Listing = std::map<std::string, std::string>;

// Cases of the tables are named by their `name`.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param)
{
    return param.param.name;
}

const char* const kFirstQuestion =
    "IMPORTANT: The original Harrowmoor levels may not work when renamed.\nLevels created from scratch (for example "
    "minilev) should work fine.\n\nDo you wish to continue?";

// The level "cave": the playable level of the verification tests, whose terrain placement names
// cave.wtd, and whose mesh Part animates the texture Frame01.BMP (Anim00) with a Diffuse of 0.5 and
// shows it in three materials: in the level's form, with a bump map, and under a path of the
// artist's machine with an opacity map. Its PID holds the animated texture (two mip levels), the
// bump-mapped texture and one more.
class RenameLevelTest : public test::ActionFixture {
protected:
    void SetUp() override
    {
        ActionFixture::SetUp();
        ctx.knownValues = {"Class", "File", "A%02d", "Body", "Foot", "Hand", "Anim%02d", "Diffuse"};
        test::buildPlayableLevel(scene);
        setStringValue(*mesh("Ground").values, "File", "cave");
        Mesh& part = mesh("Part");
        part.values = std::make_unique<ValueTable>(ValueType::Group, "Part");
        setStringValue(*part.values, "Anim00", "Frame01.BMP");
        setFloatValue(*part.values, "Diffuse", 0.5f);
        part.materials = {{"Map\\cave\\frame01.bmp", "", ""},
                          {"Map\\cave\\frame01.bmp", "", "bump.bmp"},
                          {"C:\\art\\FRAME01.bmp", "C:\\art\\mask.bmp", ""}};
        database.entries = {record(animatedId("cave")), record(animatedId("cave"), 4),
                            record(textureIdOf(0.5f, "Map\\cave\\frame01.bmp", "bump.bmp")),
                            record(textureIdOf(1.0f, "map\\cave\\rock.bmp", ""))};
        writeLevel();
    }

    std::string path(const std::string& file) const { return (data / file).string(); }
    Mesh& mesh(const std::string& name)
    {
        for (auto& m : scene.meshes)
            if (m->name == name)
                return *m;
        throw std::runtime_error("no mesh " + name);
    }
    static std::uint32_t animatedId(const std::string& levelName)
    {
        return textureIdOf(0.5f, "map\\" + levelName + "\\frame01.bmp", "");
    }
    // An 8-bit texture level in the first rows of the pages; `size` pixels square.
    static TextureEntry record(std::uint32_t id, std::uint32_t size = 8)
    {
        TextureEntry entry;
        entry.width = entry.height = size;
        entry.pitch = 512;
        entry.bitsPerPixel = 8;
        entry.paletteIndex = kNoPalette;
        entry.textureId = id;
        entry.mipWord = size == 8 ? 0 : ((size * 1024) & 0xFFF00) | size;
        return entry;
    }

    void writeLevel()
    {
        SceneWriter writer(nullptr);
        ASSERT_EQ(writer.write(scene, old.grfPath).message(), "");
        ASSERT_EQ(writer.writeLevelScn(old.scnPath, "cave.grf").message(), "");
        ASSERT_EQ(database.writePid(old.pidPath).message(), "");
        std::string pages(4096, '\0');
        for (std::size_t i = 0; i < pages.size(); ++i)
            pages[i] = static_cast<char>(i * 7);
        std::ofstream(old.swpPath, std::ios::binary) << pages;
        std::ofstream(path("cave.wtd"), std::ios::binary) << "terrain of cave";
    }

    Listing listing() const
    {
        Listing files;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string name = fs::relative(entry.path(), dir).string();
            files[name] = entry.is_directory() ? "<folder>" : fileText(entry.path());
        }
        return files;
    }

    // The questions up to the prompt: continue Yes, and the prompt's entry.
    void answerFirstQuestions(const std::string& entry)
    {
        ui.expectMessageBox(QuestionId::RenameWarning, Answer::Yes);
        ui.expectTextPrompt(entry);
    }

    // What the verification of a renamed level prints when it finds nothing.
    std::string cleanVerification(const Level& renamed) const
    {
        return "\nLoading level for verification...\nVerifying level...\n    Name: \"" + renamed.name + "\"\n    SCN: \"" +
               renamed.scnPath + "\"\n    GRF: \"" + renamed.grfPath + "\"\n    PID: \"" + renamed.pidPath +
               "\"\n    SWP: \"" + renamed.swpPath + "\"\n    SPZ: \"" + renamed.spzPath +
               "\"\n  Verifying instances...\n  Verifying meshes...\n  Verifying values...\n  Verifying PID...\n"
               "    Used 0.0MB of 6.3MB available primary texture space\n    Used 0 of 98 available palettes\n"
               "  Verifying SWP and SPZ...\nFinished verification.\n\n";
    }

    const fs::path data = dir / "data";
    Level& old = level;  // the level before the rename
    SceneFile scene;
    TextureDatabase database;
};

// ---- a whole rename, with copy and with move ----

struct Mode {
    const char* name;
    Answer keepOriginals;
    const char* verb;
};

void PrintTo(const Mode& c, std::ostream* out) { *out << c.name; }

class RenameRuns : public RenameLevelTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(RenameRuns, NewLevelHasEveryFileAndTheNamesThatDependOnTheLevelName)
{
    const Mode mode = GetParam();
    const Listing before = listing();
    // An empty entry keeps the prompt's preset.
    answerFirstQuestions("");
    ui.expectMessageBox(QuestionId::KeepOriginalFiles, mode.keepOriginals);
    const RenameResult result = renameLevel(ctx, old);

    EXPECT_EQ(result.outcome, RenameOutcome::Renamed);
    EXPECT_FALSE(result.verificationErrors);
    const Level renamed = levelNamed("newlev");
    EXPECT_EQ(ui.lastWindowLines(),
              "Loading level...\nFile: \"" + old.scnPath + "\"\n" + mode.verb + " files to new level name \"newlev\"...\n" +
                  "Updating SCN \"" + renamed.scnPath + "\"...\nUpdating texture names in GRF \"" + renamed.grfPath +
                  "\"...\nUpdating texture references in PID \"" + renamed.pidPath +
                  "\"...\nFound animated texture \"frame01.bmp\" in mesh Part\n"
                  "Converting animated texture reference \"Map\\cave\\frame01.bmp\" in mesh Part\n"
                  "Converting animated texture reference \"C:\\art\\FRAME01.bmp\" in mesh Part\n"
                  "Converting PID texture ID for \"map\\cave\\frame01.bmp\"\ndone.\n" +
                  cleanVerification(renamed));
    ASSERT_EQ(ui.messageBoxes().size(), 2u);
    EXPECT_EQ(ui.messageBoxes()[0].request.text, kFirstQuestion);
    EXPECT_EQ(ui.messageBoxes()[0].request.owner, Owner::MessagesWindow);
    EXPECT_EQ(ui.messageBoxes()[1].request.text, "Keep original files? (ie. copy to new name instead of move)");
    EXPECT_EQ(ui.messageBoxes()[1].request.owner, Owner::MessagesWindow);

    // The old files stay as they were after a copy and are gone after a move; the pages and the
    // terrain file are taken byte for byte.
    Listing after = listing();
    for (const char* file : {"cave.scn", "cave.grf", "cave-130.pid", "cave-130.swp", "cave.wtd"}) {
        const std::string name = fs::path("data") / file;
        EXPECT_EQ(after.contains(name), mode.keepOriginals == Answer::Yes) << name;
        if (after.contains(name)) {
            EXPECT_EQ(after[name], before.at(name)) << name;
        }
    }
    EXPECT_EQ(after.at("data/newlev-130.swp"), before.at("data/cave-130.swp"));
    EXPECT_EQ(after.at("data/newlev.wtd"), before.at("data/cave.wtd"));
    EXPECT_FALSE(after.contains("data/newlev-130.spz"));
    if (mode.keepOriginals == Answer::Yes) {
        // The copies are files of their own: the pages of one level are updated in place later
        // (Update SWP), which must not touch the other's.
        std::fstream(renamed.swpPath, std::ios::in | std::ios::out | std::ios::binary).write("new", 3);
        EXPECT_EQ(fileText(old.swpPath), before.at("data/cave-130.swp"));
    }

    // The SCN names the new GRF as the game sees its path, in its one block.
    const std::string scn = after.at("data/newlev.scn");
    const std::vector<std::uint8_t> scnBytes(scn.begin(), scn.end());
    std::string grfAsGameSees = "Z:" + renamed.grfPath;
    std::replace(grfAsGameSees.begin(), grfAsGameSees.end(), '/', '\\');
    EXPECT_EQ(std::string(scn.c_str() + test::sectionOffset(scnBytes, 0) + 4), grfAsGameSees);

    // The GRF: the terrain names the new terrain file; the animated texture's materials without a
    // bump map have the level's form under the new name, the bump-mapped one is as it was.
    SceneFile read;
    SceneReader reader(nullptr);
    ASSERT_EQ(reader.read(read, renamed.grfPath).message(), "");
    ASSERT_EQ(read.meshes.size(), scene.meshes.size());
    EXPECT_EQ(getStringValue(read.meshes[1]->values.get(), "File", "?"), "newlev");
    EXPECT_EQ(read.meshes[3]->name, "Part");
    EXPECT_EQ(read.meshes[3]->materials, (std::vector<Material>{{"Map\\newlev\\frame01.bmp", "", ""},
                                                                {"Map\\cave\\frame01.bmp", "", "bump.bmp"},
                                                                {"Map\\newlev\\FRAME01.bmp", "Map\\newlev\\mask.bmp", ""}}));
    EXPECT_EQ(read.instances.size(), scene.instances.size());

    // The PID: both levels of the animated texture carry the identifier under the new name; the
    // other records are as they were.
    TextureDatabase pid;
    ASSERT_EQ(pid.readPid(renamed.pidPath).message(), "");
    std::vector<TextureEntry> expected = database.entries;
    expected[0].textureId = expected[1].textureId = animatedId("newlev");
    EXPECT_EQ(pid.entries, expected);
}

INSTANTIATE_TEST_SUITE_P(CopyAndMove, RenameRuns,
                         ::testing::Values(Mode{"Copy", Answer::Yes, "Copying"}, Mode{"Move", Answer::No, "Moving"}),
                         caseName<Mode>);

// ---- the SPZ ----

TEST_F(RenameLevelTest, SpzGoesWithTheLevel)
{
    const std::string spz = std::string("\x00\x10\x00\x00", 4) + "compressed pages";
    std::ofstream(path("cave-130.spz"), std::ios::binary) << spz;
    old.spzPath = path("cave-130.spz");
    answerFirstQuestions("other");
    ui.expectMessageBox(QuestionId::KeepOriginalFiles, Answer::No);
    EXPECT_EQ(renameLevel(ctx, old).outcome, RenameOutcome::Renamed);
    EXPECT_EQ(fileText(path("other-130.spz")), spz);
    EXPECT_FALSE(fs::exists(path("cave-130.spz")));
}

// ---- the backups ----

// A move takes the level's backups along, under the new names and with the names inside that
// carry the level's name changed, so that an undo of the renamed level gives back a level that
// loads; a copy leaves them with the old level.
TEST_P(RenameRuns, AMoveTakesTheBackupsAlong)
{
    const Mode mode = GetParam();
    ASSERT_EQ(keepBackup(old, "Import File: box.tpm").message(), "");
    answerFirstQuestions("newlev");
    ui.expectMessageBox(QuestionId::KeepOriginalFiles, mode.keepOriginals);
    ASSERT_EQ(renameLevel(ctx, old).outcome, RenameOutcome::Renamed) << ui.lastWindowLines();
    const Level renamed = levelNamed("newlev");
    const bool moved = mode.keepOriginals == Answer::No;
    EXPECT_EQ(listBackups(old).size(), moved ? 0u : 1u);
    EXPECT_EQ(fs::exists(data / "cave.pondrel-backups"), !moved);
    const std::vector<BackupGeneration> taken = listBackups(renamed);
    ASSERT_EQ(taken.size(), moved ? 1u : 0u);
    if (!moved)
        return;
    EXPECT_EQ(taken[0].what, "Import File: box.tpm");
    EXPECT_EQ(checkGeneration(renamed, taken[0]).message(), "");
    // Put back, the backup is the renamed level as the rename wrote it.
    const std::string renamedFiles = fileText(renamed.scnPath) + fileText(renamed.grfPath) + fileText(renamed.pidPath);
    ui.openMessagesWindow(messagesWindow);
    ASSERT_EQ(undoLastSave(ctx, renamed).outcome, UndoOutcome::Restored) << ui.lastWindowLines();
    EXPECT_EQ(fileText(renamed.scnPath) + fileText(renamed.grfPath) + fileText(renamed.pidPath), renamedFiles);
}

// ---- the terrain file ----

struct TerrainCase {
    const char* name;
    const char* fileValue;  // null: the terrain mesh has no "File" value
    const char* terrainFile;  // the file the value names in the level's folder, or null
    const char* refusal;      // why the value names no file there, or null
};

void PrintTo(const TerrainCase& c, std::ostream* out) { *out << c.name; }

class TerrainFiles : public RenameLevelTest, public ::testing::WithParamInterface<TerrainCase> {};

// Moves, so that a file the value names outside the level's folder would be removed if it were
// taken.
TEST_P(TerrainFiles, TheTerrainFileIsTakenOnlyFromTheLevelsFolder)
{
    const TerrainCase c = GetParam();
    Value& terrain = *mesh("Ground").values;
    std::erase_if(terrain.children, [](const auto& value) { return value->name == "File"; });
    if (c.fileValue != nullptr)
        setStringValue(terrain, "File", c.fileValue);
    writeLevel();
    fs::remove(path("cave.wtd"));
    if (c.terrainFile != nullptr)
        std::ofstream(path(c.terrainFile)) << "terrain named " << c.terrainFile;
    std::ofstream(dir / "outside.wtd") << "not the level's";
    fs::create_directories(data / "sub");
    std::ofstream(data / "sub" / "x.wtd") << "not the level's either";

    answerFirstQuestions("newlev");
    ui.expectMessageBox(QuestionId::KeepOriginalFiles, Answer::No);
    EXPECT_EQ(renameLevel(ctx, old).outcome, RenameOutcome::Renamed);

    const std::string text = ui.lastWindowLines();
    const std::string warning = c.refusal == nullptr
                                    ? ""
                                    : "WARNING: the terrain file name \"" + std::string(c.fileValue) +
                                          "\" of mesh Ground is not a file name in the level's folder (" + c.refusal +
                                          "); no terrain file is copied.\n";
    EXPECT_EQ(text.find("WARNING") != std::string::npos, c.refusal != nullptr) << text;
    if (c.refusal != nullptr) {
        EXPECT_NE(text.find(warning + "Moving files"), std::string::npos) << text;
    }
    EXPECT_EQ(ctx.log.problemsReported, c.refusal != nullptr);

    EXPECT_EQ(fileText(dir / "outside.wtd"), "not the level's");
    EXPECT_EQ(fileText(data / "sub" / "x.wtd"), "not the level's either");
    if (c.terrainFile != nullptr) {
        // Found whatever its letter case; already named as the new level, it stays where it is.
        EXPECT_EQ(fileText(resolveCase(path("newlev.wtd"))), "terrain named " + std::string(c.terrainFile));
        EXPECT_EQ(fs::exists(path(c.terrainFile)), toLowerAscii(c.terrainFile) == "newlev.wtd");
    } else {
        EXPECT_FALSE(pathExists(path("newlev.wtd")));
    }
    SceneFile read;
    ASSERT_TRUE(SceneReader(nullptr).read(read, path("newlev.grf")));
    EXPECT_EQ(getStringValue(read.meshes[1]->values.get(), "File", "?"), "newlev");
}

INSTANTIATE_TEST_SUITE_P(
    Values, TerrainFiles,
    ::testing::Values(TerrainCase{"NamedByItsValue", "forest1", "forest1.wtd", nullptr},
                      TerrainCase{"WithoutValueTheGrfsName", nullptr, "cave.wtd", nullptr},
                      TerrainCase{"AlreadyTheNewName", "newlev", "newlev.wtd", nullptr},
                      TerrainCase{"AlreadyTheNewNameInOtherCase", "NEWLEV", "NEWLEV.wtd", nullptr},
                      TerrainCase{"ParentFolder", "../outside", nullptr, "the name holds a path separator"},
                      TerrainCase{"SubFolder", "sub/x", nullptr, "the name holds a path separator"},
                      TerrainCase{"WindowsSeparator", "sub\\x", nullptr, "the name holds a path separator"},
                      TerrainCase{"DotDot", "..", nullptr, "the name is \".\" or \"..\""},
                      TerrainCase{"Empty", "", nullptr, "the name is empty"},
                      TerrainCase{"DeviceName", "nul", nullptr, "the name is one that Windows keeps for a device"},
                      TerrainCase{"DriveLetter", "C:outside", nullptr,
                                  "the name holds a character that file names cannot hold"}),
    caseName<TerrainCase>);

// ---- refused names ----

struct RefusedName {
    const char* name;
    std::string entry;  // what the user enters
    const char* reason;
};

void PrintTo(const RefusedName& c, std::ostream* out) { *out << c.name; }

class RefusedNames : public RenameLevelTest, public ::testing::WithParamInterface<RefusedName> {};

TEST_P(RefusedNames, NothingIsReadOrWritten)
{
    const RefusedName c = GetParam();
    const Listing before = listing();
    answerFirstQuestions(c.entry);
    EXPECT_EQ(renameLevel(ctx, old).outcome, RenameOutcome::Refused);
    EXPECT_EQ(ui.lastWindowLines(), "Loading level...\nFile: \"" + old.scnPath + "\"\nERROR: cannot rename the level to \"" +
                                        c.entry + "\": " + c.reason + ".\nNothing was renamed.\n");
    EXPECT_TRUE(ctx.log.problemsReported);
    EXPECT_EQ(listing(), before);
}

const char* const kSeparator = "the name holds a path separator";
const char* const kForbidden = "the name holds a character that file names cannot hold";

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNames,
    ::testing::Values(RefusedName{"Slash", "up/newlev", kSeparator}, RefusedName{"Backslash", "up\\newlev", kSeparator},
                      RefusedName{"ParentFolder", "..", "the name is \".\" or \"..\""},
                      RefusedName{"ThisFolder", ".", "the name is \".\" or \"..\""},
                      RefusedName{"Colon", "c:newlev", kForbidden}, RefusedName{"Star", "new*", kForbidden},
                      RefusedName{"Question", "new?", kForbidden}, RefusedName{"Quote", "new\"lev", kForbidden},
                      RefusedName{"Less", "new<lev", kForbidden}, RefusedName{"Greater", "new>lev", kForbidden},
                      RefusedName{"Bar", "new|lev", kForbidden}, RefusedName{"Tab", "new\tlev", kForbidden},
                      RefusedName{"LastControlCharacter", "new\x1Flev", kForbidden},
                      RefusedName{"TrailingDot", "newlev.", "the name ends in a space or a dot"},
                      RefusedName{"TrailingSpace", "newlev ", "the name ends in a space or a dot"},
                      RefusedName{"TooLong", std::string(256, 'n'), "the name is longer than 255 bytes"},
                      RefusedName{"FilesTooLong", std::string(250, 'n'),
                                  "the level's file names would be longer than 255 bytes"},
                      RefusedName{"DeviceName", "aux", "the name is one that Windows keeps for a device"},
                      RefusedName{"NumberedDeviceName", "Com1", "the name is one that Windows keeps for a device"},
                      RefusedName{"Dash", "new-lev", "a level name cannot hold a \"-\""},
                      RefusedName{"OwnName", "cave", "that is the level's own name, letter case aside"},
                      RefusedName{"OwnNameInOtherCase", "CaVe", "that is the level's own name, letter case aside"}),
    caseName<RefusedName>);

// ---- the two points where the user stops it ----

TEST_F(RenameLevelTest, NoToTheFirstQuestionStopsBeforeThePrompt)
{
    const Listing before = listing();
    ui.expectMessageBox(QuestionId::RenameWarning, Answer::No);
    EXPECT_EQ(renameLevel(ctx, old).outcome, RenameOutcome::Cancelled);
    EXPECT_EQ(ui.lastWindowLines(), "Loading level...\nFile: \"" + old.scnPath + "\"\nRename level cancelled.\n");
    EXPECT_EQ(listing(), before);
}

// ---- a new name that another level has ----

struct Taken {
    const char* name;
    std::function<void(const fs::path& data)> make;  // what of the other level is there
    const char* listed;                              // the path the lines name, in data/
};

void PrintTo(const Taken& c, std::ostream* out) { *out << c.name; }

class TakenNames : public RenameLevelTest, public ::testing::WithParamInterface<Taken> {};

// A rename never goes over another level, whose pages and backups could not be brought back: it
// says what is there and changes nothing, whether copying or moving.
TEST_P(TakenNames, RefuseTheRenameAndChangeNothing)
{
    const Taken c = GetParam();
    c.make(data);
    for (const Answer keep : {Answer::Yes, Answer::No}) {
        const Listing before = listing();
        ui.openMessagesWindow(messagesWindow);
        answerFirstQuestions("newlev");
        ui.expectMessageBox(QuestionId::KeepOriginalFiles, keep);
        EXPECT_EQ(renameLevel(ctx, old).outcome, RenameOutcome::Refused);
        EXPECT_EQ(ui.lastWindowLines(),
                  "Loading level...\nFile: \"" + old.scnPath +
                      "\"\nERROR: there is already a level \"newlev\"; Pondrel does not rename a level over another "
                      "one, whose texture pages could then not be brought back. Remove or rename it first:\n  \"" +
                      path(c.listed) + "\"\nNothing was renamed.\n");
        EXPECT_TRUE(ui.scriptDone());
        EXPECT_EQ(listing(), before);
    }
    EXPECT_EQ(fileText(dir / "outside.grf"), "");  // what a link of the new name leads to
}

INSTANTIATE_TEST_SUITE_P(
    OfTheNewName, TakenNames,
    ::testing::Values(
        Taken{"Grf", [](const fs::path& data) { std::ofstream(data / "NewLev.GRF") << "another level's GRF"; },
              "NewLev.GRF"},
        // Without an SPZ of its own, the level would pick one up that an earlier level of the new
        // name left: the game would rebuild the pages from it.
        Taken{"StaleSpz", [](const fs::path& data) { std::ofstream(data / "newlev-130.spz") << "stale"; },
              "newlev-130.spz"},
        Taken{"Backups", [](const fs::path& data) { fs::create_directories(data / "newlev.pondrel-backups" / "1"); },
              "newlev.pondrel-backups"},
        Taken{"LinkToNowhere",
              [](const fs::path& data) { fs::create_symlink(data.parent_path() / "outside.grf", data / "newlev.scn"); },
              "newlev.scn"}),
    caseName<Taken>);

// ---- a level that cannot be read whole ----

TEST_F(RenameLevelTest, UnreadableGrfOrPidRenamesNothing)
{
    const std::pair<std::string, std::string> broken[] = {
        {old.grfPath, "ERROR: could not read the level's GRF \"" + old.grfPath + "\": "},
        {old.pidPath, "ERROR: could not read the level's PID \"" + old.pidPath + "\": "},
    };
    for (const auto& [file, error] : broken) {
        writeLevel();
        std::ofstream(file, std::ios::binary) << "bad";
        const Listing before = listing();
        ui.openMessagesWindow(messagesWindow);
        answerFirstQuestions("newlev");
        EXPECT_EQ(renameLevel(ctx, old).outcome, RenameOutcome::LevelUnreadable);
        const std::string text = ui.lastWindowLines();
        const std::string start = "Loading level...\nFile: \"" + old.scnPath + "\"\n" + error;
        EXPECT_EQ(text.substr(0, start.size()), start);
        EXPECT_TRUE(text.ends_with("\nNothing was renamed.\n")) << text;
        EXPECT_EQ(listing(), before);
    }
}

// ---- a rename that fails halfway ----

struct Failure {
    const char* name;
    Answer keepOriginals;
    const char* blocked;  // a folder comes where this file of the new level goes
    const char* when;     // once the messages window shows this
    const char* failure;  // the ERROR line's start, with {data} for the level's folder
    std::vector<const char*> written;  // files of the new level written before it
};

void PrintTo(const Failure& c, std::ostream* out) { *out << c.name; }

class FailedRenames : public RenameLevelTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedRenames, OldLevelStaysCompleteAndTheLinesSayWhatIsWhere)
{
    const Failure c = GetParam();
    const Listing before = listing();
    ui.whenWindowShows(c.when, [&] { fs::create_directories(data / c.blocked); });
    answerFirstQuestions("newlev");
    ui.expectMessageBox(QuestionId::KeepOriginalFiles, c.keepOriginals);
    EXPECT_EQ(renameLevel(ctx, old).outcome, RenameOutcome::Failed);

    std::string failure = c.failure;
    for (std::size_t at; (at = failure.find("{data}")) != std::string::npos;)
        failure.replace(at, 6, data.string());
    std::string expectedEnd = failure + "The rename stopped. The level \"cave\" is complete and unchanged.\n";
    if (c.written.empty()) {
        expectedEnd += "No file of the new level \"newlev\" was written.\n";
    } else {
        expectedEnd += "The new level \"newlev\" is incomplete; written so far:\n";
        for (const char* file : c.written)
            expectedEnd += "  \"" + path(file) + "\"\n";
    }
    const std::string text = ui.lastWindowLines();
    EXPECT_TRUE(text.ends_with(expectedEnd)) << text;
    EXPECT_EQ(text.find("done."), std::string::npos);
    EXPECT_TRUE(ctx.log.problemsReported);

    // Every old file is there with its bytes, whatever was copied, linked or written.
    const Listing after = listing();
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.at(name), bytes) << name;
    EXPECT_FALSE(after.contains("data/newlev.pondrel-lock"));  // the new name's lock is given up
}

INSTANTIATE_TEST_SUITE_P(
    Blocked, FailedRenames,
    ::testing::Values(
        Failure{"CopyOfThePages", Answer::Yes, "newlev-130.swp", "Copying files",
                "ERROR: could not copy \"{data}/cave-130.swp\" to \"{data}/newlev-130.swp\": cannot replace "
                "{data}/newlev-130.swp: Is a directory\n",
                {}},
        Failure{"CopyThenScn", Answer::Yes, "newlev.scn", "Updating SCN",
                "Updating SCN \"{data}/newlev.scn\"...\nERROR: could not write \"{data}/newlev.scn\": cannot replace "
                "{data}/newlev.scn: Is a directory\n",
                {"newlev-130.swp", "newlev.wtd"}},
        Failure{"MoveThenGrf", Answer::No, "newlev.grf", "Updating texture names",
                "Converting PID texture ID for \"map\\cave\\frame01.bmp\"\nERROR: could not write \"{data}/newlev.grf\": "
                "cannot replace {data}/newlev.grf: Is a directory\n",
                {"newlev-130.swp", "newlev.wtd", "newlev.scn"}},
        Failure{"MoveThenPid", Answer::No, "newlev-130.pid", "Updating texture references",
                "ERROR: could not write \"{data}/newlev-130.pid\": cannot replace {data}/newlev-130.pid: Is a "
                "directory\n",
                {"newlev-130.swp", "newlev.wtd", "newlev.scn", "newlev.grf"}}),
    caseName<Failure>);

}  // namespace
}  // namespace pondrel
