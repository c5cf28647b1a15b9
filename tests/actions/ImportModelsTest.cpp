// Import File and Import Directory as whole runs through the scripted platform: the exact text of
// the messages window, the questions asked, and the level's files read back afterwards.

#include "actions/ImportModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "platform/FileSystem.h"
#include "support/ActionFixture.h"
#include "support/TextureBytes.h"
#include "support/ThreeDsBytes.h"
#include "textures/TextureId.h"
#include "view/LevelView.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// A text model (block version) of one triangle mesh with one material and one instance.
std::string triangleModel(const std::string& mesh, const std::string& instance, const std::string& texture,
                          const std::string& position = "0 , 0 , 0")
{
    std::string text = "fileinfo\n{\n    formatversion = 1.0.2\n}\n";
    text += "material Paint\n{\n    colormap = " + texture + "\n}\n";
    text += "mesh " + mesh + "\n{\n    m = Paint\n    v = 0, 0, 0\n    v = 1, 0, 0\n    v = 0, 1, 0\n    t = 0, 0\n"
            "    n = 0, 0, 1\n    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n}\n";
    // An empty instance name leaves the block out. Cases that replace a mesh of the level use
    // this, so that only the level's own instance can place the new mesh.
    if (!instance.empty())
        text += "instance " + instance + "\n{\n    mesh = " + mesh + "\n    position = ( " + position + " )\n}\n";
    return text;
}

// For runs in which the texture has to be found. A model that names an absent picture gets a
// WARNING and an empty texture, and that also changes the wording of the save question.
void writeBmp(const std::string& path)
{
    test::writeFile(path, test::bmpFile(8, 8, 8, 256));
}

// Base of all the tests here, the table-driven ones included. A test writes model files, queues
// the dialogs in the order they will come, runs the import, and then reads the window and the
// saved level.
class ImportModels : public test::PlayableLevelAction {
protected:
    // The script's start of an Import File run: `file` is chosen, the options are confirmed after
    // `edit`. The questions of the run are scripted after it.
    void choose(const std::string& file, std::function<void(ImportOptionsFields&)> edit = {})
    {
        ui.expectFileChooser("Select import file", file);
        ui.expectImportOptions(std::move(edit));
    }
    // The false asks for a single file; directory runs call importModels themselves with true.
    ImportResult importFile() { return importModels(ctx, level, false); }
    // Gives the first match or null. The scene keeps ownership, so the result must not outlive it.
    Mesh* levelMesh(SceneFile& scene, const std::string& name)
    {
        for (auto& mesh : scene.meshes)
            if (mesh->name == name)
                return mesh.get();
        return nullptr;
    }
    Instance* levelInstance(SceneFile& scene, const std::string& name)
    {
        for (auto& instance : scene.instances)
            if (instance->name == name)
                return instance.get();
        return nullptr;
    }
};

