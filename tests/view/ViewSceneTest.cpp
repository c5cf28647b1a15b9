// The level made ready for drawing, without OpenGL: which meshes the game draws, the placement
// of instances, hostile geometry, the camera and what a click finds.

#include <gtest/gtest.h>

#include <lib3ds/matrix.h>
#include <lib3ds/vector.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "import/ThreeDsConversion.h"
#include "support/PlayableLevel.h"
#include "view/OrbitCamera.h"
#include "view/Overlays.h"
#include "view/ScenePicking.h"
#include "view/ViewScene.h"

namespace pondrel {
namespace {

// Compares the axes one by one, so a failure names the coordinate that is off. The tolerance is
// absolute, so the default suits coordinates of modest size like those used here.
void expectNear(const QVector3D& a, const QVector3D& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance) << "x";
    EXPECT_NEAR(a.y(), b.y(), tolerance) << "y";
    EXPECT_NEAR(a.z(), b.z(), tolerance) << "z";
}

// ---- what the game draws ----

void setVisible(Mesh& mesh, bool visible)
{
    // The mesh must already have its value tree, because `mesh.values` is dereferenced without a
    // check. The tree takes ownership of the new value.
    auto value = std::make_unique<Value>(ValueType::Bool, "Visible");
    value->setBool(visible);
    mesh.values->children.push_back(std::move(value));
}

// `change` edits a freshly made mesh, and `role` is what `meshRole` must then answer. The label
// also becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct RoleCase {
    std::string label;
    std::function<void(Mesh&)> change;
    MeshRole role;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in its messages. Without
// it the struct would be dumped as raw bytes.
void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.label; }

class MeshRoles : public ::testing::TestWithParam<RoleCase> {};

TEST_P(MeshRoles, AreDecidedByTheMeshAndItsValues)
{
    SceneFile scene;
    // The Shown case leaves this mesh as it is, which proves the starting point is drawn. A
    // different role in another case therefore comes from that case's single edit.
    Mesh& mesh = test::addTriangleMesh(scene, "Thing", "CInstance");
    GetParam().change(mesh);
    // Comparing the names instead of the enum values makes a failure readable.
    EXPECT_EQ(roleName(meshRole(mesh)), roleName(GetParam().role));
}

// The triangle has three positions, so 0 to 2 are the valid indices: 3 is the first one past the
// end and -1 the first one before the start. With its only face unusable, the mesh counts as
// empty, just as if it had no faces.
const RoleCase kRoleCases[] = {
    {"Shown", [](Mesh&) {}, MeshRole::Shown},
    {"NoFaces", [](Mesh& m) { m.faces.clear(); }, MeshRole::Empty},
    {"OnlyFacesOutOfRange", [](Mesh& m) { m.faces[0].position = {0, 1, 3}; }, MeshRole::Empty},
    {"NegativeIndex", [](Mesh& m) { m.faces[0].position = {0, -1, 2}; }, MeshRole::Empty},
    {"VisibleFalse", [](Mesh& m) { setVisible(m, false); }, MeshRole::Invisible},
    {"DollarName", [](Mesh& m) { m.name = "$Trigger"; }, MeshRole::Helper},
    {"MeshValue", [](Mesh& m) { setStringValue(*m.values, "Mesh", "Other"); }, MeshRole::Reference},
    {"Occluder", [](Mesh& m) { m.materials = {{"Map\\cave\\SOccludet2.BMP", "", ""}}; }, MeshRole::Occluder},
    {"FirstGeometryEncoding", [](Mesh& m) { m.geometryKind = 1; }, MeshRole::Collision},
};

INSTANTIATE_TEST_SUITE_P(View, MeshRoles, ::testing::ValuesIn(kRoleCases), [](const auto& testCase) { return testCase.param.label; });

TEST(Landmarks, AreTheSkyTheTerrainPlacementAndThePlayer)
{
    SceneFile scene;
    test::buildPlayableLevel(scene);
    const ViewScene view(scene);
    std::vector<std::pair<std::string, Landmark>> found;
    for (const ViewMesh& mesh : view.meshes)
        found.emplace_back(mesh.name, mesh.landmark);
    // The comparison covers order and number too: the view must keep these four meshes in this
    // sequence, and the ordinary one must not be taken for a landmark.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, Landmark>>{{"Sky", Landmark::Sky},
                                                                    {"Ground", Landmark::TerrainPlacement},
                                                                    {"Hero", Landmark::PlayerStart},
                                                                    {"Part", Landmark::None}}));
}

