// Whole levels written to a temporary folder and verified; the messages window's text is compared
// line for line.

#include "verify/LevelVerification.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "level/SceneFile.h"
#include "level/SceneWriter.h"
#include "platform/FileSystem.h"
#include "platform/MessageLog.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "shell/ActionLoop.h"
#include "support/CapturedLog.h"
#include "support/Files.h"
#include "support/PlayableLevel.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureId.h"

// The cases name only the fields that matter to them; the others are empty or zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// The lines each part of the report adds to a level that passes every check.
struct Findings {
    // Each string holds complete lines with their line breaks, placed as they are into the
    // expected report. Parts left unnamed stay empty and add nothing, so report({}) is the text of
    // a level without findings.
    std::string files, instances, meshes, values, classes, pid, pages;
};

// A test changes the scene, the PID or the paths, calls writeLevel to put them on disk, and then
// compares verify() with report(). Changes to the scene or the PID made after writeLevel do not
// reach the files until it is called again.
class LevelVerification : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only names are set here, and nothing is on disk until writeLevel runs. The SPZ path
        // stays empty, which stands for a level without that file.
        level.name = "cave";
        level.scnPath = (dir / "cave.scn").string();
        level.grfPath = (dir / "cave.grf").string();
        level.pidPath = (dir / "cave-130.pid").string();
        level.swpPath = (dir / "cave-130.swp").string();
        buildPlayableLevel();
    }

    // Tests hold on to the returned reference while they add more meshes, so the scene has to keep
    // each mesh at a fixed address. They use values on meshes that were given a class, or create
    // the table themselves first.
    Mesh& addMesh(const std::string& name, const std::string& cls = "")
    {
        return test::addTriangleMesh(scene, name, cls);
    }
    Instance& place(const std::string& name, Mesh& mesh, float scale = 1.0f)
    {
        return test::placeMesh(scene, name, mesh, scale);
    }
    void buildPlayableLevel() { test::buildPlayableLevel(scene); }

    // An ASSERT that fails in here returns from this helper and not from the test, which then goes
    // on to its own checks. The default length is 65536 zero bytes.
    void writeLevel(std::uint32_t swpLength = 0x10000)
    {
        SceneWriter writer(nullptr);
        // A successful result has an empty message, so comparing the message shows the reason in
        // the failure output.
        ASSERT_EQ(writer.write(scene, level.grfPath).message(), "");
        ASSERT_TRUE(SceneWriter(nullptr).writeLevelScn(level.scnPath, level.grfPath));
        ASSERT_EQ(pid.writePid(level.pidPath).message(), "");
        // The stream is flushed and closed when it goes out of scope at the end of the function,
        // so the file has its full length by the time verify() looks at it.
        std::ofstream swp(level.swpPath, std::ios::binary);
        swp << std::string(swpLength, '\0');
    }

    // The interface, the window and the log are new for each call, so a test can verify several
    // times and receive just the lines of the latest run. The outcome goes into the fixture and is
    // overwritten by the next call.
    std::string verify()
    {
        ScriptedUserInterface ui;
        test::ClosableMessagesWindow window;
        ui.openMessagesWindow(window);
        MessageLog log(ui);
        outcome = verifyLevel(level, knownValues, ignoreTextures, printTo(log), nullptr);
        return ui.lastWindowLines();
    }

    // The paths are taken from the level at the time of the call, so a test that moves or renames
    // files has to update them before it builds the expected text. An empty SPZ path still gets
    // its line, with empty quotes.
    std::string header() const
    {
        return "\nLoading level for verification...\nVerifying level...\n    Name: \"cave\"\n    SCN: \"" +
               level.scnPath + "\"\n    GRF: \"" + level.grfPath + "\"\n    PID: \"" + level.pidPath +
               "\"\n    SWP: \"" + level.swpPath + "\"\n    SPZ: \"" + level.spzPath + "\"\n";
    }
    // The whole report: the header, then each part with its findings.
    std::string report(const Findings& f, int palettes = 0) const
    {
        // The class lines follow the value lines directly because they have no heading of their
        // own. The whole text is compared, so an extra line in any part makes the test fail. The
        // 0.0MB figure is fixed, so entries large enough to change the rounded size would need
        // another expected text.
        return header() + f.files + "  Verifying instances...\n" + f.instances + "  Verifying meshes...\n" + f.meshes +
               "  Verifying values...\n" + f.values + f.classes + "  Verifying PID...\n" +
               "    Used 0.0MB of 6.3MB available primary texture space\n    Used " + std::to_string(palettes) +
               " of 98 available palettes\n" + f.pid + "  Verifying SWP and SPZ...\n" + f.pages +
               "Finished verification.\n\n";
    }

    // Has to be declared before dir, which is initialised from it. Members are destroyed in
    // reverse order, so the folder also outlives the others.
    test::TemporaryFolder folder;
    const fs::path dir = folder.path();
    Level level;
    SceneFile scene;
    TextureDatabase pid;
    // Left empty, this list produces no warnings about unknown values: other tests have values
    // such as Height in their meshes and expect none.
    KnownValues knownValues;
    IgnoreTextures ignoreTextures;
    VerificationOutcome outcome;
};

