// Text models of version 0.21 (sections in square brackets): each section with a small file and
// the exact lines it logs, and the scene it builds.

#include <gtest/gtest.h>

#include "import/TextModelTestSupport.h"
#include "support/ValueTestSupport.h"

namespace pondrel {
namespace {

using test::ByLabel;
using test::describe;
using test::meshNamed;
using Names = std::vector<std::string>;

// Put before the expected text of every test here, since each model begins with a section header
// and so has a "[" in its first line.
const std::string kOldFormat = "NOTE: Found a '[' in the first line of the file, assuming it is the old file format.\n";

// ---- the lines of each section ----

struct SectionCase {
    std::string label;
    std::string model;
    std::string lines;  // after the note on the older version; MODEL stands for the model's path
    Names meshes;
};

void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.label; }

class TextModelSectionLines : public testing::TestWithParam<SectionCase> {};

TEST_P(TextModelSectionLines, AreLoggedExactly)
{
    const SectionCase& c = GetParam();
    test::TextModelFiles files;
    // std::nullopt leaves out the value file. This format keeps its values in a [values] section,
    // so no note about a missing value file may appear.
    const test::ModelRun run = files.read(c.model, std::nullopt);
    ASSERT_NE(run.scene, nullptr);
    std::string lines = c.lines;
    // The path is known only once the files exist, so a case holds the word MODEL, 5 letters, in
    // its place. Only the first one is replaced; a case with two would need a loop here.
    if (const auto at = lines.find("MODEL"); at != std::string::npos)
        lines.replace(at, 5, files.modelPath());
    EXPECT_EQ(run.lines, kOldFormat + lines);
    // The note on the older version is a NOTE like any other: a problem the save question counts.
    EXPECT_TRUE(run.problemsReported);
    EXPECT_EQ(test::meshNames(*run.scene), c.meshes);
}

// One line long, which the expected line numbers count on: after [geometry] and this, the next
// line is 3. It has to stay above kSectionCases, since such constants are initialised in the order
// they are defined and the table reads this one.
const std::string kMeshA = "m = \"A\" , ( 0 , 0 , 0 ) , ( 1 , 2 , 3 )\n";

// Some input is dropped without a word, and the empty text pins that: geometry lines before a
// mesh, even zzz; an m line without a colour, together with the v line after it; an object whose
// mesh does not exist. Section names ignore case but not blanks, while value groups compare with
// case, so the group a does not reach the mesh A. In OtherFileVersion just the 0.20 line draws the
// note.
const std::vector<SectionCase> kSectionCases = {
    {"HeaderInCapitals", "[GEOMETRY]\n" + kMeshA, "", {"A"}},
    {"SpaceBeforeTheClosingBracket", "[geometry ]\n" + kMeshA,
     "NOTE: Unsupported section 'geometry ' in line 1\n", {}},
    {"UnsupportedSectionIsSkipped", "[camera]\n" + kMeshA + "[geometry]\n" + kMeshA,
     "NOTE: Unsupported section 'camera' in line 1\n", {"A"}},
    {"OtherFileVersion", "[file info]\nfileversion = \"0.20\"\nFileVersion = \"0.21\"\n",
     "NOTE: File version number not supported, file may not parse correctly\n", {}},
    {"GeometryLinesBeforeTheFirstMesh", "[geometry]\nv = 1 , 2 , 3\nzzz\n" + kMeshA, "", {"A"}},
    // Numbers in parentheses where the form has none: not a vertex.
    {"VertexInParentheses", "[geometry]\n" + kMeshA + "v = ( 1 , 2 , 3 )\n",
     "NOTE: Unrecognised data in line 3\n", {"A"}},
    {"MeshLineWithoutColour", "[geometry]\nm = \"A\" , ( 0 , 0 , 0 )\nv = 1 , 2 , 3\n", "", {}},
    {"JointLineWithoutPosition", "[joints]\nj = \"$JArm00\"\n", "NOTE: Unrecognised data in line 2\n", {}},
    {"MaterialNameNotQuoted", "[materials]\nm = Pine , \"pine.bmp\"\n", "NOTE: Unrecognised data in line 2\n",
     {}},
    {"ObjectWithoutRotationAndScale", "[objects]\no = \"T\" , box , ( 0 , 0 , 0 )\n",
     "NOTE: Unrecognised data in line 2\n", {}},
    {"UnsupportedObjectType", "[objects]\no = \"T\" , cone , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 ) , 1\n",
     "NOTE: Unsupported object type in line 2\n", {}},
    {"ObjectOfAMissingMesh", "[objects]\no = \"T\" , \"Nope\" , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 ) , 1\n", "", {}},
    {"BoxWithOneScale", "[objects]\no = \"T\" , box , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 ) , 3\n",
     "NOTE: Box y and z scale not found in line 2, using uniform scale\n", {"T"}},
    // The values run to the end of the file: a later header is value text, and wrong there.
    {"SectionAfterTheValues",
     "[geometry]\n" + kMeshA + "[values]\ngroup A = { int x = 1 }\n[objects]\n"
                               "o = \"A01\" , \"A\" , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 ) , 1\n",
     "      ERROR: \"MODEL\" is not a valid value file. (skipping)\n"
     "      The problem is in or near the following lines:\n"
     "      o = \"A01\" , \"A\" , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 ) , 1\n", {"A"}},
    {"ValuesNotUsed", "[geometry]\n" + kMeshA + "[values]\n// the values\ngroup a = {}\n",
     "NOTE: value \"a\" was not used.\n", {"A"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextModelSectionLines, testing::ValuesIn(kSectionCases), ByLabel());

// ---- what the sections build ----

class TextModelSections : public testing::Test {
protected:
    test::TextModelFiles files;
};

// One model with both kinds of object: Log01 places a mesh from [geometry], and Trigger01 is a box
// that brings its own.
TEST_F(TextModelSections, SampleModelWithMaterialsGeometryObjectsAndValues)
{
    const test::ModelRun run = files.read("[file info]\nfileversion = \"0.21\"\n"
                                          "[materials]\nm = \"Pine\" , \"pine.bmp\" , \"pine_a.bmp\" , \"\"\n"
                                          "[geometry]\nm = \"Log\" , ( 0 , 0 , 0 ) , ( 128 , 96 , 300 )\n"
                                          "v = 0 , 0 , 0 , -1\nv = 1 , 0 , 0 , -1\nv = 0 , 1 , 0 , -1\n"
                                          "t = 0 , 0\nn = 0 , 0 , 1\n"
                                          "f = 1 , 2 , 3 , 1 , 1 , 1 , 1 , 1 , 1 , \"Pine\"\n"
                                          "[objects]\no = \"Log01\" , \"Log\" , ( 10 , 0 , 2 ) , ( 0 , 0 , 90 ) , 1.5\n"
                                          "o = \"Trigger01\" , box , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 ) , ( 2 , 2 , 4 )\n"
                                          "[values]\ngroup Log = { string Class = \"CInstance\" }\n",
                                          std::nullopt);
    ASSERT_NE(run.scene, nullptr);
    EXPECT_EQ(run.lines, kOldFormat);
    EXPECT_TRUE(run.problemsReported);  // the note on the older version
    // The box makes a mesh under the object's own name, so Trigger01 is listed after Log without
    // any geometry lines.
    EXPECT_EQ(test::meshNames(*run.scene), (Names{"Log", "Trigger01"}));
    EXPECT_EQ(test::instanceNames(*run.scene), (Names{"Log01:Log", "Trigger01:Trigger01"}));

    const Mesh& log = *run.scene->meshes[0];
    // Colour parts are whole numbers up to 255 here, not fractions as in the root-level format,
    // and 300 is held at 255.
    EXPECT_EQ(log.colour, (Colour{128, 96, 255}));
    EXPECT_EQ(log.materials, (std::vector<Material>{{"pine.bmp", "pine_a.bmp", ""}}));
    EXPECT_EQ(log.positions, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    ASSERT_EQ(log.faces.size(), 1u);
    EXPECT_EQ(log.faces[0].position, (std::array<std::int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(log.faces[0].flags, 4);
    ASSERT_NE(log.values, nullptr);
    EXPECT_EQ(describe(*log.values), "group Log={string Class=\"CInstance\"}");

    const Instance& placed = *run.scene->instances[0];
    EXPECT_EQ(placed.position, (Vec3{10, 0, 2}));
    EXPECT_EQ(placed.rotation, (Vec3{0, 0, 90.0f * 0.017453292f}));
    EXPECT_EQ(placed.scale, 1.5f);

    const Instance& trigger = *run.scene->instances[1];
    // A box keeps its size in its corners, not in the instance. Sides of 2, 2 and 4 reach half of
    // that from the centre, so corner 0 is at (1, 1, 2) and corner 6 is the opposite one. The
    // scale has to be 1, or the size would count twice.
    EXPECT_EQ(trigger.scale, 1.0f);
    EXPECT_EQ(trigger.mesh->positions[0], (Vec3{1, 1, 2}));
    EXPECT_EQ(trigger.mesh->positions[6], (Vec3{-1, -1, -2}));
}

TEST_F(TextModelSections, FaceIndicesAreHeldAndMaterialsNamedByNumberOrName)
{
    const test::ModelRun run = files.read("[materials]\nm = \"A\" , \"a.bmp\" , \"\" , \"\"\n"
                                          "m = \"B\" , \"b.bmp\" , \"\" , \"\"\nm = \"C\" , \"c.bmp\" , \"\" , \"\"\n"
                                          "[geometry]\nm = \"Mesh\" , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 )\n"
                                          "v = 0 , 0 , 0\nv = 1 , 0 , 0\nt = 0 , 0\n"
                                          "f = 0 , 1 , 9 , 1 , 1 , 1 , 1 , 1 , 1 , 5\n"
                                          "f = 1 , 2 , 2 , 1 , 1 , 1 , 1 , 1 , 1 , \"Ghost\"\n"
                                          "f = 1 , 2 , 2 , 1 , 1 , 1 , 1 , 1 , 1 , -4\n"
                                          "f = 1 , 2 , 2 , 1 , 1 , 1 , 1 , 1 , 1\n"
                                          "f = 2 , 1 , 1 , 1 , 1 , 1 , 1 , 1 , 1 , \"C\"\n",
                                          std::nullopt);
    ASSERT_NE(run.scene, nullptr);
    EXPECT_EQ(run.lines, kOldFormat);
    const Mesh& mesh = *run.scene->meshes[0];
    // Number 5 of three lines is the third (C); a name missing from the materials is an empty
    // material; a number below 1 is the first (A).
    EXPECT_EQ(mesh.materials, (std::vector<Material>{{"c.bmp", "", ""}, {}, {"a.bmp", "", ""}}));
    std::vector<std::int32_t> materials;
    for (const Face& f : mesh.faces)
        materials.push_back(f.material);
    // Slots are given out in the order in which faces first use a material: C takes 0, the empty
    // one 1 and A 2. The fourth face names none and gets 0, and the last one finds C again in slot
    // 0. No face uses B, so it is not in the mesh.
    EXPECT_EQ(materials, (std::vector<std::int32_t>{0, 1, 2, 0, 0}));
    // With two vertices an index is held between 1 and 2 before 1 is taken off: 0 and 1 give 0,
    // and 9 gives 1. The root-level format reports such indices instead.
    EXPECT_EQ(mesh.faces[0].position, (std::array<std::int32_t, 3>{0, 0, 1}));
    EXPECT_EQ(mesh.faces[0].normal, (std::array<std::int32_t, 3>{0, 0, 0}));
}

TEST_F(TextModelSections, JointsWithTheirValuesAndVertexBindings)
{
    // The six v lines name joints 0, 3, 2, 0, 1 and -1. So vertices 0 and 3 go to $JArm00, 1 to
    // $JArm03 and 2 to $JArm02, and the last two are bound to nothing.
    const test::ModelRun run = files.read("[joints]\n"
                                          "j = \"$JArm00\" , ( 1 , 2 , 3 ), 4\n"
                                          "j = \"$JArm02\" , ( 0 , 0 , 0 ) , 7 , 8 , 0.1 , 0.2\n"
                                          "j = \"$JArm03\" , ( 0 , 0 , 0 ), 7 , 8 , 0.125 , 0.25\n"
                                          "[geometry]\nm = \"Arm\" , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 )\n"
                                          "v = 0 , 0 , 0 , 0\nv = 0 , 0 , 0 , 3\nv = 0 , 0 , 0 , 2\n"
                                          "v = 0 , 0 , 0 , 0\nv = 0 , 0 , 0 , 1\nv = 0 , 0 , 0 , -1\n",
                                          std::nullopt);
    ASSERT_NE(run.scene, nullptr);
    // No report of joint 01, which is missing, nor of the vertices of no joint.
    EXPECT_EQ(run.lines, kOldFormat + "NOTE: expected four values after joint position (line 2)\n");
    EXPECT_EQ(test::meshNames(*run.scene), (Names{"$JArm00", "$JArm02", "$JArm03", "Arm"}));
    // Only the 4 was given after the position, so Anim00 takes it and the other three fall back to
    // 1, 0.5 and 0.5.
    EXPECT_EQ(describe(*run.scene->meshes[0]->values),
              "group $JArm00={int ext_GeometryType=1 int Anim00=4 int Anim01=1 float Ratio=0.5 "
              "float RotationRatio=0.5 int A00=0 int A01=3}");
    // Written with a space before the comma after the position: four fields, no values.
    EXPECT_EQ(describe(*run.scene->meshes[1]->values), "group $JArm02={int ext_GeometryType=1 int A00=2}");
    EXPECT_EQ(describe(*run.scene->meshes[2]->values),
              "group $JArm03={int ext_GeometryType=1 int Anim00=7 int Anim01=8 float Ratio=0.125 "
              "float RotationRatio=0.25 int A00=1}");
    const Instance& joint = *run.scene->instances[0];
    EXPECT_EQ(joint.position, (Vec3{1, 2, 3}));
    EXPECT_EQ(joint.scale, 0.013407f);
    EXPECT_EQ(run.scene->meshes[0]->geometryKind, 1);
}

TEST_F(TextModelSections, ObjectsMakePrimitivesAndPlaceTheMeshesOfEarlierSections)
{
    const test::ModelRun run = files.read("[geometry]\nm = \"Log\" , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 )\n"
                                          "[objects]\n"
                                          "o = \"Ball\" , sphere , ( 1 , 2 , 3 ) , ( 0 , 0 , 0 ) , ( 2 , 3 , 4 )\n"
                                          "o = \"Gem\" , DIAMOND , ( 0 , 0 , 0 ) , ( 90 , 0 , 0 ) , 0.5\n"
                                          "o = \"Crate\" , box , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 ) , 3\n"
                                          "o = \"Wall\" , box , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 ) , ( 2 , 4 , 6 )\n"
                                          "o = \"Again\" , \"Ball\" , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 ) , 1\n"
                                          "[objects]\n"
                                          "o = \"Again2\" , \"Ball\" , ( 0 , 0 , 0 ) , ( 0 , 0 , 0 ) , 1\n",
                                          std::nullopt);
    ASSERT_NE(run.scene, nullptr);
    EXPECT_EQ(run.lines, kOldFormat + "NOTE: Box y and z scale not found in line 6, using uniform scale\n");
    // Log gets no instance below because no object names it: being in the mesh list does not place
    // a mesh.
    EXPECT_EQ(test::meshNames(*run.scene), (Names{"Log", "Ball", "Gem", "Crate", "Wall"}));
    // The Ball mesh was made in the same objects section, so only the next one finds it.
    EXPECT_EQ(test::instanceNames(*run.scene), (Names{"Ball:Ball", "Gem:Gem", "Crate:Crate", "Wall:Wall", "Again2:Ball"}));

    const SceneFile& scene = *run.scene;
    // A sphere takes a single scale, so of ( 2 , 3 , 4 ) the first number counts, and no note is
    // logged.
    EXPECT_EQ(scene.instances[0]->scale, 2.0f);
    EXPECT_EQ(scene.instances[0]->position, (Vec3{1, 2, 3}));
    // The number of points tells the shapes apart: 14 for the sphere, 6 for the diamond.
    EXPECT_EQ(scene.instances[0]->mesh->positions.size(), 14u);
    EXPECT_EQ(scene.instances[1]->scale, 0.5f);
    EXPECT_EQ(scene.instances[1]->rotation, (Vec3{90.0f * 0.017453292f, 0, 0}));
    EXPECT_EQ(scene.instances[1]->mesh->positions.size(), 6u);
    // The single 3 serves all three sides, and 3 / 2 = 1.5 is the corner below; the instance
    // itself stays at 1.
    EXPECT_EQ(scene.instances[2]->scale, 1.0f);
    EXPECT_EQ(scene.instances[2]->mesh->positions[0], (Vec3{1.5f, 1.5f, 1.5f}));
    // Sides 2, 4 and 6 are halved each on its own axis; three different numbers would show a
    // mixed-up axis.
    EXPECT_EQ(scene.instances[3]->mesh->positions[0], (Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace pondrel
