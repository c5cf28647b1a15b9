// The level meshes made of one mesh of a model file: vertices joined by position, triangles
// without area dropped, scales built in with their mirror, the split at the game's limits, and
// the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "import/LevelAxes.h"
#include "import/MeshParts.h"

namespace pondrel {
namespace {

// A cube as a file gives it after triangulation: 24 vertices, each face with its own normals.
RawMesh cube()
{
    RawMesh raw;
    raw.name = "Cube";
    const Vec3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // Two axes across the face.
        const Vec3 u = n.x != 0 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        const Vec3 v{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
        const auto first = static_cast<std::uint32_t>(raw.positions.size());
        for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
            raw.positions.push_back({n.x + a * u.x + b * v.x, n.y + a * u.y + b * v.y, n.z + a * u.z + b * v.z});
            raw.normals.push_back(n);
            raw.texCoords.push_back({(a + 1) / 2, (b + 1) / 2});
        }
        raw.triangles.push_back({first, first + 1, first + 2});
        raw.triangles.push_back({first, first + 2, first + 3});
    }
    return raw;
}

TEST(MeshParts, JoinsVerticesByPositionAndKeepsOneMaterial)
{
    const MeshParts made = buildMeshParts(cube(), {1, 1, 1}, {"wood.png", "", ""}, "Box");
    ASSERT_EQ(made.problem, MeshParts::Problem::None);
    ASSERT_EQ(made.parts.size(), 1u);
    const Mesh& box = *made.parts[0];
    EXPECT_EQ(box.name, "Box");
    EXPECT_EQ(box.positions.size(), 8u);
    EXPECT_EQ(box.normals.size(), 6u);
    EXPECT_EQ(box.texCoords.size(), 4u);
    EXPECT_EQ(box.faces.size(), 12u);
    ASSERT_EQ(box.materials.size(), 1u);
    EXPECT_EQ(box.materials[0].colourMap, "wood.png");
    EXPECT_EQ(box.colour, (Colour{100, 100, 100}));
    EXPECT_FLOAT_EQ(box.defaultInstanceScale, 1.0f);

    // Without texture coordinates or material: one shared (0, 0), no material, faces on index 0.
    RawMesh bare = cube();
    bare.texCoords.clear();
    const MeshParts plain = buildMeshParts(bare, {1, 1, 1}, {}, "Bare");
    EXPECT_EQ(plain.parts[0]->texCoords, (std::vector<Vec2>{{0, 0}}));
    EXPECT_TRUE(plain.parts[0]->materials.empty());
    EXPECT_EQ(plain.parts[0]->faces[5].texCoord, (std::array<std::int32_t, 3>{0, 0, 0}));
}

TEST(MeshParts, BuildsInAScaleAndTurnsTheTrianglesOfAMirror)
{
    const MeshParts flat = buildMeshParts(cube(), {2, 1, 0.5f}, {}, "Flat");
    const Mesh& mesh = *flat.parts[0];
    EXPECT_FLOAT_EQ(mesh.defaultInstanceScale, 2.0f);  // the longest side, 4, halved
    // Normals follow the inverse scale: a face's normal is unchanged only along the axes.
    EXPECT_TRUE(std::find(mesh.normals.begin(), mesh.normals.end(), Vec3{0, 0, 1}) != mesh.normals.end());

    // Mirrored in x, each triangle takes its corners in the other order.
    const MeshParts plain = buildMeshParts(cube(), {1, 1, 1}, {}, "A");
    const MeshParts mirrored = buildMeshParts(cube(), {-1, 1, 1}, {}, "B");
    const auto corner = [](const MeshParts& made, int k) {
        const Mesh& part = *made.parts[0];
        return part.positions[part.faces[0].position[k]];
    };
    const auto flipped = [](Vec3 v) { return Vec3{-v.x, v.y, v.z}; };
    EXPECT_EQ(corner(mirrored, 0), flipped(corner(plain, 0)));
    EXPECT_EQ(corner(mirrored, 1), flipped(corner(plain, 2)));
    EXPECT_EQ(corner(mirrored, 2), flipped(corner(plain, 1)));
}

TEST(MeshParts, DropsTrianglesWhoseCornersShareAPosition)
{
    RawMesh raw = cube();
    // A second vertex at the first one's place, with another normal: joined, its triangle has no area.
    raw.positions.push_back(raw.positions[0]);
    raw.normals.push_back({0, 0, 1});
    raw.texCoords.push_back({0, 0});
    raw.triangles.push_back({0, 24, 1});
    const MeshParts made = buildMeshParts(raw, {1, 1, 1}, {}, "Cube");
    EXPECT_EQ(made.parts[0]->faces.size(), 12u);
    // Squashed flat, every triangle across the squashed axis has no area left.
    const MeshParts squashed = buildMeshParts(cube(), {1, 1, 0}, {}, "Cube");
    EXPECT_EQ(squashed.triangles, 4u);
}

// A strip of triangles, each with three vertices of its own.
RawMesh strip(std::size_t triangles)
{
    RawMesh raw;
    raw.name = "Strip";
    for (std::size_t i = 0; i < triangles; ++i) {
        const auto x = static_cast<float>(i);
        const auto first = static_cast<std::uint32_t>(raw.positions.size());
        raw.positions.insert(raw.positions.end(), {{x, 0, 0}, {x + 0.5f, 1, 0}, {x, 1, 0.5f}});
        raw.normals.insert(raw.normals.end(), 3, {0, 0, 1});
        raw.triangles.push_back({first, first + 1, first + 2});
    }
    return raw;
}

TEST(MeshParts, SplitsAtTheGamesLimitsAndRefusesWhatNoLevelShould)
{
    const MeshParts two = buildMeshParts(strip(2049), {1, 1, 1}, {}, "Strip");
    ASSERT_EQ(two.parts.size(), 2u);
    EXPECT_EQ(two.parts[0]->name, "Strip_1");
    EXPECT_EQ(two.parts[0]->faces.size(), 2048u);
    EXPECT_EQ(two.parts[0]->positions.size(), 6144u);
    EXPECT_EQ(two.parts[1]->name, "Strip_2");
    EXPECT_EQ(two.parts[1]->positions.size(), 3u);
    EXPECT_EQ(two.vertices, 6147u);

    EXPECT_EQ(buildMeshParts(strip(kMaxMeshParts * 2048), {1, 1, 1}, {}, "S").parts.size(), kMaxMeshParts);
    const MeshParts tooLarge = buildMeshParts(strip(kMaxMeshParts * 2048 + 1), {1, 1, 1}, {}, "S");
    EXPECT_EQ(tooLarge.problem, MeshParts::Problem::TooLarge);
    EXPECT_TRUE(tooLarge.parts.empty());

    RawMesh infinite = cube();
    infinite.positions[3].y = std::numeric_limits<float>::infinity();
    EXPECT_EQ(buildMeshParts(infinite, {1, 1, 1}, {}, "C").problem, MeshParts::Problem::NotFinite);
    EXPECT_EQ(buildMeshParts(cube(), {0, 0, 0}, {}, "C").problem, MeshParts::Problem::NoTriangles);
}

// ---- the level's axes ----

struct AxesCase {
    const char* label;
    FileAxes axes;
    Vec3 up, front, right;  // where the file's up, front and right go
    bool mirrors;
    float scale;
};

void PrintTo(const AxesCase& c, std::ostream* os) { *os << c.label; }

class LevelAxes : public ::testing::TestWithParam<AxesCase> {};

Vec3 turned(const AxisChange& change, int axis, int sign)
{
    const auto& r = change.rotation;
    return {r[0][axis] * static_cast<float>(sign), r[1][axis] * static_cast<float>(sign), r[2][axis] * static_cast<float>(sign)};
}

TEST_P(LevelAxes, PutUpOnZAndTheFrontTowardsMinusY)
{
    const AxesCase& c = GetParam();
    const AxisChange change = levelFromFile(c.axes);
    const FileAxes used = c.label == std::string("nonsenseFallsBackToGltf") ? FileAxes{} : c.axes;
    EXPECT_EQ(turned(change, used.up, used.upSign), c.up);
    EXPECT_EQ(turned(change, used.front, used.frontSign), c.front);
    EXPECT_EQ(turned(change, used.right, used.rightSign), c.right);
    EXPECT_EQ(change.mirrors, c.mirrors);
    EXPECT_FLOAT_EQ(change.scale, c.scale);

    // The way back, for the files Pondrel writes, undoes the way in: a point written out and read
    // again is where it was.
    const AxisChange back = fileFromLevel(c.axes);
    const auto apply = [](const AxisChange& a, const std::array<float, 3>& p) {
        std::array<float, 3> out{};
        for (int row = 0; row < 3; ++row)
            out[row] = a.scale * (a.rotation[row][0] * p[0] + a.rotation[row][1] * p[1] + a.rotation[row][2] * p[2]);
        return out;
    };
    const std::array<float, 3> point{3, -5, 7};
    const std::array<float, 3> again = apply(change, apply(back, point));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(again[k], point[k], 1e-5f) << k;
    EXPECT_EQ(back.mirrors, change.mirrors);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LevelAxes,
    ::testing::Values(AxesCase{"gltf", {}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, false, 1},
                      AxesCase{"fbxFromMaxInCentimetres", {2, 1, 1, -1, 0, 1, 0.01}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, false, 0.01f},
                      AxesCase{"leftHanded", {1, 1, 2, -1, 0, 1, 1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, true, 1},
                      AxesCase{"nonsenseFallsBackToGltf", {1, 1, 1, 1, 0, 1, -3}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, false, 1}),
    [](const auto& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace pondrel