// The preview before the save question is shown (the face shows views) and changes no line.
TEST_F(ImportModels, ImportFileOfATextModelSavesTheLevelWithItsTextureAndVerifiesIt)
{
    ctx.log.verbose = true;
    ui.showsLevelViews = true;
    // The position of 1, 2, 3 and the X offset of 10 set below give the 11, 2, 3 checked at the
    // end: the offset touches one axis only.
    write(models + "box.tpm", triangleModel("Box", "Box", "C:\\art\\Box.bmp", "1 , 2 , 3"));
    // The value is spelled "diffuse" here and must come back as "Diffuse". Its 0.5 also goes into
    // the texture's identifier.
    write(models + "box.values.txt", "group Box = {\n    string Class = \"CInstance\"\n    float diffuse = 0.5\n}\n");
    // The model asks for C:\art\Box.bmp, so finding this file shows that the model's folder is
    // searched by file name and that case does not matter.
    writeBmp(models + "box.bmp");
    choose(models + "box.tpm", [](ImportOptionsFields& f) { f.xOffset = "10"; });
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    const ImportResult result = importFile();
    EXPECT_EQ(result.outcome, ImportOutcome::Saved);

    const std::string text = windowText();
    const std::string lower = toLowerAscii(models);
    // The text is compared exactly up to the save of the level files; the later part is checked in
    // pieces below. If the marker is absent, find gives npos and substr returns the whole window,
    // so a failure shows everything that was printed.
    EXPECT_EQ(text.substr(0, text.find("Saving GRF")),
              "Loading level...\n"
              "File: \"" + level.scnPath + "\"\n"
              "\nLoading object import files...\n"
              "File: \"" + models + "box.tpm\"\n"
              "File: \"" + models + "box.values.txt\"\n"
              "  Value: Box\n"
              "  Mesh: Box\n"
              "  Instance: Box\n"
              "\nImporting meshes...\n"
              "  Added mesh: Box, type2, hasValues\n"
              "Added 1 new meshes, replaced 0 meshes, skipped 0 existing meshes.\n"
              "\nImporting instances...\n"
              "  Added instance: Box\n"
              "Added 1 new instances, replaced 0 instances, skipped 0 existing instances.\n"
              "\nLoading textures...\n"
              "  Texture: " + lower + "Box.bmp  \n"
              "Added 1 new textures, replaced 0 textures, skipped 0 existing textures.\n"
              "\nContinue with level save?\n"
              "Backup of the level's files: \"" + (dir / "data" / "cave.pondrel-backups" / "1").string() + "\"\n"
              "\nSaving PID and SWP...\n"
              "  Added Texture: Map\\cave\\Box.bmp  \n");
    // One string covers all three lines, which fixes their order: GRF, then SCN, then the closing
    // word.
    EXPECT_NE(text.find("Saving GRF \"" + level.grfPath + "\"...\nSaving SCN \"" + level.scnPath + "\"...\ndone.\n"),
              std::string::npos);
    EXPECT_NE(text.find("Finished verification."), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    // A single title means the preview was opened once.
    EXPECT_EQ(ui.levelViewTitles, (std::vector<std::string>{"cave with the import"}));

    // The saved level reads back with the imported mesh, its corrected value name, the placed
    // instance and the texture in the index under the identifier of its new name.
    const auto scene = readLevel();
    Mesh* box = levelMesh(*scene, "Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->materials.at(0).colourMap, "Map\\cave\\Box.bmp");
    EXPECT_TRUE(isFloatValue(box->values.get(), "Diffuse"));
    Instance* instance = levelInstance(*scene, "Box");
    ASSERT_NE(instance, nullptr);
    // Compares the pointers, so the instance must be tied to this very mesh object and not merely
    // to one of the same name.
    EXPECT_EQ(instance->mesh, box);
    EXPECT_EQ(instance->position, (Vec3{11, 2, 3}));
    TextureDatabase pid;
    ASSERT_EQ(pid.readPid(level.pidPath).message(), "");
    // The first argument is the mesh's diffuse. With 1.0 the identifier would be another one and
    // the record would not be found.
    const std::uint32_t id = textureIdOf(0.5f, "Map\\cave\\Box.bmp", "");
    EXPECT_TRUE(std::any_of(pid.entries.begin(), pid.entries.end(), [&](const TextureEntry& e) { return e.textureId == id; }));
    EXPECT_GT(fs::file_size(level.swpPath), 0u);
}

TEST_F(ImportModels, ImportDirectoryLoadsGrfFilesThen3dsFilesThenTextModels)
{
    // The file names a, b and c run against the expected order of loading, so a loader that sorted
    // by name alone would fail.
    write(models + "a.tpm", triangleModel("Tpm", "TpmI", "t.bmp"));
    fs::copy_file(fs::path(PONDREL_EXAMPLES) / "models" / "barrel.3ds", models + "b.3ds");
    // No names file is copied for this model, so the group has to use the name BARREL that the 3DS
    // file itself holds.
    write(models + "b.values.txt", "group BARREL = {\n    string Class = \"CInstance\"\n}\n");
    {
        SceneFile grf;
        test::placeMesh(grf, "GrfI", test::addTriangleMesh(grf, "Grf", "CInstance"));
        SceneWriter writer(nullptr);
        ASSERT_EQ(writer.write(grf, models + "c.grf").message(), "");
    }
    ui.expectFileChooser("Select any file from import directory", models + "a.tpm");
    ui.expectImportOptions();
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::No);
    const ImportResult result = importModels(ctx, level, true);
    EXPECT_EQ(result.outcome, ImportOutcome::Declined);
    const std::string text = windowText();
    const std::string lower = toLowerAscii(models);
    const auto grf = text.find("File: \"" + lower + "c.grf\"");
    const auto threeDs = text.find("File: \"" + lower + "b.3ds\"");
    // No value file is written for a.tpm, so the window may not mention one. In that case the
    // check falls back to the heading of the merge step, which has to come after the 3DS file.
    const auto tpmValues = text.find("a.values.txt");
    ASSERT_NE(grf, std::string::npos) << text;
    ASSERT_NE(threeDs, std::string::npos) << text;
    EXPECT_LT(grf, threeDs);
    EXPECT_LT(threeDs, tpmValues == std::string::npos ? text.find("Importing meshes") : tpmValues);
    // One mesh from each of the three formats, which shows that none of the files was passed over.
    EXPECT_NE(text.find("Added 3 new meshes, replaced 0 meshes, skipped 0 existing meshes.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Added 3 new instances, replaced 0 instances, skipped 0 existing instances.\n"), std::string::npos);
    EXPECT_NE(text.find("Save level canceled.\n"), std::string::npos);
}

TEST_F(ImportModels, ADirectoryWithoutModelsLeavesTheLevelUnchanged)
{
    write(models + "readme.txt", "no models here");
    // Taken before the run, as the comparison at the end needs the level's bytes from before the
    // import could touch them.
    const std::string before = levelBytes();
    ui.expectFileChooser("Select any file from import directory", models + "readme.txt");
    ui.expectImportOptions();
    // A save question is not scripted: with nothing added or replaced, the run ends without
    // asking.
    EXPECT_EQ(importModels(ctx, level, true).outcome, ImportOutcome::Unchanged);
    EXPECT_EQ(windowText(), "Loading level...\nFile: \"" + level.scnPath +
                                "\"\n\nLoading object import files...\n"
                                "\nImporting meshes...\nAdded 0 new meshes, replaced 0 meshes, skipped 0 existing meshes.\n"
                                "\nImporting instances...\nAdded 0 new instances, replaced 0 instances, skipped 0 existing "
                                "instances.\n"
                                "\nLoading textures...\nAdded 0 new textures, replaced 0 textures, skipped 0 existing "
                                "textures.\n"
                                "\nLevel is unchanged, nothing to save.\n");
    EXPECT_EQ(levelBytes(), before);
}

TEST_F(ImportModels, CancellingTheFileDialogOrTheOptionsAbortsAndRemembersOnlyAChosenPath)
{
    // An empty path stands for a cancelled dialog.
    ui.expectFileChooser("Select import file", "");
    EXPECT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::Aborted);
    EXPECT_EQ(windowText(), "Load aborted.\n");
    // The fallback "none" comes back, so the cancelled dialog stored no path.
    EXPECT_EQ(ctx.settings->getString("Paths", "3dsImportPath", "none", 260), "none");

    // x.tpm is never written. Its path is remembered all the same, because that happens once the
    // file is chosen, before the options are confirmed and before any model is read.
    ui.expectFileChooser("Select import file", models + "x.tpm");
    ui.expectImportOptionsCancel();
    EXPECT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::Aborted);
    EXPECT_EQ(windowText(), "Load aborted.\nLoad aborted.\n");
    EXPECT_EQ(ctx.settings->getString("Paths", "3dsImportPath", "none", 260), models + "x.tpm");
    // The next dialog starts where the last choice was.
    ui.expectFileChooser("Select import file", "");
    // The outcome does not matter here; the run is made only to see which folder and file name the
    // dialog is opened with.
    importModels(ctx, level, false);
    EXPECT_EQ(ui.fileChoosers().back().initialDirectory, models);
    EXPECT_EQ(ui.fileChoosers().back().initialFileName, "x.tpm");
}

