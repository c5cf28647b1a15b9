// The value checks of level verification. Each case gives a value table in the value text syntax
// and every line the checks must print for it, in order.
//
// The scene of every case has the meshes Body, Head, Tail, Foot, Hand, Shadow, Phys, Lod1 and the
// instances Door, Lamp and "Gate 2".

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "level/SceneFile.h"
#include "platform/MessageLog.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "support/ByLabel.h"
#include "support/CapturedLog.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureId.h"
#include "values/KnownValues.h"
#include "values/ValueText.h"
#include "verify/ValueChecks.h"

namespace pondrel {
namespace {

using Lines = std::vector<std::string>;

// The cases of the tables below are named and printed by their label.
using test::ByLabel;
using test::PrintTo;

// Callers get null after a failed parse, with the failure already recorded. ADD_FAILURE is used
// because the ASSERT macros of GoogleTest return without a value and so compile only in a void
// function. The failure is not fatal: the calling test goes on with the null table, and its own
// expectations may then fail too, so read the parse message first.
std::unique_ptr<Value> parseTable(const std::string& text)
{
    TextStream in(text);
    auto table = std::make_unique<Value>();
    if (!parseValue(in, *table)) {
        ADD_FAILURE() << "the case's table does not parse: " << text;
        return nullptr;
    }
    return table;
}

// "string A00 = "Body" string A01 = "Body" ..." for `count` action slots.
std::string actionSlots(int count, const std::string& mesh = "Body")
{
    // Each slot starts with a blank and the returned text ends with one, so the result can stand
    // between kHero and either a closing brace or further values. Numbering starts at zero: a
    // count of 12 gives A00 to A11, which is why the cases that add the thirteenth slot themselves
    // call it A12.
    std::string text;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%02d", i);
        text += std::string(" string ") + name + " = \"" + mesh + "\"";
    }
    return text + " ";
}

// Shared ground of the tests here. GoogleTest builds a new fixture object for each test and each
// parameter, so counters, captured lines and known names never carry over from one case to the
// next.
class ValueChecksTest : public testing::Test {
protected:
    ValueChecksTest()
    {
        for (const char* name : {"Body", "Head", "Tail", "Foot", "Hand", "Shadow", "Phys", "Lod1"}) {
            scene.meshes.push_back(std::make_unique<Mesh>());
            scene.meshes.back()->name = name;
        }
        for (const char* name : {"Door", "Lamp", "Gate 2"}) {
            scene.instances.push_back(std::make_unique<Instance>());
            scene.instances.back()->name = name;
            // Each instance borrows the first mesh, Body. The pointer stays good because the scene
            // owns its meshes through unique_ptr: growing the vector moves the owners, not the
            // meshes.
            scene.instances.back()->mesh = scene.meshes.front().get();
        }
        // Taken after both loops, when the scene has its full set of names. A mesh or instance
        // that a new case needs belongs in the loops above this line.
        context.scene = SceneNames(scene);
        // Lines are kept exactly as the checks hand them over, so the expected texts carry their
        // own line end. The lambda holds `this`, which ties the context to the lifetime of the
        // fixture.
        context.print = [this](const std::string& line) { lines.push_back(line); };
    }

    // Reads the list, then hands it to the context; both steps are needed, as the checks see only
    // the context. Tests that don't call this run without known names and so get no "Unknown
    // value" lines, whatever their tables contain.
    void useKnownValues(const std::string& listText)
    {
        std::istringstream in(listText);
        readNameList(in, knownValues);
        prepareValueChecks(context, knownValues);
    }

