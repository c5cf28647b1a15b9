// The conversion of 3DS files written by lib3ds itself: normalising into the unit box, texture
// coordinates, material numbering, normals and the placement of instances from keyframer nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

#include <lib3ds/matrix.h>
#include <lib3ds/quat.h>
#include <lib3ds/vector.h>

#include "ThreeDsFixtures.h"
#include "import/ThreeDsConversion.h"
#include "import/ThreeDsNormals.h"

namespace pondrel {

void PrintTo(const Vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }

namespace {

using namespace test;
namespace fs = std::filesystem;

// A 3DS file's meshes and instances as the callbacks receive them, and the order of the calls.
struct Received {
    SceneFile scene;
    std::vector<std::string> calls;  // "mesh NAME" or "instance NAME of MESH"
};

bool receive(const fs::path& path, MessageLog& log, Received& into)
{
    return convert3dsFile(
        path.string(),
        [&into, &path](std::unique_ptr<Mesh> mesh, const std::string& from) {
            EXPECT_EQ(from, path.string());
            into.calls.push_back("mesh " + mesh->name);
            into.scene.meshes.push_back(std::move(mesh));
        },
        [&into](std::unique_ptr<Instance> instance, const std::string& meshName, const std::string&) -> Mesh* {
            into.calls.push_back("instance " + instance->name + " of " + meshName);
            for (auto& mesh : into.scene.meshes)
                if (mesh->name == meshName) {
                    instance->mesh = mesh.get();
                    into.scene.instances.push_back(std::move(instance));
                    return mesh.get();
                }
            return nullptr;
        },
        log);
}

// Box: world point = 2 * object point + (4, 8, 16). In object coordinates it spans x -8..24,
// y 0..4, z 0..2, so h = 16, its middle is (8, 2, 1) and its centre in scaled units
// (0.5, 0.125, 0.0625); every number below is exact in floats.
Lib3dsMesh* addScaledBox(Lib3dsFile& file)
{
    const std::vector<std::array<float, 3>> objectPoints = {{-8, 0, 0}, {24, 4, 2}, {8, 0, 2}, {0, 4, 0}};
    std::vector<std::array<float, 3>> world;
    for (const auto& p : objectPoints)
        world.push_back({2 * p[0] + 4, 2 * p[1] + 8, 2 * p[2] + 16});
    Lib3dsMesh* box = addMesh(file, "Box", world, {{{0, 1, 2}, ""}, {{0, 2, 3}, ""}});
    box->matrix[0][0] = box->matrix[1][1] = box->matrix[2][2] = 2;
    box->matrix[3][0] = 4, box->matrix[3][1] = 8, box->matrix[3][2] = 16;
    return box;
}

class ThreeDsConversionTest : public ThreeDsTestBase {};

TEST_F(ThreeDsConversionTest, MeshIsTakenToObjectCoordinatesAndIntoTheUnitBox)
{
    auto file = newLib3dsFile();
    setTexels(*addScaledBox(*file), {{0, 0}, {1, 0}, {1, 1}, {0.25f, 0.75f}});
    // The example of the format notes: x from -10 to 30, y 0 to 4, z 0 to 2, identity matrix.
    addMesh(*file, "Wide", {{-10, 0, 0}, {30, 4, 2}}, {});
    ASSERT_TRUE(save(*file, dir / "box.3ds"));

    Received got;
    ASSERT_TRUE(receive(dir / "box.3ds", log, got));
    EXPECT_EQ(logText(), "");
    ASSERT_EQ(got.calls, (std::vector<std::string>{"mesh Box", "mesh Wide"}));

    const Mesh& box = *got.scene.meshes[0];
    EXPECT_EQ(box.positions, (std::vector<Vec3>{{-1, -0.125f, -0.0625f},
                                                {1, 0.125f, 0.0625f},
                                                {0, -0.125f, 0.0625f},
                                                {-0.5f, 0.125f, -0.0625f}}));
    EXPECT_EQ(box.defaultInstanceScale, 16.0f);
    EXPECT_EQ(box.importCentre, (Vec3{0.5f, 0.125f, 0.0625f}));
    EXPECT_EQ(box.texCoords, (std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}, {0.25f, 0.75f}}));
    ASSERT_EQ(box.faces.size(), 2u);
    Face second;
    second.position = second.texCoord = second.normal = {0, 2, 3};
    EXPECT_EQ(box.faces[1], second);
    EXPECT_EQ(box.normals.size(), 4u);
    EXPECT_TRUE(box.materials.empty());
    EXPECT_EQ(box.colour, (Colour{100, 100, 100}));
    EXPECT_EQ(box.values, nullptr);
    EXPECT_EQ(box.geometryKind, 2);

