#pragma once
// Helpers shared by the value tests.
//
// describe(): a one-line, exact rendering of a value tree for comparisons in tests, in the value text syntax:
//   group A={int x=1 float f=0.5 string s=" a " bool b=true}
// A payload that does not belong to the value's kind (text outside a String, children outside a
// Group) is shown too, so that a value that kept its old payload after a change of kind differs.

#include <charconv>
#include <string>

#include <gtest/gtest.h>

#include "support/ByLabel.h"
#include "values/Value.h"

namespace pondrel::test {

inline std::string kindWord(ValueType kind)
{
    switch (kind) {
    case ValueType::None: return "none";
    case ValueType::Bool: return "bool";
    case ValueType::NoPayload: return "nopayload";
    case ValueType::Int: return "int";
    case ValueType::Float: return "float";
    case ValueType::String: return "string";
    case ValueType::Group: return "group";
    }
    return "kind" + std::to_string(static_cast<std::uint32_t>(kind));
}

// Shortest spelling that reads back as the same float, so equal text means equal bits
// (apart from the sign of a zero, which "-0" keeps).
inline std::string floatText(float number)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    (void)error;
    return std::string(buffer, end);
}

inline std::string describe(const Value& value)
{
    std::string out = kindWord(value.kind) + " " + value.name;
    auto childrenText = [&value] {
        std::string list = "{";
        for (std::size_t i = 0; i < value.children.size(); ++i) {
            if (i > 0)
                list += " ";
            list += describe(*value.children[i]);
        }
        return list + "}";
    };
    switch (value.kind) {
    case ValueType::Bool:
        // Only the exact words 1 and 0 are a well-formed bool scalar.
        out += value.scalar == 1 ? "=true" : value.scalar == 0 ? "=false" : "=scalar:" + std::to_string(value.scalar);
        break;
    case ValueType::Int: out += "=" + std::to_string(value.intValue()); break;
    case ValueType::Float: out += "=" + floatText(value.floatValue()); break;
    case ValueType::String: out += "=\"" + value.text + "\""; break;
    case ValueType::Group: out += "=" + childrenText(); break;
    default: break;
    }
    if (value.kind != ValueType::String && !value.text.empty())
        out += " stale-text=\"" + value.text + "\"";
    if (value.kind != ValueType::Group && !value.children.empty())
        out += " stale-children=" + childrenText();
    return out;
}

// A case's input as its test line shows it: escaped, and past 48 characters cut short with its
// length, so that an input of hundreds of characters does not make a line of hundreds.
inline std::string shownText(const std::string& text)
{
    constexpr std::size_t kShown = 48;
    if (text.size() <= kShown)
        return testing::PrintToString(text);
    return testing::PrintToString(text.substr(0, kShown)) + "... (" + std::to_string(text.size()) + " characters)";
}

// Names the cases of a TEST_P table by their `label` field.
struct CaseLabel {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.label;
    }
};

}  // namespace pondrel::test
