// The instances that belong to a placed model: parts named by string values (followed depth first),
// joints by the "$J" + mesh name prefix, magnets by their "MasterObject" and "SlaveObject".

#include "import/SubObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/ValueTestSupport.h"

namespace pondrel {
namespace {

using test::ByLabel;
using Strings = std::vector<std::pair<std::string, std::string>>;

// A scene made in memory: meshes with a value table of string values (or none), and instances.
class TinyScene {
public:
    Mesh& mesh(const std::string& name, const Strings& strings)
    {
        Mesh& made = bareMesh(name);
        made.values = std::make_unique<ValueTable>(ValueType::Group, name);
        for (const auto& [value, text] : strings)
            setStringValue(*made.values, value, text);
        return made;
    }
    Mesh& bareMesh(const std::string& name)
    {
        scene.meshes.push_back(std::make_unique<Mesh>());
        scene.meshes.back()->name = name;
        return *scene.meshes.back();
    }
    Instance& place(const std::string& name, Mesh& mesh)
    {
        scene.instances.push_back(std::make_unique<Instance>());
        scene.instances.back()->name = name;
        scene.instances.back()->mesh = &mesh;
        return *scene.instances.back();
    }
    // An instance with a mesh of its own, named like it.
    Instance& part(const std::string& name, const Strings& strings = {}) { return place(name, mesh(name, strings)); }
    // A magnet: a mesh of class "CMagnet" with its two ties (an empty one is left out).
    Instance& magnet(const std::string& name, const std::string& master, const std::string& slave,
                     const std::string& cls = "CMagnet")
    {
        Strings values = {{"Class", cls}};
        if (!master.empty())
            values.emplace_back("MasterObject", master);
        if (!slave.empty())
            values.emplace_back("SlaveObject", slave);
        return part(name, values);
    }

    const Instance& first(const std::string& name) const
    {
        for (const auto& instance : scene.instances) {
            if (instance->name == name)
                return *instance;
        }
        throw std::runtime_error("no instance " + name);
    }
    // The collected instances' names in the scene's order, one blank between them.
    std::string names(const InstanceSet& collected) const
    {
        std::string text;
        for (const auto& instance : scene.instances) {
            if (collected.contains(instance.get()))
                text += (text.empty() ? "" : " ") + instance->name;
        }
        return text;
    }

