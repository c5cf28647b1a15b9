/*
 * Checks that jsonText gives UTF-8 whatever bytes it gets: valid UTF-8 passes unchanged, and other
 * text is read byte by byte as Windows-1252.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "values/JsonText.h"

namespace pondrel {
namespace {

struct TextCase {
    const char* label;
    const char* bytes;
    const char* utf8;
};

// A case shows its bytes escaped, as the test names them.
void PrintTo(const TextCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.bytes)); }

class JsonTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonTextCases, BecomesPrintableUtf8)
{
    const std::string text = jsonText(GetParam().bytes);
    EXPECT_EQ(text, GetParam().utf8);
    // Building a json string does not check its bytes; dump() does, and throws on invalid UTF-8.
    EXPECT_NO_THROW((void)nlohmann::json(text).dump());
}

// The surrogate ED A0 80 is not valid UTF-8, so each byte becomes a character: U+00ED, U+00A0 and,
// for 80, the euro sign U+20AC.
INSTANTIATE_TEST_SUITE_P(
    Names, JsonTextCases,
    ::testing::Values(TextCase{"Ascii", "plain", "plain"},
                      TextCase{"ValidUtf8Stays", "caf\xC3\xA9", "caf\xC3\xA9"},
                      TextCase{"Windows1252EAcute", "caf\xE9", "caf\xC3\xA9"},
                      TextCase{"EuroSignAndYDiaeresis", "\x80 \x9F", "\xE2\x82\xAC \xC5\xB8"},
                      TextCase{"UndefinedIn1252KeptAsC1", "\x81", "\xC2\x81"},
                      TextCase{"LoneLeadByte", "\xC3", "\xC3\x83"},
                      TextCase{"Utf16Surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
                      TextCase{"OverlongForm", "\xC0\xAF", "\xC3\x80\xC2\xAF"}),
    [](const ::testing::TestParamInfo<TextCase>& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace pondrel