TEST_F(ImportModels, ProblemsMakeTheSaveQuestionWarnAndNoLeavesEveryFileAsItWas)
{
    // The picture is not written, and this alone makes the run count as one with problems.
    write(models + "box.tpm", triangleModel("Box", "Box", "missing.bmp"));
    const std::string before = levelBytes();
    choose(models + "box.tpm");
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::No);
    EXPECT_EQ(importFile().outcome, ImportOutcome::Declined);
    const std::string text = windowText();
    EXPECT_NE(text.find("      WARNING: could not find \"missing.bmp\" in texture path \"" + toLowerAscii(models) +
                        "\", texture set to empty.\n"),
              std::string::npos)
        << text;
    // This paragraph takes the place of the plain "Continue with level save?" line.
    EXPECT_NE(text.find("\nThere were NOTEs, WARNINGs, or ERRORs.\nPlease review the above messages and then select an "
                        "option from the message box.\nSave level canceled.\n"),
              std::string::npos)
        << text;
    // The question keeps its identifier and only its text changes, so the script above expects the
    // same question as in a clean run.
    EXPECT_EQ(ui.messageBoxes().back().request.text,
              "The level may not behave as expected. Please review the messages window.\n\nDo you want to continue "
              "with level save?");
    EXPECT_EQ(levelBytes(), before);
}