// The base of the other tests: since this level adds no line to the report, whatever they expect
// comes from their own changes.
TEST_F(LevelVerification, PlayableLevelPassesEveryCheck)
{
    writeLevel();
    EXPECT_EQ(verify(), report({}));
    EXPECT_TRUE(outcome.levelRead);
    EXPECT_FALSE(outcome.errorPrinted);
}

TEST_F(LevelVerification, MissingGrfEndsTheRunOtherMissingFilesOnlyTheirChecks)
{
    writeLevel();
    fs::remove(level.scnPath);
    fs::remove(level.pidPath);
    fs::remove(level.swpPath);
    // Without a PID there is no PID part; without an SWP file the page check has nothing to measure.
    EXPECT_EQ(verify(), header() + "ERROR: SCN not found at \"" + level.scnPath + "\"\nERROR: PID not found at \"" +
                            level.pidPath + "\"\nERROR: SWP not found at \"" + level.swpPath +
                            "\"\n  Verifying instances...\n  Verifying meshes...\n  Verifying values...\n"
                            "  Verifying SWP and SPZ...\nFinished verification.\n\n");
    EXPECT_TRUE(outcome.errorPrinted);

    // The PID and the SWP file are still missing from before, yet the expected text ends with the
    // GRF line. That shows the run stops there, before those two are looked for.
    fs::remove(level.grfPath);
    EXPECT_EQ(verify(), header() + "ERROR: SCN not found at \"" + level.scnPath + "\"\nERROR: GRF not found at \"" +
                            level.grfPath + "\"\n");
    EXPECT_FALSE(outcome.levelRead);
}

TEST_F(LevelVerification, UnreadableGrfIsSaidAndVerifiedAsAnEmptyScene)
{
    writeLevel();
    // Opening for output empties the file, and the temporary stream is closed at the end of the
    // statement, so the GRF holds nothing but this text when it is read.
    std::ofstream(level.grfPath, std::ios::binary) << "not a scene file";
    const std::string text = verify();
    // The reason after the colon comes from the scene reader and is not fixed here, so parts of
    // the text are matched and not the whole report.
    EXPECT_THAT(text, ::testing::HasSubstr("ERROR: GRF could not be read: "));
    // With no meshes at all, each of the three required classes is reported as absent, which shows
    // that the checks did run on an empty scene.
    EXPECT_THAT(text, ::testing::HasSubstr("  Verifying instances...\n  Verifying meshes...\n  Verifying values...\n"
                                           "ERROR: No class CSky found\nERROR: No class TerrainPlacement found\n"
                                           "ERROR: No class Player found\n"));
    // False although the later checks ran: the flag tells whether the level was read, not whether
    // the report reached its end.
    EXPECT_FALSE(outcome.levelRead);
}

