#include "values/KnownValues.h"

#include <fstream>

#include "platform/FileSystem.h"
#include "platform/MessageLog.h"
#include "platform/Questions.h"
#include "platform/UserInterface.h"

namespace pondrel {
namespace {

// The entry of one line (or piece of a line), or "" for a comment.
std::string_view entryOf(std::string_view line)
{
    line = line.substr(0, line.find('\0'));
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    line.remove_prefix(first);
    line = line.substr(0, line.find_last_not_of(" \t\r\n") + 1);
    if (line.starts_with('%'))
        return {};
    return line;
}

bool isScanSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void skipScanSpace(std::string_view text, std::size_t& at)
{
    while (at < text.size() && isScanSpace(text[at]))
        ++at;
}

// A conversion of the pattern from just after its "%": "*", width, length modifier, letter.
struct Conversion {
    bool suppressed = false;
    std::size_t width = 0;  // 0: no limit
    char letter = 0;        // 0: the pattern ends inside the conversion
};

Conversion readConversion(std::string_view pattern, std::size_t& at)
{
    Conversion conversion;
    if (at < pattern.size() && pattern[at] == '*') {
        conversion.suppressed = true;
        ++at;
    }
    while (at < pattern.size() && isDigit(pattern[at])) {
        // Widths beyond any name's length behave alike; the cap keeps the number from wrapping.
        if (conversion.width < 1'000'000)
            conversion.width = conversion.width * 10 + static_cast<std::size_t>(pattern[at] - '0');
        ++at;
    }
    while (at < pattern.size() && std::string_view("hlLqjzt").find(pattern[at]) != std::string_view::npos)
        ++at;
    if (at < pattern.size())
        conversion.letter = pattern[at++];
    return conversion;
}

// A decimal integer at `at`, as %d reads it: white space, an optional sign, at least one digit.
bool readsNumber(std::string_view name, std::size_t at, std::size_t width)
{
    skipScanSpace(name, at);
    std::size_t left = width == 0 ? name.size() + 1 : width;
    if (at < name.size() && (name[at] == '+' || name[at] == '-')) {
        ++at;
        --left;
    }
    return left > 0 && at < name.size() && isDigit(name[at]);
}

}  // namespace

void readNameList(std::istream& in, NameList& names)
{
    auto addEntryOf = [&names](std::string_view line) {
        const std::string_view entry = entryOf(line);
        if (!entry.empty() && !names.contains(entry))
            names.emplace(entry);
    };
    // Read in blocks through the stream, which turns a failing read (a directory, a device) into
    // the end of the text instead of an exception.
    std::string piece;
    piece.reserve(kMaxNameListLine);
    char block[4096];
    while (in) {
        in.read(block, sizeof block);
        const std::string_view bytes(block, static_cast<std::size_t>(in.gcount()));
        for (char c : bytes) {
            piece += c;
            if (c == '\n' || piece.size() == kMaxNameListLine) {
                addEntryOf(piece);
                piece.clear();
            }
        }
    }
    addEntryOf(piece);
}

bool loadNameList(const std::filesystem::path& path, NameList& names, UserInterface& ui, MessageLog& log)
{
    names.clear();
    std::ifstream in(resolveCase(path), std::ios::binary);
    if (!in.is_open()) {
        ui.showMessageBox(questionBox(QuestionId::ListNotFound, {path.string()}));
        log.logMessage("Couldn't find \"%s\"\n\n", path.c_str());
        return false;
    }
    log.logMessage("Found \"%s\":\n", path.c_str());
    readNameList(in, names);
    return true;
}

bool scansWithNumber(std::string_view name, std::string_view pattern)
{
    std::size_t at = 0;  // in name
    std::size_t p = 0;   // in pattern
    while (p < pattern.size()) {
        const char f = pattern[p++];
        if (isScanSpace(f)) {
            skipScanSpace(name, at);
            continue;
        }
        if (f != '%') {
            if (at >= name.size() || name[at] != f)
                return false;
            ++at;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '%') {
            ++p;
            skipScanSpace(name, at);
            if (at >= name.size() || name[at] != '%')
                return false;
            ++at;
            continue;
        }
        const Conversion conversion = readConversion(pattern, p);
        const bool decimal = conversion.letter == 'd' || conversion.letter == 'i' || conversion.letter == 'u';
        return decimal && !conversion.suppressed && readsNumber(name, at, conversion.width);
    }
    return false;
}

KnownValueNames::KnownValueNames(const KnownValues& names) : names_(&names)
{
    for (const std::string& entry : names) {
        if (entry.find('%') != std::string::npos)
            patterns_.push_back(entry);
    }
}

bool KnownValueNames::isKnown(std::string_view name) const
{
    if (names_ == nullptr)
        return false;
    if (names_->contains(name))
        return true;
    for (const std::string& pattern : patterns_) {
        if (scansWithNumber(name, pattern))
            return true;
    }
    return false;
}

}  // namespace pondrel