    const Mesh& wide = *got.scene.meshes[1];
    EXPECT_EQ(wide.defaultInstanceScale, 20.0f);
    EXPECT_FLOAT_EQ(wide.importCentre.x, 0.5f);
    EXPECT_FLOAT_EQ(wide.importCentre.y, 0.1f);
    EXPECT_FLOAT_EQ(wide.importCentre.z, 0.05f);
    EXPECT_FLOAT_EQ(wide.positions[1].x, 1.0f);
    EXPECT_FLOAT_EQ(wide.positions[1].y, 0.1f);
    EXPECT_FLOAT_EQ(wide.positions[1].z, 0.05f);
    // No texels: no texture coordinates, while the faces' texture triples keep point indices.
    EXPECT_TRUE(wide.texCoords.empty());
}

// A mesh without extent keeps scale 1 and its point as the centre; a mesh without points keeps
// the origin.
TEST_F(ThreeDsConversionTest, MeshWithoutExtentKeepsScaleOne)
{
    auto file = newLib3dsFile();
    addMesh(*file, "Dot", {{3, 4, 5}}, {});
    addMesh(*file, "Same", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {{{0, 1, 2}, ""}});
    addMesh(*file, "Void", {}, {});
    ASSERT_TRUE(save(*file, dir / "flat.3ds"));

    const auto scene = load3dsScene((dir / "flat.3ds").string(), log);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->meshes.size(), 3u);
    const Mesh& dot = *scene->meshes[0];
    EXPECT_EQ(dot.positions, (std::vector<Vec3>{{0, 0, 0}}));
    EXPECT_EQ(dot.defaultInstanceScale, 1.0f);
    EXPECT_EQ(dot.importCentre, (Vec3{3, 4, 5}));
    const Mesh& same = *scene->meshes[1];
    EXPECT_EQ(same.positions, (std::vector<Vec3>(3, Vec3{0, 0, 0})));
    EXPECT_EQ(same.importCentre, (Vec3{1, 2, 3}));
    const Mesh& empty = *scene->meshes[2];
    EXPECT_TRUE(empty.positions.empty());
    EXPECT_EQ(empty.defaultInstanceScale, 1.0f);
    EXPECT_EQ(empty.importCentre, (Vec3{0, 0, 0}));
}

TEST_F(ThreeDsConversionTest, MaterialsAreNumberedInTheOrderFacesFirstUseThem)
{
    auto file = newLib3dsFile();
    addMaterial(*file, "A", "a.bmp", "a-opacity.bmp", "a-bump.bmp");
    addMaterial(*file, "B", "b.bmp");
    const std::vector<std::array<float, 3>> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    addMesh(*file, "Crate", points,
            {{{0, 1, 2}, "B"}, {{0, 1, 2}, "A"}, {{0, 1, 2}, "B"}, {{0, 1, 2}, "Default"}, {{0, 1, 2}, "Nowhere"}});
    addMesh(*file, "Plain", points, {{{0, 1, 2}, "Default"}, {{0, 1, 2}, "Default"}});
    ASSERT_TRUE(save(*file, dir / "crate.3ds"));

    const auto scene = load3dsScene((dir / "crate.3ds").string(), log);
    ASSERT_NE(scene, nullptr);
    const Mesh& crate = *scene->meshes[0];
    EXPECT_EQ(crate.materials, (std::vector<Material>{{"b.bmp", "", ""}, {"a.bmp", "a-opacity.bmp", "a-bump.bmp"}}));
    std::vector<int> numbers;
    for (const Face& face : crate.faces)
        numbers.push_back(face.material);
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 0, 0, 0}));
    const Mesh& plain = *scene->meshes[1];
    EXPECT_TRUE(plain.materials.empty());
    EXPECT_EQ(plain.faces[1].material, 0);
}