// ---- placement ----

// The importer turns a 3DS node's rotation quaternion into the three angles the level stores,
// and places the mesh's points with lib3ds's matrix of that quaternion: the view turns points by
// the three angles the same way.
TEST(Placement, TurnsPointsAsTheImportedQuaternionDoes)
{
    const Quaternion turns[] = {{0, 0, 0.70710678f, 0.70710678f},  // a quarter turn about z
                                {0.2f, -0.4f, 0.1f, 0.8888f},       // a bit of everything
                                {0.5f, 0.5f, 0.5f, 0.5f},
                                {-0.3f, 0.1f, 0.9f, 0.3f}};
    for (Quaternion q : turns) {
        // The components are x, y, z, w, typed in with rounding. They are brought to unit length
        // first, so that both ways of turning start from the same pure rotation.
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (float& c : q)
            c /= length;
        const Placement placement = placementOf({1, 2, 3}, quaternionToEuler(q), 2);
        Lib3dsMatrix m;
        lib3ds_matrix_identity(m);
        Lib3dsQuat lq = {q[0], q[1], q[2], q[3]};
        lib3ds_matrix_rotate(m, lq);
        // These three vectors are linearly independent, so a rotation that agrees on them agrees
        // on every point.
        for (const QVector3D v : {QVector3D(1, 0, 0), QVector3D(0, 1, 0), QVector3D(0.3f, -0.7f, 2)}) {
            Lib3dsVector in = {v.x(), v.y(), v.z()}, out;
            lib3ds_vector_transform(out, m, in);
            SCOPED_TRACE(testing::Message() << q[0] << " " << q[1] << " " << q[2] << " " << q[3]);
            // The lib3ds matrix holds the rotation alone, so the scale 2 and the position (1, 2,
            // 3) given to `placementOf` are applied by hand: scale and turn first, move last.
            expectNear(place(placement, v), QVector3D(1, 2, 3) + 2 * QVector3D(out[0], out[1], out[2]));
        }
    }
}

TEST(Placement, AQuarterTurnAboutZTurnsEastToNorth)
{
    const Placement p = placementOf({10, 0, 0}, {0, 0, std::numbers::pi_v<float> / 2}, 3);
    // Scaled by 3 the point is (3, 0, 0), the turn makes it (0, 3, 0), and the move gives (10, 3,
    // 0). Moving before turning would give another result.
    expectNear(place(p, {1, 0, 0}), {10, 3, 0});
}

// ---- hostile geometry ----

TEST(ViewSceneOfAHostileLevel, LeavesOutFacesOutOfRangeAndInstancesNotPlaceable)
{
    SceneFile scene;
    Mesh& mesh = test::addTriangleMesh(scene, "Bad");
    mesh.faces.push_back(Face{{0, 1, 7}, {0, 0, 0}, {0, 1, 2}, 0, 4});    // a corner past the positions
    // Its position indices are valid, so this face has to stay; bad texture or normal indices
    // alone do not remove a face.
    mesh.faces.push_back(Face{{2, 1, 0}, {9, -4, 0}, {5, 1, -1}, 3, 4});  // texture and normals out of range
    mesh.normals = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};                     // zero normals
    test::placeMesh(scene, "Good", mesh);
    // `placeMesh` returns the new instance by reference, so its position can be spoiled after it
    // has been placed.
    test::placeMesh(scene, "NotANumber", mesh).position.x = std::numeric_limits<float>::quiet_NaN();
    test::placeMesh(scene, "Endless", mesh, std::numeric_limits<float>::infinity());
    const ViewScene view(scene);
    ASSERT_EQ(view.instances.size(), 1u);
    EXPECT_EQ(view.instances[0].name, "Good");
    ASSERT_EQ(view.meshes.size(), 1u);
    // Of the three faces the one with corner 7 is dropped, which leaves 2 x 3 = 6 indices.
    EXPECT_EQ(view.meshes[0].indexCount, 6u);  // two faces of three
    for (std::uint32_t index : view.indices)
        ASSERT_LT(index, view.vertices.size());
    // The faces' own normals stand in for the zero ones: (0, 0, 1) for the first, down for the
    // reversed second.
    EXPECT_EQ(view.vertices[view.indices[0]].normal[2], 127);
    // Index 3 is the first corner of the second kept face. Its corners run 2, 1, 0, so its normal
    // points down; normals are stored as signed bytes, with -127 standing for -1.
    EXPECT_EQ(view.vertices[view.indices[3]].normal[2], -127);
}