// The 3DS model's mesh has no node to place it; its points span 4 units, so the conversion fits
// it into a box of half-size 1 and keeps 2 as the scale of the instances it gets.
TEST_F(ImportModels, MeshesWithoutInstancesAreOfferedInstancesAtTheOriginWithTheMeshsScale)
{
    ctx.log.verbose = true;
    auto model = test::newLib3dsFile();
    test::addMesh(*model, "Loose", {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{{0, 1, 2}, ""}});
    ASSERT_TRUE(test::save(*model, models + "loose.3ds"));
    choose(models + "loose.3ds");
    // The script follows the order of the run: instances for unused meshes are offered first, so
    // that a Yes is already part of what the save question is about.
    ui.expectMessageBox(QuestionId::AddUnusedInstances, Answer::Yes);
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    EXPECT_EQ(importFile().outcome, ImportOutcome::Saved);
    EXPECT_NE(windowText().find("  Created instance Loose for unused mesh Loose\n"), std::string::npos) << windowText();
    const auto scene = readLevel();
    Instance* loose = levelInstance(*scene, "Loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->position, (Vec3{0, 0, 0}));
    // Half of the 4 units spanned is 2. The mesh was shrunk by that factor, so an instance of
    // scale 2 shows the model at its original size.
    EXPECT_EQ(loose->scale, 2.0f);
    EXPECT_EQ(loose->mesh, levelMesh(*scene, "Loose"));
}

TEST_F(ImportModels, AModelThatCannotBeReadIsReportedAndSkipped)
{
    // GRF files are loaded before text models, so the failure comes first and good.tpm is read
    // only if the run goes on after it.
    write(models + "broken.grf", "not a scene file at all");
    write(models + "good.tpm", triangleModel("Good", "Good", "g.bmp"));
    writeBmp(models + "g.bmp");
    ui.expectFileChooser("Select any file from import directory", models + "good.tpm");
    ui.expectImportOptions();
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::No);
    const ImportResult result = importModels(ctx, level, true);
    EXPECT_TRUE(result.modelUnreadable);
    const std::string text = windowText();
    // The reason after the colon is left open; only the path and the start of the message are
    // fixed.
    EXPECT_NE(text.find("      ERROR: could not read \"" + toLowerAscii(models) + "broken.grf\": "), std::string::npos) << text;
    EXPECT_NE(text.find("Added 1 new meshes"), std::string::npos) << text;
}

TEST_F(ImportModels, AValueWithAZeroByteIsRefusedAndTheSavedLevelReadsBack)
{
    // Names and strings end at a zero byte in the level's files: such a value is refused where
    // it is read, and the level saved without it reads back.
    for (const char* file : {"barrel.3ds", "barrel.names.txt", "Barrel wood.bmp"})
        fs::copy_file(fs::path(PONDREL_EXAMPLES) / "models" / file, models + file);
    // An array and not a pointer, because its size is needed to get past the zero byte inside the
    // second string.
    const char values[] = "group Barrel = {\n    string Class = \"CInstance\"\n}\n"
                          "group Other = {\n    string Class = \"x\0y\"\n}\n";
    // The length is given explicitly. A string built from the pointer alone would end at the inner
    // zero byte and the case would test nothing; the minus 1 drops only the terminator that the
    // compiler adds.
    write(models + "barrel.values.txt", std::string(values, sizeof values - 1));
    choose(models + "barrel.3ds");
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    EXPECT_EQ(importFile().outcome, ImportOutcome::Saved);
    EXPECT_NE(windowText().find("      ERROR: value Other in file \"" + models + "barrel.values.txt\" (line 4) holds a "
                                "zero byte. (skipping)\n"),
              std::string::npos)
        << windowText();
    const auto scene = readLevel();
    // The good group in the same file is still applied: only the value with the zero byte is left
    // out.
    EXPECT_EQ(getClassName(levelMesh(*scene, "Barrel")->values.get()), "CInstance");
}

// ---- The merge rules: each case imports one text model into the playable level (its meshes
// are Sky, Ground, Hero and Part, each placed by an instance of its name, and what the case adds)
// and saves it; the level is then read back from its GRF.

struct MergeCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores, as GoogleTest demands.
    const char* name;
    std::string model;   // the text model
    std::string values;  // its value file
    std::function<void(ImportOptionsFields&)> options;
    // Searched for as one piece of the window's text, so it may run over several lines and then
    // fixes that they follow each other. Empty means no check.
    std::string expectedLine;  // a line the window must show (verbose)
    // Receives the level read back after the save. That scene is a temporary, so nothing in it may
    // be kept after the call.
    std::function<void(SceneFile&)> check;
    bool leavesAMeshUnused = false;  // the question about meshes without instances comes (answered No)
    std::function<void(SceneFile&)> level = {};  // changes the playable level before the import
};

// The fixture is not a parameterized one, so the parameter interface is added beside it. That lets
// the table cases use choose and importFile like the plain tests.
class MergeRules : public ImportModels, public ::testing::WithParamInterface<MergeCase> {};

