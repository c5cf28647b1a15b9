// Lookups and setters on value tables. Names compare byte for byte over their full length, and
// every operation sees only the first child of a name; later namesakes are kept untouched.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/ValueTestSupport.h"
#include "values/Value.h"

namespace pondrel {
namespace {

using test::ByLabel;
using test::describe;

// Builds small value trees in memory and checks what the lookups, getters and setters make of
// them. The add helpers append straight to the child vector, which lets a table hold several
// children of one name. Lookup cases run predicates on the table from crateTable, the EmptyTable
// cases call lookups on null and on values that are not groups, and setter cases change the table
// from setterTable and compare its describe() text afterwards. Each test builds its own tables, so
// no change carries over to another.
Value& add(Value& group, ValueType kind, std::string name)
{
    group.children.push_back(std::make_unique<Value>(kind, std::move(name)));
    // The reference is to the heap object, not to the vector's slot, so it stays valid when later
    // children make the vector grow.
    return *group.children.back();
}

void addInt(Value& group, std::string name, std::int32_t number)
{
    add(group, ValueType::Int, std::move(name)).setInt(number);
}

void addFloat(Value& group, std::string name, float number)
{
    add(group, ValueType::Float, std::move(name)).setFloat(number);
}

void addString(Value& group, std::string name, std::string text)
{
    add(group, ValueType::String, std::move(name)).text = std::move(text);
}

// Bools are added by their raw scalar: files may hold bytes other than 0 and 1 above the low byte.
void addBool(Value& group, std::string name, std::uint32_t scalar)
{
    add(group, ValueType::Bool, std::move(name)).scalar = scalar;
}

// The length 8 counts the zero byte: three letters, the zero, four letters. Without it the string
// would end at the zero and equal "Tex", and the two lookups that tell these names apart would ask
// for the same thing.
const std::string kNameWithNul("Tex\0ture", 8);

// A mesh's table with namesakes of different kinds and a few unusual bool bytes.
std::unique_ptr<Value> crateTable()
{
    // The order of the children is part of the test data: the find cases expect the first Diffuse
    // at index 1 and the first Mesh at index 10. A child inserted before those shifts the indices,
    // so add new ones at the end or adjust the cases.
    auto table = std::make_unique<Value>(ValueType::Group, "Crate01");
    addString(*table, "Class", "CInstance");
    addInt(*table, "Diffuse", 3);
    addFloat(*table, "Diffuse", 0.5f);
    addBool(*table, "Visible", 0);
    addBool(*table, "Lit", 1);
    addBool(*table, "HighByteOnly", 0x100);  // low byte 0: false
    addBool(*table, "Two", 2);               // low byte neither 0 nor 1
    // An Int holding 1, so that a bool lookup which compared the number without checking the kind
    // would wrongly match it.
    addInt(*table, "One", 1);
    addInt(*table, "Height", -4);
    addFloat(*table, "Scale", 2.0f);
    addString(*table, "Mesh", "crate.3ds");
    addString(*table, "Mesh", "other.3ds");
    addString(*table, kNameWithNul, "nul");
    Value& sub = add(*table, ValueType::Group, "Sub");
    addInt(sub, "Inner", 1);
    return table;
}

struct LookupCase {
    std::string label;
    // Takes a pointer because the lookups do. The find cases also use it to compare the address of
    // the found child with an entry of the same table.
    std::function<bool(const Value*)> query;
    bool expected;
};

// GoogleTest calls this for failure messages; without it the parameter would be printed as raw
// bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.label; }

class Lookup : public testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, AnswersForTheFirstChildOfTheName)
{
    const auto table = crateTable();
    EXPECT_EQ(GetParam().query(table.get()), GetParam().expected);
}

// The typed queries need the right name, the right kind and the right content, so a false answer
// does not prove the opposite: a missing Hidden is not reported as a false bool, nor a missing
// Width as 0. Bools compare the low byte with exactly 0 or 1. The scalar 0x100 has low byte 0 and
// matches false, while 2 matches neither, so both queries on Two answer false. Numbers are not
// converted between kinds: Scale is the Float 2 and does not match the Int 2.
const std::vector<LookupCase> kLookupCases = {
    {"FindReturnsFirstNamesake",
        [](const Value* t) { return findValue(t, "Diffuse") == t->children[1].get(); }, true},
    {"FindReturnsFirstOfSameKind",
        [](const Value* t) { return findValue(t, "Mesh") == t->children[10].get(); }, true},
    {"HasAnyKind", [](const Value* t) { return hasValue(t, "Diffuse"); }, true},
    {"HasKindOfFirstNamesake", [](const Value* t) { return hasValue(t, "Diffuse", ValueType::Int); }, true},
    {"HasKindOfLaterNamesakeOnly",
        [](const Value* t) { return hasValue(t, "Diffuse", ValueType::Float); }, false},
    {"IsFloatLooksAtFirstNamesakeOnly", [](const Value* t) { return isFloatValue(t, "Diffuse"); }, false},
    {"IsFloat", [](const Value* t) { return isFloatValue(t, "Scale"); }, true},
    {"IsStringOfString", [](const Value* t) { return isStringValue(t, "Class"); }, true},
    {"IsStringOfInt", [](const Value* t) { return isStringValue(t, "Height"); }, false},

    {"NameDiffersInCase", [](const Value* t) { return hasValue(t, "class"); }, false},
    {"NameIsPrefixOfChildName", [](const Value* t) { return hasValue(t, "Clas"); }, false},
    {"ChildNameIsPrefixOfName", [](const Value* t) { return hasValue(t, "Classes"); }, false},
    {"NameBeforeNulByte", [](const Value* t) { return hasValue(t, "Tex"); }, false},
    {"NameWithNulByte", [](const Value* t) { return hasValue(t, kNameWithNul); }, true},
    {"EmptyName", [](const Value* t) { return hasValue(t, ""); }, false},
    {"ChildOfSubGroupNotSeen", [](const Value* t) { return hasValue(t, "Inner"); }, false},

    {"IsIntSameNumber", [](const Value* t) { return isIntValue(t, "Height", -4); }, true},
    {"IsIntOtherNumber", [](const Value* t) { return isIntValue(t, "Height", 4); }, false},
    {"IsIntOfFloat", [](const Value* t) { return isIntValue(t, "Scale", 2); }, false},
    {"IsIntOfBool", [](const Value* t) { return isIntValue(t, "Lit", 1); }, false},
    {"IsIntMissing", [](const Value* t) { return isIntValue(t, "Width", 0); }, false},

    {"IsBoolFalse", [](const Value* t) { return isBoolValue(t, "Visible", false); }, true},
    {"IsBoolFalseAskedTrue", [](const Value* t) { return isBoolValue(t, "Visible", true); }, false},
    {"IsBoolTrue", [](const Value* t) { return isBoolValue(t, "Lit", true); }, true},
    {"IsBoolTrueAskedFalse", [](const Value* t) { return isBoolValue(t, "Lit", false); }, false},
    {"IsBoolReadsLowByteOnly", [](const Value* t) { return isBoolValue(t, "HighByteOnly", false); }, true},
    {"IsBoolByteTwoIsNotTrue", [](const Value* t) { return isBoolValue(t, "Two", true); }, false},
    {"IsBoolByteTwoIsNotFalse", [](const Value* t) { return isBoolValue(t, "Two", false); }, false},
    {"IsBoolOfIntOne", [](const Value* t) { return isBoolValue(t, "One", true); }, false},
    {"IsBoolMissing", [](const Value* t) { return isBoolValue(t, "Hidden", false); }, false},

    {"StringEqualFirstNamesake", [](const Value* t) { return isStringValueEqual(t, "Mesh", "crate.3ds"); },
        true},
    {"StringEqualLaterNamesake", [](const Value* t) { return isStringValueEqual(t, "Mesh", "other.3ds"); },
        false},
    {"StringEqualOtherCase", [](const Value* t) { return isStringValueEqual(t, "Mesh", "Crate.3ds"); },
        false},
    {"StringEqualPrefix", [](const Value* t) { return isStringValueEqual(t, "Mesh", "crate"); }, false},
    {"StringEqualLonger", [](const Value* t) { return isStringValueEqual(t, "Mesh", "crate.3ds "); },
        false},
    {"StringEqualOfInt", [](const Value* t) { return isStringValueEqual(t, "Height", "-4"); }, false},
    {"StringEqualEmptyTextOfMissing", [](const Value* t) { return isStringValueEqual(t, "Anim00", ""); },
        false},
};
INSTANTIATE_TEST_SUITE_P(CrateTable, Lookup, testing::ValuesIn(kLookupCases), ByLabel{});

TEST(GetValue, FloatOfFirstNamesakeOrDefault)
{
    const auto table = crateTable();
    // The first Diffuse is an Int: the later Float namesake is not looked at.
    EXPECT_EQ(getFloatValue(table.get(), "Diffuse", 7.0f), 7.0f);
    EXPECT_EQ(getFloatValue(table.get(), "Scale", 7.0f), 2.0f);
    // Height is the Int -4. It is not converted to a float, so the default comes back as it does
    // for a missing name.
    EXPECT_EQ(getFloatValue(table.get(), "Height", 7.0f), 7.0f);
    EXPECT_EQ(getFloatValue(table.get(), "Missing", -1.5f), -1.5f);
}

TEST(GetValue, StringOfFirstNamesakeOrDefault)
{
    const auto table = crateTable();
    EXPECT_EQ(getStringValue(table.get(), "Mesh", "none"), "crate.3ds");
    EXPECT_EQ(getStringValue(table.get(), "Height", "none"), "none");
    EXPECT_EQ(getStringValue(table.get(), "mesh", "none"), "none");
    EXPECT_EQ(getStringValue(table.get(), kNameWithNul, ""), "nul");
}

TEST(GetValue, ClassNameIsTheClassStringOrEmpty)
{
    // The temporary table lives until the whole comparison has been evaluated, so the pointer
    // stays good while the name is read.
    EXPECT_EQ(getClassName(crateTable().get()), "CInstance");

    Value intClass(ValueType::Group, "t");
    addInt(intClass, "Class", 4);
    // The Int added before this one hides it: the search stops at the first Class, finds the wrong
    // kind and gives an empty name instead of going on to "CLater".
    addString(intClass, "Class", "CLater");
    EXPECT_EQ(getClassName(&intClass), "");

    Value lowerCase(ValueType::Group, "t");
    addString(lowerCase, "class", "CInstance");
    EXPECT_EQ(getClassName(&lowerCase), "");
}

// Tables that every lookup must treat as empty. A value of another kind that happens to hold
// children is still not a group.
struct EmptyTableCase {
    std::string label;
    // A factory rather than a ready table, because the case list is copied from an initializer
    // list and a struct holding a unique_ptr cannot be copied. It also gives each test a fresh
    // value.
    std::function<std::unique_ptr<Value>()> make;
};

void PrintTo(const EmptyTableCase& c, std::ostream* os) { *os << c.label; }

class EmptyTable : public testing::TestWithParam<EmptyTableCase> {};

// The children have the very names, kinds and contents that LookupsFindNothing asks for. Each of
// its lookups would therefore succeed if the parent's kind were not checked first, which makes the
// kind of the holder the only reason for a miss.
std::unique_ptr<Value> nonGroupHolding(ValueType kind)
{
    auto value = std::make_unique<Value>(kind, "t");
    addString(*value, "Class", "CInstance");
    addFloat(*value, "Diffuse", 0.5f);
    addInt(*value, "Height", 1);
    addBool(*value, "Visible", 0);
    return value;
}

TEST_P(EmptyTable, LookupsFindNothing)
{
    const auto table = GetParam().make();
    const Value* t = table.get();
    EXPECT_EQ(findValue(t, "Class"), nullptr);
    EXPECT_FALSE(hasValue(t, "Class"));
    EXPECT_FALSE(isStringValue(t, "Class"));
    EXPECT_FALSE(isStringValueEqual(t, "Class", "CInstance"));
    EXPECT_EQ(getClassName(t), "");
    EXPECT_EQ(getStringValue(t, "Class", "dflt"), "dflt");
    EXPECT_FALSE(isFloatValue(t, "Diffuse"));
    EXPECT_EQ(getFloatValue(t, "Diffuse", 3.0f), 3.0f);
    EXPECT_FALSE(isIntValue(t, "Height", 1));
    EXPECT_FALSE(isBoolValue(t, "Visible", false));
}

const std::vector<EmptyTableCase> kEmptyTableCases = {
    {"Null", [] { return std::unique_ptr<Value>(); }},
    {"StringHoldingChildren", [] { return nonGroupHolding(ValueType::String); }},
    {"IntHoldingChildren", [] { return nonGroupHolding(ValueType::Int); }},
    {"UnsetKindHoldingChildren", [] { return nonGroupHolding(ValueType::None); }},
};
INSTANTIATE_TEST_SUITE_P(All, EmptyTable, testing::ValuesIn(kEmptyTableCases), ByLabel{});

// Each setter case starts from this group:
//   group T={string Diffuse="red" float Diffuse=1 group Sub={int Height=3} bool Visible=true int Height=5}
std::unique_ptr<Value> setterTable()
{
    // Five children, with Diffuse at 0 and 1 and Height at 4. Height also occurs inside Sub with
    // another number, so a setter that went down into subgroups would show up in the text.
    auto table = std::make_unique<Value>(ValueType::Group, "T");
    addString(*table, "Diffuse", "red");
    addFloat(*table, "Diffuse", 1.0f);
    Value& sub = add(*table, ValueType::Group, "Sub");
    addInt(sub, "Height", 3);
    addBool(*table, "Visible", 1);
    addInt(*table, "Height", 5);
    return table;
}

struct SetterCase {
    std::string label;
    std::function<void(Value&)> change;
    std::string expected;  // describe() of the group afterwards
};

void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.label; }

