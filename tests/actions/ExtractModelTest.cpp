// Extract Model end to end: the prompt, the messages window's exact text, the two message boxes,
// the names that cannot become a file name, and the written GRF read back.

#include "actions/ExtractModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "shell/ActionLoop.h"
#include "support/ActionFixture.h"
#include "support/PlayableLevel.h"
#include "support/ValueTestSupport.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using test::ByLabel;

// The level "cave", in this order (positions in brackets):
//   Raptor-2 [5,5,5] and Raptor [10,20,30], of mesh Raptor: NumJoints, Rider = "Saddle",
//     Sound = "Lamp" (an unrelated instance), Missing = "Nobody" (no instance)
//   Stone; Saddle [10,20,35] names Strap [10,21,35], which names Saddle again
//   joints $JRaptorNeck [12,20,30], $JRaptorTail [8,20,30] (mesh Joint, whose Hidden = "Stone"
//     is not followed) and $jRaptorLeg (other case: no joint)
//   magnets MagnetA (MasterObject "Raptor") [10,20,40] and MagnetB (SlaveObject "raptor")
//   Lamp [100,100,100]; Rock [-1,-2,-3] without values
//   Cart [50,0,0] naming Wheel-1 [49,0,0] and Wheel-2 [51,0,0], both of mesh Wheel
void buildCave(SceneFile& scene)
{
    using Strings = std::vector<std::pair<std::string, std::string>>;
    auto mesh = [&scene](const std::string& name, const Strings& strings) -> Mesh& {
        Mesh& made = test::addTriangleMesh(scene, name);
        if (!strings.empty())
            made.values = std::make_unique<ValueTable>(ValueType::Group, name);
        for (const auto& [value, text] : strings)
            setStringValue(*made.values, value, text);
        return made;
    };
    auto place = [&scene](const std::string& name, Mesh& of, Vec3 at) -> Instance& {
        Instance& placed = test::placeMesh(scene, name, of);
        placed.position = at;
        return placed;
    };
    Mesh& raptor =
        mesh("Raptor", {{"Class", "CInstance"}, {"Rider", "Saddle"}, {"Sound", "Lamp"}, {"Missing", "Nobody"}});
    setIntValue(*raptor.values, "NumJoints", 2);
    place("Raptor-2", raptor, {5, 5, 5});
    place("Stone", mesh("Stone", {}), {0, 0, 0});
    Instance& base = place("Raptor", raptor, {10, 20, 30});
    base.rotation = {0.5f, 0, 1};
    base.scale = 2;
    place("Saddle", mesh("Saddle", {{"Strap", "Strap"}}), {10, 20, 35});
    place("Strap", mesh("Strap", {{"Saddle", "Saddle"}}), {10, 21, 35});
    Mesh& joint = mesh("Joint", {{"Hidden", "Stone"}});
    place("$JRaptorNeck", joint, {12, 20, 30});
    place("$JRaptorTail", joint, {8, 20, 30});
    place("$jRaptorLeg", joint, {9, 20, 30});
    place("MagnetA", mesh("MagnetA", {{"Class", "CMagnet"}, {"MasterObject", "Raptor"}}), {10, 20, 40});
    place("MagnetB", mesh("MagnetB", {{"Class", "CMagnet"}, {"SlaveObject", "raptor"}}), {10, 20, 41});
    place("Lamp", mesh("Lamp", {}), {100, 100, 100});
    place("Rock", mesh("Rock", {}), {-1, -2, -3});
    place("Cart", mesh("Cart", {{"Left", "Wheel-1"}, {"Right", "Wheel-2"}}), {50, 0, 0});
    Mesh& wheel = mesh("Wheel", {});
    place("Wheel-1", wheel, {49, 0, 0});
    place("Wheel-2", wheel, {51, 0, 0});
}

std::string number(float value) { return test::floatText(value); }