// Runs one row of the table: it changes the level if the row asks for that, writes the model and
// its values, scripts the dialogs, imports, and hands the saved level to the row's check.
TEST_P(MergeRules, Apply)
{
    const MergeCase& c = GetParam();
    // An empty function counts as false, and then the level is used as the fixture left it.
    // Otherwise a new playable level is built, changed and saved in its place before the import
    // loads it.
    if (c.level) {
        SceneFile scene;
        test::buildPlayableLevel(scene);
        c.level(scene);
        saveLevel(scene);
    }
    ctx.log.verbose = true;
    write(models + "m.tpm", c.model);
    // Without values no file is written at all, so such a row also covers a model that has no
    // value file.
    if (!c.values.empty())
        write(models + "m.values.txt", c.values);
    choose(models + "m.tpm", c.options);
    // Has to be queued before the save question, since it is asked first.
    if (c.leavesAMeshUnused)
        ui.expectMessageBox(QuestionId::AddUnusedInstances, Answer::No);
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    EXPECT_EQ(importFile().outcome, ImportOutcome::Saved);
    if (!c.expectedLine.empty()) {
        EXPECT_NE(windowText().find(c.expectedLine), std::string::npos) << windowText();
    }
    c.check(*readLevel());
}

// Throws when the name is absent, so the checks can use the result without testing for null;
// GoogleTest reports the exception as a failure of that case. With equal names the first instance
// is taken.
Instance& instanceNamed(SceneFile& scene, const std::string& name)
{
    for (auto& instance : scene.instances)
        if (instance->name == name)
            return *instance;
    throw std::runtime_error("no instance " + name);
}

// Gives the first index of the name, or the number of meshes if there is none.
std::size_t meshIndex(SceneFile& scene, const std::string& name)
{
    for (std::size_t i = 0; i < scene.meshes.size(); ++i)
        if (scene.meshes[i]->name == name)
            return i;
    return scene.meshes.size();
}

// to_string writes six decimals, so -2 becomes "-2.000000" in the value file.
std::string scaled(const std::string& mesh, float scale)
{
    return "group " + mesh + " = {\n    float ext_ImportScale = " + std::to_string(scale) + "\n}\n";
}