class Setter : public testing::TestWithParam<SetterCase> {};

// Comparing the text of the whole group checks more than the value that was set: the replaced
// child must keep its position, and its neighbours and later namesakes must come through
// unchanged.
TEST_P(Setter, ReplacesFirstNamesakeOrAppends)
{
    auto table = setterTable();
    GetParam().change(*table);
    EXPECT_EQ(describe(*table), GetParam().expected);
}

// Must be defined before kSetterCases, whose initializer joins it into an expected text; objects
// at this level in one file are initialized in the order of their definitions. The expected text
// holds the tab, quote and line break as they are, since describe() does not escape them.
const std::string kLongText = std::string(300, 'x') + "\t\"\n";

// A setter takes the first child of the name whatever its kind and changes it in place. Setting
// Diffuse to -9 turns the string at index 0 into an int and leaves the Float at index 1 alone, and
// a float set over Sub removes the nested Height. A name that matches no child byte for byte, such
// as diffuse, goes to the end.
const std::vector<SetterCase> kSetterCases = {
    {"IntOverStringNamesake", [](Value& g) { setIntValue(g, "Diffuse", -9); },
        "group T={int Diffuse=-9 float Diffuse=1 group Sub={int Height=3} bool Visible=true int Height=5}"},
    {"FloatOverFirstNamesakeNotLaterFloat", [](Value& g) { setFloatValue(g, "Diffuse", 0.25f); },
        "group T={float Diffuse=0.25 float Diffuse=1 group Sub={int Height=3} bool Visible=true int Height=5}"},
    {"FloatOverGroupDropsChildren", [](Value& g) { setFloatValue(g, "Sub", 0.5f); },
        "group T={string Diffuse=\"red\" float Diffuse=1 float Sub=0.5 bool Visible=true int Height=5}"},
    {"StringOverGroup", [](Value& g) { setStringValue(g, "Sub", "s"); },
        "group T={string Diffuse=\"red\" float Diffuse=1 string Sub=\"s\" bool Visible=true int Height=5}"},
    {"FloatOverBool", [](Value& g) { setFloatValue(g, "Visible", 0.0f); },
        "group T={string Diffuse=\"red\" float Diffuse=1 group Sub={int Height=3} float Visible=0 int Height=5}"},
    {"StringOverIntInTableNotInSubGroup", [](Value& g) { setStringValue(g, "Height", "tall"); },
        "group T={string Diffuse=\"red\" float Diffuse=1 group Sub={int Height=3} bool Visible=true "
        "string Height=\"tall\"}"},
    {"StringOverString", [](Value& g) { setStringValue(g, "Diffuse", "blue"); },
        "group T={string Diffuse=\"blue\" float Diffuse=1 group Sub={int Height=3} bool Visible=true int Height=5}"},
    {"MissingNameAppended", [](Value& g) { setIntValue(g, "Width", 2); },
        "group T={string Diffuse=\"red\" float Diffuse=1 group Sub={int Height=3} bool Visible=true "
        "int Height=5 int Width=2}"},
    {"NameOfOtherCaseAppended", [](Value& g) { setFloatValue(g, "diffuse", 3.0f); },
        "group T={string Diffuse=\"red\" float Diffuse=1 group Sub={int Height=3} bool Visible=true "
        "int Height=5 float diffuse=3}"},
    {"AppendedOnceWhenSetTwice",
        [](Value& g) {
            // The first call appends Class as the sixth child and the next appends Width as the
            // seventh. The last call finds Class again, so only its text changes and it stays
            // ahead of Width.
            setStringValue(g, "Class", "CFirst");
            setIntValue(g, "Width", 1);
            setStringValue(g, "Class", "CSecond");
        },
        "group T={string Diffuse=\"red\" float Diffuse=1 group Sub={int Height=3} bool Visible=true "
        "int Height=5 string Class=\"CSecond\" int Width=1}"},
    // Values set by the program are not bound by the limits of the text syntax.
    {"StringBeyondTextLimits", [](Value& g) { setStringValue(g, "Anim00", kLongText); },
        "group T={string Diffuse=\"red\" float Diffuse=1 group Sub={int Height=3} bool Visible=true "
        "int Height=5 string Anim00=\"" + kLongText + "\"}"},
    {"EmptyString", [](Value& g) { setStringValue(g, "Diffuse", ""); },
        "group T={string Diffuse=\"\" float Diffuse=1 group Sub={int Height=3} bool Visible=true int Height=5}"},
};
INSTANTIATE_TEST_SUITE_P(All, Setter, testing::ValuesIn(kSetterCases), ByLabel{});

