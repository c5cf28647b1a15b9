// Reading values from their text syntax:   kind name = payload
// Each accepted case states the whole tree read and the input that the reader left unread, which
// is where the caller reads the next value from.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/ValueTestSupport.h"
#include "values/ValueText.h"

namespace pondrel {
namespace {

using test::ByLabel;
using test::describe;

// Words at the limit of the syntax (127 bytes) and one byte beyond it.
const std::string kLongest(kMaxValueWord, 'n');
// Both words are defined above the case tables because namespace-scope strings in one source file
// are constructed in order of definition, and the tables copy them while they are being built.
// Moved below a table, they would be read before their construction.
const std::string kTooLong(kMaxValueWord + 1, 'n');

// ByLabel supplies the test names, and GoogleTest wants those unique within one instantiation and
// made of ASCII letters, digits and underscores, so a new label has to keep to that.
struct AcceptCase {
    std::string label;
    std::string input;
    std::string tree;  // describe() of the value read
    std::string rest;  // input left after the value
};

// No tree or rest is stated here, because after a failure the test checks nothing but the returned
// false.
struct RejectCase {
    std::string label;
    std::string input;
};

// Failures show the input, escaped, rather than the bytes of the case.
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << test::shownText(c.input); }
// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to stay in the
// namespace of its case type. Elsewhere it would be passed over silently and the failure output
// would change.
void PrintTo(const RejectCase& c, std::ostream* os) { *os << test::shownText(c.input); }

// Two tables feed this one suite, the scalars and the groups, so a change to the test body affects
// both.
class ParseAccepts : public testing::TestWithParam<AcceptCase> {};

TEST_P(ParseAccepts, ReadsTheWholeValueAndStopsRightAfterIt)
{
    const AcceptCase& c = GetParam();
    TextStream in(c.input);
    Value value;
    // ASSERT ends the test here on failure, since the tree and the position below mean something
    // only after a successful read.
    ASSERT_TRUE(parseValue(in, value));
    EXPECT_EQ(describe(value), c.tree);
    // The position is an offset into the whole input, so the substring is what the next read would
    // see. White space after a value belongs to that rest: "int Height=3 " leaves " ".
    EXPECT_EQ(in.data().substr(in.position()), c.rest);
}

// Numbers take the longest valid prefix and give the remainder back: in "1e+ x" no digit follows
// the sign, so the value is 1 and "e+ x" stays unread, while "1.e2" is read whole as 100. A bool
// is read as a word up to white space instead, which is why no bool row has a brace directly
// behind it. A carriage return does not end a name: "x\r" is the name read from "int x\r= 1".
const std::vector<AcceptCase> kScalarCases = {
    // Layout and kind keywords
    {"SpacesAroundEquals", "int x = 5", "int x=5", ""},
    {"NoSpacesAroundEquals", "int x=5", "int x=5", ""},
    {"PartsOnSeparateLines", "\n\tint\n x \t=\n 5", "int x=5", ""},
    {"KindUpperCase", "INT x = 5", "int x=5", ""},
    {"KindMixedCase", "FlOaT f = 0.5", "float f=0.5", ""},
    {"StringKindCapitalised", "String s = \"a\"", "string s=\"a\"", ""},
    {"NameEndsAtEquals", "int Height=3 ", "int Height=3", " "},
    {"NameKeepsCarriageReturn", "int x\r= 1", "int x\r=1", ""},
    {"NameOfLongestLength", "int " + kLongest + " = 1", "int " + kLongest + "=1", ""},

    // Bool
    {"BoolTrue", "bool b = true", "bool b=true", ""},
    {"BoolUpperCaseFalse", "bool b = FALSE", "bool b=false", ""},
    {"BoolUpperCaseTrue", "bool b=TRUE", "bool b=true", ""},
    {"BoolMixedCase", "bool b = fAlSe next", "bool b=false", " next"},

    // Int
    {"IntPlusSign", "int x = +7", "int x=7", ""},
    {"IntMinusSign", "int x = -7", "int x=-7", ""},
    {"IntLargest", "int x = 2147483647", "int x=2147483647", ""},
    {"IntSmallest", "int x = -2147483648", "int x=-2147483648", ""},
    {"IntThenClosingBrace", "int x = 12}", "int x=12", "}"},
    {"IntThenLetters", "int x = 12abc", "int x=12", "abc"},

    // Float
    {"FloatWithoutPoint", "float f = 1", "float f=1", ""},
    {"FloatPointWithoutFraction", "float f = 1.", "float f=1", ""},
    {"FloatFractionWithoutDigitsBefore", "float f = .5", "float f=0.5", ""},
    {"FloatSignedFractionOnly", "float f = -.5", "float f=-0.5", ""},
    {"FloatPlusSign", "float f = +0.25", "float f=0.25", ""},
    {"FloatExponent", "float f = -2.5e3", "float f=-2500", ""},
    {"FloatUpperCaseNegativeExponent", "float f = 2.5E-1", "float f=0.25", ""},
    {"FloatPointThenExponent", "float f = 1.e2", "float f=100", ""},
    {"FloatExponentWithoutDigits", "float f = 1e", "float f=1", "e"},
    {"FloatExponentSignWithoutDigits", "float f = 1e+ x", "float f=1", "e+ x"},
    {"FloatThenClosingBrace", "float f = 3}", "float f=3", "}"},

    // String
    {"StringKeepsInnerSpaces", "string s = \" a b \"", "string s=\" a b \"", ""},
    {"StringQuoteOnNextLine", "string s =\n  \"x\"", "string s=\"x\"", ""},
    {"StringHoldsBracesAndEquals", "string s=\"a}b=c{\"", "string s=\"a}b=c{\"", ""},
    {"StringHoldsCarriageReturn", "string s = \"a\rb\"", "string s=\"a\rb\"", ""},
    {"StringThenText", "string s = \"x\"y", "string s=\"x\"", "y"},
    {"StringOfLongestLength", "string s = \"" + kLongest + "\"", "string s=\"" + kLongest + "\"", ""},
};
// The prefix becomes part of each test's name, as in Scalars/ParseAccepts, which keeps these tests
// apart from those of the group table even if a label occurs in both.
INSTANTIATE_TEST_SUITE_P(Scalars, ParseAccepts, testing::ValuesIn(kScalarCases), ByLabel{});

// The opening brace may be absent, and the end of input closes all groups still open. A closing
// word starts with "}" and runs to the next white space, yet it closes one group however many
// braces it holds. In "{ int x = 1 }} int y = 2 } int z = 3", with B open inside A, "}}" closes B,
// y therefore lands in A, the next "}" closes A, and " int z = 3" is left. The run of 200 braces
// shows that the 127-byte limit for words does not apply to closing words.
const std::vector<AcceptCase> kGroupCases = {
    {"Braced", "group g = { int x = 1 float f = 0.5 }", "group g={int x=1 float f=0.5}", ""},
    {"BracesWithoutSpaces", "group g={int x=1}", "group g={int x=1}", ""},
    {"Empty", "group g = {} int y = 2", "group g={}", " int y = 2"},
    {"KindKeywordsInAnyCase", "GROUP g = { InT x = 1 bOOL b = True }", "group g={int x=1 bool b=true}", ""},
    {"NamesakesKeptInOrder", "group g = { int a = 1 int a = 2 }", "group g={int a=1 int a=2}", ""},
    {"MissingOpeningBrace", "group g = int x = 1 string s = \"a\" } int y = 2", "group g={int x=1 string s=\"a\"}",
     " int y = 2"},
    {"MissingOpeningBraceNoChildren", "group g = } int y = 2", "group g={}", " int y = 2"},
    {"OpenAtEndOfInput", "group g = { int x = 1", "group g={int x=1}", ""},
    {"OpenAtEndOfInputAfterWhiteSpace", "group g = { int x = 1 \n\t ", "group g={int x=1}", ""},
    {"OpenAtEndOfInputNoChildren", "group g = {", "group g={}", ""},
    {"NestedOpenAtEndOfInput", "group A = { group B = { int x = 1", "group A={group B={int x=1}}", ""},
    {"IntDirectlyBeforeClosingBrace", "group g = { int x = 1}", "group g={int x=1}", ""},
    {"FloatDirectlyBeforeClosingBrace", "group g={float f=.5} int y = 2", "group g={float f=0.5}", " int y = 2"},
    {"ClosingBraceInsideStringDoesNotClose", "group g = { string s = \"}\" int x = 1 }",
     "group g={string s=\"}\" int x=1}", ""},
    {"DoubleBraceClosesInnerGroupOnly", "group A = { group B = { int x = 1 }} int y = 2 } int z = 3",
     "group A={group B={int x=1} int y=2}", " int z = 3"},
    {"DoubleBraceAtTheEndClosesOneGroup", "group g = { int x = 1 }} int y = 2", "group g={int x=1}", " int y = 2"},
    {"WordStartingWithClosingBraceCloses", "group g = { int x = 1 }foo int y = 2", "group g={int x=1}", " int y = 2"},
    {"LongRunOfClosingBracesClosesOneGroup", "group g = { int x = 1 " + std::string(200, '}') + " int y = 2",
     "group g={int x=1}", " int y = 2"},
    {"SampleTable",
     "group Crate01 = {\n"
     "    string Class = \"CInstance\"\n"
     "    float Diffuse = 0.5\n"
     "    bool Visible = false\n"
     "    group Sub = { int Height = 3 }\n"
     "}\n",
     "group Crate01={string Class=\"CInstance\" float Diffuse=0.5 bool Visible=false group Sub={int Height=3}}",
     "\n"},
};
INSTANTIATE_TEST_SUITE_P(Groups, ParseAccepts, testing::ValuesIn(kGroupCases), ByLabel{});

class ParseRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(ParseRejects, Fails)
{
    TextStream in(GetParam().input);
    Value value;
    // Neither the value nor the stream position is checked after a failure, so callers get no
    // promise from this test about what either one holds.
    EXPECT_FALSE(parseValue(in, value));
}

// The padded words come to 128 bytes, one over the limit: "int" is 3 and gets 127 - 2 = 125 more,
// "true" is 4 and gets 127 - 3 = 124 more. An int past the range is refused, not wrapped or
// clamped. For groups the line runs between "group g =", which fails with nothing after the equals
// sign, and "group g = {", which the accepting table reads as an empty group. A child that fails
// makes the whole outer value fail.
const std::vector<RejectCase> kRejectCases = {
    {"EmptyInput", ""},
    {"OnlyWhiteSpace", " \n\t "},
    {"UnknownKind", "integer x = 1"},
    {"NoneKind", "none x = 1"},
    {"KindGluedToName", "intx = 1"},
    {"ClosingBraceAsKind", "} int x = 1"},
    {"NoName", "int = 1"},
    {"NameAtEndOfInput", "int"},
    {"MissingEquals", "int x 1"},
    {"OtherByteForEquals", "int x : 1"},
    {"EndOfInputBeforeEquals", "int x "},

    {"BoolZero", "bool b = 0"},
    {"BoolOne", "bool b = 1"},
    {"BoolWordRunsIntoBrace", "bool b = true}"},
    {"BoolMissing", "bool b ="},

    {"IntLetters", "int x = abc"},
    {"IntSignOnly", "int x = -"},
    {"IntSpaceAfterSign", "int x = - 5"},
    {"IntMissing", "int x = "},
    {"IntBeyondRange", "int x = 2147483648"},

    {"FloatPointOnly", "float f = ."},
    {"FloatExponentOnly", "float f = e5"},
    {"FloatSignOnly", "float f = -"},
    {"FloatMissing", "float f ="},

    {"StringEmpty", "string s = \"\""},
    {"StringWithTab", "string s = \"a\tb\""},
    {"StringWithNewline", "string s = \"a\nb\""},
    {"StringWithoutOpeningQuote", "string s = abc"},
    {"StringWithoutClosingQuote", "string s = \"abc"},
    {"StringMissing", "string s ="},

    {"NameTooLong", "int " + kTooLong + " = 1"},
    {"KindTooLong", "int" + std::string(kMaxValueWord - 2, 'x') + " x = 1"},
    {"BoolWordTooLong", "bool b = true" + std::string(kMaxValueWord - 3, 'x')},
    {"StringTooLong", "string s = \"" + kTooLong + "\""},

    {"GroupEndsAfterEquals", "group g ="},
    {"GroupOnlyWhiteSpaceAfterEquals", "group g = \n\t "},
    {"GroupDoubleOpeningBrace", "group g = {{ int x = 1 }"},
    {"GroupChildFails", "group g = { int x = 1 bool b = maybe }"},
    {"GroupChildNameTooLong", "group g = { int " + kTooLong + " = 1 }"},
    {"GroupChildUnknownKind", "group g = { int x = 1 double d = 2 }"},
    {"NestedGroupChildFails", "group A = { group B = { string s = \"\" } }"},
    {"NestedGroupEndsAfterEquals", "group A = { group B ="},
};
INSTANTIATE_TEST_SUITE_P(All, ParseRejects, testing::ValuesIn(kRejectCases), ByLabel{});

// The third argument stands for a kind keyword the caller has consumed already, so the stream
// begins at the name. It is matched in any case, like a keyword in the text.
TEST(ParseValue, KindKeywordAlreadyReadIsUsed)
{
    TextStream in(" Diffuse = 2.5 int y = 1");
    Value value;
    ASSERT_TRUE(parseValue(in, value, "FLOAT"));
    EXPECT_EQ(describe(value), "float Diffuse=2.5");
    EXPECT_EQ(in.data().substr(in.position()), " int y = 1");

    // Name, equals sign and number are all well formed here, which leaves the keyword "double" as
    // the reason for the refusal.
    TextStream unknown(" x = 2.5");
    Value other;
    EXPECT_FALSE(parseValue(unknown, other, "double"));
}

TEST(ParseValue, ValuesWrittenBackToBackAreReadOneAfterAnother)
{
    // The float and the next kind touch: in "2e1string" the exponent takes "e1", giving 20, and
    // stops at "s", where the keyword string begins. The quote and the closing brace end their
    // values in the same way, so no separator is needed after them.
    TextStream in("int a = 1\tfloat b=2e1string c=\"x\"group d={int e=5} bool f = true");
    std::vector<std::string> read;
    // The input must not end in white space: the loop would run once more on it, and a read that
    // finds nothing but white space fails.
    while (!in.atEnd()) {
        Value value;
        // ASSERT leaves the test on a failed read. With EXPECT the loop might never end, because a
        // failed read need not move the stream to its end.
        ASSERT_TRUE(parseValue(in, value)) << "after " << read.size() << " values";
        read.push_back(describe(value));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"int a=1", "float b=20", "string c=\"x\"", "group d={int e=5}",
                                              "bool f=true"}));
}