TEST_F(LevelVerification, FileNamesMustCarryTheLevelName)
{
    writeLevel();
    // A data folder with a "-" in its name is no mismatch: only the file names count.
    const fs::path other = dir / "my-levels";
    fs::create_directories(other);
    // The loop goes over pointers to the level's own strings, so each path is updated along with
    // the move of its file.
    for (std::string* path : {&level.scnPath, &level.grfPath, &level.pidPath, &level.swpPath}) {
        const fs::path moved = other / fs::path(*path).filename();
        fs::rename(*path, moved);
        *path = moved.string();
    }
    EXPECT_EQ(verify(), report({}));

    // The file is renamed on disk as well as in the level; otherwise a "PID not found" line would
    // appear too. The part before the hyphen is now cave2, against cave in the other names.
    const std::string renamed = (other / "cave2-130.pid").string();
    fs::rename(level.pidPath, renamed);
    level.pidPath = renamed;
    EXPECT_EQ(verify(), report({.files = "ERROR: GRF, PID and SWP names don't match.\n"}));
}

TEST_F(LevelVerification, InstancesAndMeshes)
{
    // One mesh serves three instances. "Tree-12" passes because the part before the hyphen is the
    // mesh name, "Tree12" has no hyphen and is reported, and the instance with an empty name gets
    // its own error without a mismatch line.
    Mesh& tree = addMesh("Tree");
    place("Tree-12", tree);
    place("Tree12", tree);
    // No finding is expected here although the names differ: "Rock", the part before the hyphen,
    // is how "Rocky" begins.
    place("Rock-1", addMesh("Rocky"));
    place("", tree);
    // A scale of 5e-7 is reported as zero while the 1e-5 of the next instance passes, so the check
    // has a small tolerance and is no plain comparison with zero.
    place("Pebble", addMesh("Pebble"), 0.0000005f);
    place("Stone", addMesh("Stone"), 0.00001f);
    addMesh("Spare");
    Mesh& named = addMesh("Crate", "CInstance");
    // The table's own name is changed and the mesh name kept, which gives the note about the
    // convention and no error.
    named.values->name = "Box";
    place("Crate", named);
    Mesh& wall = addMesh("Wall");
    // Geometry of kind 1 must not be visible. Of the four such meshes this one is reported; the
    // others are excused by a Visible value, by a "$" name and by the SOCCLUDET2 texture.
    wall.geometryKind = 1;
    place("Wall", wall);
    Mesh& hidden = addMesh("Hidden", "CInstance");
    hidden.geometryKind = 1;
    // A new Bool value reads as false until it is set, so adding the child is enough to hide the
    // mesh.
    hidden.values->children.push_back(std::make_unique<Value>(ValueType::Bool, "Visible"));
    place("Hidden", hidden);
    Mesh& collision = addMesh("$Collision");
    collision.geometryKind = 1;
    place("$Collision", collision);
    Mesh& occluder = addMesh("Occluder");
    occluder.geometryKind = 1;
    occluder.materials = {Material{"Map\\cave\\SOCCLUDET2.BMP", "", ""}};
    place("Occluder", occluder);
    Mesh& hill = addMesh("Hill", "CTerrainObj");
    setIntValue(*hill.values, "Height", 3);
    // The second material has no texture, which is what the terrain warning is about. The first is
    // in the PID, so no missing-texture line is added for it.
    hill.materials = {Material{"Map\\cave\\grass.bmp", "", ""}, Material{}};
    place("Hill", hill);
    // The factor is 1 because neither mesh sets a Diffuse value. The id is computed from the
    // factor and the names together, so another factor here would bring up missing-texture
    // warnings.
    pid.entries.push_back(TextureEntry{.textureId = textureIdOf(1.0f, "Map\\cave\\grass.bmp", "")});
    pid.entries.push_back(TextureEntry{.textureId = textureIdOf(1.0f, "Map\\cave\\SOCCLUDET2.BMP", "")});
    writeLevel();

    EXPECT_EQ(verify(), report({
                            .instances = "Instance name Tree12 does not match its mesh name Tree\n"
                                         "ERROR: Instance has no name\n"
                                         "WARNING: Instance Pebble has zero or negative scale.\n",
                            .meshes = "Mesh Spare is not used\n"
                                      "NOTE: By convention, mesh name \"Crate\" should match it's value name \"Box\"\n"
                                      "ERROR: Type1 geometry \"Wall\" can't be visible (make it a '$' object or set "
                                      "\"bool Visible = false\")\n"
                                      "WARNING: CTerrainObj \"Hill\" is missing some textures\n",
                        }));
}

