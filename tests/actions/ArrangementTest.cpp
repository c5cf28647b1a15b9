// Arranging a level's instances in memory: the changes, their refusals (which change nothing),
// undo and redo, the names of copies, and the geometry of moving several instances together.

#include "actions/Arrangement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "actions/ArrangeMoves.h"
#include "actions/ArrangeSession.h"
#include "support/PlayableLevel.h"

namespace pondrel {
namespace {

using ::testing::ElementsAre;

// Crate-1 to Crate-3 and Pillar-1 of two meshes, as in the demo level.
class Arranging : public ::testing::Test {
protected:
    // Gives the instances the indices 0 to 3 that the tests use. Crate-1 is moved to x 64 so that
    // a position left alone can be told from one reset to zero.
    void SetUp() override
    {
        Mesh& crate = test::addTriangleMesh(scene, "Crate");
        Mesh& pillar = test::addTriangleMesh(scene, "Pillar");
        for (const char* name : {"Crate-1", "Crate-2", "Crate-3"})
            test::placeMesh(scene, name, crate);
        test::placeMesh(scene, "Pillar-1", pillar);
        scene.instances[0]->position = {64, 0, 0};
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& instance : scene.instances)
            out.push_back(instance->name);
        return out;
    }

    // An Arrangement changes this scene in place, so the tests look here for the result of a
    // change.
    SceneFile scene;
};

TEST_F(Arranging, CopiesTakeTheNextFreeNumberOfTheirBase)
{
    Arrangement arrangement(scene);
    // The numbers 1 to 3 of the base "Crate" are taken, so a copy gets 4 whichever crate it is
    // made from.
    EXPECT_EQ(arrangement.copyName("Crate-1"), "Crate-4");
    EXPECT_EQ(arrangement.copyName("Crate-2"), "Crate-4");
    EXPECT_EQ(arrangement.copyName("Pillar-1"), "Pillar-2");
    EXPECT_EQ(arrangement.copyName("Signpost"), "Signpost-1");
    // The second argument holds names to treat as taken as well. Several copies made in one change
    // need it, since the first new name must not be given out twice.
    EXPECT_EQ(arrangement.copyName("Crate-1", {"Crate-4"}), "Crate-5");
    EXPECT_EQ(arrangement.copyName("Lamp-"), "Lamp--1");  // "-" alone ends no number

    // Copies go to the end of the list, here to 4 and 5, and the offset is added to each position:
    // 64 + 8 gives 72. They share the mesh of their original.
    const Result<std::vector<std::size_t>> copies = arrangement.copy(std::vector<std::size_t>{0, 1}, {8, 0, 0});
    ASSERT_TRUE(copies) << copies.message();
    EXPECT_THAT(*copies, ElementsAre(4, 5));
    EXPECT_THAT(names(), ElementsAre("Crate-1", "Crate-2", "Crate-3", "Pillar-1", "Crate-4", "Crate-5"));
    EXPECT_EQ(scene.instances[4]->position, (Vec3{72, 0, 0}));
    EXPECT_EQ(scene.instances[4]->mesh, scene.meshes[0].get());
}

TEST_F(Arranging, UndoAndRedoWalkTheHistoryAndTheSavedPointIsKnown)
{
    Arrangement arrangement(scene);
    EXPECT_FALSE(arrangement.modified());
    const Placing moved{{1, 2, 3}, {0, 0, 1}, 2};
    // The two lists run in parallel, one placing for each index.
    ASSERT_TRUE(arrangement.place(std::vector<std::size_t>{1}, std::vector<Placing>{moved}, "move Crate-2"));
    ASSERT_TRUE(arrangement.copy(std::vector<std::size_t>{1}, {0, 0, 0}));
    ASSERT_TRUE(arrangement.remove(std::vector<std::size_t>{0, 3}));
    EXPECT_THAT(names(), ElementsAre("Crate-2", "Crate-3", "Crate-4"));
    // The erasures are listed from the highest index down. Erasing 0 first would shift Pillar-1
    // from 3 to 2, and whoever follows the list in order would then remove the wrong instance.
    EXPECT_THAT(arrangement.touches(),
                ElementsAre(InstanceTouch{InstanceTouch::Kind::Erased, 3}, InstanceTouch{InstanceTouch::Kind::Erased, 0}));
    arrangement.markSaved();
    EXPECT_FALSE(arrangement.modified());

    EXPECT_EQ(arrangement.undoText(), "delete 2 instances");
    ASSERT_TRUE(arrangement.undo());
    EXPECT_TRUE(arrangement.modified());
    EXPECT_THAT(names(), ElementsAre("Crate-1", "Crate-2", "Crate-3", "Pillar-1", "Crate-4"));
    ASSERT_TRUE(arrangement.undo());
    ASSERT_TRUE(arrangement.undo());
    // Three changes were made and three undone, so a fourth undo finds nothing and says so.
    EXPECT_FALSE(arrangement.undo());
    EXPECT_EQ(scene.instances[1]->position, (Vec3{}));
    EXPECT_EQ(scene.instances[0]->position, (Vec3{64, 0, 0}));
    // The names in use follow the undo: Crate-1 is back, and Crate-4 went with the undone copy.
    EXPECT_TRUE(arrangement.nameTaken("Crate-1"));
    EXPECT_FALSE(arrangement.nameTaken("Crate-4"));

    ASSERT_TRUE(arrangement.redo());
    EXPECT_EQ(scene.instances[1]->position, (Vec3{1, 2, 3}));
    EXPECT_EQ(scene.instances[1]->scale, 2.0f);
    ASSERT_TRUE(arrangement.redo());
    ASSERT_TRUE(arrangement.redo());
    EXPECT_FALSE(arrangement.modified()) << "back where it was saved";

    // A new change after an undo drops the redo; the saved point went with it.
    ASSERT_TRUE(arrangement.undo());
    // Index 4 is Crate-4, back since the undo. The history is now three changes long, just as when
    // it was saved, so its length alone would not show that the contents differ.
    ASSERT_TRUE(arrangement.remove(std::vector<std::size_t>{4}));
    EXPECT_FALSE(arrangement.canRedo());
    EXPECT_TRUE(arrangement.modified());
    // Undoes until nothing is left. The saved state lay on the dropped branch, so no point on the
    // way may count as saved.
    while (arrangement.undo()) {
    }
    EXPECT_TRUE(arrangement.modified()) << "the saved state can no longer be reached";
}

// One row of the refusal table: the change to try on a fresh arrangement, and the whole message it
// must give. The name becomes part of the test's name.
struct Refusal {
    const char* name;
    std::function<Result<>(Arrangement&, SceneFile&)> change;
    const char* message;
};
// GoogleTest finds this overload by its name and prints the row's label with it instead of the raw
// bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

// Valid unless the caller spoils a value: no turn, and a scale of 1.
Placing at(float x, float y, float z, float scale = 1) { return {{x, y, z}, {}, scale}; }

class ArrangingRefuses : public Arranging, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ArrangingRefuses, AndChangesNothing)
{
    Arrangement arrangement(scene);
    const Result<> result = GetParam().change(arrangement, scene);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), GetParam().message);
    EXPECT_THAT(names(), ElementsAre("Crate-1", "Crate-2", "Crate-3", "Pillar-1"));
    EXPECT_EQ(scene.instances[0]->position, (Vec3{64, 0, 0}));
    // A refused change must not leave an entry in the history either, or the next undo would seem
    // to do nothing.
    EXPECT_FALSE(arrangement.canUndo());
    EXPECT_FALSE(arrangement.modified());
}