// ---- camera ----

TEST(Camera, FramedTopViewHasTheBoxInTheMiddleNorthUp)
{
    Box box;
    box.add({-100, 0, 0});
    box.add({300, 200, 50});
    OrbitCamera camera;
    camera.setAngle(ViewAngle::Top);
    // The aspect ratio must be that of the picture measured below, 400 x 300. The box's centre is
    // (100, 100, 25), expected at pixel (200, 150).
    camera.frame(box, 4.0f / 3.0f);
    const auto centre = camera.pixelOf(box.centre(), 400, 300, box);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x(), 200, 0.5);
    EXPECT_NEAR(centre->y(), 150, 0.5);
    const auto east = camera.pixelOf(box.centre() + QVector3D(50, 0, 0), 400, 300, box);
    const auto north = camera.pixelOf(box.centre() + QVector3D(0, 50, 0), 400, 300, box);
    EXPECT_GT(east->x(), centre->x());
    // Pixel rows count downwards, so north has the smaller y.
    EXPECT_LT(north->y(), centre->y());
    // The box fills the picture's width (its longer side) and no more.
    const auto west = camera.pixelOf({-100, 100, 25}, 400, 300, box);
    // This point is the middle of the box's west side. It must be inside the picture but within 20
    // of its 400 pixels from the left edge.
    EXPECT_GT(west->x(), 0);
    EXPECT_LT(west->x(), 20);
}

TEST(Camera, TheRayThroughAPixelMeetsWhatIsDrawnThere)
{
    Box box;
    box.add({-50, -50, 0});
    box.add({50, 50, 40});
    for (ViewAngle angle : {ViewAngle::Top, ViewAngle::Iso}) {
        OrbitCamera camera;
        camera.setAngle(angle);
        camera.frame(box, 1.5f);
        // Turning away from the preset angle makes the test cover oblique views as well.
        camera.turn(30, -12);
        const QVector3D point(20, -10, 5);
        const auto pixel = camera.pixelOf(point, 300, 200, box);
        ASSERT_TRUE(pixel);
        // `pixelOf` gives a continuous position, while `rayThrough` aims at the middle of the
        // pixel it is given, hence the half pixel taken off: for 150.0 it is passed 149.5.
        const Ray ray = camera.rayThrough(pixel->x() - 0.5, pixel->y() - 0.5, 300, 200);
        const QVector3D offset = point - ray.origin;
        // The foot of the perpendicular from the point to the ray. This formula holds only if the
        // ray's direction has unit length.
        const QVector3D nearest = ray.origin + ray.direction * QVector3D::dotProduct(offset, ray.direction);
        EXPECT_LT((nearest - point).length(), 0.01f);
    }
}

// ---- picking ----