// The vertex normals are lib3ds' smoothing-group normals, bit for bit, the last face at a point
// deciding its normal.
TEST_F(ThreeDsConversionTest, NormalsAreThoseOfLib3ds)
{
    auto file = newLib3dsFile();
    // A cube whose opposite sides share a smoothing group, and a roof over it in a group of its own.
    const std::vector<std::array<float, 3>> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1},
                                                      {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5f, 0.5f, 2}};
    addMesh(*file, "House", points,
            {{{0, 2, 1}, "", 1}, {{0, 3, 2}, "", 1}, {{4, 5, 6}, "", 1}, {{4, 6, 7}, "", 1},
             {{0, 1, 5}, "", 2}, {{0, 5, 4}, "", 2}, {{3, 7, 6}, "", 2}, {{3, 6, 2}, "", 2},
             {{1, 2, 6}, "", 4}, {{1, 6, 5}, "", 4}, {{0, 4, 7}, "", 4}, {{0, 7, 3}, "", 4},
             {{4, 5, 8}, "", 8}, {{5, 6, 8}, "", 8}, {{6, 7, 8}, "", 8}, {{7, 4, 8}, "", 0}});
    ASSERT_TRUE(save(*file, dir / "house.3ds"));
    OwnedLib3dsFile read(lib3ds_file_load((dir / "house.3ds").c_str()));
    ASSERT_NE(read, nullptr);
    Lib3dsMesh& mesh = *read->meshes;

    std::vector<std::array<float, 3>> perCorner(3 * mesh.faces);
    lib3ds_mesh_calculate_normals(&mesh, reinterpret_cast<Lib3dsVector*>(perCorner.data()));
    std::vector<Vec3> expected(mesh.points);
    for (std::uint32_t face = 0; face < mesh.faces; ++face)
        for (int k = 0; k < 3; ++k) {
            const auto& n = perCorner[3 * face + k];
            expected[mesh.faceL[face].points[k]] = {n[0], n[1], n[2]};
        }
    EXPECT_EQ(pointNormals(mesh), expected);

    std::vector<Vec3> converted;
    convertMeshes(*read, "house.3ds", [&](std::unique_ptr<Mesh> m, const std::string&) { converted = m->normals; });
    EXPECT_EQ(converted, expected);
}

// lib3ds keeps the distinct normals around a point in an array of 32 on its stack; a smooth fan of
// 200 faces around one point would overflow it.
TEST_F(ThreeDsConversionTest, NormalsOfManySmoothFacesAroundOnePoint)
{
    constexpr int kSegments = 200;
    std::vector<std::array<float, 3>> points = {{0, 0, 1}};
    std::vector<FaceSpec> faces;
    for (int i = 0; i < kSegments; ++i) {
        const double angle = 2 * std::numbers::pi * i / kSegments;
        points.push_back({static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0});
        faces.push_back({{0, static_cast<Lib3dsWord>(1 + i), static_cast<Lib3dsWord>(1 + (i + 1) % kSegments)}, "", 1});
    }
    auto file = newLib3dsFile();
    addMesh(*file, "Cone", points, faces);
    ASSERT_TRUE(save(*file, dir / "cone.3ds"));

    const auto scene = load3dsScene((dir / "cone.3ds").string(), log);
    ASSERT_NE(scene, nullptr) << logText();
    const Vec3 apex = scene->meshes[0]->normals[0];
    EXPECT_NEAR(apex.x, 0, 1e-5);
    EXPECT_NEAR(apex.y, 0, 1e-5);
    EXPECT_NEAR(apex.z, 1, 1e-5);
}

// R * v with R the rotation lib3ds makes of a quaternion.
Vec3 rotate(const Quaternion& rotation, Vec3 v)
{
    Lib3dsMatrix r;
    lib3ds_matrix_identity(r);
    Lib3dsQuat q = {rotation[0], rotation[1], rotation[2], rotation[3]};
    lib3ds_matrix_rotate(r, q);
    Lib3dsVector in = {v.x, v.y, v.z}, out;
    lib3ds_vector_transform(out, r, in);
    return {out[0], out[1], out[2]};
}

