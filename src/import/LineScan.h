#pragma once
// Reading one line of a text model by a pattern in the C library's scanf notation, the notation
// in which the format's line forms are defined:
//   blank      skips any run of white space (also none)
//   %d         white space, then a decimal integer with optional sign (32-bit; a number beyond
//              that range is not read)
//   %f         white space, then a decimal float (sign, digits, point, exponent)
//   %s         white space, then one or more bytes up to the next white space
//   %[set]     one or more bytes of the set; %[^set] one or more bytes not in it (a "]" right
//              after "[" or "[^" belongs to the set)
//   other      that byte must stand in the line
// Reading stops at the first part that does not match; the result is the number of conversions
// read up to there, which is how the format tells its forms apart. Texts are views into the line.

#include <cstdint>
#include <span>
#include <string_view>

namespace pondrel {

// Where one conversion's result goes: %d into an int, %f into a float, %s and %[ into a view.
class ScanTarget {
public:
    ScanTarget(std::int32_t& out) : kind_(Kind::Int), int_(&out) {}
    ScanTarget(float& out) : kind_(Kind::Float), float_(&out) {}
    ScanTarget(std::string_view& out) : kind_(Kind::Text), text_(&out) {}

    enum class Kind { Int, Float, Text };
    Kind kind() const { return kind_; }
    std::int32_t& intOut() const { return *int_; }
    float& floatOut() const { return *float_; }
    std::string_view& textOut() const { return *text_; }

private:
    Kind kind_;
    union {
        std::int32_t* int_;
        float* float_;
        std::string_view* text_;
    };
};

// Number of conversions read. A conversion whose target is of another kind ends the reading.
int scanLine(std::string_view line, std::string_view pattern, std::span<const ScanTarget> targets);

template <class... Out>
int scan(std::string_view line, std::string_view pattern, Out&... out)
{
    const ScanTarget targets[] = {ScanTarget(out)...};
    return scanLine(line, pattern, targets);
}

}  // namespace pondrel