TEST(ParseValue, FailedChildIsNotKeptInItsGroup)
{
    // B has already read y when z fails on "oops". The failure travels up through B to A, so B is
    // not attached to A with its half-read content, and w behind it is never reached.
    TextStream in("group A = { int x = 1 group B = { int y = 2 int z = oops } int w = 3 }");
    Value value;
    ASSERT_FALSE(parseValue(in, value));
    EXPECT_EQ(findValue(&value, "B"), nullptr);
    EXPECT_EQ(findValue(&value, "w"), nullptr);
}

// A leaf counts as one level of depth like a group, so the number of groups and the leaf together
// decide whether the limit is passed.
struct DepthCase {
    std::string label;
    int groups;     // nested groups, the outermost being the value read
    bool withLeaf;  // an int inside the innermost group
    bool accepted;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.label; }

class ParseDepth : public testing::TestWithParam<DepthCase> {};

// Builds the text with one closing brace per group and a space after each piece: nestedGroups(2,
// true) gives "group g = { group g = { int x = 1 } } ". The space after the last brace is the rest
// that the depth test expects.
std::string nestedGroups(int groups, bool withLeaf)
{
    std::string text;
    for (int i = 0; i < groups; ++i)
        text += "group g = { ";
    if (withLeaf)
        text += "int x = 1 ";
    for (int i = 0; i < groups; ++i)
        text += "} ";
    return text;
}