TEST_F(LevelVerification, FaceProblemsReadBackFromTheFile)
{
    // Shared positions (the first geometry encoding) keep a face's indices as they are.
    Mesh& flat = addMesh("$Flat");
    // The "$" in the name keeps the error about visible geometry of kind 1 out of the report,
    // leaving the two face problems.
    flat.geometryKind = 1;
    flat.materials = {Material{}};
    // Corner 0 is used twice, so the triangle is degenerate, and its material index 1 is past the
    // end of a list with one entry. Both faults have to survive writing and reading, since the
    // check runs on the file.
    flat.faces = {Face{{0, 0, 2}, {0, 0, 0}, {0, 0, 2}, 1, 4}};
    place("$Flat", flat);
    writeLevel();
    EXPECT_EQ(verify(), report({.meshes = "ERROR: 1 degenerate triangles in mesh $Flat\n"
                                          "ERROR: 1 invalid material indices in mesh $Flat\n"}));
}

// The numbers are sizes, and all faces of a case are copies of the one given, so a count in the
// expected line is the number of faces at fault.
struct LimitCase {
    const char* label;
    std::size_t positions, faces, materials;
    std::array<std::int32_t, 3> face;
    std::int32_t material;
    const char* lines;
};

// Both limits are inclusive: 6144 vertices and 2048 triangles print nothing. With 3000 triangles
// and 7000 vertices only the triangle line appears, while an empty mesh gets both lines. The face
// {0, 0, 5} on 4 vertices is counted once as invalid, since 5 is past index 3, and once as
// degenerate for its repeated 0. Material 0 is accepted even with an empty list, but 1 is not;
// with two materials, 1 is the last valid index and both 2 and -1 are refused.
const LimitCase kLimitCases[] = {
    {"TooManyFacesHidesTheVertexCount", 7000, 3000, 0, {0, 1, 2}, 0,
     "ERROR: 3000 triangles in mesh M (can't be more than 2048)\n"},
    {"TooManyVertices", 7000, 2000, 0, {0, 1, 2}, 0, "ERROR: 7000 vertices in mesh M (can't be more than 6144)\n"},
    {"Empty", 0, 0, 0, {0, 1, 2}, 0,
     "ERROR: 0 vertices in mesh M (can't be more than 6144)\nERROR: 0 triangles in mesh M (can't be more than 2048)\n"},
    {"AtTheLimits", 6144, 2048, 0, {0, 1, 2}, 0, ""},
    {"OutOfRangeAndDegenerateCountOnceEach", 4, 1, 0, {0, 0, 5}, 0,
     "ERROR: 1 invalid vertex indices in mesh M\nERROR: 1 degenerate triangles in mesh M\n"},
    {"NegativeIndex", 4, 1, 0, {-1, 1, 2}, 0, "ERROR: 1 invalid vertex indices in mesh M\n"},
    {"NoMaterialsMaterialOne", 3, 1, 0, {0, 1, 2}, 1, "ERROR: 1 invalid material indices in mesh M\n"},
    {"MaterialPastTheList", 3, 1, 2, {0, 1, 2}, 2, "ERROR: 1 invalid material indices in mesh M\n"},
    {"NegativeMaterial", 3, 1, 2, {0, 1, 2}, -1, "ERROR: 1 invalid material indices in mesh M\n"},
    {"LastMaterial", 3, 1, 2, {0, 1, 2}, 1, ""},
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.label; }

class MeshLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(MeshLimits, ReportEachKindOfProblemWithItsCount)
{
    const LimitCase& c = GetParam();
    // The mesh is built in memory and checked directly, without a file in between, so indices such
    // as -1 reach the check exactly as given.
    Mesh mesh;
    mesh.name = "M";
    mesh.positions.resize(c.positions);
    mesh.materials.resize(c.materials);
    for (std::size_t i = 0; i < c.faces; ++i)
        mesh.faces.push_back(Face{c.face, {0, 0, 0}, c.face, c.material, 4});
    std::string printed;
    // The lines arrive with their line breaks, so they are joined without adding any.
    verifyMeshLimits(mesh, [&](const std::string& line) { printed += line; });
    EXPECT_EQ(printed, c.lines);
}

// Turns a case into its test name, so the labels have to be unique and free of spaces and
// punctuation other than underscores.
std::string limitLabel(const ::testing::TestParamInfo<LimitCase>& test) { return test.param.label; }

INSTANTIATE_TEST_SUITE_P(Cases, MeshLimits, ::testing::ValuesIn(kLimitCases), limitLabel);

TEST_F(LevelVerification, ClassCounts)
{
    // SetUp has already filled the scene with the playable level, so it has to be emptied to get a
    // level without the three classes.
    scene.clear();
    place("Part", addMesh("Part"));
    writeLevel();
    EXPECT_EQ(verify(), report({.classes = "ERROR: No class CSky found\nERROR: No class TerrainPlacement found\n"
                                           "ERROR: No class Player found\n"}));

    scene.clear();
    // Adds its meshes in a fixed order, on which the index 2 used just below depends.
    buildPlayableLevel();
    // A second player and a second sky: the counts come from the meshes that instances use.
    place("Hero-2", *scene.meshes[2]);
    Mesh& twin = addMesh("Twin", "Player");
    setStringValue(*twin.values, "Body", "Part");
    place("Twin", twin);
    place("Sky2", addMesh("Sky2", "CSky"));
    addMesh("Ground2", "TerrainPlacement");  // not placed: not counted
    writeLevel();
    // The added instances may lead to other lines as well, so this test looks for the class lines
    // alone. A second sky is a note, while a second player is a warning.
    const std::string text = verify();
    EXPECT_THAT(text, ::testing::HasSubstr("NOTE: Multiple classes CSky found\nWARNING: Multiple classes Player found\n"
                                           "  Verifying PID...\n"));
    // "TerrainPlacement found" ends both the message for none and the one for several, so its
    // absence means that exactly one was counted.
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("TerrainPlacement found")));
}

TEST_F(LevelVerification, ValueChecksRunOnTheUsedMeshes)
{
    Mesh& lever = addMesh("Lever", "CInstance");
    // An instance named Door is placed and none named Gate, and the warning expected below quotes
    // the string as a whole.
    setStringValue(*lever.values, "TriggerActivate", "Door+Gate");
    setIntValue(*lever.values, "Oddity", 1);
    place("Lever", lever);
    place("Door", addMesh("Door"));
    // Once this list has entries, a value in a used mesh that it does not cover is reported. It
    // therefore has to cover the playable level's values and TriggerActivate too, leaving Oddity
    // as the single unknown one.
    knownValues = {"Class", "File", "A%02d", "Body", "Foot", "Hand", "TriggerActivate"};
    writeLevel();
    EXPECT_EQ(verify(), report({.values = "WARNING: Missing instance \"Door+Gate\", used in \"Lever\", value "
                                          "TriggerActivate\n"
                                          "WARNING: Unknown value 'Oddity' found in \"Lever\".\n"}));
}