// Fixed indices in the checks follow the order of the playable level: Sky 0, Ground 1, Hero 2,
// Part 3, for meshes and instances alike. Whatever a row adds starts at 4.
const MergeCase kMergeCases[] = {
    {"ExistingMeshIsKeptAndImportedInstancesPlaceIt", triangleModel("Part", "NewPart", "p.bmp"), "", {},
     "  Did not replace existing mesh: Part\n",
     [](SceneFile& s) {
         // The imported Part is dropped, but its instance is kept and tied to the level's own
         // Part. The count of 4 then shows that no second mesh slipped in.
         EXPECT_EQ(instanceNamed(s, "NewPart").mesh, s.meshes[meshIndex(s, "Part")].get());
         EXPECT_EQ(s.meshes.size(), 4u);
     }},
    {"ReplacedMeshKeepsItsPlaceAndTheLevelsInstancesUseIt", triangleModel("Hero", "", "h.bmp"), "",
     [](ImportOptionsFields& f) { f.replaceMeshes = true; },
     "  Replaced mesh: Hero, type2\nAdded 0 new meshes, replaced 1 meshes, skipped 0 existing meshes.\n",
     [](SceneFile& s) {
         // Asserted, because the lines below reach the mesh by index 2. The model has no instance,
         // so the one that places the new mesh is the level's own.
         ASSERT_EQ(meshIndex(s, "Hero"), 2u);
         EXPECT_EQ(instanceNamed(s, "Hero").mesh, s.meshes[2].get());
         EXPECT_TRUE(s.meshes[2]->values == nullptr);  // the new mesh, not the old one with its class
     }},
    {"NamesThatDifferInCaseAreDifferentMeshes", triangleModel("part", "part", "p.bmp"), "", {},
     "  Added mesh: part, type2\n", [](SceneFile& s) { EXPECT_EQ(s.meshes.size(), 5u); }},
    {"ExistingInstanceIsSkippedWithoutReplaceInstances", triangleModel("Rock", "Part", "r.bmp", "5 , 5 , 5"), "", {},
     "  Did not replace existing instance: Part\nAdded 0 new instances, replaced 0 instances, skipped 1 existing "
     "instances.\n",
     [](SceneFile& s) { EXPECT_EQ(instanceNamed(s, "Part").position, (Vec3{0, 0, 0})); }, true},
    {"ExistingInstanceIsReplacedInItsPlace", triangleModel("Rock", "Part", "r.bmp", "5 , 5 , 5"), "",
     [](ImportOptionsFields& f) { f.replaceInstances = true; },
     "  Replaced instance: Part\nAdded 0 new instances, replaced 1 instances, skipped 0 existing instances.\n",
     [](SceneFile& s) {
         // Index 3 is the place the old instance had. It now shows Rock, so the level's mesh Part
         // has lost its only instance; that is why this row expects the question about unused
         // meshes.
         EXPECT_EQ(s.instances[3]->name, "Part");
         EXPECT_EQ(s.instances[3]->position, (Vec3{5, 5, 5}));
         EXPECT_EQ(s.instances[3]->mesh->name, "Rock");
     },
     true},
    {"NegativeImportScaleIsMadePositiveAndOffsetsFollowTheScaling",
     triangleModel("Rock", "Rock", "r.bmp", "1 , 2 , 3"), scaled("Rock", -2.0f),
     [](ImportOptionsFields& f) {
         f.xOffset = "10";
         f.zOffset = "-1";
     },
     "  Added instance: Rock  (ImportScale=2)\n",
     [](SceneFile& s) {
         // The sign of -2 is dropped and the position scaled first: 1, 2, 3 becomes 2, 4, 6. The
         // offsets 10 and -1 are added after that, giving 12, 4, 5. Offsets added before the
         // scaling would give 22 for X.
         EXPECT_EQ(instanceNamed(s, "Rock").position, (Vec3{12, 4, 5}));
         EXPECT_EQ(instanceNamed(s, "Rock").scale, 2.0f);
     }},
    {"ZeroImportScaleCountsAsOne", triangleModel("Rock", "Rock", "r.bmp", "1 , 2 , 3"), scaled("Rock", 0.0f), {},
     "  Added instance: Rock  (ImportScale=1)\n",
     [](SceneFile& s) { EXPECT_EQ(instanceNamed(s, "Rock").position, (Vec3{1, 2, 3})); }},
    {"TheOptionScaleServesMeshesWithoutImportScale", triangleModel("Rock", "Rock", "r.bmp", "1 , 2 , 3"), "",
     [](ImportOptionsFields& f) { f.scale = "3"; }, "  Added instance: Rock\n",
     [](SceneFile& s) {
         // The option's 3 multiplies the position as well as the instance's scale. The expected
         // line has no "(ImportScale=...)" because that note appears only when the mesh itself
         // carries a scale.
         EXPECT_EQ(instanceNamed(s, "Rock").position, (Vec3{3, 6, 9}));
         EXPECT_EQ(instanceNamed(s, "Rock").scale, 3.0f);
     }},
    {"AddExtImportScaleWritesTheScaleSoTheSecondInstanceFindsIt",
     triangleModel("Rock", "Rock", "r.bmp") + "instance Rock2\n{\n    mesh = Rock\n}\n", "",
     [](ImportOptionsFields& f) {
         // Both settings are needed: the scale is what gets written, the flag is what writes it
         // into the mesh.
         f.scale = "2";
         f.addExtImportScale = true;
     },
     "  Added instance: Rock\n  Added instance: Rock2  (ImportScale=2)\n",
     [](SceneFile& s) {
         // The first instance takes 2 from the options and leaves it in the mesh; the second then
         // finds it there, so only the line of Rock2 shows the scale.
         EXPECT_EQ(getFloatValue(instanceNamed(s, "Rock").mesh->values.get(), "ext_ImportScale", 0), 2.0f);
     }},
    {"UseExtImportScaleCarriesNothingFromAMeshWithoutScale", triangleModel("Hero", "", "h.bmp"), "",
     [](ImportOptionsFields& f) {
         // The level's Hero has no scale in this row. The flag must then add no entry, not even
         // one holding a default.
         f.replaceMeshes = true;
         f.useExtImportScale = true;
     },
     "  Replaced mesh: Hero, type2\n",
     [](SceneFile& s) { EXPECT_FALSE(hasValue(s.meshes[2]->values.get(), "ext_ImportScale")); }},
    // The replacing Hero takes the old one's scale before the instances are merged, so the
    // imported instance of it is scaled by it too.
    {"UseExtImportScaleCarriesTheReplacedMeshsScale", triangleModel("Hero", "HeroCopy", "h.bmp", "1 , 2 , 3"), "",
     [](ImportOptionsFields& f) {
         f.replaceMeshes = true;
         f.useExtImportScale = true;
     },
     "  Added instance: HeroCopy  (ImportScale=2)\n",
     [](SceneFile& s) {
         // The imported model has no value file, so this 2 can only come from the mesh that was
         // replaced.
         EXPECT_EQ(getFloatValue(s.meshes[2]->values.get(), "ext_ImportScale", 0), 2.0f);
         // 1, 2, 3 times the carried scale of 2. If the instances were merged before the scale was
         // carried over, the position would stay 1, 2, 3.
         EXPECT_EQ(instanceNamed(s, "HeroCopy").position, (Vec3{2, 4, 6}));
         EXPECT_EQ(instanceNamed(s, "HeroCopy").scale, 2.0f);
     },
     false, [](SceneFile& level) { setMeshFloatValue(*level.meshes[2], "ext_ImportScale", 2.0f); }},
    // A level may hold two meshes of one name: the first is replaced, and its instance places the
    // new mesh.
    {"TheFirstLevelMeshOfANameIsReplaced", triangleModel("Twin", "", "t.bmp"), "",
     [](ImportOptionsFields& f) { f.replaceMeshes = true; }, "  Replaced mesh: Twin, type2\n",
     [](SceneFile& s) {
         // Four meshes of the playable level and two named Twin; the import replaces one of them
         // and adds none. Asserted because indices 4 and 5 are read next.
         ASSERT_EQ(s.meshes.size(), 6u);
         EXPECT_EQ(getClassName(s.meshes[4]->values.get()), "");  // the imported mesh, without values
         EXPECT_EQ(getClassName(s.meshes[5]->values.get()), "Second");
         // Each instance is tied to its own mesh although both names are equal, so the replacement
         // must go by the mesh object and not by its name.
         EXPECT_EQ(s.instances[4]->mesh, s.meshes[4].get());
         EXPECT_EQ(s.instances[5]->mesh, s.meshes[5].get());
     },
     false,
     [](SceneFile& level) {
         // The order of these two calls decides which Twin is the first: this one gets index 4,
         // the next gets 5.
         test::placeMesh(level, "Twin", test::addTriangleMesh(level, "Twin", "First"));
         test::placeMesh(level, "Twin", test::addTriangleMesh(level, "Twin", "Second"));
     }},
    {"InvalidGeometryTypeIsNotedAndKindTwoKept", triangleModel("Rock", "Rock", "r.bmp"),
     "group Rock = {\n    int ext_GeometryType = 3\n}\n", {},
     "  NOTE: Invalid ext_GeometryType value \"3\" in mesh Rock (must be 1 or 2).\n",
     [](SceneFile& s) { EXPECT_EQ(s.meshes[meshIndex(s, "Rock")]->geometryKind, 2); }},
    {"GeometryTypeOneIsTaken", triangleModel("Rock", "Rock", "r.bmp"), "group Rock = {\n    int ext_geometrytype = 1\n}\n",
     {}, "  Added mesh: Rock, type1, hasValues\n",
     [](SceneFile& s) { EXPECT_EQ(s.meshes[meshIndex(s, "Rock")]->geometryKind, 1); }},
};