TEST_P(ParseDepth, TreesDeeperThanTheLimitAreRefused)
{
    const DepthCase& c = GetParam();
    const std::string text = nestedGroups(c.groups, c.withLeaf);
    TextStream in(text);
    Value value;
    // The result is compared with the expected one for both outcomes, and the test stops if they
    // differ, so the checks below run on a value that was really read.
    ASSERT_EQ(parseValue(in, value), c.accepted);
    if (c.accepted) {
        // Holds for both accepted cases because each lands exactly on the limit: one group fewer
        // plus the leaf, or the full number of groups without a leaf. An accepted case of smaller
        // depth would need its own expected number.
        EXPECT_EQ(valueDepth(value), kMaxValueDepth);
        EXPECT_EQ(in.data().substr(in.position()), " ");
    }
}

// The first three cases sit on both sides of the limit, with and without the leaf. The last one
// nests 200000 groups: a reader that recursed for each of them before refusing could run out of
// stack, so the limit has to take effect on the way down.
INSTANTIATE_TEST_SUITE_P(
    All, ParseDepth,
    testing::Values(DepthCase{"GroupsBelowLimitWithLeaf", kMaxValueDepth - 1, true, true},
                    DepthCase{"GroupsAtLimitWithoutLeaf", kMaxValueDepth, false, true},
                    DepthCase{"GroupsAtLimitWithLeaf", kMaxValueDepth, true, false},
                    DepthCase{"GroupsBeyondLimit", kMaxValueDepth + 1, false, false},
                    DepthCase{"GroupsFarBeyondLimit", 200000, true, false}),
    ByLabel{});

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// Numbers beyond a double's range become infinity or zero as scanf rounds them, however many
// zeros lead them.
TEST(ParseValue, NumbersBeyondTheRangeRoundToInfinityOrZero)
{
    // A double ends near 1.8e308, so 320 digits of 9 are beyond it, and still are with "e-5"
    // applied, at about 1e315.
    const std::string nines(320, '9');
    // The leading zeros must not be counted as magnitude, nor the zeros after the point lost: 400
    // of them before the 1 make 1e-401, far below the smallest double, about 4.9e-324. The sign
    // survives the overflow, as the negative row shows.
    const std::pair<std::string, float> cases[] = {
        {"0" + nines, std::numeric_limits<float>::infinity()},
        {"00" + nines + "e-5", std::numeric_limits<float>::infinity()},
        {"-0" + nines, -std::numeric_limits<float>::infinity()},
        {"1e400", std::numeric_limits<float>::infinity()},
        {"0." + std::string(400, '0') + "1", 0.0f},
        {"5e-400", 0.0f},
        {"0.001e-400", 0.0f},
    };
    for (const auto& [number, expected] : cases) {
        const std::string text = "float f = " + number;
        TextStream in(text);
        Value value;
        // Overflow is not a failure for floats, unlike an int beyond its range. The message is cut
        // to 20 characters because some of these numbers have several hundred.
        ASSERT_TRUE(parseValue(in, value)) << number.substr(0, 20);
        // Exact comparison is right here: infinity equals itself, whereas a tolerance would have
        // to subtract two infinities and get NaN.
        EXPECT_EQ(value.floatValue(), expected) << number.substr(0, 20);
    }
}

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// ---- writing ----