TEST_F(ThreeDsConversionTest, TopLevelObjectNodesBecomeInstancesPlacedAtFrameZero)
{
    auto file = newLib3dsFile();
    addScaledBox(*file);
    Lib3dsNode* box = addObjectNode(*file, "Box", 0);
    setPosition(*box, 10, 20, 30);
    setRotation(*box, static_cast<float>(std::numbers::pi / 2), 0, 0, 1);
    setScale(*box, 2, 3, 4);
    box->data.object.pivot[0] = 1, box->data.object.pivot[1] = 2, box->data.object.pivot[2] = 3;
    addObjectNode(*file, "$$$DUMMY", 1);
    addObjectNode(*file, "Part", 2, 0);  // a child of Box
    Lib3dsNode* second = addObjectNode(*file, "Box", 3);
    std::snprintf(second->data.object.instance, sizeof second->data.object.instance, "Box2");
    setPosition(*second, 0, 0, 0);
    setRotation(*second, 0, 0, 0, 1);
    setScale(*second, 1, 1, 1);
    addObjectNode(*file, "Ghost", 4);
    ASSERT_TRUE(save(*file, dir / "placed.3ds"));

    Received got;
    ASSERT_TRUE(receive(dir / "placed.3ds", log, got));
    EXPECT_EQ(got.calls,
              (std::vector<std::string>{"mesh Box", "instance Box of Box", "instance Box2 of Box", "instance Ghost of Ghost"}));
    ASSERT_EQ(got.scene.instances.size(), 2u);

    // Placed so that each stored point v lands where the node puts its object point p:
    // position + R (scale v) = pos + scl.x R (p - pivot).
    const Mesh& mesh = *got.scene.meshes[0];
    const Instance& placed = *got.scene.instances[0];
    EXPECT_EQ(placed.scale, 16.0f * 2);
    // The node's rotation at frame 0 as lib3ds gives it (its quaternion turns the other way round
    // from the axis and angle of the key).
    OwnedLib3dsFile read(lib3ds_file_load((dir / "placed.3ds").c_str()));
    ASSERT_NE(read, nullptr);
    Lib3dsNode* node = lib3ds_file_node_by_name(read.get(), "Box", LIB3DS_OBJECT_NODE);
    ASSERT_NE(node, nullptr);
    lib3ds_node_eval(node, 0);
    const float* rot = node->data.object.rot;
    const Quaternion quarterTurn = {rot[0], rot[1], rot[2], rot[3]};
    EXPECT_NEAR(placed.rotation.x, 0, 1e-6);
    EXPECT_NEAR(placed.rotation.y, 0, 1e-6);
    EXPECT_NEAR(placed.rotation.z, -std::numbers::pi / 2, 1e-6);
    const Vec3 objectPoint{24, 4, 2};  // stored as positions[1]
    const Vec3 stored = mesh.positions[1];
    const Vec3 moved = rotate(quarterTurn, {placed.scale * stored.x, placed.scale * stored.y, placed.scale * stored.z});
    const Vec3 wanted = rotate(quarterTurn, {2 * (objectPoint.x - 1), 2 * (objectPoint.y - 2), 2 * (objectPoint.z - 3)});
    EXPECT_NEAR(placed.position.x + moved.x, 10 + wanted.x, 1e-3);
    EXPECT_NEAR(placed.position.y + moved.y, 20 + wanted.y, 1e-3);
    EXPECT_NEAR(placed.position.z + moved.z, 30 + wanted.z, 1e-3);

    // Unturned, unscaled, at the origin: the box goes back where it was in object coordinates.
    const Instance& again = *got.scene.instances[1];
    EXPECT_EQ(again.name, "Box2");
    EXPECT_EQ(again.scale, 16.0f);
    EXPECT_EQ(again.rotation, (Vec3{0, 0, 0}));
    EXPECT_EQ(again.position, (Vec3{8, 2, 1}));
}

// ---- quaternionToEuler ----

Quaternion multiply(const Quaternion& a, const Quaternion& b)
{
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

Quaternion about(int axis, double angle)
{
    Quaternion q = {0, 0, 0, static_cast<float>(std::cos(angle / 2))};
    q[axis] = static_cast<float>(std::sin(angle / 2));
    return q;
}

struct EulerCase {
    const char* label;
    Vec3 angles;  // turned about x by angles.x, then y, then z
};

void PrintTo(const EulerCase& c, std::ostream* os) { *os << c.label; }

class QuaternionToEuler : public ::testing::TestWithParam<EulerCase> {};

TEST_P(QuaternionToEuler, GivesBackTheAnglesOfARotation)
{
    const Vec3 a = GetParam().angles;
    const Quaternion q = multiply(about(2, a.z), multiply(about(1, a.y), about(0, a.x)));
    const Vec3 angles = quaternionToEuler(q);
    EXPECT_NEAR(angles.x, a.x, 1e-5);
    EXPECT_NEAR(angles.y, a.y, 1e-5);
    EXPECT_NEAR(angles.z, a.z, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Table, QuaternionToEuler,
                         ::testing::Values(EulerCase{"identity", {0, 0, 0}}, EulerCase{"aboutX", {0.7f, 0, 0}},
                                           EulerCase{"aboutY", {0, -1.2f, 0}}, EulerCase{"aboutZ", {0, 0, 2.5f}},
                                           EulerCase{"allThree", {0.3f, -0.4f, 1.1f}},
                                           EulerCase{"backwards", {-2.9f, 1.0f, -0.2f}}),
                         ByLabel{});

// A quarter turn about the second axis lines the other two up: the first angle is 0 and the turn
// about them goes to the third.
TEST(QuaternionToEulerTest, QuarterTurnAboutTheSecondAxisTakesTheFallback)
{
    const Vec3 up = quaternionToEuler(about(1, std::numbers::pi / 2));
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_NEAR(up.y, std::numbers::pi / 2, 1e-3);
    EXPECT_NEAR(up.z, 0, 1e-6);
    const Vec3 turned = quaternionToEuler(multiply(about(2, 0.5), about(1, -std::numbers::pi / 2)));
    EXPECT_EQ(turned.x, 0.0f);
    EXPECT_NEAR(turned.y, -std::numbers::pi / 2, 1e-3);
    EXPECT_NEAR(turned.z, 0.5, 1e-5);
}

}  // namespace
}  // namespace pondrel
