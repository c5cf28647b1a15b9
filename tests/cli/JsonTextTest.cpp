#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/JsonText.h"

namespace pondrel {
namespace {

struct TextCase {
    const char* bytes;
    const char* utf8;
};

class JsonTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonTextCases, BecomesPrintableUtf8)
{
    const std::string text = jsonText(GetParam().bytes);
    EXPECT_EQ(text, GetParam().utf8);
    EXPECT_NO_THROW((void)nlohmann::json(text).dump());
}

INSTANTIATE_TEST_SUITE_P(
    Names, JsonTextCases,
    ::testing::Values(TextCase{"plain", "plain"},
                      TextCase{"caf\xC3\xA9", "caf\xC3\xA9"},            // valid UTF-8 stays
                      TextCase{"caf\xE9", "caf\xC3\xA9"},                // Windows-1252 e acute
                      TextCase{"\x80 \x9F", "\xE2\x82\xAC \xC5\xB8"},    // euro sign, Y diaeresis
                      TextCase{"\x81", "\xC2\x81"},                      // undefined in 1252: kept as C1
                      TextCase{"\xC3", "\xC3\x83"},                      // a lone lead byte
                      TextCase{"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a UTF-16 surrogate
                      TextCase{"\xC0\xAF", "\xC3\x80\xC2\xAF"}));        // an overlong form

}  // namespace
}  // namespace pondrel