// A table with one of each kind, nested, at the syntax's limits: written, then read back as the
// same tree (floats to the bit), and the text as a values file holds it.
TEST(ValueAsText, IsReadBackAsTheSameTree)
{
    Value table(ValueType::Group, "Post");
    // The spaces at both ends belong to the string and have to survive the round trip inside the
    // quotes.
    setStringValue(table, "Class", " CInstance ");
    setFloatValue(table, "Diffuse", 0.1f);
    setFloatValue(table, "Tiny", -1.5e-30f);
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot
    // be spelled as a minus sign before that literal.
    setIntValue(table, "Height", -2147483647 - 1);
    // A bool has no one-call setter in this test, so the child is added first and then given its
    // kind and its payload by hand.
    Value& flag = findOrAddValue(table, "Visible");
    flag.kind = ValueType::Bool;
    flag.setBool(false);
    Value& sub = findOrAddValue(table, "Sub");
    sub.kind = ValueType::Group;
    // Name and text are both exactly at the 127-byte limit, which the writer has to accept since
    // the reader does.
    setStringValue(sub, std::string(kMaxValueWord, 'n'), std::string(kMaxValueWord, 's'));
    // A group without children must still be written as a group, or this child would be missing
    // from the tree read back.
    findOrAddValue(table, "Empty").kind = ValueType::Group;
    // Two of one name are both kept, in their order.
    table.children.push_back(std::make_unique<Value>(ValueType::Int, "Height"));

    const Result<std::string> text = valueAsText(table);
    ASSERT_TRUE(text) << text.message();
    // Just the beginning of the text is fixed: the four-space indent, one value per line, and 0.1f
    // written as 0.1 and not with the extra digits of its double value.
    EXPECT_TRUE(text->starts_with("group Post = {\n    string Class = \" CInstance \"\n    float Diffuse = 0.1\n"))
        << *text;
    TextStream in(*text);
    Value back;
    ASSERT_TRUE(parseValue(in, back));
    EXPECT_EQ(describe(back), describe(table));
    // Reading stops right behind the closing brace, so white space that the writer puts after it
    // has to be skipped before the end can be tested.
    in.skipWhiteSpace();
    EXPECT_TRUE(in.atEnd());
}