// GoogleTest finds this function by the argument's type, so it must stay in the namespace of that
// type. Without it a failure would print the bytes of the struct instead of the row's name.
void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

// The last argument names each test after its row, where GoogleTest would otherwise use a running
// number.
INSTANTIATE_TEST_SUITE_P(Cases, MergeRules, ::testing::ValuesIn(kMergeCases),
                         [](const ::testing::TestParamInfo<MergeCase>& test) { return std::string(test.param.name); });

// The preview before the save highlights what the import brought: added meshes and instances,
// the level's instances of a replaced mesh, replaced instances and instances made for unused
// meshes; not what it skipped. The playable level places Sky, Ground, Hero and Part.
struct PreviewCase {
    const char* name;
    std::string model;
    std::function<void(ImportOptionsFields&)> options;
    // Without a value the question is not scripted, which means that the row leaves no mesh
    // unused.
    std::optional<Answer> unusedMeshes;  // the answer to the question about meshes without instances
    // Compared as a whole list, so an extra name or another order fails as well.
    std::vector<std::string> highlighted;  // the instances, in level order
};

void PrintTo(const PreviewCase& c, std::ostream* out) { *out << c.name; }

class SavePreview : public ImportModels, public ::testing::WithParamInterface<PreviewCase> {};

// Answers No to the save, as the preview is made before that question. The highlighting is then
// read from the view that the scripted platform kept.
TEST_P(SavePreview, HighlightsWhatTheImportBrought)
{
    const PreviewCase& c = GetParam();
    ui.showsLevelViews = true;
    write(models + "m.tpm", c.model);
    choose(models + "m.tpm", c.options);
    if (c.unusedMeshes)
        ui.expectMessageBox(QuestionId::AddUnusedInstances, *c.unusedMeshes);
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::No);
    importFile();
    // Asserted before the first view is used, and it also rules out a second preview.
    ASSERT_EQ(ui.levelViews.size(), 1u);
    // A cast to a reference throws if the view is of another type, so a wrong kind of view fails
    // the test at this point.
    const auto& view = dynamic_cast<const LevelView&>(*ui.levelViews[0]);
    std::vector<std::string> highlighted;
    for (const ViewInstance& instance : view.scene().instances)
        if (instance.highlighted)
            highlighted.push_back(instance.name);
    EXPECT_EQ(highlighted, c.highlighted);
}