    // Declared ahead of the context on purpose to be kept: members are destroyed in reverse order,
    // so the context, which was set up from the scene, goes first.
    SceneFile scene;
    KnownValues knownValues;
    ValueCheckContext context;
    Lines lines;
};

// ---- class rules and counters ----

struct ClassCase {
    std::string label;
    std::string table;
    Lines lines;
    // Expected counters after the one table of the case. They default to zero, so cases whose
    // class isn't counted leave them out.
    std::int32_t sky = 0, terrainPlacement = 0, player = 0;
};

class ClassValues : public ValueChecksTest, public testing::WithParamInterface<ClassCase> {};

// The whole vector is compared, so an extra line, a missing one or a changed order fails the case
// as much as a wrong text does. The counters are checked for every case, including those that
// expect no line.
TEST_P(ClassValues, PrintsTheRuleLinesAndCountsTheClass)
{
    const auto table = parseTable(GetParam().table);
    checkClassValues(context, table.get());
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_EQ(context.skyCount, GetParam().sky);
    EXPECT_EQ(context.terrainPlacementCount, GetParam().terrainPlacement);
    EXPECT_EQ(context.playerCount, GetParam().player);
}

// The group is left open; a case appends its slots and the closing brace. Body, Foot and Hand are
// already valid here, so any line a Player case built on this prints comes from what the case
// added. kClassCases joins these strings while it is being initialised, so they must stay defined
// before it.
const std::string kHero = "group Hero = { string Class = \"Player\" string Body = \"Body\" string Foot = \"Foot\" "
                          "string Hand = \"Hand\" ";
// Also left open, and without any of the required parts, so that a case can leave out, repeat or
// mistype a part without undoing a valid one.
const std::string kTiger = "group Tiger = { string Class = \"CAnimal\" ";
const std::string kTigerParts = " string Body = \"Body\" string Head = \"Head\" string Tail = \"Tail\" ";

// Lines follow the order of the class's rules, not of the table, and within a rule the lines about
// single values precede the count line. A value of the wrong type still counts: `int Body = 1`
// gives a type line but no count line. Slot names need a digit after the A, and what follows the
// digits is ignored: A00 to A12 plus A5x make fourteen, while Anim00 adds none. Likewise DetailX
// and Detail fall outside Detail%d, so their missing meshes go unreported.
const std::vector<ClassCase> kClassCases = {
    // Counted classes
    {"SkyIsCounted", "group Sky = { string Class = \"CSky\" }", {}, 1, 0, 0},
    {"TerrainPlacementWithFile",
        "group Ground = { string Class = \"TerrainPlacement\" string File = \"NotAMesh.wtd\" }", {}, 0, 1, 0},
    {"TerrainPlacementWithoutFile", "group Ground = { string Class = \"TerrainPlacement\" }",
        {"ERROR: Value 'File' must occur at exactly once in TerrainPlacement \"Ground\".\n"}, 0, 1, 0},
    {"TerrainPlacementWithTwoFiles",
        "group Ground = { string Class = \"TerrainPlacement\" string File = \"a.wtd\" string File = \"b.wtd\" }",
        {"ERROR: Value 'File' must occur at exactly once in TerrainPlacement \"Ground\".\n"}, 0, 1, 0},
    {"TerrainPlacementFileOfWrongType", "group Ground = { string Class = \"TerrainPlacement\" int File = 3 }",
        {"ERROR: Unexpected type for value 'File' in TerrainPlacement \"Ground\"\n"}, 0, 1, 0},

    // CAnimal: three values exactly once, three at most once, each naming a mesh
    {"AnimalComplete",
        kTiger + kTigerParts + "string DetailShadow = \"Shadow\" string Mesh = \"Lod1\" string Physics = \"Phys\" }",
        {}},
    {"AnimalTwoHeads", kTiger + kTigerParts + "string Head = \"Head\" }",
        {"ERROR: Value 'Head' must occur at exactly once in CAnimal \"Tiger\".\n"}},
    {"AnimalTwoMeshes", kTiger + kTigerParts + "string Mesh = \"Lod1\" string Mesh = \"Lod1\" }",
        {"WARNING: Value 'Mesh' can occur at most once in CAnimal \"Tiger\".\n"}},
    {"AnimalWithoutBody", kTiger + "string Tail = \"Tail\" string Head = \"Head\" }",
        {"ERROR: Value 'Body' must occur at exactly once in CAnimal \"Tiger\".\n"}},
    {"AnimalNamesCompareExactly", kTiger + "string body = \"Body\" string Head = \"Head\" string TAIL = \"Tail\" }",
        {"ERROR: Value 'Body' must occur at exactly once in CAnimal \"Tiger\".\n",
            "ERROR: Value 'Tail' must occur at exactly once in CAnimal \"Tiger\".\n"}},
    {"AnimalIntBodyCountsButHasTheWrongType", kTiger + "int Body = 1 string Head = \"Head\" string Tail = \"Tail\" }",
        {"ERROR: Unexpected type for value 'Body' in CAnimal \"Tiger\"\n"}},
    {"AnimalMissingMeshesInRuleOrder",
        kTiger + "string Tail = \"Tail\" string Head = \"Nope\" string Body = \"Gone\" string Physics = \"body\" }",
        {"ERROR: Missing mesh \"Gone\", used in CAnimal \"Tiger\", value Body\n",
            "ERROR: Missing mesh \"Nope\", used in CAnimal \"Tiger\", value Head\n",
            "ERROR: Missing mesh \"body\", used in CAnimal \"Tiger\", value Physics\n"}},
    {"AnimalEachValueCheckedBeforeTheCount", kTiger + kTigerParts + "string Head = \"Nope\" }",
        {"ERROR: Missing mesh \"Nope\", used in CAnimal \"Tiger\", value Head\n",
            "ERROR: Value 'Head' must occur at exactly once in CAnimal \"Tiger\".\n"}},

    // Player: thirteen action slots
    {"PlayerComplete", kHero + actionSlots(13) + "}", {}, 0, 0, 1},
    {"PlayerTwelveSlots", kHero + actionSlots(12) + "}",
        {"ERROR: Value 'A%02d' must occur at exactly 13 times in Player \"Hero\".\n"}, 0, 0, 1},
    {"PlayerFourteenSlots", kHero + actionSlots(13) + "string A5x = \"Hand\" }",
        {"ERROR: Value 'A%02d' must occur at exactly 13 times in Player \"Hero\".\n"}, 0, 0, 1},
    {"PlayerSlotNamingNoMesh", kHero + actionSlots(12) + "string A12 = \"Ghost\" }",
        {"ERROR: Missing mesh \"Ghost\", used in Player \"Hero\", value A12\n"}, 0, 0, 1},
    {"PlayerAnimValuesAreNoSlots", kHero + actionSlots(13) + "string Anim00 = \"walk.bmp\" }",
        {"NOTE: No PID, couldn't check if texture \"walk.bmp\" exists, used in Player \"Hero\", value Anim00\n"},
        0, 0, 1},
    {"PlayerWithoutValues", "group Hero = { string Class = \"Player\" }",
        {"ERROR: Value 'A%02d' must occur at exactly 13 times in Player \"Hero\".\n",
            "ERROR: Value 'Body' must occur at exactly once in Player \"Hero\".\n",
            "ERROR: Value 'Foot' must occur at exactly once in Player \"Hero\".\n",
            "ERROR: Value 'Hand' must occur at exactly once in Player \"Hero\".\n"},
        0, 0, 1},

    // CInstance: any number of details and animation frames
    {"InstanceDetails",
        "group Rock = { string Class = \"CInstance\" string Detail1 = \"Lod1\" string Detail2 = \"Nope\" "
        "string DetailX = \"Nope\" string Detail = \"Nope\" }",
        {"ERROR: Missing mesh \"Nope\", used in CInstance \"Rock\", value Detail2\n"}},
    {"InstanceAnimationFramesWithoutPid",
        "group Torch = { string Class = \"CInstance\" string Anim00 = \"f0.bmp\" float Anim01 = 1 "
        "string Anim2 = \"f2.bmp\" }",
        {"NOTE: No PID, couldn't check if texture \"f0.bmp\" exists, used in CInstance \"Torch\", value Anim00\n",
            "ERROR: Unexpected type for value 'Anim01' in CInstance \"Torch\"\n",
            "NOTE: No PID, couldn't check if texture \"f2.bmp\" exists, used in CInstance \"Torch\", value Anim2\n"}},

    // CTerrainObj: an int Height
    {"TerrainObjectIntHeight", "group Hill = { string Class = \"CTerrainObj\" int Height = 4 }", {}},
    {"TerrainObjectFloatHeight", "group Hill = { string Class = \"CTerrainObj\" float Height = 4 }",
        {"WARNING: CTerrainObj \"Hill\" must contain a \"int Height\" value or it may not be rendered.\n"}},
    {"TerrainObjectWithoutHeight", "group Hill = { string Class = \"CTerrainObj\" group Sub = { int Height = 1 } }",
        {"WARNING: CTerrainObj \"Hill\" must contain a \"int Height\" value or it may not be rendered.\n"}},

    // What the class is taken from
    {"ClassOfAnotherKindIsNoClass", "group Hero = { int Class = 1 }", {}},
    {"ClassInOtherLetterCase", "group Sky = { string Class = \"csky\" }", {}},
    {"FirstClassValueDecides", "group Sky = { string Class = \"CSky\" string Class = \"Player\" }", {}, 1, 0, 0},
    {"FirstClassValueOfAnotherKindHidesLaterOne", "group Sky = { int Class = 1 string Class = \"CSky\" }", {}},
    {"ClassOfNestedGroupNotLookedAt", "group Root = { group Sub = { string Class = \"CSky\" } }", {}},
    {"ClassWithoutRules", "group Gun = { string Class = \"CGun\" string Body = \"Nope\" }", {}},
    {"NoClass", "group Thing = { string Head = \"Nope\" }", {}},
    {"NotAGroup", "string Class = \"CSky\"", {}},
};
// The labels become part of the test names, so within a table they must be unique and made of
// letters, digits or underscores, or GoogleTest refuses them.
INSTANTIATE_TEST_SUITE_P(Tables, ClassValues, testing::ValuesIn(kClassCases), ByLabel{});

// The counters live in the context and are added to by each call, so one context has to serve all
// tables of a level. Two CSky tables give 2 and the Player gives 1; CAnimal touches none of the
// three. The lines printed for the incomplete Player and CAnimal are left unchecked here.
TEST_F(ValueChecksTest, CountersAddUpOverTables)
{
    for (const char* text : {"group A = { string Class = \"CSky\" }", "group B = { string Class = \"CSky\" }",
                             "group C = { string Class = \"Player\" }", "group D = { string Class = \"CAnimal\" }"}) {
        const auto table = parseTable(text);
        checkClassValues(context, table.get());
    }
    EXPECT_EQ(context.skyCount, 2);
    EXPECT_EQ(context.terrainPlacementCount, 0);
    EXPECT_EQ(context.playerCount, 1);
}

// ---- the count lines of a rule ----

struct CountCase {
    std::string label;
    // Both limits are inclusive. Equal limits give the "exactly" wording, and a miss on either
    // side is an ERROR. With different limits, too few is an ERROR and too many only a WARNING:
    // for 2 to 5, one value is an error and six are a warning. A limit of 1 is worded "once", any
    // other as a number of times.
    std::int32_t min, max;
    int count;
    Lines lines;
};

class RuleCount : public ValueChecksTest, public testing::WithParamInterface<CountCase> {};

TEST_P(RuleCount, ReportsACountOutsideTheLimits)
{
    const CountCase& c = GetParam();
    // The first string is the name the lines print and the second is the one the values below
    // carry, so the expected texts say Part%d although no value of that name exists in the table.
    const ValueRule rule{"Part%d", "Part", false, c.min, c.max, ValueRuleKind::MeshReference};
    Value table(ValueType::Group, "Box");
    for (int i = 0; i < c.count; ++i) {
        table.children.push_back(std::make_unique<Value>(ValueType::String, "Part"));
        // Body is a mesh of the scene, so the mesh reference rule has nothing to say about the
        // single values and only the count line can appear.
        table.children.back()->text = "Body";
    }
    checkValueRule(context, table, "CTest", rule);
    EXPECT_EQ(lines, c.lines);
}

// Covers both sides of each limit. For 13 to 13, twelve and fourteen values give the same line;
// for 2 to 5, both two and five pass. A count of zero is fine when the minimum is zero, and the
// widest case shows that a large maximum lets 40 values through.
const std::vector<CountCase> kCountCases = {
    {"ExactlyOnceNone", 1, 1, 0, {"ERROR: Value 'Part%d' must occur at exactly once in CTest \"Box\".\n"}},
    {"ExactlyOnceMet", 1, 1, 1, {}},
    {"ExactlyOnceTwice", 1, 1, 2, {"ERROR: Value 'Part%d' must occur at exactly once in CTest \"Box\".\n"}},
    {"ExactlyThirteenTwelve", 13, 13, 12,
        {"ERROR: Value 'Part%d' must occur at exactly 13 times in CTest \"Box\".\n"}},
    {"ExactlyThirteenFourteen", 13, 13, 14,
        {"ERROR: Value 'Part%d' must occur at exactly 13 times in CTest \"Box\".\n"}},
    {"ExactlyZeroOnce", 0, 0, 1, {"ERROR: Value 'Part%d' must occur at exactly 0 times in CTest \"Box\".\n"}},
    {"AtLeastOnceNone", 1, 3, 0, {"ERROR: Value 'Part%d' must occur at least once in CTest \"Box\".\n"}},
    {"AtLeastTwoOnce", 2, 5, 1, {"ERROR: Value 'Part%d' must occur at least 2 times in CTest \"Box\".\n"}},
    {"AtLeastTwoMet", 2, 5, 2, {}},
    {"AtMostFiveMet", 2, 5, 5, {}},
    {"AtMostFiveSix", 2, 5, 6, {"WARNING: Value 'Part%d' can occur at most 5 times in CTest \"Box\".\n"}},
    {"AtMostOnceTwice", 0, 1, 2, {"WARNING: Value 'Part%d' can occur at most once in CTest \"Box\".\n"}},
    {"AtMostOnceNone", 0, 1, 0, {}},
    {"NoLimitMany", 0, 9999999, 40, {}},
};
INSTANTIATE_TEST_SUITE_P(Limits, RuleCount, testing::ValuesIn(kCountCases), ByLabel{});

// ---- animated textures ----

struct StoredLevel {
    std::string path;  // texture name as the identifier is made from it
    // Goes into the identifier together with the path, so a record stored under another diffuse
    // value is a different texture: a table asking for 0.5 doesn't find a record made with 1.0.
    float diffuse;
    std::uint32_t bitsPerPixel;
    // Matters only for some depths. At 16 bits a zero word passes; at 8 bits one record with a
    // zero word is not enough, but a further record with a nonzero word is; at 24 bits even a
    // nonzero word doesn't help.
    std::uint32_t mipWord;
};

struct AnimCase {
    std::string label;
    std::string diffuseValues;  // values added to the table before its animation frame
    // Several records may share one identifier, as when a texture has its top level and a mip
    // level stored as separate entries.
    std::vector<StoredLevel> records;
    Lines lines;
};

class AnimatedTexture : public ValueChecksTest, public testing::WithParamInterface<AnimCase> {};

// Fills a texture database from the case and runs the class check of a CInstance with a single
// animation frame. The other tests set no textures in the context, which is why their frames yield
// only the "No PID" note.
TEST_P(AnimatedTexture, MustBeInThePidWithMipmaps)
{
    TextureDatabase pid;
    for (const StoredLevel& level : GetParam().records) {
        TextureEntry entry;
        entry.textureId = textureIdOf(level.diffuse, level.path, "");
        entry.bitsPerPixel = level.bitsPerPixel;
        entry.mipWord = level.mipWord;
        pid.entries.push_back(entry);
    }
    // Taken after the entries are filled in. The database is a local of the test, so it stays
    // alive until after the check has run.
    context.textures = TextureRecords(pid);
    // The level name is part of the texture's path: Fire\Flame.bmp in the table is looked up as
    // Map\Marsh\Fire\Flame.bmp. A record under Map\Other is therefore reported as missing.
    context.levelName = "Marsh";
    const auto table = parseTable("group Torch = { string Class = \"CInstance\" " + GetParam().diffuseValues +
                                  " string Anim00 = \"Fire\\Flame.bmp\" }");
    checkClassValues(context, table.get());
    EXPECT_EQ(lines, GetParam().lines);
}

const std::string kFlame = "Map\\Marsh\\Fire\\Flame.bmp";
const std::string kMissingFlame =
    "ERROR: PID is missing texture \"Map\\Marsh\\Fire\\Flame.bmp\", used in CInstance \"Torch\", value Anim00\n";
const std::string kFlameWithoutMipmaps = "ERROR: Animated texture \"Map\\Marsh\\Fire\\Flame.bmp\" does not have "
                                         "mipmaps, used in CInstance \"Torch\", value Anim00\n";

// A table without Diffuse looks for the identifier made with 1.0, so the plain cases store their
// records that way. In the int case, 1056964608 is the decimal form of 0x3F000000, so the record
// made with 0.5 is found. With two Diffuse values the first one decides: 0.5 then 1 looks for 0.5,
// and the record stored under 1.0 doesn't match.
const std::vector<AnimCase> kAnimCases = {
    {"NoRecord", "", {}, {kMissingFlame}},
    {"RecordOfAnotherLevel", "", {{"Map\\Other\\Fire\\Flame.bmp", 1.0f, 16, 0}}, {kMissingFlame}},
    {"SixteenBits", "", {{kFlame, 1.0f, 16, 0}}, {}},
    {"IdentifierIgnoresLetterCase", "", {{"map\\marsh\\fire\\flame.BMP", 1.0f, 16, 0}}, {}},
    {"EightBitsTopLevelOnly", "", {{kFlame, 1.0f, 8, 0}}, {kFlameWithoutMipmaps}},
    {"EightBitsWithMipLevel", "", {{kFlame, 1.0f, 8, 0}, {kFlame, 1.0f, 8, 0x5B108020}}, {}},
    {"OtherDepthWithMipWord", "", {{kFlame, 1.0f, 24, 0x8020}}, {kFlameWithoutMipmaps}},
    {"FloatDiffuse", "float Diffuse = 0.5", {{kFlame, 0.5f, 16, 0}}, {}},
    {"FloatDiffuseRecordWithout", "float Diffuse = 0.5", {{kFlame, 1.0f, 16, 0}}, {kMissingFlame}},
    // The payload is taken as a float whatever the kind: 0x3F000000 is 0.5.
    {"IntDiffusePayload", "int Diffuse = 1056964608", {{kFlame, 0.5f, 16, 0}}, {}},
    {"FirstDiffuseOnly", "float Diffuse = 0.5 float Diffuse = 1", {{kFlame, 1.0f, 16, 0}}, {kMissingFlame}},
};
INSTANTIATE_TEST_SUITE_P(Pid, AnimatedTexture, testing::ValuesIn(kAnimCases), ByLabel{});

// ---- instance references ----

struct ReferenceCase {
    std::string label;
    std::string table;
    Lines lines;
};

class References : public ValueChecksTest, public testing::WithParamInterface<ReferenceCase> {};

// Calls the reference check directly rather than through checkClassValues, so no line of the class
// rules mixes in and a table may have a class without its required values.
TEST_P(References, EachNameMustBeAnInstance)
{
    const auto table = parseTable(GetParam().table);
    checkValueReferences(context.scene, table.get(), "", context.print);
    EXPECT_EQ(lines, GetParam().lines);
}

// Builds the expected warning. `text` is the whole text of the value, even when only one name in
// it is missing; `path` is the dotted chain of groups. `times` is for texts with several missing
// names, each of which prints the same line again.
Lines missing(const std::string& text, const std::string& path, const std::string& name, int times = 1)
{
    return Lines(static_cast<std::size_t>(times),
                 "WARNING: Missing instance \"" + text + "\", used in \"" + path + "\", value " + name + "\n");
}

// Joins expected lines in the order they must be printed. The left side is taken by value, so a
// chain of missing() calls appends to one vector that is passed along.
Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// FireExpression splits at blanks, !, @, & and |: " !Door@Lamp & Gate|!Door " yields Door, Lamp,
// Gate and Door, and only Gate is missing. TriggerActivate splits at + alone and keeps blanks, so
// "Gate 2+Door " finds "Gate 2" but not "Door ". Element1 is skipped only if its own group has a
// true bool SoundMaterial1. Action slots are skipped in a group without Class, in CParticles and
// AI Command, and where an int ActionType is 1; each nested group is judged by its own values.
// Lines come in table order, descending into a group where it stands.
const std::vector<ReferenceCase> kReferenceCases = {
    {"ExistingInstances", "group Root = { string Target = \"Door\" string Next = \"Gate 2\" }", {}},
    {"MissingInstance", "group Root = { string Target = \"Ghost\" }", missing("Ghost", "Root", "Target")},
    {"NamesCompareExactly", "group Root = { string Target = \"door\" string Next = \"Door \" }",
        missing("door", "Root", "Target") + missing("Door ", "Root", "Next")},
    {"OtherKindsNotLookedAt", "group Root = { int Target = 1 float Next = 2 bool Open = true }", {}},

    // "Player" means the player under these names only
    {"PlayerUnderPlayerNames",
        "group Root = { string Target = \"Player\" string ObjectName = \"Player\" string A00 = \"Player\" "
        "string StayNearTarget = \"Player\" string Emitter = \"Player\" string Class = \"CInstance\" }",
        {}},
    {"PlayerUnderOtherNames", "group Root = { string Owner = \"Player\" string target = \"Player\" }",
        missing("Player", "Root", "Owner") + missing("Player", "Root", "target")},
    {"PlayerInOtherLetterCase", "group Root = { string Target = \"player\" }", missing("player", "Root", "Target")},

    // Names whose texts are never instances
    {"ExemptNamePrefixes",
        "group Root = { string AnimNext = \"x\" string Class = \"x\" string ClassB = \"x\" "
        "string EmptyClipSample2 = \"x\" string File = \"x\" string LevelName = \"x\" string OverlayText = \"x\" "
        "string RingSample = \"x\" string Sample3 = \"x\" string SoundMaterial = \"x\" string TypeOf = \"x\" }",
        {}},
    {"PrefixesCompareExactly", "group Root = { string Fil = \"x\" string file = \"y\" string Types = \"z\" }",
        missing("x", "Root", "Fil") + missing("y", "Root", "file")},

    // Action slots A%d
    {"ActionSlotsOfTableWithoutClass", "group Root = { string A01 = \"Ghost\" string A = \"Ghost\" }",
        missing("Ghost", "Root", "A")},
    {"ActionSlotsOfParticles", "group Root = { string Class = \"CParticles\" string A01 = \"Ghost\" }", {}},
    {"ActionSlotsOfAiCommand", "group Root = { string Class = \"AI Command\" string A1 = \"Ghost\" }", {}},
    {"ActionSlotsOfActionTypeOne",
        "group Root = { string Class = \"CInstance\" int ActionType = 1 string A01 = \"Ghost\" }", {}},
    {"ActionSlotsOfActionTypeTwo",
        "group Root = { string Class = \"CInstance\" int ActionType = 2 string A01 = \"Ghost\" string A02 = \"Door\" }",
        missing("Ghost", "Root", "A01")},
    {"ActionSlotsOfFloatActionType",
        "group Root = { string Class = \"CInstance\" float ActionType = 1 string A7x = \"Ghost\" }",
        missing("Ghost", "Root", "A7x")},
    {"ActionSlotNamingPlayer", "group Root = { string Class = \"CInstance\" string A01 = \"Player\" }",
        missing("Player", "Root", "A01")},

    // Texts of several names
    {"FireExpressionWholeTextPrinted", "group Root = { string FireExpression = \"Door&!Ghost\" }",
        missing("Door&!Ghost", "Root", "FireExpression")},
    {"FireExpressionAllSeparators", "group Root = { string FireExpression = \" !Door@Lamp & Gate|!Door \" }",
        missing(" !Door@Lamp & Gate|!Door ", "Root", "FireExpression")},
    {"FireExpressionTwoMissingPrintsTwice", "group Root = { string FireExpression = \"Ghost|Door|Phantom\" }",
        missing("Ghost|Door|Phantom", "Root", "FireExpression", 2)},
    {"FireExpressionOnlySeparators", "group Root = { string FireExpression = \" & | \" }", {}},
    {"TriggerActivateSplitsAtPlus", "group Root = { string TriggerActivate = \"+Door++Lamp+\" }", {}},
    {"TriggerActivateMissingOne", "group Root = { string TriggerActivate = \"Door+Ghost\" }",
        missing("Door+Ghost", "Root", "TriggerActivate")},
    {"TriggerActivateKeepsSpaces", "group Root = { string TriggerActivate = \"Gate 2+Door \" }",
        missing("Gate 2+Door ", "Root", "TriggerActivate")},
    {"OtherNamesTakeTheWholeText", "group Root = { string Target = \"Door+Lamp\" string Next = \"Door&Lamp\" }",
        missing("Door+Lamp", "Root", "Target") + missing("Door&Lamp", "Root", "Next")},
    {"ElementWithSoundMaterial",
        "group Root = { bool SoundMaterial1 = true string Element1 = \"Stone+Grass\" "
        "bool SoundMaterial2 = true string Element2 = \"Wood\" }",
        {}},
    {"ElementWithoutSoundMaterial", "group Root = { string Element1 = \"Door+Ghost\" string Element2 = \"Phantom\" }",
        missing("Door+Ghost", "Root", "Element1") + missing("Phantom", "Root", "Element2")},
    {"ElementWithSoundMaterialFalse", "group Root = { bool SoundMaterial1 = false string Element1 = \"Ghost+Lamp\" }",
        missing("Ghost+Lamp", "Root", "Element1")},
    {"ElementWithSoundMaterialOfOtherKind", "group Root = { int SoundMaterial1 = 1 string Element1 = \"Ghost\" }",
        missing("Ghost", "Root", "Element1")},
    {"ElementFlagsAreNotShared",
        "group Root = { bool SoundMaterial1 = true string Element2 = \"Ghost\" group Sub = { "
        "bool SoundMaterial2 = true string Element1 = \"Phantom\" } }",
        missing("Ghost", "Root", "Element2") + missing("Phantom", "Root.Sub", "Element1")},
    {"ElementOfOnlyPlusSigns", "group Root = { string Element1 = \"++\" }", {}},

    // Nested groups
    {"NestedPathsInOrder",
        "group Root = { string Target = \"G1\" group Sub = { string Target = \"G2\" group Deep = { "
        "string Target = \"G3\" } string Next = \"G4\" } string Last = \"G5\" }",
        missing("G1", "Root", "Target") + missing("G2", "Root.Sub", "Target") +
            missing("G3", "Root.Sub.Deep", "Target") + missing("G4", "Root.Sub", "Next") +
            missing("G5", "Root", "Last")},
    {"NestedGroupOfParticlesSkipsItsSlots",
        "group Root = { string Class = \"CInstance\" string A01 = \"G1\" group Sub = { string Class = "
        "\"CParticles\" string A01 = \"G2\" } group Bare = { string A01 = \"G3\" } }",
        missing("G1", "Root", "A01")},
    {"NestedGroupHasItsOwnSoundMaterial",
        "group Root = { bool SoundMaterial1 = true group Sub = { string Element1 = \"Ghost\" } }",
        missing("Ghost", "Root.Sub", "Element1")},
    {"NotAGroup", "string Target = \"Ghost\"", {}},
};
INSTANTIATE_TEST_SUITE_P(Tables, References, testing::ValuesIn(kReferenceCases), ByLabel{});

// The table is built by hand instead of parsed. A value without any name in it leaves nothing to
// look up, so no warning is expected.
TEST_F(ValueChecksTest, EmptyTextNamesNothing)
{
    Value table(ValueType::Group, "Root");
    setStringValue(table, "Target", "");
    checkValueReferences(context.scene, &table, "", context.print);
    EXPECT_EQ(lines, Lines{});
}

// The prefix is joined to the group's own name with a dot. With an empty prefix, as in the cases
// above, the path starts at Root without a leading dot.
TEST_F(ValueChecksTest, ReferencePathStartsWithTheGivenPrefix)
{
    const auto table = parseTable("group Root = { group Sub = { string Target = \"Ghost\" } }");
    checkValueReferences(context.scene, table.get(), "Outer", context.print);
    EXPECT_EQ(lines, missing("Ghost", "Outer.Root.Sub", "Target"));
}

// ---- unknown values ----

struct UnknownCase {
    std::string label;
    // One name to a line; blank lines and lines starting with % are not names. A list with nothing
    // else in it switches the check off instead of making every value unknown.
    std::string known;  // the known-values list
    std::string table;
    Lines lines;
};

class UnknownValues : public ValueChecksTest, public testing::WithParamInterface<UnknownCase> {};

TEST_P(UnknownValues, ReportsDirectValuesThatAreNotKnown)
{
    // Has to come before the check, which goes by what was prepared in the context. The class
    // check then prints the unknown values itself, after its own lines.
    useKnownValues(GetParam().known);
    const auto table = parseTable(GetParam().table);
    checkClassValues(context, table.get());
    EXPECT_EQ(lines, GetParam().lines);
}

// Leaves out Mesh on purpose of the last case below, where a value that the CInstance rules accept
// is still reported because the list doesn't name it. Adding Mesh here would empty that case.
const std::string kKnown = "Class\nHeight\nAnim%02d\nDetail%d\n";

// Plain names must match in full, so Heights is unknown beside Height. A pattern needs its exact
// leading text and a number: Anim%02d takes Anim5, Anim05 and Anim05x, but not anim05. Only values
// directly in the table are looked at, neither nested groups nor what they hold. The unknown lines
// follow the class lines even where the unknown value stands first in the table, as Odd does
// before Class in Hill.
const std::vector<UnknownCase> kUnknownCases = {
    {"EmptyListChecksNothing", "", "group Root = { int Whatever = 1 string anim05 = \"x\" }", {}},
    {"CommentsOnlyListChecksNothing", "% none yet\n\n", "group Root = { int Whatever = 1 }", {}},
    {"KnownAndPatternNames",
        "Height\nAnim%02d\n",
        "group Root = { int Height = 1 int Anim5 = 1 int Anim05 = 1 int Anim05x = 1 int anim05 = 1 "
        "int Heights = 1 }",
        {"WARNING: Unknown value 'anim05' found in \"Root\".\n",
            "WARNING: Unknown value 'Heights' found in \"Root\".\n"}},
    {"ClassItselfMustBeKnown", "Height\n", "group Hill = { string Class = \"CTerrainObj\" int Height = 1 }",
        {"WARNING: Unknown value 'Class' found in \"Hill\".\n"}},
    {"GroupsAndTheirChildrenNotChecked", kKnown, "group Root = { group Weird = { int Odd = 1 } }", {}},
    {"RepeatedUnknownNamePrintedEachTime", kKnown, "group Root = { int Odd = 1 float Odd = 2 }",
        {"WARNING: Unknown value 'Odd' found in \"Root\".\n", "WARNING: Unknown value 'Odd' found in \"Root\".\n"}},
    {"AfterTheClassLines", kKnown, "group Hill = { int Odd = 1 string Class = \"CTerrainObj\" }",
        {"WARNING: CTerrainObj \"Hill\" must contain a \"int Height\" value or it may not be rendered.\n",
            "WARNING: Unknown value 'Odd' found in \"Hill\".\n"}},
    {"RuleValuesNeedToBeKnownToo", kKnown,
        "group Rock = { string Class = \"CInstance\" string Detail1 = \"Lod1\" string Mesh = \"Lod1\" }",
        {"WARNING: Unknown value 'Mesh' found in \"Rock\".\n"}},
};
INSTANTIATE_TEST_SUITE_P(Tables, UnknownValues, testing::ValuesIn(kUnknownCases), ByLabel{});

TEST_F(ValueChecksTest, PreparingTakesThePatternsOfTheCurrentList)
{
    useKnownValues("Detail%d\nHeight\nAnim%02d\n");
    // The patterns come out sorted, although the list names Detail%d first, and the plain name
    // Height isn't among them. The parentheses around the expected value are needed: braces don't
    // keep the preprocessor from splitting macro arguments at a comma.
    EXPECT_EQ(context.knownValues.patterns(), (Lines{"Anim%02d", "Detail%d"}));
    KnownValues other{"Sound%d"};
    // Preparing again replaces what the context held rather than adding to it, so Anim05, known
    // through the first list, is unknown afterwards.
    prepareValueChecks(context, other);
    EXPECT_EQ(context.knownValues.patterns(), Lines{"Sound%d"});
    EXPECT_FALSE(context.knownValues.isKnown("Anim05"));
}

// ---- through the message log ----

TEST_F(ValueChecksTest, LinesReachTheMessagesWindow)
{
    ScriptedUserInterface ui;
    MessageLog log(ui);
    test::ClosableMessagesWindow window;
    ui.openMessagesWindow(window);
    // Replaces the fixture's capture, so the output goes to the log and its messages window, and
    // `lines` stays empty in this test.
    context.print = printTo(log);
    const auto table = parseTable("group Tiger = { string Class = \"CAnimal\" string Head = \"Head\" "
                                  "string Tail = \"Ghost\" }");
    checkClassValues(context, table.get());
    // The window's content is a single string, in which each line's own line end does the
    // separating. Body is absent and Tail names no mesh, so two lines are due, in rule order.
    EXPECT_EQ(ui.lastWindowLines(),
              "ERROR: Value 'Body' must occur at exactly once in CAnimal \"Tiger\".\n"
              "ERROR: Missing mesh \"Ghost\", used in CAnimal \"Tiger\", value Tail\n");
    // The ERROR at the start of a line is just text to the log: printing two such lines through
    // printTo leaves its problem flag unset.
    EXPECT_FALSE(log.problemsReported);
}

}  // namespace
}  // namespace pondrel