// Each case starts from a table that can be written and breaks it through spoil, which receives
// the table by reference. The reason is compared as a whole message, not as a part of one.
struct UnwritableCase {
    const char* label;
    std::function<void(Value&)> spoil;
    const char* reason;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.label; }

class ValueAsTextRefuses : public testing::TestWithParam<UnwritableCase> {};

TEST_P(ValueAsTextRefuses, WhatTheSyntaxCannotHoldWithTheFirstSuchValue)
{
    Value table(ValueType::Group, "Post");
    // This child is valid and comes first, so the message has to name the value added by spoil,
    // not simply the first child.
    setStringValue(table, "Class", "CInstance");
    GetParam().spoil(table);
    const Result<std::string> text = valueAsText(table);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.message(), GetParam().reason);
}

// The refused contents are those that would not read back. A quote inside a string would end it
// early, and "Two words" would be read as the name Two followed by a word where "=" belongs.
// Infinity is refused here although the reader can produce it from a number such as 1e400. The
// figure 127 is spelled out in the expected message, so a change of kMaxValueWord has to be
// carried over to it.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueAsTextRefuses,
    testing::Values(
        UnwritableCase{"emptyString", [](Value& table) { setStringValue(table, "Sound", ""); }, "the string Sound is empty"},
        UnwritableCase{"quoteInString", [](Value& table) { setStringValue(table, "Say", "a \"b\""); },
                       "the string Say has a double quote, a tab or a line break in it"},
        UnwritableCase{"longString", [](Value& table) { setStringValue(table, "Long", kTooLong); },
                       "the string Long is longer than 127 bytes"},
        UnwritableCase{"spaceInName", [](Value& table) { setIntValue(table, "Two words", 1); },
                       "the name \"Two words\" has white space or \"=\" in it"},
        UnwritableCase{"floatNoNumber", [](Value& table) { setFloatValue(table, "Odd", std::numeric_limits<float>::infinity()); },
                       "the float Odd is no number"},
        UnwritableCase{"noKind", [](Value& table) { table.children.push_back(std::make_unique<Value>(ValueType::NoPayload, "Mark")); },
                       "the value Mark is of no kind the text can hold"}),
    ByLabel{});

}  // namespace
}  // namespace pondrel