// In the last two rows the imported instance has the name Part, which the level already uses. When
// it is replaced, Part now shows Rock and is highlighted, and the level's mesh Part is left
// unused. When it is skipped, Rock itself has no instance; the Yes makes one named Rock, and the
// level's Part stays without highlight because nothing about it changed.
const PreviewCase kPreviewCases[] = {
    {"AnAddedMeshAndItsInstance", triangleModel("Rock", "Rock", "r.bmp"), {}, {}, {"Rock"}},
    {"TheLevelsInstanceOfAReplacedMesh", triangleModel("Hero", "", "h.bmp"),
     [](ImportOptionsFields& f) { f.replaceMeshes = true; }, {}, {"Hero"}},
    {"AnInstanceOfAKeptMeshButNotTheMeshsOthers", triangleModel("Part", "NewPart", "p.bmp"), {}, {}, {"NewPart"}},
    {"AReplacedInstance", triangleModel("Rock", "Part", "r.bmp"), [](ImportOptionsFields& f) { f.replaceInstances = true; },
     Answer::No, {"Part"}},
    {"AnInstanceMadeForAnUnusedMeshButNotASkippedInstance", triangleModel("Rock", "Part", "r.bmp"), {}, Answer::Yes,
     {"Rock"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SavePreview, ::testing::ValuesIn(kPreviewCases),
                         [](const ::testing::TestParamInfo<PreviewCase>& row) { return std::string(row.param.name); });

// The preview needs a face that shows views and the setting [View] PreviewBeforeSave not 0; the
// question is asked the same either way.
TEST_F(ImportModels, ThePreviewComesOnlyWhereTheFaceShowsViewsAndTheSettingLetsIt)
{
    write(models + "m.tpm", triangleModel("Rock", "Rock", "r.bmp"));
    struct Row {
        bool faceShowsViews;
        const char* setting;  // null: not in the settings file
        std::size_t views;
    };
    // The row without a setting must stay first. The settings file keeps what an earlier row
    // wrote, so after one of the others the setting would no longer be absent.
    for (const Row& row : {Row{true, nullptr, 1}, Row{true, "1", 1}, Row{true, "0", 0}, Row{false, "1", 0}}) {
        SCOPED_TRACE(row.setting != nullptr ? row.setting : "absent");
        ui.showsLevelViews = row.faceShowsViews;
        // Views pile up from run to run; without this the count would include those of earlier
        // rows.
        ui.levelViews.clear();
        if (row.setting != nullptr) {
            ASSERT_TRUE(ctx.settings->writeString("View", "PreviewBeforeSave", row.setting));
        }
        choose(models + "m.tpm");
        ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::No);
        // Declining leaves the level as it was, so each row imports Rock as a new mesh again.
        // After a save the next row would meet an existing one.
        EXPECT_EQ(importFile().outcome, ImportOutcome::Declined);
        EXPECT_EQ(ui.levelViews.size(), row.views);
        // Checked for every row, so that a question left unasked is noticed here and is not
        // answered in the next row.
        EXPECT_TRUE(ui.scriptDone());
    }
}

TEST_F(ImportModels, AnInstanceScaleOfMinusAHalfWithScaleTwoBecomesOne)
{
    // The model places Rock three times: its own instance, one of scale 0 and one of scale -0.5.
    // All of them share the mesh's import scale of 2.
    write(models + "m.tpm", triangleModel("Rock", "Rock", "r.bmp") + "instance Flat\n{\n    mesh = Rock\n    scale = 0\n}\n"
                                                                     "instance Back\n{\n    mesh = Rock\n    scale = -0.5\n}\n");
    write(models + "m.values.txt", scaled("Rock", 2.0f));
    choose(models + "m.tpm");
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    EXPECT_EQ(importFile().outcome, ImportOutcome::Saved);
    const auto saved = readLevel();
    SceneFile& s = *saved;
    // -0.5 times 2 is -1, which is saved as 1.
    EXPECT_EQ(instanceNamed(s, "Back").scale, 1.0f);
    // 0 times 2 is still 0, and that is saved as 1. If the 0 were turned into 1 before the
    // multiplication, the result would be 2.
    EXPECT_EQ(instanceNamed(s, "Flat").scale, 1.0f);
}

}  // namespace
}  // namespace pondrel