TEST(FindOrAddValue, ReturnsFirstNamesakeWithoutAdding)
{
    auto table = setterTable();
    Value& found = findOrAddValue(*table, "Diffuse");
    // Compares addresses, not contents: the caller must get the child itself, so that writing
    // through the reference changes the table.
    EXPECT_EQ(&found, table->children[0].get());
    EXPECT_EQ(table->children.size(), 5u);
}

TEST(FindOrAddValue, AppendsNewValueAtTheEnd)
{
    auto table = setterTable();
    Value& added = findOrAddValue(*table, "Mesh");
    ASSERT_EQ(table->children.size(), 6u);
    EXPECT_EQ(&added, table->children.back().get());
    EXPECT_EQ(added.name, "Mesh");
    // A new value starts blank apart from its name: no text, scalar 0, no children and a
    // serialIndex of -1 rather than 0.
    EXPECT_TRUE(added.text.empty());
    EXPECT_EQ(added.scalar, 0u);
    EXPECT_TRUE(added.children.empty());
    EXPECT_EQ(added.serialIndex, -1);
    // The values that were there keep their order.
    EXPECT_EQ(table->children[0]->name, "Diffuse");
    EXPECT_EQ(table->children[4]->name, "Height");

    // A group without children takes the append path too, and the new value becomes its first
    // child.
    Value empty(ValueType::Group, "E");
    Value& first = findOrAddValue(empty, "Class");
    ASSERT_EQ(empty.children.size(), 1u);
    EXPECT_EQ(&first, empty.children[0].get());
}

}  // namespace
}  // namespace pondrel
