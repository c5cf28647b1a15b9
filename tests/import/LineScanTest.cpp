// Reading a line by a scanf-style pattern: how many conversions a line gives, and what they read.

#include <gtest/gtest.h>

#include <string>

#include "import/LineScan.h"
#include "support/ValueTestSupport.h"

namespace pondrel {
namespace {

using test::ByLabel;

// Holds one scan: the line and pattern that go in, and the count and values that must come out.
// The results list just the conversions that were read, so a case that stops early has a shorter
// list than its pattern asks for.
struct ScanCase {
    std::string label;
    std::string line;
    std::string pattern;  // conversions: %[...] and %s into a text, %d an int, %f a float
    int read;
    std::string results;  // what was read, separated by "|"
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.line << " with " << c.pattern; }

class LineScanCases : public testing::TestWithParam<ScanCase> {};

TEST_P(LineScanCases, ReadTheirConversions)
{
    const ScanCase& c = GetParam();
    // Up to four conversions of each kind, taken in the order the pattern asks for them.
    std::string_view texts[4];
    // Each array has room for four conversions, so a new case with a fifth of one kind would need
    // larger arrays.
    std::int32_t ints[4] = {};
    float floats[4] = {};
    std::vector<ScanTarget> targets;
    int t = 0, i = 0, f = 0;
    // Every '%' counts as the start of a conversion, so a pattern with a literal percent sign, or
    // one inside a set, would get a target too many.
    for (std::size_t at = c.pattern.find('%'); at != std::string::npos; at = c.pattern.find('%', at + 1)) {
        const char kind = c.pattern[at + 1];
        if (kind == 'd')
            targets.emplace_back(ints[i++]);
        else if (kind == 'f')
            targets.emplace_back(floats[f++]);
        else
            targets.emplace_back(texts[t++]);
    }
    // The targets refer to the array elements, so the scan writes straight into texts, ints and
    // floats.
    const int read = scanLine(c.line, c.pattern, targets);
    EXPECT_EQ(read, c.read);
    std::string results;
    // Starting the counters again makes this pass walk the arrays in the order in which the
    // targets were handed out.
    t = i = f = 0;
    // Targets from index read onwards were not filled and are left out of the text.
    for (int k = 0; k < read; ++k) {
        if (k > 0)
            results += "|";
        switch (targets[k].kind()) {
        case ScanTarget::Kind::Int: results += std::to_string(ints[i++]); break;
        case ScanTarget::Kind::Float: results += test::floatText(floats[f++]); break;
        case ScanTarget::Kind::Text: results += std::string(texts[t++]); break;
        }
    }
    EXPECT_EQ(results, c.results);
}

// In StopsAtTheFirstMismatch the pattern asks for three floats and an int, but the line ends after
// the closing parenthesis, so 3 are read and the results are "1|2|3". A literal missing after the
// last conversion costs nothing, as in TrailingLiteralNotNeeded, which still counts 1.
const std::vector<ScanCase> kScanCases = {
    {"KeyAndThreeFloats", "position = ( 1 , -2.5 , 3e2 )", " %[^= ] = ( %f , %f , %f )", 4, "position|1|-2.5|300"},
    {"BlanksMatchNone", "position=(1,2,3)", " %[^= ] = ( %f , %f , %f )", 4, "position|1|2|3"},
    {"ParenthesesWhereNoneStand", "v = 1 , 2 , 3", " v = ( %f , %f , %f ) , %d", 0, ""},
    {"StopsAtTheFirstMismatch", "v = ( 1 , 2 , 3 )", " v = ( %f , %f , %f ) , %d", 3, "1|2|3"},
    {"LettersAsWritten", "V = 1 , 2 , 3", " v = %f , %f , %f", 0, ""},
    {"ClosingBracketInTheSet", "[ file info ]", " [ %[^]]]", 1, "file info "},
    {"EmptyRunFails", "[]", " [ %[^]]]", 0, ""},
    {"QuotedText", "m = \"Old Wood\" , \"a.bmp\"", " m = \"%[^\"]\" , \"%[^\"]\"", 2, "Old Wood|a.bmp"},
    {"EmptyQuotedTextFails", "m = \"\"", " m = \"%[^\"]\"", 0, ""},
    {"TrailingLiteralNotNeeded", "m = \"open", " m = \"%[^\"]\"", 1, "open"},
    {"WordAndBareText", "mesh  Big\tCrate", " %s %[^ ]", 2, "mesh|Big\tCrate"},
    {"IntWithSigns", "f = +1 , -2", " f = %d , %d", 2, "1|-2"},
    {"IntBeyond32Bits", "f = 2147483647 , 2147483648", " f = %d , %d", 1, "2147483647"},
    {"IntStopsAtAPoint", "Anim00 = 4.5", "Anim00 = %d", 1, "4"},
    {"FloatWithoutDigitsFails", "t = . , 1", " t = %f , %f", 0, ""},
    {"ExponentWithoutDigitsIsNotRead", "t = 1e , 2", " t = %f , %f", 1, "1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineScanCases, testing::ValuesIn(kScanCases), ByLabel());

}  // namespace
}  // namespace pondrel
