// The records in which the reading child hands back a 3DS file's content: a round trip, and the
// malformed streams the parent refuses whole.

#include <gtest/gtest.h>

#include <functional>

#include "ThreeDsFixtures.h"
#include "import/ThreeDsStream.h"

namespace pondrel {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

// Makes a small mesh that the reader accepts as it stands, so a malformed case needs to change
// just one thing in it. Each call returns a new mesh, which lets a test compare what came back
// with a sample that never went through the stream.
std::unique_ptr<Mesh> sampleMesh()
{
    auto mesh = std::make_unique<Mesh>();
    mesh->name = "Crate";
    mesh->positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    mesh->texCoords = {{0, 0}, {1, 0}};  // fewer texels than points: the faces keep point indices
    mesh->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    Face face;
    // The corners use 0, 1 and 2, the whole range for three points and three normals, so 3 and -1
    // are the nearest values outside it.
    face.position = face.texCoord = face.normal = {0, 1, 2};
    // The last of the two materials set below: numbers count from 0, so 2 is the first that names
    // none.
    face.material = 1;
    mesh->faces = {face};
    mesh->materials = {{"b.bmp", "", ""}, {"a.bmp", "a-opacity.bmp", "a-bump.bmp"}};
    mesh->setColour(100, 100, 100);
    mesh->defaultInstanceScale = 16;
    mesh->importCentre = {0.5f, 0.125f, 0.0625f};
    return mesh;
}

// The triples differ from field to field, so a round trip that mixed up position, scale and pivot
// would show. The numbers are exact in floats, which lets the test compare them with EXPECT_EQ.
NodePlacement sampleNode()
{
    NodePlacement node;
    node.instanceName = "Crate2";
    node.meshName = "Crate";
    node.position = {10, 20, 30};
    node.rotation = {0, 0, 0.5f, 0.75f};
    node.scale = {2, 3, 4};
    node.pivot = {1, 2, 3};
    return node;
}

// Gives the bytes of a content with one mesh and one node. The change runs on the content before
// it is written, so a case can spoil a field without knowing where its bytes lie; cases that
// damage the framing edit the returned bytes instead.
Bytes stream(const std::function<void(ThreeDsContent&)>& change = {})
{
    ThreeDsContent content;
    content.meshes.push_back(sampleMesh());
    content.nodes.push_back(sampleNode());
    // An empty std::function throws when called, so the default argument has to be skipped here.
    if (change)
        change(content);
    ByteWriter out;
    writeContentStream(out, content);
    return out.bytes();
}

TEST(ThreeDsStreamTest, ContentSurvivesTheWayBack)
{
    const auto content = readContentStream(stream());
    ASSERT_TRUE(content.has_value());
    ASSERT_EQ(content->meshes.size(), 1u);
    const Mesh& mesh = *content->meshes[0];
    const auto sample = sampleMesh();
    EXPECT_EQ(mesh.name, sample->name);
    EXPECT_EQ(mesh.positions, sample->positions);
    EXPECT_EQ(mesh.texCoords, sample->texCoords);
    EXPECT_EQ(mesh.normals, sample->normals);
    EXPECT_EQ(mesh.faces, sample->faces);
    EXPECT_EQ(mesh.materials, sample->materials);
    EXPECT_EQ(mesh.colour, sample->colour);
    EXPECT_EQ(mesh.defaultInstanceScale, sample->defaultInstanceScale);
    EXPECT_EQ(mesh.importCentre, sample->importCentre);
    ASSERT_EQ(content->nodes.size(), 1u);
    const NodePlacement& node = content->nodes[0];
    EXPECT_EQ(node.instanceName, "Crate2");
    EXPECT_EQ(node.meshName, "Crate");
    EXPECT_EQ(node.position, (Vec3{10, 20, 30}));
    EXPECT_EQ(node.rotation, (Quaternion{0, 0, 0.5f, 0.75f}));
    EXPECT_EQ(node.scale, (Vec3{2, 3, 4}));
    EXPECT_EQ(node.pivot, (Vec3{1, 2, 3}));
}

// One malformed stream. Its bytes come from a function, so they are built inside the test that
// uses them and not while the table is being registered.
struct StreamCase {
    const char* label;
    std::function<Bytes()> make;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.label; }

class MalformedStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(MalformedStream, IsRefusedWhole)
{
    EXPECT_FALSE(readContentStream(GetParam().make()).has_value());
}

// A whole mesh record with no end record after it: running out of bytes at the edge of a record
// must not pass for a proper end.
Bytes withoutEnd()
{
    ByteWriter out;
    writeMeshRecord(out, *sampleMesh());
    return out.bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedStream,
    ::testing::Values(
        StreamCase{"Empty", [] { return Bytes{}; }},
        StreamCase{"WithoutItsEnd", withoutEnd},
        StreamCase{"CutShort",
                   [] {
                       Bytes bytes = stream();
                       bytes.resize(bytes.size() - 6);
                       return bytes;
                   }},
        StreamCase{"BytesAfterTheEnd",
                   [] {
                       Bytes bytes = stream();
                       bytes.push_back(0);
                       return bytes;
                   }},
        StreamCase{"UnknownRecord",
                   [] {
                       Bytes bytes = stream();
                       bytes.insert(bytes.begin(), {9, 0, 0, 0, 0});
                       return bytes;
                   }},
        StreamCase{"RecordLongerThanTheStream",
                   [] {
                       Bytes bytes = stream();
                       bytes[1] = 0xFF, bytes[2] = 0xFF, bytes[3] = 0xFF;
                       return bytes;
                   }},
        StreamCase{"MeshAfterANode",
                   [] {
                       // Both records are sound and the end record is there, so their order is the
                       // reason for the refusal.
                       ByteWriter out;
                       writeNodeRecord(out, sampleNode());
                       writeMeshRecord(out, *sampleMesh());
                       writeEndRecord(out);
                       return out.bytes();
                   }},
        StreamCase{"MorePointsThanAMeshCanHave",
                   [] {
                       // A 3DS file counts points in 16 bits, so 65535 is the most a mesh can have
                       // and 70000 is past it.
                       return stream([](ThreeDsContent& c) { c.meshes[0]->positions.resize(70000); });
                   }},
        StreamCase{"FacePointOutOfRange",
                   [] { return stream([](ThreeDsContent& c) { c.meshes[0]->faces[0].position[2] = 3; }); }},
        StreamCase{"FaceNormalOutOfRange",
                   [] { return stream([](ThreeDsContent& c) { c.meshes[0]->faces[0].normal[0] = -1; }); }},
        StreamCase{"FaceMaterialOutOfRange",
                   [] { return stream([](ThreeDsContent& c) { c.meshes[0]->faces[0].material = 2; }); }}),
    ByLabel{});

// Material 0 names the first material, or none when a mesh has none.
TEST(ThreeDsStreamTest, MaterialZeroWithoutMaterialsIsKept)
{
    const auto content = readContentStream(stream([](ThreeDsContent& c) {
        c.meshes[0]->materials.clear();
        // The sample's face has material 1, which would name nothing once the list is empty.
        c.meshes[0]->faces[0].material = 0;
    }));
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->meshes[0]->faces[0].material, 0);
}

}  // namespace
}  // namespace pondrel
