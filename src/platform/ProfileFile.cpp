/*
 * Reads and edits a settings file as a list of text lines. Nothing is cached: each read or write
 * loads the file again, so a change made elsewhere is seen by the next call. The getters take a
 * key's text from rawValue and each interpret it in their own way. Writes end in writeString,
 * which alters or adds one entry in the list and saves the whole; writeStruct only turns its bytes
 * into hex first, in the form getStruct checks.
 */
#include "platform/ProfileFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/FileSystem.h"
#include "platform/SafeSave.h"

namespace pondrel {
namespace {

std::string trim(const std::string& text)
{
    // The carriage return is stripped along with blanks, so files with Windows line ends parse
    // like others.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "[Name]" gives Name; any other line gives nothing.
std::optional<std::string> sectionOf(const std::string& line)
{
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    // Text after the first closing bracket is ignored: "[Video] x" gives Video.
    const auto close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// "Key=value" gives the trimmed key and the value as written; comments and other lines nothing.
bool keyOf(const std::string& line, std::string& key, std::string& value)
{
    const std::string t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return false;
    const auto equals = t.find('=');
    if (equals == std::string::npos)
        return false;
    key = trim(t.substr(0, equals));
    // Only the first equals sign divides the line, so "a=b=c" gives the key a and the value "b=c".
    value = t.substr(equals + 1);
    return true;
}

bool sameName(const std::string& a, const std::string& b) { return toLowerAscii(a) == toLowerAscii(b); }

constexpr char kHex[] = "0123456789ABCDEF";

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::vector<std::string> ProfileFile::lines() const
{
    std::vector<std::string> result;
    // A file that cannot be opened gives no lines, so every key in it reads as absent. Lines are
    // cut at '\n' only; a '\r' stays at the end of its line and is written back with it.
    std::ifstream in(resolveCase(path_), std::ios::binary);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The first match wins when a key occurs twice. A section that appears again further down is
// searched too.
std::optional<std::string> ProfileFile::rawValue(const std::string& section, const std::string& key) const
{
    bool inSection = false;
    for (const std::string& line : lines()) {
        if (auto name = sectionOf(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        std::string k, v;
        if (inSection && keyOf(line, k, v) && sameName(k, key))
            return v;
    }
    return std::nullopt;
}

std::string ProfileFile::getString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue, std::size_t maxLength) const
{
    const std::optional<std::string> raw = rawValue(section, key);
    if (!raw)
        return defaultValue.substr(0, maxLength);
    std::string value = trim(*raw);
    // The size test keeps a lone quote from being taken as both ends of a pair. Blanks inside the
    // quotes survive, since trimming came before.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value.substr(0, maxLength);
}

int ProfileFile::getInt(const std::string& section, const std::string& key, int defaultValue) const
{
    const std::optional<std::string> raw = rawValue(section, key);
    if (!raw)
        return defaultValue;
    const std::string value = trim(*raw);
    long long number = 0;
    std::size_t i = 0;
    const bool negative = !value.empty() && value[0] == '-';
    if (negative)
        ++i;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10 + (value[i] - '0');
        // Clamping at each digit keeps the next multiplication far from overflow, however long the
        // number is. "99999999999" gives 2147483647, and with a minus sign -2147483647.
        if (number > INT32_MAX)
            number = INT32_MAX;
    }
    return static_cast<int>(negative ? -number : number);
}

bool ProfileFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    // A line break in a value would end its line and start keys or sections of its own.
    if (value.find_first_of("\r\n") != std::string::npos)
        return false;
    std::vector<std::string> all = lines();
    const std::string entry = key + "=" + value;
    bool inSection = false;
    std::optional<std::size_t> sectionEnd;  // the line after the section's last non-blank line
    bool written = false;
    for (std::size_t i = 0; i < all.size() && !written; ++i) {
        if (auto name = sectionOf(all[i])) {
            // The search stops at the end of the first section with this name. A key added there
            // comes before the same key in a later section of that name, so rawValue finds the new
            // one.
            if (inSection)
                break;
            inSection = sameName(*name, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        std::string k, v;
        if (keyOf(all[i], k, v) && sameName(k, key)) {
            const bool crlf = !all[i].empty() && all[i].back() == '\r';
            // The whole line is replaced, so the key takes the caller's spelling; the line keeps
            // its own kind of line end.
            all[i] = entry + (crlf ? "\r" : "");
            written = true;
        } else if (!trim(all[i]).empty() && trim(all[i]).front() != ';') {
            // A new key goes after the section's last entry; a comment that follows it is
            // more likely about what comes next.
            sectionEnd = i + 1;
        }
    }
    if (!written) {
        if (sectionEnd) {
            // For the lines "[A]", "x=1", a blank and "[B]", a new key in A has sectionEnd 2 and
            // lands right after "x=1", before the blank. In a section with no entries it goes
            // directly under the header.
            all.insert(all.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), entry);
        } else {
            all.push_back("[" + section + "]");
            all.push_back(entry);
        }
    }
    std::string text;
    for (const std::string& line : all)
        text += line + "\n";
    // Saved whole (beside its name, then renamed over it): a stop leaves the old settings or the
    // new ones, and a settings file that is a link keeps being one.
    return saveFileWhole(resolveCase(path_), text.data(), text.size()).ok();
}

std::optional<std::vector<std::uint8_t>> ProfileFile::getStruct(const std::string& section, const std::string& key,
                                                                std::size_t size) const
{
    const std::optional<std::string> raw = rawValue(section, key);
    if (!raw)
        return std::nullopt;
    const std::string hex = trim(*raw);
    // Two digits for each byte and two for the checksum: a record of 3 bytes needs exactly 8. A
    // record stored with another size therefore reads as absent, and the loop can take digits in
    // pairs.
    if (hex.size() != 2 * (size + 1))
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        const auto byte = static_cast<std::uint8_t>(high * 16 + low);
        // Once all the data bytes are in, the next pair is the checksum.
        if (bytes.size() == size)
            return byte == sum ? std::optional(bytes) : std::nullopt;
        bytes.push_back(byte);
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    return std::nullopt;
}

bool ProfileFile::writeStruct(const std::string& section, const std::string& key,
                              const std::vector<std::uint8_t>& bytes)
{
    std::string hex;
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
        // The sum wraps at 256: the bytes 10 FF 05 add up to 276, which leaves 20, so the stored
        // text is "10FF0514".
        sum = static_cast<std::uint8_t>(sum + b);
    }
    hex += kHex[sum >> 4];
    hex += kHex[sum & 15];
    return writeString(section, key, hex);
}

}  // namespace pondrel
