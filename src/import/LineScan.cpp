/*
 * Matches a line of text against a pattern and returns how many conversions succeeded. scanLine
 * walks the pattern once while a Scanner keeps the place in the line; that place moves forward and
 * nothing is tried a second time. Each conversion writes to the target at the number read so far,
 * so targets must stand in the order of the conversions. What was stored before a mismatch stays
 * in its target.
 */
#include "import/LineScan.h"

#include <charconv>

#include "values/ValueText.h"

namespace pondrel {
namespace {

// White space as the C library's isspace() sees it in the "C" locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
public:
    explicit Scanner(std::string_view line) : line_(line) {}

    void skipSpace()
    {
        while (at_ < line_.size() && isSpace(line_[at_]))
            ++at_;
    }

    bool literal(char c)
    {
        if (at_ >= line_.size() || line_[at_] != c)
            return false;
        ++at_;
        return true;
    }

    bool integer(std::int32_t& out)
    {
        skipSpace();
        // The number is measured with a second position, and at_ moves past it once it has
        // converted; a failed read leaves the place just after the white space.
        std::size_t at = at_;
        const bool plus = at < line_.size() && line_[at] == '+';
        if (at < line_.size() && (line_[at] == '+' || line_[at] == '-'))
            ++at;
        const std::size_t digits = at;
        while (at < line_.size() && isDigit(line_[at]))
            ++at;
        if (at == digits)
            return false;
        // from_chars takes a "-" but no "+", so a plus is stepped over: "+12" is converted from
        // "12". "+-5" has failed by now, as no digit follows its first sign.
        const char* first = line_.data() + at_ + (plus ? 1 : 0);
        const char* last = line_.data() + at;
        auto [end, error] = std::from_chars(first, last, out);
        if (error != std::errc() || end != last)
            return false;
        at_ = at;
        return true;
    }

    bool floating(float& out)
    {
        // The stream sees the rest of the line from at_ on, so its position is a distance to add
        // to at_.
        TextStream in(line_.substr(at_));
        if (!readFloat(in, out))
            return false;
        at_ += in.position();
        return true;
    }

    bool word(std::string_view& out)
    {
        skipSpace();
        const std::size_t start = at_;
        while (at_ < line_.size() && !isSpace(line_[at_]))
            ++at_;
        out = line_.substr(start, at_ - start);
        return at_ > start;
    }

    // Unlike word(), this skips no white space first: a blank is tested like other bytes.
    // Comparing with `negated` turns the test round: the set "," negated takes "ab" from "ab,c"
    // and stops at the comma.
    bool run(std::string_view set, bool negated, std::string_view& out)
    {
        const std::size_t start = at_;
        while (at_ < line_.size() && (set.find(line_[at_]) != std::string_view::npos) != negated)
            ++at_;
        out = line_.substr(start, at_ - start);
        return at_ > start;
    }

private:
    std::string_view line_;
    std::size_t at_ = 0;
};

// The set of a %[ conversion whose "[" stands at `at`; `at` is left after the closing "]".
std::string_view setOf(std::string_view pattern, std::size_t& at, bool& negated)
{
    ++at;  // "["
    negated = at < pattern.size() && pattern[at] == '^';
    if (negated)
        ++at;
    const std::size_t start = at;
    // A "]" in first place is stepped over so that the loop does not end on it: "[^]]" gives the
    // set "]", negated.
    if (at < pattern.size() && pattern[at] == ']')
        ++at;
    while (at < pattern.size() && pattern[at] != ']')
        ++at;
    const std::string_view set = pattern.substr(start, at - start);
    if (at < pattern.size())
        ++at;
    return set;
}

}  // namespace

int scanLine(std::string_view line, std::string_view pattern, std::span<const ScanTarget> targets)
{
    Scanner in(line);
    int read = 0;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const char c = pattern[at];
        if (isSpace(c)) {
            in.skipSpace();
            ++at;
            continue;
        }
        // A "%" that ends the pattern has no conversion letter after it and is matched as a plain
        // byte.
        if (c != '%' || at + 1 >= pattern.size()) {
            // A mismatch after the last conversion does not show in the result: "(%d)" gives 1 for
            // "(5)" and for "(5" alike.
            if (!in.literal(c))
                return read;
            ++at;
            continue;
        }
        ++at;
        if (static_cast<std::size_t>(read) >= targets.size())
            return read;
        const ScanTarget& target = targets[static_cast<std::size_t>(read)];
        bool ok = false;
        switch (pattern[at]) {
        case 'd':
            ok = target.kind() == ScanTarget::Kind::Int && in.integer(target.intOut());
            ++at;
            break;
        case 'f':
            ok = target.kind() == ScanTarget::Kind::Float && in.floating(target.floatOut());
            ++at;
            break;
        case 's':
            ok = target.kind() == ScanTarget::Kind::Text && in.word(target.textOut());
            ++at;
            break;
        case '[': {
            bool negated = false;
            const std::string_view set = setOf(pattern, at, negated);
            ok = target.kind() == ScanTarget::Kind::Text && in.run(set, negated, target.textOut());
            break;
        }
        default:
            break;
        }
        if (!ok)
            return read;
        ++read;
    }
    return read;
}

}  // namespace pondrel