// A GRF as "meshes | instances": mesh names, then each instance as name(x,y,z), in file order.
std::string contentsOf(const fs::path& grf)
{
    SceneFile scene;
    SceneReader reader(nullptr);
    if (const Result<> read = reader.read(scene, grf); !read)
        return "unreadable: " + read.message();
    std::string text;
    for (const auto& mesh : scene.meshes)
        text += mesh->name + " ";
    text += "|";
    for (const auto& instance : scene.instances) {
        const Vec3& p = instance->position;
        text += " " + instance->name + "(" + number(p.x) + "," + number(p.y) + "," + number(p.z) + ")";
    }
    return text;
}

// Lamp is in only because a value of the Raptor's mesh happens to name it; Raptor-2, $jRaptorLeg,
// MagnetB and Stone (named by a joint's value) are not part of the model.
const char* const kRaptorModel =
    "Raptor Saddle Strap Joint MagnetA Lamp | Raptor(0,0,0) Saddle(0,0,5) Strap(0,1,5) $JRaptorNeck(2,0,0) "
    "$JRaptorTail(-2,0,0) MagnetA(0,0,10) Lamp(90,80,70)";

class ExtractModelTest : public test::ActionFixture {
protected:
    void SetUp() override
    {
        ActionFixture::SetUp();
        SceneFile scene;
        buildCave(scene);
        SceneWriter writer(nullptr);
        ASSERT_EQ(writer.write(scene, level.grfPath).message(), "");
    }

    ExtractOutcome extract(const std::string& answer)
    {
        ui.expectTextPrompt(answer);
        return extractModel(ctx, level, ctx.baseDirectory, nullptr);
    }
    // The files of the base directory (the level's folder aside).
    std::vector<std::string> baseFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename() != "data")
                names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ExtractModelTest, WritesTheModelWithPartsJointsAndMagnetsRelativeToTheBaseInstance)
{
    const std::string levelBytes = fileText(level.grfPath);
    EXPECT_EQ(extract("Raptor-2"), ExtractOutcome::Written);
    const fs::path out = dir / "Raptor-2.grf";
    EXPECT_EQ(ui.lastWindowLines(), "Model to export: \"Raptor-2\"\n"
                                    "Loading level...\n"
                                    "Adding objects to output grf...\n"
                                    "  Mesh: Raptor\n"
                                    "  Mesh: Saddle\n"
                                    "  Mesh: Strap\n"
                                    "  Mesh: Joint\n"
                                    "  Mesh: MagnetA\n"
                                    "  Mesh: Lamp\n"
                                    "  Instance: Raptor\n"
                                    "  Instance: Saddle\n"
                                    "  Instance: Strap\n"
                                    "  Instance: $JRaptorNeck\n"
                                    "  Instance: $JRaptorTail\n"
                                    "  Instance: MagnetA\n"
                                    "  Instance: Lamp\n"
                                    "Writing grf to: \"" +
                                        out.string() + "\"\ndone.\n");
    EXPECT_TRUE(ui.messageBoxes().empty());
    EXPECT_EQ(contentsOf(out), kRaptorModel);

    // Rotation, scale, values and geometry go along unchanged; the level's own file is untouched.
    SceneFile model;
    ASSERT_TRUE(SceneReader(nullptr).read(model, out));
    const Instance& base = *model.instances.front();
    EXPECT_EQ(base.rotation, (Vec3{0.5f, 0, 1}));
    EXPECT_EQ(base.scale, 2.0f);
    EXPECT_TRUE(isStringValueEqual(base.mesh->values.get(), "Rider", "Saddle"));
    EXPECT_TRUE(hasValue(base.mesh->values.get(), "NumJoints", ValueType::Int));
    EXPECT_EQ(base.mesh->faces.size(), 1u);
    EXPECT_EQ(fileText(level.grfPath), levelBytes);
}

