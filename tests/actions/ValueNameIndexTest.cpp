// The known spelling of value names, applied to a mesh's whole value tree.

#include "import/ValueNameIndex.h"

#include <gtest/gtest.h>

namespace pondrel {
namespace {

struct SpellingCase {
    const char* label;
    const char* name;
    const char* expected;
};

void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }

class ValueNameSpelling : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(ValueNameSpelling, TakesTheKnownSpelling)
{
    // "diffuse" comes after "Diffuse" in byte order, so "Diffuse" is the spelling kept.
    const ValueNameIndex index(KnownValues{"Anim%02d", "Diffuse", "diffuse", "Rate%d", "Step%d"});
    Value value(ValueType::Int, GetParam().name);
    index.normalizeValueNames(&value);
    EXPECT_EQ(value.name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ValueNameSpelling,
    ::testing::Values(SpellingCase{"Capitals", "DIFFUSE", "Diffuse"},
                      SpellingCase{"LaterSpellingInTheList", "diffuse", "Diffuse"},
                      SpellingCase{"AlreadyKnown", "Diffuse", "Diffuse"},
                      // A pattern gives its letters up to the "%" and the name keeps its digits.
                      SpellingCase{"PatternWithTwoDigits", "ANIM07", "Anim07"},
                      SpellingCase{"PatternKeepsWhatFollows", "anim3x", "Anim3x"},
                      SpellingCase{"PatternWithAnyDigits", "RATE12", "Rate12"},
                      // The name is data: a "%" in it is a plain byte that no pattern's letters match.
                      SpellingCase{"PercentInTheName", "ANIM%d", "ANIM%d"},
                      SpellingCase{"PercentInTheNameAfterLetters", "rate%d5", "rate%d5"},
                      SpellingCase{"LettersWithoutANumber", "Animation", "Animation"},
                      SpellingCase{"Unknown", "unknown", "unknown"}),
    [](const ::testing::TestParamInfo<SpellingCase>& test) { return std::string(test.param.label); });

TEST(ValueNameIndex, CorrectsEveryValueOfATreeAndTheFirstSpellingWins)
{
    const ValueNameIndex index(KnownValues{"CLASS", "Class", "MipMap"});
    EXPECT_EQ(index.exactNames().at("class"), "CLASS");
    EXPECT_TRUE(index.patterns().empty());
    Value table(ValueType::Group, "Box");
    findOrAddValue(table, "class");
    Value& inner = findOrAddValue(table, "Group");
    inner.kind = ValueType::Group;
    findOrAddValue(inner, "MIPMAP");
    index.normalizeValueNames(&table);
    EXPECT_EQ(table.children[0]->name, "CLASS");
    EXPECT_EQ(inner.children[0]->name, "MipMap");
    EXPECT_EQ(table.name, "Box");
    index.normalizeValueNames(nullptr);
}

}  // namespace
}  // namespace pondrel