TEST_F(LevelVerification, TexturesMissingFromThePid)
{
    Mesh& cave = addMesh("Walls");
    // Six materials, six outcomes: rock is in the PID under another factor and is reported, moss
    // is absent and reported with its bump map, water and lava are on the ignore list, glow is
    // found, and the material without a texture is passed over.
    cave.materials = {Material{"Map\\cave\\rock.bmp", "", ""}, Material{"Map\\cave\\moss.bmp", "", "Map\\cave\\bump.bmp"},
                      Material{"Map\\cave\\water.bmp", "", ""}, Material{"Map\\cave\\lava.bmp", "", ""},
                      Material{"Map\\cave\\glow.bmp", "", ""}, Material{}};
    // This mesh was added without a class, so the table is created here before a value is put into
    // it.
    cave.values = std::make_unique<ValueTable>(ValueType::Group, "Walls");
    // The factor goes into the texture id, so the PID has to hold the textures of this mesh under
    // 0.5 to count as having them.
    setFloatValue(*cave.values, "Diffuse", 0.5f);
    place("Walls", cave);
    // Meshes the game does not draw are not looked at.
    Mesh& hidden = addMesh("Ghost", "CInstance");
    hidden.values->children.push_back(std::make_unique<Value>(ValueType::Bool, "Visible"));
    hidden.materials = {Material{"Map\\cave\\ghost.bmp", "", ""}};
    place("Ghost", hidden);
    Mesh& dollar = addMesh("$Box");
    dollar.materials = {Material{"Map\\cave\\box.bmp", "", ""}};
    place("$Box", dollar);
    // Left out because of its class: nothing hides this mesh by value or by name, and its texture
    // is absent from the PID, yet no warning is expected.
    Mesh& magnet = addMesh("Magnet", "CMagnet");
    magnet.materials = {Material{"Map\\cave\\magnet.bmp", "", ""}};
    place("Magnet", magnet);

    pid.entries.push_back(TextureEntry{.textureId = textureIdOf(0.5f, "Map\\cave\\glow.bmp", "")});
    // The same name with another diffuse factor is another texture.
    pid.entries.push_back(TextureEntry{.occlusion = 0x2000000, .textureId = textureIdOf(1.0f, "Map\\cave\\rock.bmp", "")});
    // The third entry is called entry 2 in the warning because the count starts at 0. The
    // occlusion values of the two entries before it, zero and 0x2000000, are both accepted.
    pid.entries.push_back(TextureEntry{.occlusion = 7, .textureId = 1});
    // Two textures are ignored, but the report has one note for them together.
    ignoreTextures = {"Map\\cave\\water.bmp", "Map\\cave\\lava.bmp"};
    writeLevel();
    EXPECT_EQ(verify(),
              report({.pid = "WARNING: Unexpected PID occlusion value in entry 2.\n"
                             "WARNING: PID might be missing texture \"Map\\cave\\rock.bmp\" in mesh Walls\n"
                             "WARNING: PID might be missing texture \"Map\\cave\\moss.bmp\" (bumpmap "
                             "\"Map\\cave\\bump.bmp\") in mesh Walls\n"
                             "NOTE: Some textures known to cause verification problems were ignored. (see file "
                             "\"Pondrel.ignoretextures.txt\")\n"}));
}

