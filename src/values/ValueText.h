#pragma once
// The HScript value text syntax:   kind name = payload
//   bool Visible = false    int Height = 3    float Diffuse = 0.5    string Class = "CInstance"
//   group Sub = { int Height = 3 }
// Values are free-form: white space may stand between every part and between values.

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/Result.h"
#include "values/Value.h"

namespace pondrel {

// A byte cursor over text held in memory. Characters are bytes; no encoding is interpreted.
class TextStream {
public:
    explicit TextStream(std::string_view data) : data_(data) {}

    bool atEnd() const { return pos_ >= data_.size(); }
    std::size_t position() const { return pos_; }
    void setPosition(std::size_t p) { pos_ = p < data_.size() ? p : data_.size(); }
    int peek() const { return atEnd() ? -1 : static_cast<unsigned char>(data_[pos_]); }
    int get() { return atEnd() ? -1 : static_cast<unsigned char>(data_[pos_++]); }
    std::string_view data() const { return data_; }

    void skipWhiteSpace();

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// Longest kind keyword, name, bool word or string payload that the syntax allows. Longer ones
// are refused: the value fails to parse.
constexpr std::size_t kMaxValueWord = 127;

// Reads one value at the stream's position into `value` (which must be fresh). `kindKeyword` is
// the kind word when the caller has already read it. On failure the stream is left after the
// last byte read and any child that was being read has been destroyed. Prints nothing.
bool parseValue(TextStream& in, Value& value, std::optional<std::string_view> kindKeyword = std::nullopt);

// " %f" at the stream's position: white space, then an optional sign, digits, an optional point
// and fraction and an optional exponent. Only the plain decimal spellings are taken (no
// hexadecimal floats, infinities or NaNs); a number beyond the float range becomes the infinity
// or the zero that the C library's scanf gives. On success the stream stands after the number.
bool readFloat(TextStream& in, float& out);

// The C library's " %f" as a leading conversion: white space, then a decimal number, with
// anything after it ignored. False when no number stands there. Independent of the locale.
bool readLeadingFloat(std::string_view text, float& out);

// The value in the syntax, written so that parseValue reads back the same tree: one value a line,
// a group's children indented by four spaces, floats in the shortest decimal that reads back as
// the same float. The syntax cannot hold every value the scene file can: a name that is empty,
// longer than 127 bytes, or has white space or "=" in it; a string that is empty, longer than 127
// bytes, or has a double quote, a tab or a line break in it; a float that is no number; a value
// of no kind. The error then names the first such value and says why.
Result<std::string> valueAsText(const Value& value);

}  // namespace pondrel
