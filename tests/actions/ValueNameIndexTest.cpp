// The known spelling of value names, applied to a mesh's whole value tree.

#include "import/ValueNameIndex.h"

#include <gtest/gtest.h>

namespace pondrel {
namespace {

struct SpellingCase {
    const char* name;
    const char* expected;
};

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
    ::testing::Values(SpellingCase{"DIFFUSE", "Diffuse"}, SpellingCase{"diffuse", "Diffuse"},
                      SpellingCase{"Diffuse", "Diffuse"},
                      // A pattern gives its letters up to the "%" and the name keeps its digits.
                      SpellingCase{"ANIM07", "Anim07"}, SpellingCase{"anim3x", "Anim3x"},
                      SpellingCase{"RATE12", "Rate12"},
                      // The name is data: a "%" in it is a plain byte that no pattern's letters match.
                      SpellingCase{"ANIM%d", "ANIM%d"}, SpellingCase{"rate%d5", "rate%d5"},
                      SpellingCase{"Animation", "Animation"}, SpellingCase{"unknown", "unknown"}));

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
