#include "values/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace pondrel {
namespace {

// White space as the C library's isspace() sees it in the "C" locale.
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(int c) { return c >= '0' && c <= '9'; }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// " %s": skips white space, then reads one or more bytes up to the next white space.
// Fails at the end of the input and for a word longer than the syntax allows.
std::optional<std::string_view> readWord(TextStream& in)
{
    in.skipWhiteSpace();
    const std::size_t start = in.position();
    while (!in.atEnd() && !isSpace(in.peek()))
        in.get();
    const std::size_t length = in.position() - start;
    if (length == 0 || length > kMaxValueWord)
        return std::nullopt;
    return in.data().substr(start, length);
}

// " %[^ \t\n=]": the value's name.
std::optional<std::string_view> readName(TextStream& in)
{
    in.skipWhiteSpace();
    const std::size_t start = in.position();
    for (int c = in.peek(); c != -1 && c != ' ' && c != '\t' && c != '\n' && c != '='; c = in.peek())
        in.get();
    const std::size_t length = in.position() - start;
    if (length == 0 || length > kMaxValueWord)
        return std::nullopt;
    return in.data().substr(start, length);
}

std::optional<ValueType> kindOfKeyword(std::string_view word)
{
    static constexpr std::pair<std::string_view, ValueType> keywords[] = {
        {"bool", ValueType::Bool},     {"int", ValueType::Int},     {"float", ValueType::Float},
        {"string", ValueType::String}, {"group", ValueType::Group},
    };
    for (const auto& [keyword, kind] : keywords) {
        if (equalsIgnoringCase(word, keyword))
            return kind;
    }
    return std::nullopt;
}

// " %d": optional sign and decimal digits. A number outside the 32-bit range is refused rather
// than wrapped, so that a table never holds a value other than the one written.
bool readInt(TextStream& in, std::int32_t& out)
{
    in.skipWhiteSpace();
    const std::size_t start = in.position();
    if (in.peek() == '+' || in.peek() == '-')
        in.get();
    const std::size_t digitsStart = in.position();
    while (isDigit(in.peek()))
        in.get();
    if (in.position() == digitsStart)
        return false;
    std::string_view text = in.data().substr(start, in.position() - start);
    if (text.front() == '+')
        text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Where a decimal number's first significant digit stands, from its digits and exponent:
// positive for numbers of 1 or more, zero or negative for smaller ones ("12" gives 2, "0.5"
// gives 0, "5e-3" gives -2). Used only for numbers beyond a double's range, so that they become
// the infinity or the zero that scanf rounds them to, whatever zeros lead them.
std::int64_t decimalExponent(std::string_view text)
{
    std::int64_t exponent = 0;
    if (const auto e = text.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        for (char c : digits)
            exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (negative)
            exponent = -exponent;
        text = text.substr(0, e);
    }
    std::int64_t position = 0;  // of the first significant digit, counted from the point
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto firstWhole = whole.find_first_of("123456789");
    if (firstWhole != std::string_view::npos) {
        position = static_cast<std::int64_t>(whole.size() - firstWhole);
    } else {
        const auto firstFraction = fraction.find_first_of("123456789");
        if (firstFraction == std::string_view::npos)
            return std::numeric_limits<std::int64_t>::min();  // zero
        position = -static_cast<std::int64_t>(firstFraction);
    }
    return position + exponent;
}

// Converts a decimal number already checked by readFloat. The conversion is the locale-free
// from_chars (a desktop program's locale may use a decimal comma); numbers beyond the float range
// become the infinity or the zero that the C library's scanf would round them to.
float toFloat(std::string_view text)
{
    const bool negative = text.front() == '-';
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    (void)end;
    if (error == std::errc::result_out_of_range)
        number = (decimalExponent(text) > 0 ? std::numeric_limits<double>::infinity() : 0.0) * (negative ? -1 : 1);
    if (number > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (number < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(number);
}

}  // namespace

bool readFloat(TextStream& in, float& out)
{
    in.skipWhiteSpace();
    const std::size_t start = in.position();
    if (in.peek() == '+' || in.peek() == '-')
        in.get();
    std::size_t digits = 0;
    while (isDigit(in.peek())) {
        in.get();
        ++digits;
    }
    if (in.peek() == '.') {
        in.get();
        while (isDigit(in.peek())) {
            in.get();
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (in.peek() == 'e' || in.peek() == 'E') {
        // The exponent belongs to the number only when digits follow it.
        const std::size_t mark = in.position();
        in.get();
        if (in.peek() == '+' || in.peek() == '-')
            in.get();
        if (isDigit(in.peek())) {
            while (isDigit(in.peek()))
                in.get();
        } else {
            in.setPosition(mark);
        }
    }
    std::string_view text = in.data().substr(start, in.position() - start);
    if (text.front() == '+')
        text.remove_prefix(1);
    out = toFloat(text);
    return true;
}

namespace {

// "%[^\n\t\"]" between two double quotes; at least one byte.
bool readQuoted(TextStream& in, std::string& out)
{
    in.skipWhiteSpace();
    if (in.get() != '"')
        return false;
    const std::size_t start = in.position();
    for (int c = in.peek(); c != -1 && c != '\n' && c != '\t' && c != '"'; c = in.peek())
        in.get();
    const std::size_t length = in.position() - start;
    if (length == 0 || length > kMaxValueWord)
        return false;
    if (in.get() != '"')
        return false;
    out.assign(in.data().substr(start, length));
    return true;
}

bool parseValueAt(TextStream& in, Value& value, std::optional<std::string_view> kindKeyword, int depth);

bool parseGroupPayload(TextStream& in, Value& group, int depth)
{
    in.skipWhiteSpace();
    if (in.atEnd())
        return false;
    if (in.peek() == '{')
        in.get();
    for (;;) {
        in.skipWhiteSpace();
        if (in.atEnd())
            return true;  // a group left open at the end of the input is complete
        // The word is taken whole first: any word that starts with a closing brace closes the
        // group, however long it is; only a kind keyword is held to the length limit.
        const std::size_t start = in.position();
        while (!in.atEnd() && !isSpace(in.peek()))
            in.get();
        const std::string_view word = in.data().substr(start, in.position() - start);
        if (word[0] == '}')
            return true;  // the whole word is consumed, so "}}" closes one group only
        if (word.size() > kMaxValueWord)
            return false;
        auto child = std::make_unique<Value>();
        if (!parseValueAt(in, *child, word, depth + 1))
            return false;  // the child and whatever it read are destroyed here
        group.children.push_back(std::move(child));
    }
}

bool parseValueAt(TextStream& in, Value& value, std::optional<std::string_view> kindKeyword, int depth)
{
    // Deeper nesting than any real table has is refused before it can exhaust the stack.
    if (depth > kMaxValueDepth)
        return false;
    if (!kindKeyword) {
        kindKeyword = readWord(in);
        if (!kindKeyword)
            return false;
    }
    const std::optional<ValueType> kind = kindOfKeyword(*kindKeyword);
    if (!kind)
        return false;
    value.kind = *kind;

    const std::optional<std::string_view> name = readName(in);
    if (!name)
        return false;
    in.skipWhiteSpace();
    if (in.get() != '=')
        return false;
    value.name.assign(*name);

    switch (*kind) {
    case ValueType::Bool: {
        const std::optional<std::string_view> word = readWord(in);
        if (!word)
            return false;
        if (equalsIgnoringCase(*word, "true"))
            value.scalar = 1;
        else if (equalsIgnoringCase(*word, "false"))
            value.scalar = 0;
        else
            return false;
        return true;
    }
    case ValueType::Int: {
        std::int32_t number = 0;
        if (!readInt(in, number))
            return false;
        value.setInt(number);
        return true;
    }
    case ValueType::Float: {
        float number = 0;
        if (!readFloat(in, number))
            return false;
        value.setFloat(number);
        return true;
    }
    case ValueType::String:
        return readQuoted(in, value.text);
    case ValueType::Group:
        return parseGroupPayload(in, value, depth);
    default:
        return false;
    }
}

}  // namespace

void TextStream::skipWhiteSpace()
{
    while (!atEnd() && isSpace(peek()))
        ++pos_;
}

bool readLeadingFloat(std::string_view text, float& out)
{
    TextStream in(text);
    return readFloat(in, out);
}

bool parseValue(TextStream& in, Value& value, std::optional<std::string_view> kindKeyword)
{
    return parseValueAt(in, value, kindKeyword, 1);
}

namespace {

Result<> checkName(const std::string& name)
{
    if (name.empty())
        return Error("a value without a name");
    if (name.size() > kMaxValueWord)
        return Error("the name " + name.substr(0, 20) + "... is longer than " + std::to_string(kMaxValueWord) + " bytes");
    for (const char c : name)
        if (isSpace(static_cast<unsigned char>(c)) || c == '=')
            return Error("the name \"" + name + "\" has white space or \"=\" in it");
    return {};
}

Result<> checkString(const Value& value)
{
    const std::string& text = value.text;
    if (text.empty())
        return Error("the string " + value.name + " is empty");
    if (text.size() > kMaxValueWord)
        return Error("the string " + value.name + " is longer than " + std::to_string(kMaxValueWord) + " bytes");
    if (text.find_first_of("\"\t\n\r") != std::string::npos)
        return Error("the string " + value.name + " has a double quote, a tab or a line break in it");
    return {};
}

Result<> appendValue(std::string& out, const Value& value, int depth)
{
    if (Result<> named = checkName(value.name); !named)
        return named;
    out.append(static_cast<std::size_t>(depth) * 4, ' ');
    char number[32];
    switch (value.kind) {
    case ValueType::Bool: out += "bool " + value.name + " = " + (value.boolValue() ? "true" : "false"); break;
    case ValueType::Int: {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value.intValue());
        out += "int " + value.name + " = " + std::string(number, error == std::errc() ? end : number);
        break;
    }
    case ValueType::Float: {
        const float f = value.floatValue();
        if (!std::isfinite(f))
            return Error("the float " + value.name + " is no number");
        const auto [end, error] = std::to_chars(number, number + sizeof number, f);
        out += "float " + value.name + " = " + std::string(number, error == std::errc() ? end : number);
        break;
    }
    case ValueType::String:
        if (Result<> text = checkString(value); !text)
            return text;
        out += "string " + value.name + " = \"" + value.text + "\"";
        break;
    case ValueType::Group:
        out += "group " + value.name + " = {\n";
        for (const auto& child : value.children)
            if (Result<> written = appendValue(out, *child, depth + 1); !written)
                return written;
        out.append(static_cast<std::size_t>(depth) * 4, ' ');
        out += "}";
        break;
    default: return Error("the value " + value.name + " is of no kind the text can hold");
    }
    out += '\n';
    return {};
}

}  // namespace

Result<std::string> valueAsText(const Value& value)
{
    std::string text;
    if (Result<> written = appendValue(text, value, 0); !written)
        return written.error();
    return text;
}

}  // namespace pondrel
