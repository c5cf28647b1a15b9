// Text models of version 1.0.2 (root-level blocks): each block with a small file and the exact
// lines it logs, and the scene it builds.

#include <gtest/gtest.h>

#include "import/TextModelTestSupport.h"
#include "support/ValueTestSupport.h"

namespace pondrel {
namespace {

using test::ByLabel;
using test::describe;
using test::meshNamed;
using Names = std::vector<std::string>;

// ---- the lines of each block ----

struct BlockCase {
    std::string label;
    std::string model;
    std::string values;  // the value file beside the model
    std::string lines;
    bool problems;
    Names meshes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.label; }

class TextModelBlockLines : public testing::TestWithParam<BlockCase> {};

// Reads one case and compares the log, the problem flag and the meshes. A scene is demanded even
// from the cases that log errors, so a bad line in a model must not stop the model from loading.
TEST_P(TextModelBlockLines, AreLoggedExactly)
{
    const BlockCase& c = GetParam();
    test::TextModelFiles files;
    const test::ModelRun run = files.read(c.model, c.values);
    ASSERT_NE(run.scene, nullptr);
    EXPECT_EQ(run.lines, c.lines);
    EXPECT_EQ(run.problemsReported, c.problems);
    EXPECT_EQ(test::meshNames(*run.scene), c.meshes);
}

const std::vector<BlockCase> kBlockCases = {
    // The version note does not count as a problem.
    {"OtherFormatVersion", "fileinfo\n{\n    formatversion = \"1.0.3\"\n}\n", "",
     "NOTE: File format version not supported, file may not load correctly.\n", false, {}},
    {"FormatVersionKeyInCapitals", "FileInfo\n{\n    FORMATVERSION = 1.0.2\n}\n", "", "", false, {}},
    {"UnsupportedRootBlock", "camera Main\n{\n    fov = 60\n}\nmesh A\n{\n}\n", "",
     "NOTE: Unsupported root-level block \"camera\" in line 1\n", true, {"A"}},
    // A block of no name is passed over without a word; so is a keyword that only starts a word.
    {"HeaderWithoutName", "material\n{\n    colormap = x.bmp\n}\nmesh\n{\n    v = 1, 2, 3\n}\n", "", "", false, {}},
    {"LongerKeyword", "meshes A\n{\n    v = 1, 2, 3\n}\n", "", "", false, {}},
    {"StrayBlock", "{\n  mesh B\n}\nskin C\n{\n}\n", "", "", false, {"C"}},
    {"UnknownMaterial",
     "material Pine\n{\n    colormap = pine.bmp\n}\nmesh A\n{\n    m = Oak\n    m = default\n    m = DUMMY\n"
     "    m = Pine\n}\n",
     "", "NOTE: Unknown material \"Oak\" used in line 7\n", true, {"A"}},
    {"FaceBeforeItsVertices", "mesh A\n{\n    f = ( 1 , 2 , 3 ) , ( 1 , 1 , 1 ) , ( 1 , 1 , 1 ) , 1\n}\n", "",
     "ERROR: Bad vertex index \"1\" in line 3.\n"
     "ERROR: Bad vertex index \"2\" in line 3.\n"
     "ERROR: Bad vertex index \"3\" in line 3.\n"
     "ERROR: Bad tvert index \"1\" in line 3.\n"
     "ERROR: Bad tvert index \"1\" in line 3.\n"
     "ERROR: Bad tvert index \"1\" in line 3.\n"
     "ERROR: Bad normal index \"1\" in line 3.\n"
     "ERROR: Bad normal index \"1\" in line 3.\n"
     "ERROR: Bad normal index \"1\" in line 3.\n",
     true, {"A"}},
    {"IndicesBelowOneAndBeyondTheLists",
     "mesh A\n{\n    v = 0, 0, 0\n    t = 0, 0\n    n = 0, 0, 1\n    f = 0, 1, -2147483648, 1, 2, 1, 1, 1, 2147483647, 1\n}\n",
     "",
     "ERROR: Bad vertex index \"0\" in line 6.\n"
     "ERROR: Bad vertex index \"-2147483648\" in line 6.\n"
     "ERROR: Bad tvert index \"2\" in line 6.\n"
     "ERROR: Bad normal index \"2147483647\" in line 6.\n",
     true, {"A"}},
    // A number beyond 32 bits is no number of the face form.
    {"IndexBeyond32Bits", "mesh A\n{\n    f = 1, 1, 1, 1, 1, 1, 1, 1, 99999999999, 1\n}\n", "",
     "NOTE: Unrecognised data in line 3\n", true, {"A"}},
    {"BadMaterialIndex",
     "mesh A\n{\n    m = Default\n    m = Dummy\n    v = 0, 0, 0\n    t = 0, 0\n    n = 0, 0, 1\n"
     "    f = 1, 1, 1, 1, 1, 1, 1, 1, 1, 3\n}\n",
     "", "ERROR: Bad material index \"3\" in line 8.\n", true, {"A"}},
    {"BadJointIndex", "mesh A\n{\n    v = ( 0 , 0 , 0 ) , -1\n    v = ( 1 , 0 , 0 )\n}\n", "",
     "ERROR: Bad joint index in line 3\n", true, {"A"}},
    {"MissingJoint", "bone $JArm00\n{\n}\nbone $JArm02\n{\n}\nskin Arm\n{\n}\n", "",
     "ERROR: Missing joint \"$JArm01\" in skin \"Arm\"\n", true, {"$JArm00", "$JArm02", "Arm"}},
    // Only numbers up to 999 are joint numbers, so a skin's report of missing joints stays short.
    {"JointNumberBeyondTheLimit", "bone $JArm1000\n{\n}\nskin Arm\n{\n    v = 0, 0, 0, 1000\n}\n", "",
     "ERROR: Bad joint index in line 6\n", true, {"$JArm1000", "Arm"}},
    {"InstanceBeforeItsMesh", "instance Log01\n{\n    mesh = Log\n}\nmesh Log\n{\n}\n", "",
     "NOTE: Mesh \"Log\" not found, used in line 3\n", true, {"Log"}},
    // Vertex, face and other forms spell their letters as written.
    {"UnrecognisedMeshLines", "mesh A\n{\n    V = 1, 2, 3\n    q\n}\n", "",
     "NOTE: Unrecognised data in line 3\nNOTE: Unrecognised data in line 4\n", true, {"A"}},
    // A physical line holds 1022 bytes: the rest of a longer one is the next line.
    {"LongLineGoesOnAsTheNext", "//" + std::string(1100, 'x') + "\nmesh A\n{\n}\n", "",
     "NOTE: Unsupported root-level block \"" + std::string(80, 'x') + "\" in line 2\n", true, {"A"}},
    {"ValuesOfBonesAndNoMesh", "bone $JArm00\n{\n}\nmesh A\n{\n}\n",
     "group A = { int x = 1 }\ngroup $JArm00 = {}\ngroup Ghost = {}\n",
     "NOTE: found multiple copies of the values for mesh \"$JArm00\".\n"
     "NOTE: value \"$JArm00\" was not used.\n"
     "NOTE: value \"Ghost\" was not used.\n",
     true, {"$JArm00", "A"}},
    // Any "[" in the first line that counts means the older version, which has no value file.
    {"BracketInTheFirstLine", "// about this model\n\n   fileinfo [x]\n", "",
     "NOTE: Found a '[' in the first line of the file, assuming it is the old file format.\n", true, {}},
    {"BlockOpenAtTheEnd", "mesh A\n{\n    v = 1, 2, 3", "", "", false, {"A"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextModelBlockLines, testing::ValuesIn(kBlockCases), ByLabel());

// ---- what the blocks build ----

class TextModelBlocks : public testing::Test {
protected:
    test::TextModelFiles files;
};

TEST_F(TextModelBlocks, MeshWithMaterialColourGeometryAndInstance)
{
    const test::ModelRun run = files.read("fileinfo\n{\n    formatversion = 1.0.2\n}\n"
                                          "material Pine\n{\n    colormap = pine.bmp\n    opacitymap = pine_a.bmp\n}\n"
                                          "mesh Log\n{\n    m = Pine\n    c = ( 0.5 , 0.4 , 0.3 )\n"
                                          "    v = ( 0 , 0 , 0 )\n    v = ( 1 , 0 , 0 )\n    v = ( 0 , 1 , 0 )\n"
                                          "    t = ( 0 , 0 )\n    t = 1, 1\n    n = ( 0 , 0 , 1 )\n"
                                          "    f = ( 1 , 2 , 3 ) , ( 1 , 2 , 1 ) , ( 1 , 1 , 1 ) , 1\n}\n"
                                          "instance Log01\n{\n    mesh = Log\n    position = ( 10 , 0 , 2 )\n"
                                          "    rotation = ( 0 , 0 , 90 )\n    scale = 1.5\n}\n",
                                          "group Log = { string Class = \"CInstance\" }\n");
    ASSERT_NE(run.scene, nullptr);
    EXPECT_EQ(run.lines, "");
    EXPECT_FALSE(run.problemsReported);
    ASSERT_EQ(run.scene->meshes.size(), 1u);
    const Mesh& log = *run.scene->meshes[0];
    EXPECT_EQ(log.name, "Log");
    EXPECT_EQ(log.materials, (std::vector<Material>{{"pine.bmp", "pine_a.bmp", ""}}));
    // Colour parts are written as fractions and cut, not rounded, when scaled to 255: 0.5 gives
    // 127.5 and so 127, 0.4 gives 102, 0.3 gives 76.5 and so 76.
    EXPECT_EQ(log.colour, (Colour{127, 102, 76}));
    EXPECT_EQ(log.positions, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(log.texCoords, (std::vector<Vec2>{{0, 0}, {1, 1}}));
    EXPECT_EQ(log.normals, (std::vector<Vec3>{{0, 0, 1}}));
    Face face;
    // The file counts from 1 and the scene from 0: ( 1 , 2 , 3 ) becomes {0, 1, 2}, and ( 1 , 2 ,
    // 1 ) below becomes {0, 1, 0}.
    face.position = {0, 1, 2};
    face.texCoord = {0, 1, 0};
    face.normal = {0, 0, 0};
    face.material = 0;
    face.flags = 4;
    EXPECT_EQ(log.faces, std::vector<Face>{face});
    EXPECT_EQ(log.geometryKind, 2);
    ASSERT_NE(log.values, nullptr);
    EXPECT_EQ(describe(*log.values), "group Log={string Class=\"CInstance\"}");

    ASSERT_EQ(run.scene->instances.size(), 1u);
    const Instance& placed = *run.scene->instances[0];
    EXPECT_EQ(placed.name, "Log01");
    // Compares addresses: the instance has to point at the scene's own mesh, not at a copy with
    // equal contents.
    EXPECT_EQ(placed.mesh, &log);
    EXPECT_EQ(placed.position, (Vec3{10, 0, 2}));
    // The file gives degrees and the scene holds radians, about 1.5708 here. The float product is
    // spelled out because EXPECT_EQ is given no tolerance.
    EXPECT_EQ(placed.rotation, (Vec3{0, 0, 90.0f * 0.017453292f}));
    EXPECT_EQ(placed.scale, 1.5f);
}

// A skin's vertex bindings do not end up in the skin: they become A00, A01 and so on in the values
// of the bone that each vertex names. The gap at joint 1 must be reported without disturbing the
// vertices bound to joints 0 and 2.
TEST_F(TextModelBlocks, BonesCarryTheirValuesAndTheSkinsVertexBindings)
{
    // anim01 and Anim01 are one key, so the later 5 replaces the 7 and a single entry remains.
    // Parentheses around a lone number, as in Ratio, are optional.
    const test::ModelRun run = files.read("bone $JArm00\n{\n    position = ( 1 , 2 , 3 )\n    Rotation = 0, 90, 0\n"
                                          "    Anim00 = 4\n    anim01 = 7\n    Anim01 = 5\n    Ratio = ( 0.25 )\n"
                                          "    RotationRatio = 0.75\n}\n"
                                          "bone $JArm02\n{\n}\n"
                                          "skin Arm\n{\n    v = ( 0 , 0 , 0 ) , 0\n    v = ( 1 , 0 , 0 ) , 0\n"
                                          "    v = ( 0 , 1 , 0 ) , 2\n    v = 0, 0, 1, 1\n}\n");
    ASSERT_NE(run.scene, nullptr);
    EXPECT_EQ(run.lines, "ERROR: Missing joint \"$JArm01\" in skin \"Arm\"\n"
                         "ERROR: Bad joint index in line 19\n");
    EXPECT_EQ(test::meshNames(*run.scene), (Names{"$JArm00", "$JArm02", "Arm"}));
    EXPECT_EQ(test::instanceNames(*run.scene), (Names{"$JArm00:$JArm00", "$JArm02:$JArm02"}));

    const Mesh& bone = *run.scene->meshes[0];
    // Vertices 0 and 1 name joint 0, so they become A00=0 and A01=1. Vertices count from 0 in the
    // order of the v lines, while the entry names start again for each bone: vertex 2 is A00 of
    // $JArm02.
    EXPECT_EQ(describe(*bone.values), "group $JArm00={int ext_GeometryType=1 int Anim00=4 int Anim01=5 float Ratio=0.25 "
                                      "float RotationRatio=0.75 int A00=0 int A01=1}");
    EXPECT_EQ(describe(*run.scene->meshes[1]->values), "group $JArm02={int ext_GeometryType=1 int A00=2}");
    EXPECT_EQ(bone.geometryKind, 1);
    // The bone block has no geometry lines, so the reader supplies a box: 8 corners and, at two
    // triangles a side, 12 faces.
    EXPECT_EQ(bone.positions.size(), 8u);
    EXPECT_EQ(bone.positions[0], (Vec3{1, 1, 1}));
    EXPECT_EQ(bone.faces.size(), 12u);

    const Instance& boneInstance = *run.scene->instances[0];
    EXPECT_EQ(boneInstance.position, (Vec3{1, 2, 3}));
    EXPECT_EQ(boneInstance.rotation, (Vec3{0, 90.0f * 0.017453292f, 0}));
    EXPECT_EQ(boneInstance.scale, 0.013407f);

    const Mesh& arm = *run.scene->meshes[2];
    // The vertex whose joint is missing stays in the mesh; it just gets no entry in a bone.
    EXPECT_EQ(arm.positions.size(), 4u);
    EXPECT_EQ(arm.values, nullptr);
}

TEST_F(TextModelBlocks, KeysInAnyCaseCommentsAndQuotedNames)
{
    // Lines end in CR LF here, and the CR must not stick to a name or value. Quotes are taken off
    // a name that holds text, as in bump map.bmp, while the empty pair is kept as its two
    // characters.
    const test::ModelRun run = files.read("// a model\r\n"
                                          "material \"Old Wood\"\r\n{\r\n"
                                          "    COLORMAP = maps/wood.bmp//kept\r\n"
                                          "    OpacityMap = \"\"\r\n"
                                          "    bumpmap = \"bump map.bmp\"   // a comment\r\n}\r\n"
                                          "mesh \"Big Crate\"   // a comment\r\n{\r\n    m = \"Old Wood\"\r\n}\r\n");
    ASSERT_NE(run.scene, nullptr);
    EXPECT_EQ(run.lines, "");
    const Mesh* crate = meshNamed(*run.scene, "Big Crate");
    ASSERT_NE(crate, nullptr);
    // The first "/" of the colour map line is not followed by another: no comment there.
    EXPECT_EQ(crate->materials, (std::vector<Material>{{"maps/wood.bmp//kept", "\"\"", "bump map.bmp"}}));
}

// Without an m line there is no list to check an index against, so materials 1 and 5 both become 0
// and nothing is logged. Compare BadMaterialIndex, where two m lines make 3 an error.
TEST_F(TextModelBlocks, MeshWithoutMaterialLinesGetsOneEmptyMaterial)
{
    const test::ModelRun run = files.read("mesh A\n{\n    v = 0, 0, 0\n    v = 1, 0, 0\n    v = 0, 1, 0\n"
                                          "    t = 0, 0\n    n = 0, 0, 1\n"
                                          "    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n    f = 3, 2, 1, 1, 1, 1, 1, 1, 1, 5\n}\n");
    ASSERT_NE(run.scene, nullptr);
    EXPECT_EQ(run.lines, "");
    const Mesh& mesh = *run.scene->meshes[0];
    EXPECT_EQ(mesh.materials, std::vector<Material>(1));
    ASSERT_EQ(mesh.faces.size(), 2u);
    EXPECT_EQ(mesh.faces[0].material, 0);
    EXPECT_EQ(mesh.faces[1].material, 0);
    EXPECT_EQ(mesh.faces[1].position, (std::array<std::int32_t, 3>{2, 1, 0}));
}

TEST_F(TextModelBlocks, InstanceTakesTheLaterOfTwoMeshesOfOneName)
{
    const test::ModelRun run = files.read("mesh A\n{\n}\nmesh A\n{\n}\ninstance A01\n{\n    mesh = A\n"
                                          "    scale = ( 2 )\n}\ninstance None\n{\n}\n");
    ASSERT_NE(run.scene, nullptr);
    // The instance None has no mesh line and is left out, so A01 is the only one.
    ASSERT_EQ(run.scene->instances.size(), 1u);
    // The address tells the two namesakes apart, which their equal names could not.
    EXPECT_EQ(run.scene->instances[0]->mesh, run.scene->meshes[1].get());
    EXPECT_EQ(run.scene->instances[0]->scale, 2.0f);
}

TEST_F(TextModelBlocks, MissingValueFileNoteEndsWithoutALineBreak)
{
    // std::nullopt means no value file at all, which is noted; an empty string, as in kBlockCases,
    // stands for an empty file and is read silently.
    const test::ModelRun run = files.read("mesh A\n{\n}\n", std::nullopt);
    ASSERT_NE(run.scene, nullptr);
    EXPECT_EQ(run.lines, "NOTE: Could not find value file \"" + files.valuesPath() + "\".");
    EXPECT_TRUE(run.problemsReported);
}

TEST_F(TextModelBlocks, VerboseNamesBothFiles)
{
    const test::ModelRun run = files.read("mesh A\n{\n}\n", "group A = {}\n", true);
    EXPECT_EQ(run.lines, "File: \"" + files.modelPath() + "\"\nFile: \"" + files.valuesPath() + "\"\n  Value: A\n");
}

TEST_F(TextModelBlocks, InvalidValueFileIsNamedByTheModel)
{
    // y is no integer, so the value file is skipped as a whole. The log names modelPath() but
    // quotes the text from the value file.
    const test::ModelRun run = files.read("mesh A\n{\n}\n", "group A = { int x = y }\n");
    ASSERT_NE(run.scene, nullptr);
    EXPECT_EQ(run.lines, "      ERROR: \"" + files.modelPath() + "\" is not a valid value file. (skipping)\n"
                         "      The problem is in or near the following lines:\n"
                         "      group A = { int x = y }\n");
    EXPECT_TRUE(run.problemsReported);
    // Only the values are lost: the mesh stays, with a null pointer instead of an empty table.
    EXPECT_EQ(run.scene->meshes[0]->values, nullptr);
}

// A null pointer is the sole sign of this failure. Nothing is logged and the problem flag stays
// false, so a caller that wants to tell the user has to check the pointer.
TEST_F(TextModelBlocks, ModelThatCannotBeOpenedGivesNothing)
{
    test::CapturedLog captured;
    EXPECT_EQ(readTextModel(files.folder.path() / "absent.tpm", captured.log), nullptr);
    EXPECT_EQ(captured.lines(), "");
    EXPECT_FALSE(captured.log.problemsReported);
}

// ---- which bones are joints of a skin ----

struct JointNameCase {
    std::string label;
    std::string boneName;
    int joint;  // the joint number of skin Arm that the bone is, or -1
};

void PrintTo(const JointNameCase& c, std::ostream* os) { *os << c.boneName; }

class SkinJointNames : public testing::TestWithParam<JointNameCase> {};

// The bone is joint k of skin Arm when its name is "$J", "Arm" and k as " %d" reads it.
TEST_P(SkinJointNames, MakeABoneAJointOfTheSkin)
{
    const JointNameCase& c = GetParam();
    test::TextModelFiles files;
    // A bone expected to be no joint still needs a vertex to test it, and joint 0 is used. That
    // vertex must then fail, since the skin has no joint at all.
    const int vertexJoint = c.joint >= 0 ? c.joint : 0;
    const test::ModelRun run = files.read("bone \"" + c.boneName + "\"\n{\n}\nskin Arm\n{\n    v = 0, 0, 0, " +
                                          std::to_string(vertexJoint) + "\n}\n");
    ASSERT_NE(run.scene, nullptr);
    // Searches for this one line instead of comparing the whole log, so that another line, such as
    // one about a missing joint, does not decide the case.
    const bool bound = run.lines.find("ERROR: Bad joint index in line 6") == std::string::npos;
    EXPECT_EQ(bound, c.joint >= 0) << run.lines;
    EXPECT_EQ(describe(*run.scene->meshes[0]->values),
              "group " + c.boneName + "={int ext_GeometryType=1" + (c.joint >= 0 ? " int A00=0}" : "}"));
}

// The text after $JArm is read as a signed number, so a blank or + is accepted, -0 is joint 0 and
// -1 is none. Text after the digits is ignored, but the length counts: 15 zeros and a 1 fill
// sixteen bytes and give 1. With 16 zeros the name must be refused as a whole; cut to sixteen
// bytes it would read as 0 and bind the vertex.
const std::vector<JointNameCase> kJointNames = {
    {"TwoDigits", "$JArm01", 1},
    {"BlankBeforeTheNumber", "$JArm 01", 1},
    {"PlusSign", "$JArm+1", 1},
    {"MinusZero", "$JArm-0", 0},
    {"Negative", "$JArm-1", -1},
    {"TextAfterTheNumber", "$JArm01_left", 1},
    {"OtherLetterCase", "$JARM01", -1},
    {"NoNumber", "$JArmX1", -1},
    {"NumberInSixteenBytes", "$JArm" + std::string(15, '0') + "1", 1},
    {"NumberBeyondSixteenBytes", "$JArm" + std::string(16, '0') + "1", -1},
    {"NumberBeyond999", "$JArm1000", -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, SkinJointNames, testing::ValuesIn(kJointNames), ByLabel());

TEST(TextModelValueFile, IsTheModelPathUpToTheLastDotOfItsName)
{
    EXPECT_EQ(textModelValueFilePath("/data/models/tree.v2.tpm"), "/data/models/tree.v2.values.txt");
    // The dot in models.old belongs to a folder and must not count. A name without a dot just gets
    // the ending added.
    EXPECT_EQ(textModelValueFilePath("/data/models.old/tree"), "/data/models.old/tree.values.txt");
    EXPECT_EQ(textModelValueFilePath("tree.tpm"), "tree.values.txt");
}

}  // namespace
}  // namespace pondrel