// In the window the prompt offers the models that can be extracted, those whose base instance is
// in the level; Cancel ends the action with nothing written.
TEST_F(ExtractModelTest, ThePromptOffersTheBaseInstancesAndCancelWritesNothing)
{
    ui.showsCompletions = true;
    ui.expectTextPromptCancel();
    EXPECT_EQ(extractModel(ctx, level, ctx.baseDirectory, nullptr), ExtractOutcome::Cancelled);
    EXPECT_EQ(ui.lastWindowLines(), "Extract model cancelled.\n");
    ASSERT_EQ(ui.promptCompletions.size(), 1u);
    EXPECT_EQ(ui.promptCompletions[0], (std::vector<std::string>{"Stone", "Raptor", "Saddle", "Strap", "MagnetA",
                                                                 "MagnetB", "Lamp", "Rock", "Cart"}));
    EXPECT_TRUE(baseFiles() == (std::vector<std::string>{"Pondrel.ignoretextures.txt", "Pondrel.knownvalues.txt"}));

    // Read before the prompt, the level gives the same lines as when it is read after it.
    EXPECT_EQ(extract("Raptor-2"), ExtractOutcome::Written);
    EXPECT_THAT(ui.lastWindowLines(),
                ::testing::StartsWith("Extract model cancelled.\nModel to export: \"Raptor-2\"\nLoading level...\nAdding"));
}

TEST_F(ExtractModelTest, WithoutVerboseTheMeshAndInstanceLinesAreLeftOut)
{
    ctx.log.verbose = false;
    EXPECT_EQ(extract("Cart"), ExtractOutcome::Written);
    EXPECT_EQ(ui.lastWindowLines(), "Model to export: \"Cart\"\nLoading level...\nAdding objects to output grf...\n"
                                    "Writing grf to: \"" +
                                        (dir / "Cart.grf").string() + "\"\ndone.\n");
}

struct ModelCase {
    std::string label;
    std::string answer;
    ExtractOutcome outcome;
    std::string box;       // the message box's text, or "" for none
    std::string contents;  // the written file as contentsOf() gives it, or "" for none
    Answer button = Answer::Ok;  // closes the box: which one makes no difference
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.label; }

const std::vector<ModelCase> kModelCases = {
    {"NamingTheBaseInstanceItself", "Raptor", ExtractOutcome::Written, "", kRaptorModel},
    {"NamingAnotherInstanceOfTheMesh", "Raptor-2", ExtractOutcome::Written, "", kRaptorModel},
    {"NameInOtherCaseFindsNothing", "raptor", ExtractOutcome::InstanceNotFound,
     "Could not find instance with that name.", "", Answer::Cancel},
    {"NameOfNoInstance", "Nobody", ExtractOutcome::InstanceNotFound, "Could not find instance with that name.", ""},
    {"NoInstanceNamedAfterTheMesh", "Wheel-1", ExtractOutcome::NoBaseInstance, "Could not find base instance.", "",
     Answer::Cancel},
    {"NoBaseInstanceClosedWithOk", "Wheel-2", ExtractOutcome::NoBaseInstance, "Could not find base instance.", ""},
    {"ModelWithoutValuesIsOneInstanceAndOneMesh", "Rock", ExtractOutcome::Written, "", "Rock | Rock(0,0,0)"},
    {"InstancesSharingAMeshGiveItOnce", "Cart", ExtractOutcome::Written, "",
     "Cart Wheel | Cart(0,0,0) Wheel-1(-1,0,0) Wheel-2(1,0,0)"},
    {"InstancesNamingEachOtherAreWrittenOnce", "Saddle", ExtractOutcome::Written, "",
     "Saddle Strap | Saddle(0,0,0) Strap(0,1,0)"},
};

