// The fixed shapes of the text model formats: positions and faces exactly as the shapes define
// them, and what every shape has in common.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "import/Primitives.h"
#include "support/NewMesh.h"
#include "support/ValueTestSupport.h"

namespace pondrel {
namespace {

using test::ByLabel;
using Triple = std::array<std::int32_t, 3>;

// A shape's builder with the vertices and triangles it must give, in that order. The order matters
// because the faces refer to vertices by index.
struct ShapeCase {
    std::string label;
    std::function<void(Mesh&)> build;
    std::vector<Vec3> positions;
    std::vector<Triple> faces;
    // Applies to x and y; z is compared exactly for every shape.
    float tolerance;  // 0: the positions are exact
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.label; }

const float kR = 0.8660254f;  // sin(60 degrees)
const float kH = 0.5f;

// makeBox takes half sizes: 1, 2, 3 gives a box of 2 by 4 by 6 round the origin. A flat box keeps
// all 8 vertices and 12 triangles, and its -0.0f compares equal to 0. The sphere has 1 + 6 + 6 + 1
// = 14 vertices and 6 + 12 + 6 = 24 triangles.
const std::vector<ShapeCase> kShapes = {
    {"Box",
     [](Mesh& m) { makeBox(m, 1, 2, 3); },
     {{1, 2, 3}, {-1, 2, 3}, {-1, -2, 3}, {1, -2, 3}, {1, 2, -3}, {-1, 2, -3}, {-1, -2, -3}, {1, -2, -3}},
     {{0, 1, 2}, {0, 2, 3}, {0, 4, 5}, {0, 5, 1}, {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0},
      {4, 7, 6}, {4, 6, 5}},
     0},
    {"FlatBox",
     [](Mesh& m) { makeBox(m, 0.5f, 0.5f, 0); },
     {{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, -0.0f}, {-0.5f, 0.5f, -0.0f},
      {-0.5f, -0.5f, -0.0f}, {0.5f, -0.5f, -0.0f}},
     {{0, 1, 2}, {0, 2, 3}, {0, 4, 5}, {0, 5, 1}, {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0},
      {4, 7, 6}, {4, 6, 5}},
     0},
    {"Sphere",
     [](Mesh& m) { makeSphere(m); },
     {{0, 0, 1},
      {kR, 0, kH}, {kR / 2, 0.75f, kH}, {-kR / 2, 0.75f, kH}, {-kR, 0, kH}, {-kR / 2, -0.75f, kH}, {kR / 2, -0.75f, kH},
      {kR, 0, -kH}, {kR / 2, 0.75f, -kH}, {-kR / 2, 0.75f, -kH}, {-kR, 0, -kH}, {-kR / 2, -0.75f, -kH},
      {kR / 2, -0.75f, -kH},
      {0, 0, -1}},
     {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 1},
      {1, 7, 8}, {1, 8, 2}, {2, 8, 9}, {2, 9, 3}, {3, 9, 10}, {3, 10, 4},
      {4, 10, 11}, {4, 11, 5}, {5, 11, 12}, {5, 12, 6}, {6, 12, 7}, {6, 7, 1},
      {13, 7, 8}, {13, 8, 9}, {13, 9, 10}, {13, 10, 11}, {13, 11, 12}, {13, 12, 7}},
     1e-6f},
    {"Diamond",
     [](Mesh& m) { makeDiamond(m); },
     {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
     {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 1, 4}},
     0},
};

class Shapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, HaveTheirPositionsAndFaces)
{
    const ShapeCase& c = GetParam();
    Mesh mesh;
    c.build(mesh);
    // Stops here on a wrong count, since the loop indexes both lists.
    ASSERT_EQ(mesh.positions.size(), c.positions.size());
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
        SCOPED_TRACE(i);
        if (c.tolerance == 0) {
            EXPECT_EQ(mesh.positions[i], c.positions[i]);
        } else {
            EXPECT_NEAR(mesh.positions[i].x, c.positions[i].x, c.tolerance);
            EXPECT_NEAR(mesh.positions[i].y, c.positions[i].y, c.tolerance);
            EXPECT_EQ(mesh.positions[i].z, c.positions[i].z);
        }
    }
    // Compares the corner order within each triangle as well, so a triangle that turns the other
    // way fails.
    std::vector<Triple> faces;
    for (const Face& f : mesh.faces)
        faces.push_back(f.position);
    EXPECT_EQ(faces, c.faces);
}