    SceneFile scene;
};

struct CollectCase {
    std::string label;
    std::function<void(TinyScene&)> build;
    std::string start;     // the first instance of this name
    std::string expected;  // the collected instances, in the scene's order
};

void PrintTo(const CollectCase& c, std::ostream* os) { *os << c.label; }

const std::vector<CollectCase> kCollectCases = {
    {"PartsOfPartsAreFollowed",
     [](TinyScene& s) {
         s.part("Cart", {{"Left", "Wheel"}, {"Class", "CInstance"}});
         s.part("Wheel", {{"Hub", "Bolt"}});
         s.part("Bolt");
         s.part("Stone");
     },
     "Cart", "Wheel Bolt"},
    {"AnyStringValueNamesAnInstanceEvenAnUnrelatedOne",
     [](TinyScene& s) {
         s.part("Cart", {{"Class", "CInstance"}, {"Sound", "Lamp"}, {"Missing", "Nobody"}});
         s.part("CInstance");
         s.part("Lamp");
     },
     "Cart", "CInstance Lamp"},
    {"OnlyDirectStringValuesCount",
     [](TinyScene& s) {
         Mesh& cart = s.mesh("Cart", {});
         setIntValue(*cart.values, "Lamp", 1);  // a value's own name is no reference
         Value& group = findOrAddValue(*cart.values, "Sub");
         group.kind = ValueType::Group;
         setStringValue(group, "Inner", "Lamp");
         s.place("Cart", cart);
         s.part("Lamp");
     },
     "Cart", ""},
    {"OnlyTheFirstInstanceOfANameIsTaken",
     [](TinyScene& s) {
         s.part("Cart", {{"Left", "Wheel"}});
         Mesh& wheel = s.mesh("Wheel", {});
         s.place("Wheel", wheel);
         s.place("Wheel", wheel);
     },
     "Cart", "Wheel"},
    {"NamesCompareWithCase",
     [](TinyScene& s) {
         s.part("Cart", {{"Left", "wheel"}});
         s.part("Wheel");
     },
     "Cart", ""},
    {"InstancesNamingEachOtherAreCollectedOnce",
     [](TinyScene& s) {
         s.part("Saddle", {{"Strap", "Strap"}});
         s.part("Strap", {{"Saddle", "Saddle"}, {"Self", "Strap"}});
     },
     "Saddle", "Saddle Strap"},
    {"AnInstanceWithoutValuesHasNoParts",
     [](TinyScene& s) {
         s.place("Rock", s.bareMesh("Rock"));
         s.magnet("Magnet", "Rock", "");  // not even its magnets: nothing is looked at
     },
     "Rock", ""},
    {"JointsAreTheNamesThatBeginWithDollarJAndTheMeshName",
     [](TinyScene& s) {
         Mesh& raptor = s.mesh("Raptor", {});
         setIntValue(*raptor.values, "NumJoints", 2);
         s.place("Raptor-2", raptor);
         Mesh& joint = s.mesh("Joint", {{"Hidden", "Stone"}});  // a joint's own parts are not followed
         for (const char* name : {"$JRaptorNeck", "$JRaptor", "$jRaptorLeg", "$JRapto", "x$JRaptor", "$JRaptorTail"})
             s.place(name, joint);
         s.place("$JRaptorNeck", joint);  // namesakes are joints too
         s.part("Stone");
     },
     "Raptor-2", "$JRaptorNeck $JRaptor $JRaptorTail $JRaptorNeck"},
    {"NoJointsWithoutNumJoints",
     [](TinyScene& s) {
         s.part("Raptor", {{"Class", "CInstance"}});
         s.part("$JRaptorNeck");
     },
     "Raptor", ""},
    {"NumJointsOfAnyKindMarksJoints",
     [](TinyScene& s) {
         Mesh& bird = s.mesh("Bird", {});
         setFloatValue(*bird.values, "NumJoints", 0.5f);
         s.place("Bird", bird);
         s.part("$JBirdWing");
     },
     "Bird", "$JBirdWing"},
    {"MagnetsTiedToTheInstanceButNotWhatTheyName",
     [](TinyScene& s) {
         s.part("Raptor", {{"Class", "CInstance"}});
         Mesh& magnetA = *s.magnet("MagnetA", "Raptor", "Lamp").mesh;
         s.place("MagnetA2", magnetA);  // a magnet by its mesh, like the first
         s.magnet("MagnetB", "", "Raptor");
         s.magnet("MagnetC", "raptor", "RAPTOR");
         s.magnet("Fake", "Raptor", "", "cmagnet");
         s.part("Lamp");
     },
     "Raptor", "MagnetA MagnetA2 MagnetB"},
    {"MagnetsOfAPartAreFoundWhenThePartIsVisited",
     [](TinyScene& s) {
         s.part("Raptor", {{"Rider", "Saddle"}});
         s.part("Saddle");
         s.magnet("Magnet", "Saddle", "Saddle");
     },
     "Raptor", "Saddle Magnet"},
    // The value order decides which way an instance is reached first, and so whether its own
    // parts are followed: a part named by a value is visited to its end before the next value.
    {"AJointCollectedInsideAnEarlierPartIsNotVisitedLater",
     [](TinyScene& s) {
         s.part("Raptor", {{"First", "Rider"}, {"Second", "$JRiderArm"}});
         Mesh& rider = s.mesh("Rider", {});
         setIntValue(*rider.values, "NumJoints", 1);
         s.place("Rider", rider);
         s.part("$JRiderArm", {{"Holds", "Spear"}});
         s.part("Spear");
     },
     "Raptor", "Rider $JRiderArm"},
    {"AMagnetReachedByAValueFirstIsVisited",
     [](TinyScene& s) {
         s.part("Raptor", {{"Rider", "Rider"}});
         s.part("Rider", {{"Holds", "Magnet"}});
         s.magnet("Magnet", "Raptor", "");
         setStringValue(*s.scene.meshes.back()->values, "Carries", "Spear");
         s.part("Spear");
     },
     // The magnet's "MasterObject" is a string value like any other: it reaches the start.
     "Raptor", "Raptor Rider Magnet Spear"},
    {"AStringValueThatNamesTheStartItselfCollectsIt",
     [](TinyScene& s) { s.part("Lamp", {{"Self", "Lamp"}}); },
     "Lamp", "Lamp"},
};

class CollectSubObjects : public ::testing::TestWithParam<CollectCase> {};

TEST_P(CollectSubObjects, CollectsExactlyTheModel)
{
    TinyScene s;
    GetParam().build(s);
    InstanceSet collected;
    collectSubObjects(collected, s.scene, s.first(GetParam().start));
    EXPECT_EQ(s.names(collected), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectSubObjects, ::testing::ValuesIn(kCollectCases), ByLabel());

TEST(SubObjectIndex, AnswersFromTheWholeScene)
{
    TinyScene s;
    s.part("$JB");
    s.part("JA3");
    Instance& firstA = s.part("A");
    s.part("$JA2");
    s.part("A");
    s.part("$JA1");
    s.magnet("M1", "A", "A");
    s.magnet("M2", "B", "A");
    const SubObjectIndex index(s.scene);

    EXPECT_EQ(index.firstNamed("A"), &firstA);
    EXPECT_EQ(index.firstNamed("a"), nullptr);
    EXPECT_EQ(index.firstNamed(""), nullptr);
    std::vector<std::string_view> joints;
    for (const NamedInstance& joint : index.jointsOf("A"))
        joints.push_back(joint.name);
    EXPECT_EQ(joints, (std::vector<std::string_view>{"$JA1", "$JA2"}));
    EXPECT_TRUE(index.jointsOf("C").empty());
    EXPECT_EQ(index.jointsOf("").size(), 3u);  // every "$J" name, and no other
    ASSERT_EQ(index.magnetsTiedTo("A").size(), 2u);  // M1 ties A at both ends and is listed once
    EXPECT_EQ(index.magnetsTiedTo("A")[0]->name, "M1");
    EXPECT_EQ(index.magnetsTiedTo("A")[1]->name, "M2");
    EXPECT_EQ(index.magnetsTiedTo("B").size(), 1u);
}

TEST(SubObjectIndex, OneIndexServesManyModelsAndASeededSetIsAddedTo)
{
    TinyScene s;
    s.part("Cart", {{"Left", "Wheel"}});
    s.part("Wheel");
    s.part("Raptor", {{"Rider", "Saddle"}, {"Cart", "Cart"}});
    s.part("Saddle");
    const SubObjectIndex index(s.scene);

    InstanceSet cart{&s.first("Cart")};
    collectSubObjects(cart, index, s.first("Cart"));
    EXPECT_EQ(s.names(cart), "Cart Wheel");
    // Cart is already collected, so the Raptor's value naming it does not visit it again.
    InstanceSet both = cart;
    collectSubObjects(both, index, s.first("Raptor"));
    EXPECT_EQ(s.names(both), "Cart Wheel Saddle");
}

TEST(SubObjectIndex, AChainOfPartsAsLongAsTheLevelIsFollowedToItsEnd)
{
    // Each part names the next; a walk that recursed once per part would need a stack frame for
    // every one of them.
    constexpr int kParts = 200000;
    TinyScene s;
    for (int i = 0; i < kParts; ++i)
        s.part("P" + std::to_string(i), {{"Next", "P" + std::to_string((i + 1) % kParts)}});
    InstanceSet collected;
    collectSubObjects(collected, s.scene, s.first("P0"));
    EXPECT_EQ(collected.size(), static_cast<std::size_t>(kParts));  // the last part names P0 again
}

}  // namespace
}  // namespace pondrel