class ExtractModelCases : public ExtractModelTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ExtractModelCases, FindTheModelOrSayWhy)
{
    const ModelCase& c = GetParam();
    ui.expectTextPrompt(c.answer);
    if (!c.box.empty())
        ui.expectMessageBox(
            c.outcome == ExtractOutcome::InstanceNotFound ? QuestionId::InstanceNotFound : QuestionId::NoBaseInstance,
            c.button);
    EXPECT_EQ(extractModel(ctx, level, ctx.baseDirectory, nullptr), c.outcome);
    const fs::path out = dir / (c.answer + ".grf");
    if (c.box.empty()) {
        EXPECT_TRUE(ui.messageBoxes().empty());
        EXPECT_THAT(ui.lastWindowLines(), ::testing::EndsWith("Writing grf to: \"" + out.string() + "\"\ndone.\n"));
        EXPECT_EQ(contentsOf(out), c.contents);
        return;
    }
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    const MessageBoxRequest& box = ui.messageBoxes()[0].request;
    EXPECT_EQ(box.text, c.box);
    EXPECT_EQ(box.buttons, Buttons::OkCancel);
    EXPECT_EQ(box.owner, Owner::None);
    EXPECT_EQ(ui.lastWindowLines(), "Model to export: \"" + c.answer + "\"\nLoading level...\nfailed.\n");
    EXPECT_TRUE(baseFiles() == (std::vector<std::string>{"Pondrel.ignoretextures.txt", "Pondrel.knownvalues.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractModelCases, ::testing::ValuesIn(kModelCases), ByLabel());

struct RefusedName {
    std::string label;
    std::string entry;  // what is typed
    std::string why;
};

void PrintTo(const RefusedName& c, std::ostream* os) { *os << c.label; }

const std::vector<RefusedName> kRefusedNames = {
    {"Empty", "", "the name is empty"},
    {"Dot", ".", "the name is \".\" or \"..\""},
    {"DotDot", "..", "the name is \".\" or \"..\""},
    {"Slash", "../Raptor", "the name holds a path separator"},
    {"AbsolutePath", "/tmp/Raptor", "the name holds a path separator"},
    {"Backslash", "..\\Raptor", "the name holds a path separator"},
    {"Colon", "C:Raptor", "the name holds a character that file names cannot hold"},
    {"Question", "Rap?tor", "the name holds a character that file names cannot hold"},
    {"ControlCharacter", "Rap\ttor", "the name holds a character that file names cannot hold"},
    {"LastControlCharacter", "Rap\x1Ftor", "the name holds a character that file names cannot hold"},
    {"TrailingDot", "Raptor.", "the name ends in a space or a dot"},
    // The prompt keeps 256 characters of a longer entry.
    {"LongerThan255Bytes", std::string(300, 'r'), "the name is longer than 255 bytes"},
    {"LongerThan255BytesWithItsExtension", std::string(252, 'r'),
     "with \".grf\" added the file name is longer than 255 bytes"},
};

class ExtractRefusedNames : public ExtractModelTest, public ::testing::WithParamInterface<RefusedName> {};

TEST_P(ExtractRefusedNames, AreRefusedBeforeAnythingIsReadOrWritten)
{
    const RefusedName& c = GetParam();
    EXPECT_EQ(extract(c.entry), ExtractOutcome::NameRefused);
    const std::string name = c.entry.substr(0, 256);
    EXPECT_EQ(ui.lastWindowLines(), "Model to export: \"" + name + "\"\nERROR: \"" + name +
                                        "\" cannot be used as a file name: " + c.why + ".\n");
    EXPECT_TRUE(ctx.log.problemsReported);
    EXPECT_TRUE(baseFiles() == (std::vector<std::string>{"Pondrel.ignoretextures.txt", "Pondrel.knownvalues.txt"}));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "Raptor.grf"));
    EXPECT_FALSE(fs::exists(dir / "data" / "Raptor.grf"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtractRefusedNames, ::testing::ValuesIn(kRefusedNames), ByLabel());

TEST_F(ExtractModelTest, AnUnreadableLevelIsSaidAndNothingIsWritten)
{
    std::ofstream(level.grfPath, std::ios::binary | std::ios::trunc) << "not a scene file";
    EXPECT_EQ(extract("Raptor"), ExtractOutcome::LevelUnreadable);
    const std::string text = ui.lastWindowLines();
    EXPECT_THAT(text, ::testing::StartsWith("Model to export: \"Raptor\"\nLoading level...\nERROR: could not read the "
                                            "level's GRF \"" +
                                            level.grfPath + "\": "));
    EXPECT_THAT(text, ::testing::EndsWith("\nNothing was written.\n"));
    EXPECT_FALSE(fs::exists(dir / "Raptor.grf"));
}

TEST_F(ExtractModelTest, AFailedWriteIsAnErrorNotDone)
{
    // A folder stands where the file would go, so the finished file cannot be put in its place.
    fs::create_directories(dir / "Raptor.grf" / "kept");
    EXPECT_EQ(extract("Raptor"), ExtractOutcome::WriteFailed);
    const std::string text = ui.lastWindowLines();
    const std::string out = (dir / "Raptor.grf").string();
    EXPECT_THAT(text,
                ::testing::HasSubstr("Writing grf to: \"" + out + "\"\nERROR: could not write \"" + out + "\": "));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("done.")));
    EXPECT_TRUE(fs::is_directory(dir / "Raptor.grf" / "kept"));

    // A folder that does not exist fails the same way.
    ui.expectTextPrompt("Rock");
    EXPECT_EQ(extractModel(ctx, level, dir / "missing", nullptr), ExtractOutcome::WriteFailed);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(ExtractModelTest, ChosenFromTheSelectActionDialogTheModelGoesToTheBaseDirectory)
{
    ASSERT_TRUE(SceneWriter(nullptr).writeLevelScn(level.scnPath, level.grfPath));
    std::ofstream(level.pidPath) << "pid";
    ui.expectMessageBox(QuestionId::Disclaimer);
    ui.expectSelectAction(SelectActionId::ExtractModel, false);
    ui.expectFileChooser("Select Level", level.scnPath);
    ui.expectTextPrompt("Raptor");
    ui.expectMessagesClose();
    ui.expectSelectAction(SelectActionId::Exit);
    EXPECT_EQ(runPondrel(ctx), 0);
    EXPECT_THAT(ui.lastWindowLines(), ::testing::EndsWith("\n\nModel to export: \"Raptor\"\nLoading level...\n"
                                                          "Adding objects to output grf...\nWriting grf to: \"" +
                                                          dir.string() + "/Raptor.grf\"\ndone.\n"));
    EXPECT_EQ(contentsOf(dir / "Raptor.grf"), kRaptorModel);
    // The prompt lets the user choose the file's format, GRF first.
    ASSERT_EQ(ui.promptChoices.size(), 1u);
    EXPECT_EQ(ui.promptChoices[0], (std::vector<std::string>{"GRF (for Import File)", "glTF binary (.glb)",
                                                             "glTF text (.gltf)", "OBJ (.obj, .mtl and pictures)"}));
}

// ---- glTF and OBJ ----

// Chosen in the prompt, glTF binary: the model's instances as nodes under one that stands where
// the base instance stands, the values of its meshes in a values file beside it for the import,
// and the line that says where the file is and how to open it.
TEST_F(ExtractModelTest, AsGlbTheModelGoesWithItsValuesAndTheWindowSaysHowToOpenIt)
{
    ctx.log.verbose = false;
    ui.expectTextPrompt("Raptor-2", 1);
    EXPECT_EQ(extractModel(ctx, level), ExtractOutcome::Written);
    const fs::path out = dir / "Raptor-2.glb";
    EXPECT_EQ(ui.lastWindowLines(), "Model to export: \"Raptor-2\"\nLoading level...\nAdding objects to output glb...\n"
                                    "Writing glb to: \"" + out.string() + "\"\ndone.\n"
                                    "The file is \"" + out.string() + "\"; to open it in Blender: File > Import > "
                                    "glTF 2.0 (.glb/.gltf).\n");
    EXPECT_FALSE(ctx.log.problemsReported);
    EXPECT_TRUE(baseFiles() == (std::vector<std::string>{"Pondrel.ignoretextures.txt", "Pondrel.knownvalues.txt",
                                                         "Raptor-2.glb", "Raptor-2.values.txt"}));
    // One group for each mesh with values, named as the file names the mesh, read by the import.
    const std::string values = fileText(dir / "Raptor-2.values.txt");
    EXPECT_TRUE(values.starts_with("group Raptor = {\n    string Class = \"CInstance\"\n")) << values;
    for (const char* group : {"group Saddle = {", "group Strap = {", "group Joint = {", "group MagnetA = {"})
        EXPECT_NE(values.find(group), std::string::npos) << group;
    EXPECT_EQ(values.find("group Lamp"), std::string::npos);  // Lamp's mesh has no values
}

// What the values file cannot hold is said, and the rest written; a name the values file would
// make too long is refused before anything is read.
TEST_F(ExtractModelTest, ValuesTheTextCannotHoldAreSaidAndNamesTooLongForTheValuesFileRefused)
{
    SceneFile scene;
    buildCave(scene);
    setStringValue(*scene.meshes.front()->values, "Empty", "");
    ASSERT_EQ(SceneWriter(nullptr).write(scene, level.grfPath).message(), "");
    ctx.log.verbose = false;
    ui.expectTextPrompt("Raptor", 2);
    EXPECT_EQ(extractModel(ctx, level), ExtractOutcome::Written);
    const fs::path values = dir / "Raptor.values.txt";
    EXPECT_THAT(ui.lastWindowLines(),
                ::testing::HasSubstr("Adding objects to output gltf...\n  WARNING: the values of mesh Raptor cannot be "
                                     "written to \"" + values.string() + "\" (the string Empty is empty); the model "
                                     "keeps them in its extras only.\nWriting gltf to: \""));
    EXPECT_TRUE(ctx.log.problemsReported);
    EXPECT_EQ(fileText(values).find("group Raptor"), std::string::npos);
    EXPECT_NE(fileText(values).find("group Saddle = {"), std::string::npos);

    const std::string name(245, 'r');
    ui.expectTextPrompt(name, 1);
    EXPECT_EQ(extractModel(ctx, level), ExtractOutcome::NameRefused);
    EXPECT_THAT(ui.lastWindowLines(), ::testing::EndsWith("cannot be used as a file name: with \".values.txt\" added the "
                                                          "file name is longer than 255 bytes.\n"));
}

struct ExistingCase {
    std::string label;
    Answer answer;  // to the question before the files are replaced
    ExtractOutcome outcome;
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.label; }

class ExtractOverExistingFiles : public ExtractModelTest, public ::testing::WithParamInterface<ExistingCase> {};

// A glTF or OBJ model is written over files that are there only when the user says so; then each
// is replaced whole.
TEST_P(ExtractOverExistingFiles, AskFirstAndKeepThemUnlessTheUserSaysYes)
{
    const ExistingCase& c = GetParam();
    std::ofstream(dir / "Rock.obj") << "mine";
    ui.expectTextPrompt("Rock", 3);
    ui.expectMessageBox(QuestionId::ReplaceModelFiles, c.answer);
    EXPECT_EQ(extractModel(ctx, level), c.outcome);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].request.text,
              "These files are there already:\n" + (dir / "Rock.obj").string() + "\n\nReplace them?");
    if (c.outcome == ExtractOutcome::NotReplaced) {
        EXPECT_EQ(fileText(dir / "Rock.obj"), "mine");
        EXPECT_THAT(ui.lastWindowLines(), ::testing::EndsWith("Nothing was written: the files are there already.\n"));
        EXPECT_FALSE(fs::exists(dir / "Rock.mtl"));
        return;
    }
    EXPECT_TRUE(fileText(dir / "Rock.obj").starts_with("# Written by Pondrel\nmtllib Rock.mtl\no Rock\n"));
    EXPECT_TRUE(fs::exists(dir / "Rock.mtl"));
}

INSTANTIATE_TEST_SUITE_P(Answers, ExtractOverExistingFiles,
                         ::testing::Values(ExistingCase{"No", Answer::No, ExtractOutcome::NotReplaced},
                                           ExistingCase{"Yes", Answer::Yes, ExtractOutcome::Written}),
                         ByLabel());

}  // namespace
}  // namespace pondrel