TEST_P(Shapes, ShareTheirNormalsTexCoordAndMaterialRules)
{
    Mesh mesh;
    mesh.name = "Trigger";
    mesh.values = std::make_unique<Value>(ValueType::Group, "Trigger");
    mesh.materials.push_back({"wall.bmp", "", ""});
    // A stray vertex and face from before, which the shape must clear away and not append to.
    mesh.positions.push_back({9, 9, 9});
    mesh.faces.push_back(Face{});
    // Built twice: the second shape replaces the first.
    GetParam().build(mesh);
    // A builder that appended would leave the box with 16 vertices here instead of 8.
    GetParam().build(mesh);

    ASSERT_EQ(mesh.positions.size(), GetParam().positions.size());
    ASSERT_EQ(mesh.faces.size(), GetParam().faces.size());
    EXPECT_EQ(mesh.texCoords, (std::vector<Vec2>{Vec2{0, 0}}));
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3 p = mesh.positions[i];
        // A normal is the direction from the origin to its vertex, not that of a face. For the
        // corner (1, 2, 3) the length is sqrt(14), about 3.742, and the normal about (0.267,
        // 0.535, 0.802).
        const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // A vertex at the origin has no direction and would divide by zero. No shape in kShapes
        // has one; PointBoxHasZeroNormals covers that case.
        if (length == 0)
            continue;
        EXPECT_FLOAT_EQ(mesh.normals[i].x, p.x / length) << i;
        EXPECT_FLOAT_EQ(mesh.normals[i].y, p.y / length) << i;
        EXPECT_FLOAT_EQ(mesh.normals[i].z, p.z / length) << i;
    }
    for (const Face& f : mesh.faces) {
        // There is one normal for each vertex, in the same order, so the same indices serve for
        // both.
        EXPECT_EQ(f.normal, f.position);
        EXPECT_EQ(f.texCoord, (Triple{0, 0, 0}));
        EXPECT_EQ(f.material, 0);
        EXPECT_EQ(f.flags, 4);
    }
    // Name, materials and values are not the shape's.
    EXPECT_EQ(mesh.name, "Trigger");
    EXPECT_EQ(mesh.materials.size(), 1u);
    EXPECT_NE(mesh.values, nullptr);
}

INSTANTIATE_TEST_SUITE_P(All, Shapes, testing::ValuesIn(kShapes), ByLabel());

TEST(Primitives, UnitBoxNormalsAreTheCornerDirections)
{
    Mesh mesh;
    makeBox(mesh, 1, 1, 1);
    const float d = 0.57735026f;  // 1 / sqrt(3)
    // Corners 0 and 6 are opposite each other, at (1, 1, 1) and (-1, -1, -1).
    EXPECT_EQ(mesh.normals[0], (Vec3{d, d, d}));
    EXPECT_EQ(mesh.normals[6], (Vec3{-d, -d, -d}));
}

TEST(Primitives, PointBoxHasZeroNormals)
{
    Mesh mesh;
    makeBox(mesh, 0, 0, 0);
    EXPECT_EQ(mesh.positions.size(), 8u);
    EXPECT_EQ(mesh.faces.size(), 12u);
    // Dividing by the zero length would give values that are not numbers, which compare unequal to
    // 0 and fail here.
    for (const Vec3& n : mesh.normals)
        EXPECT_EQ(n, (Vec3{0, 0, 0}));
}

TEST(Primitives, InstanceWithMeshRefersToItsNewMesh)
{
    InstanceWithMesh made = makeInstanceWithMesh("Ball01", "BallMesh", {1, 2, 3}, {0.5f, 0, 0}, 2.5f);
    ASSERT_NE(made.instance, nullptr);
    ASSERT_NE(made.mesh, nullptr);
    EXPECT_EQ(made.instance->name, "Ball01");
    // The instance holds a plain pointer to the mesh that made.mesh owns, so the mesh has to
    // outlive the instance's use of it when the two are moved apart.
    EXPECT_EQ(made.instance->mesh, made.mesh.get());
    EXPECT_EQ(made.instance->position, (Vec3{1, 2, 3}));
    EXPECT_EQ(made.instance->rotation, (Vec3{0.5f, 0, 0}));
    EXPECT_EQ(made.instance->scale, 2.5f);
    EXPECT_EQ(made.mesh->name, "BallMesh");
    test::expectNewMeshButItsName(*made.mesh);  // the instance's scale is not the mesh's
}

}  // namespace
}  // namespace pondrel