ViewScene twoStackedQuads(SceneFile& scene)
{
    Mesh& quad = test::addTriangleMesh(scene, "Quad", "CInstance");
    // The corners run anticlockwise seen from above, so both triangles face up. Picking depends on
    // this, since backs are not hit.
    quad.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    quad.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    quad.faces = {Face{{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, 0, 4}, Face{{0, 2, 3}, {0, 2, 3}, {0, 2, 3}, 0, 4}};
    // The scales make the squares overlap like steps: Low reaches 10 from the middle at height 0,
    // High 5 at height 20, and Wall 3 at height 30.
    test::placeMesh(scene, "Low", quad, 10);
    test::placeMesh(scene, "High", quad, 5).position = {0, 0, 20};
    Mesh& wall = test::addTriangleMesh(scene, "Wall", "CInstance");
    wall.geometryKind = 1;
    wall.positions = quad.positions;
    wall.faces = quad.faces;
    test::placeMesh(scene, "Wall", wall, 3).position = {0, 0, 30};
    return ViewScene(scene);
}

// An empty string means that nothing was hit; none of the instances here has an empty name.
std::string picked(const ViewScene& view, const Ray& ray, bool showHidden)
{
    const std::optional<PickHit> hit = pickInstance(view, ray, showHidden);
    return hit ? view.instances[hit->instance].name : "";
}

TEST(Picking, FindsTheNearestDrawnInstanceFromTheSideItIsDrawn)
{
    SceneFile scene;
    const ViewScene view = twoStackedQuads(scene);
    const Ray down{{0, 0, 100}, {0, 0, -1}};
    EXPECT_EQ(picked(view, down, false), "High");  // the collision wall above it is not drawn
    EXPECT_EQ(picked(view, down, true), "Wall");
    // (8, 8) is outside High, which reaches 5, but inside Low, which reaches 10. The last ray, at
    // (20, 20), misses them all.
    EXPECT_EQ(picked(view, {{8, 8, 100}, {0, 0, -1}}, false), "Low");  // beside the small one
    EXPECT_EQ(picked(view, {{0, 0, -100}, {0, 0, 1}}, false), "");     // from below: backs only
    EXPECT_EQ(picked(view, {{20, 20, 100}, {0, 0, -1}}, false), "");
}

TEST(Highlight, NamesInstancesOrMeshesAndReturnsTheUnknown)
{
    SceneFile scene;
    ViewScene view = twoStackedQuads(scene);
    EXPECT_EQ(view.highlight({"Wall", "Nothing", "High"}), std::vector<std::string>{"Nothing"});
    std::vector<std::string> lit;
    for (const ViewInstance& instance : view.instances)
        if (instance.highlighted)
            lit.push_back(instance.name);
    // The names come out in the order of the instances, not in the order they were asked for.
    EXPECT_EQ(lit, (std::vector<std::string>{"High", "Wall"}));
    // A new call replaces the earlier highlight, so Wall must no longer be lit.
    view.highlight({"Quad"});  // a mesh: all its instances
    EXPECT_TRUE(view.instances[0].highlighted && view.instances[1].highlighted && !view.instances[2].highlighted);
    // The box spans both lit instances: Low gives the width of 10 each way and height 0, High the
    // height 20.
    const Box box = view.highlightedBounds();
    expectNear(box.low, {-10, -10, 0});
    expectNear(box.high, {10, 10, 20});
}

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// The grid has about sixteen squares across whatever it is given, a hostile level's endless
// extent included, and its step is 1, 2 or 5 times a power of ten.
TEST(GroundGrid, HasAboutSixteenSquaresWhateverTheSize)
{
    const float endless = std::numeric_limits<float>::infinity();
    for (float half : {0.5f, 2048.0f, 3e37f, endless}) {
        Box box;
        box.add({-half, -half / 2, 0});
        box.add({half, half / 2, 10});
        const GroundGrid grid = groundGrid(box);
        SCOPED_TRACE(half);
        // This limit of 80 holds for the infinite box too, so an endless extent must not produce
        // an endless list.
        EXPECT_LE(grid.lines.size(), 2u * (20 + 20));
        if (std::isfinite(half)) {
            EXPECT_GE(grid.lines.size(), 2u * 16);
            // Divides out the power of ten: for a step of 500 the logarithm is about 2.7, its
            // floor 2, and 500 / 100 = 5. The tolerance below absorbs the rounding of `pow` and
            // `log10`.
            const float mantissa = grid.step / std::pow(10.0f, std::floor(std::log10(grid.step)));
            EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-3f || std::fabs(mantissa - 2) < 1e-3f || std::fabs(mantissa - 5) < 1e-3f)
                << grid.step;
        }
    }
    Box demo;
    demo.add({-2048, -2048, 0});
    demo.add({2048, 2048, 256});
    EXPECT_EQ(groundGrid(demo).step, 500.0f);
}

}  // namespace
}  // namespace pondrel