TEST_F(LevelVerification, RecordsPastTheEndOfThePages)
{
    // Rows of 64 bytes every 512: the record ends at 63 x 512 + 64 = 32320.
    pid.entries.push_back(TextureEntry{.swpOffset = 0, .width = 64, .height = 64, .pitch = 512, .bitsPerPixel = 8});
    // One byte short of the record's end at 32320, which is enough for the error. The file of
    // exactly 32320 bytes that follows is accepted, so the end may equal the length.
    writeLevel(32319);
    EXPECT_EQ(verify(), report({.pages = "ERROR: 1 PID entries extended past end of SWP\n"}));
    writeLevel(32320);
    EXPECT_EQ(verify(), report({}));

    // With an SPZ its size word counts, and a word unlike the SWP's length is warned about.
    writeLevel(32319);
    // The file itself is written by the next statement; setting the path is what makes the check
    // use its size word.
    level.spzPath = (dir / "cave-130.spz").string();
    // The length is passed explicitly because the bytes include zeros, which would end an ordinary
    // string. Read with the lowest byte first, they make 0x00010000. The record ending at 32320
    // fits into that, so no page error is expected although the SWP file is a byte too short.
    std::ofstream(level.spzPath, std::ios::binary).write("\x00\x00\x01\x00", 4);  // 65536
    EXPECT_EQ(verify(), report({.pages = "WARNING: SWP file will be overwritten.\n         (Size at beginning of SPZ "
                                         "does not match size of SWP file)\n"}));
    // Opening the file again replaces the earlier word. The record now goes past 16 bytes, and the
    // error names the SPZ in place of the SWP.
    std::ofstream(level.spzPath, std::ios::binary).write("\x10\x00\x00\x00", 4);  // 16
    EXPECT_EQ(verify(), report({.pages = "WARNING: SWP file will be overwritten.\n         (Size at beginning of SPZ "
                                         "does not match size of SWP file)\n"
                                         "ERROR: 1 PID entries extended past end of SPZ\n"}));

    // Without an SWP path the part is left out.
    level.swpPath.clear();
    level.spzPath.clear();
    // The GRF and the PID are still in place, so the run goes through its other parts, and just
    // the absence of this heading is checked.
    const std::string text = verify();
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Verifying SWP")));
}

TEST_F(LevelVerification, VerifyLevelFromTheSelectActionDialog)
{
    writeLevel();
    // The "%" line is a comment, so the list has no entries and the report gets no note about
    // ignored textures.
    std::ofstream(dir / "Pondrel.ignoretextures.txt") << "% none\n";
    std::ofstream(dir / "Pondrel.knownvalues.txt") << "Class\nFile\nA%02d\nBody\nFoot\nHand\n";
    ScriptedUserInterface ui;
    AppContext ctx(ui);
    // Both list files were written to this folder, and the run picks them up from here, as the
    // count at the end confirms for the known values.
    ctx.workingDirectory = dir;
    ctx.winePrefix = dir / "no-wine";
    // The expectations follow the order of the dialogs: the disclaimer, the choice of action, the
    // file, then the closing of the messages window. After that the loop asks for an action again,
    // so the script has to end with Exit or the run would not return.
    ui.expectMessageBox(QuestionId::Disclaimer);
    ui.expectSelectAction(SelectActionId::VerifyLevel);
    ui.expectFileChooser("Select Level", level.scnPath);
    ui.expectMessagesClose();
    ui.expectSelectAction(SelectActionId::Exit);
    EXPECT_EQ(runPondrel(ctx), 0);
    // Shows that no scripted answer was left over, which a return value of 0 alone would not
    // reveal.
    EXPECT_TRUE(ui.scriptDone());
    // The level's paths as the choice derives them: the folder in lower case.
    level.scnPath = toLowerAscii(dir.string()) + "/cave.scn";
    // These assignments have to come before report({}) is called, because its header is built from
    // the level's current paths.
    level.grfPath = toLowerAscii(dir.string()) + "/cave.grf";
    level.pidPath = toLowerAscii(dir.string()) + "/cave-130.pid";
    level.swpPath = toLowerAscii(dir.string()) + "/cave-130.swp";
    EXPECT_EQ(ui.lastWindowLines(),
              "Welcome to Pondrel.\nVerify Level: please select the level to verify.\n\n" + report({}));
    // One entry for each of the six lines written to the file above. The report stays free of
    // unknown-value warnings because they cover the values of the playable level.
    EXPECT_EQ(ctx.knownValues.size(), 6u);
}

}  // namespace
}  // namespace pondrel