// The place in the list picks the instance: the first placing goes to Crate-1, the second to
// Crate-2.
Result<> placeAll(Arrangement& a, std::vector<Placing> to)
{
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < to.size(); ++i)
        which.push_back(i);
    return a.place(which, to, "move");
}

Result<> rename(Arrangement& a, const std::string& name)
{
    // Starts from the instance's present state, so only the name can be the cause of a refusal.
    InstanceState state = a.stateOf(0);
    state.name = name;
    return a.update(0, state, "rename");
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Several rows sit just past a limit: 256 bytes where 255 fit, index 4 where the last is 3, a
// scale of 0.0000005 under 0.000001. NotANumber puts a good placing before the bad one, so a
// change applied piece by piece would move Crate-1 from 64 to 1 and fail the test's check of its
// position.
const Refusal kRefusals[] = {
    {"NotANumber", [](Arrangement& a, SceneFile&) { return placeAll(a, {at(1, 1, 1), at(kNan, 0, 0)}); },
     "instance Crate-2: the position's x is not a finite number"},
    {"Infinite", [](Arrangement& a, SceneFile&) { return placeAll(a, {at(0, 0, kInfinity)}); },
     "instance Crate-1: the position's z is not a finite number"},
    {"BeyondTheLevel", [](Arrangement& a, SceneFile&) { return placeAll(a, {at(0, 2e6f, 0)}); },
     "instance Crate-1: the position's y lies beyond a million units from the level's origin"},
    {"NoSize", [](Arrangement& a, SceneFile&) { return placeAll(a, {at(0, 0, 0, 0.0000005f)}); },
     "instance Crate-1: the scale must be above 0.000001 (the game does not draw an instance of no size)"},
    {"TurnNotANumber",
     [](Arrangement& a, SceneFile&) { return placeAll(a, {Placing{{}, {0, kNan, 0}, 1}}); },
     "instance Crate-1: the rotation about y is not a finite number"},
    {"TakenName", [](Arrangement& a, SceneFile&) { return rename(a, "Pillar-1"); },
     "instance Crate-1: the name Pillar-1 is taken by another instance"},
    {"EmptyName", [](Arrangement& a, SceneFile&) { return rename(a, ""); }, "instance Crate-1: an instance needs a name"},
    {"LongName", [](Arrangement& a, SceneFile&) { return rename(a, std::string(256, 'a')); },
     "instance Crate-1: the name is longer than the 255 bytes the level's files hold"},
    {"ControlCharacter", [](Arrangement& a, SceneFile&) { return rename(a, "Crate\n1"); },
     "instance Crate-1: the name holds a control character"},
    {"ForeignMesh",
     [](Arrangement& a, SceneFile&) {
         // Static so that the address stays valid after the lambda has returned.
         static Mesh stranger;
         InstanceState state = a.stateOf(0);
         state.mesh = &stranger;
         return a.update(0, state, "mesh");
     },
     "instance Crate-1: the mesh is not one of the level's"},
    {"NewInstanceOfATakenName",
     [](Arrangement& a, SceneFile& s) {
         // Neither name is in the scene; the two new instances clash only with each other, so the
         // names within one change have to be checked too. add() gives back indices, and its error
         // is wrapped in a plain Result<> to fit the row.
         return Result<>(a.add(std::vector<InstanceState>{{"Tree-1", s.meshes[0].get(), {}}, {"Tree-1", s.meshes[0].get(), {}}},
                               "add")
                             .error());
     },
     "the name Tree-1 is taken by another instance"},
    {"SameInstanceTwice", [](Arrangement& a, SceneFile&) { return a.remove(std::vector<std::size_t>{1, 1}); },
     "instance Crate-2 is named twice in one change"},
    {"NoSuchInstance", [](Arrangement& a, SceneFile&) { return a.remove(std::vector<std::size_t>{4}); },
     "there is no instance number 4"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ArrangingRefuses, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& row) { return std::string(row.param.name); });

TEST(ArrangeMoves, SeveralInstancesTurnAndScaleAboutTheirCommonCentre)
{
    const std::vector<Placing> two = {at(0, 0, 0), at(10, 0, 0)};
    const Vec3 centre = centreOf(two);
    EXPECT_EQ(centre, (Vec3{5, 0, 0}));
    // The offsets from the centre (5, 0, 0) are turned a quarter: (-5, 0) becomes (0, -5) and (5,
    // 0) becomes (0, 5). Each instance's own rotation grows by the same angle. The float for half
    // of pi is not exact, hence the tolerances.
    const std::vector<Placing> quarter = turned(two, centre, std::numbers::pi_v<float> / 2);
    EXPECT_NEAR(quarter[0].position.x, 5, 1e-5);
    EXPECT_NEAR(quarter[0].position.y, -5, 1e-5);
    EXPECT_NEAR(quarter[1].position.y, 5, 1e-5);
    EXPECT_NEAR(quarter[1].rotation.z, std::numbers::pi_v<float> / 2, 1e-6);
    const std::vector<Placing> doubled = scaled(two, centre, 2);
    // The offset of -5 doubles to -10, and 5 - 10 gives -5. The instance's own scale doubles as
    // well.
    EXPECT_EQ(doubled[0].position, (Vec3{-5, 0, 0}));
    EXPECT_EQ(doubled[1].scale, 2.0f);
    EXPECT_EQ(moved(two, {1, 2, 3})[1].position, (Vec3{11, 2, 3}));
}

TEST(ArrangeMoves, SnapsToTheStepAndMeetsPlanesOnlyInFront)
{
    // Rounds to the nearest multiple on both sides of zero: 37 / 16 is about 2.3 and gives 2
    // steps, -25 / 16 is about -1.6 and gives -2.
    EXPECT_EQ(snapTo(37, 16), 32);
    EXPECT_EQ(snapTo(-25, 16), -32);
    EXPECT_EQ(snapTo(37, 0), 37) << "no step, no snapping";
    const Ray down{{0, 0, 100}, {0, 0, -1}};
    // The eye is at height 100 and looks straight down, so the plane at 10 is 90 units away:
    // within the reach of 1000, but beyond the reach of 50 tried below.
    EXPECT_EQ(onLevelPlane(down, 10, 1000), QVector3D(0, 0, 10));
    EXPECT_FALSE(onLevelPlane(down, 200, 1000)) << "behind the eye";
    EXPECT_FALSE(onLevelPlane(down, 10, 50)) << "too far";
    const Ray along{{0, 0, 100}, {1, 0, 0}};
    EXPECT_FALSE(onLevelPlane(along, 0, 1000)) << "a line along the plane meets it nowhere";
    // The line runs level at height 30, so it must meet the plane at that height too.
    const std::optional<QVector3D> lifted = onUprightPlane({{-50, 0, 30}, {1, 0, 0}}, {0, 0, 0}, {1, 0, -0.5f}, 1000);
    ASSERT_TRUE(lifted);
    EXPECT_NEAR(lifted->z(), 30, 1e-4);
}

TEST(PanelNumbers, ReadAndShowExactly)
{
    // Blanks around the number, a plus sign and an exponent are accepted. A decimal comma, a
    // second number or a hexadecimal prefix refuses the whole text instead of reading only its
    // start.
    EXPECT_EQ(parseNumber(" 12.5 "), 12.5f);
    EXPECT_EQ(parseNumber("+3"), 3.0f);
    EXPECT_EQ(parseNumber("-1e3"), -1000.0f);
    for (const char* bad : {"", "  ", "12,5", "1 2", "x", "0x10"})
        EXPECT_FALSE(parseNumber(bad)) << bad;
    EXPECT_FALSE(std::isfinite(*parseNumber("nan")));  // read, and refused by the placing's check
    // Writing a float and reading it back has to give the very same float, or applying a panel
    // nobody typed in would shift the instance a little.
    for (const float f : {0.1f, 123456.7f, -3.25f, 1e-7f})
        EXPECT_EQ(parseNumber(formatNumber(f)), f);
    EXPECT_EQ(formatDegrees(std::numbers::pi_v<float> / 6), "30");
    EXPECT_EQ(formatDegrees(-std::numbers::pi_v<float> / 2), "-90");
    // 0.0001 radians is about 0.00573 degrees, shown rounded to "0.0057". The same rounding shows
    // the inexact float of pi / 6 as a plain "30".
    EXPECT_EQ(formatDegrees(0.0001f), "0.0057");
}

}  // namespace
}  // namespace pondrel
