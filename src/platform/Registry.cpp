/*
 * Finds where the game is installed and translates paths between Windows and Linux form. Registry
 * text is read line by line, unescaped, and collected into a name-to-text map for one key; the
 * values wanted from it are then mapped to Linux paths through the prefix's drives. Both
 * directions of path translation share one drive lookup, so they agree on what a letter stands
 * for. Nothing is cached: every call reads the files and links again.
 */
#include "platform/Registry.h"

#include <fstream>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Settings.h"

namespace pondrel {

namespace fs = std::filesystem;

namespace {

const char* const kGameKey = "Software\\Quillbrook\\Harrowmoor";
// A 32-bit program's view of HKLM\Software in a 64-bit prefix.
const char* const kGameKey32 = "Software\\Wow6432Node\\Quillbrook\\Harrowmoor";

// Registry files escape backslashes and quotes; \xNNNN are UTF-16 code units.
std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x') {
            // Takes at most four hex digits and stops early at any other character: \x41 gives 4 *
            // 16 + 1 = 65, 'A'. A code of 0x80 or more becomes a single '?', so the output stays
            // ASCII here.
            unsigned code = 0;
            std::size_t n = 0;
            while (n < 4 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                code = code * 16 + static_cast<unsigned>(std::stoi(std::string(1, text[++i]), nullptr, 16));
                ++n;
            }
            out += code < 0x80 ? static_cast<char>(code) : '?';
        } else {
            out += c;
        }
    }
    return out;
}

// A quoted string starting at `pos` (at the opening quote); `pos` moves past the closing quote.
std::optional<std::string> quoted(const std::string& line, std::size_t& pos)
{
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    std::string raw;
    for (++pos; pos < line.size(); ++pos) {
        // An escaped character is copied together with its backslash, so \" does not end the
        // string and unescape still sees the whole pair.
        if (line[pos] == '\\' && pos + 1 < line.size()) {
            raw += line[pos];
            raw += line[++pos];
        } else if (line[pos] == '"') {
            ++pos;
            return unescape(raw);
        } else {
            raw += line[pos];
        }
    }
    return std::nullopt;
}

// An existing dosdevices entry wins over the built-in defaults for c and z; any other letter
// without an entry has no folder.
std::optional<fs::path> driveFolder(char letter, const fs::path& prefix)
{
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    std::error_code ec;
    const fs::path link = prefix / "dosdevices" / (std::string(1, lower) + ":");
    if (fs::exists(link, ec))
        return fs::canonical(link, ec);
    if (lower == 'c')
        return prefix / "drive_c";
    if (lower == 'z')
        return fs::path("/");
    return std::nullopt;
}

}  // namespace

fs::path winePrefix()
{
    // An empty WINEPREFIX counts as unset. Without HOME the result is the relative path ".wine".
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != 0)
        return prefix;
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "") / ".wine";
}

std::optional<std::map<std::string, std::string>> readWineKey(const fs::path& systemReg, const std::string& key)
{
    std::ifstream in(systemReg, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Stays empty until the key's header is seen, so a key without values gives an empty map,
    // while a missing key gives nothing.
    std::optional<std::map<std::string, std::string>> values;
    bool inKey = false;
    const std::string wanted = toLowerAscii(key);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Only the text between the brackets is compared, so whatever follows "]" is ignored:
            // in "[Ab] 12" close is 3 and substr(1, 2) is "Ab". Unescaping turns the file's
            // doubled backslashes into the single ones the wanted key has.
            const auto close = line.find(']');
            inKey = close != std::string::npos && toLowerAscii(unescape(line.substr(1, close - 1))) == wanted;
            if (inKey && !values)
                values.emplace();
            continue;
        }
        if (!inKey || line.empty() || line[0] != '"')
            continue;
        std::size_t pos = 0;
        const std::optional<std::string> name = quoted(line, pos);
        if (!name || pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        // Plain strings and expandable strings (str(2):"...") are text; other kinds are not.
        if (line.compare(pos, 7, "str(2):") == 0)
            pos += 7;
        // Data that does not start with a quote here, such as dword:, is skipped. A name that
        // occurs twice keeps its last value.
        if (const std::optional<std::string> value = quoted(line, pos))
            (*values)[*name] = *value;
    }
    return values;
}

std::string windowsToLinuxPath(const std::string& windowsPath, const fs::path& prefix)
{
    if (windowsPath.size() < 2 || windowsPath[1] != ':' || !std::isalpha(static_cast<unsigned char>(windowsPath[0])))
        return windowsPath;
    const std::optional<fs::path> drive = driveFolder(windowsPath[0], prefix);
    if (!drive)
        return windowsPath;
    std::string rest = windowsPath.substr(2);
    for (char& c : rest) {
        if (c == '\\')
            c = '/';
    }
    std::string result = drive->string();
    // Exactly one slash must join the two parts: for Z:\home, "/" loses its slash before "/home",
    // while C:foo gains one after the folder.
    if (!result.empty() && result.back() == '/' && !rest.empty() && rest.front() == '/')
        result.pop_back();
    else if (!rest.empty() && rest.front() != '/')
        result += '/';
    return result + rest;
}

std::string linuxToWindowsPath(const fs::path& path, const fs::path& prefix)
{
    std::error_code ec;
    // The level's paths are lower-cased, the prefix is written as it is on disk: both are compared
    // as the disk has them (letter case and links resolved), so that a prefix with capitals in its
    // path still maps its drives.
    const fs::path written = fs::absolute(path, ec).lexically_normal();
    fs::path absolute = fs::weakly_canonical(resolveCase(written), ec);
    if (ec || absolute.empty())
        absolute = written;
    auto windowsForm = [](char letter, const fs::path& relative) {
        std::string rest = relative.string();
        for (char& c : rest) {
            if (c == '/')
                c = '\\';
        }
        return std::string(1, letter) + ":\\" + (rest == "." ? std::string() : rest);
    };
    // Z is left out because its default root "/" would contain every absolute path; it is the
    // fallback below. When several drives contain the path, the first letter wins.
    for (char letter = 'c'; letter <= 'y'; ++letter) {
        const std::optional<fs::path> drive = driveFolder(letter, prefix);
        if (!drive)
            continue;
        const fs::path root = fs::weakly_canonical(*drive, ec);
        const fs::path relative = absolute.lexically_relative(root);
        // A relative path that begins with ".." lies outside this drive. For root /p/drive_c,
        // /p/drive_c/Games/a leaves Games/a and becomes C:\Games\a.
        if (!relative.empty() && *relative.begin() != "..")
            return windowsForm(static_cast<char>(std::toupper(letter)), relative);
    }
    return windowsForm('Z', absolute.relative_path());
}

GameRegistry readGameRegistry(const fs::path& prefix, const ProfileFile& settings)
{
    GameRegistry registry;
    std::optional<std::map<std::string, std::string>> values = readWineKey(prefix / "system.reg", kGameKey);
    // The second key is tried only when the first is absent, not when it merely lacks some values.
    if (!values)
        values = readWineKey(prefix / "system.reg", kGameKey32);
    if (values) {
        auto get = [&](const char* name) {
            const auto it = values->find(name);
            // The cut to 260 bytes comes after the mapping, so it limits the Linux path. Value
            // names must match in letter case, unlike key names.
            return it == values->end() ? std::string() : windowsToLinuxPath(it->second, prefix).substr(0, 260);
        };
        registry.dataDrive = get("Data Drive");
        registry.installedDirectory = get("Installed Directory");
        registry.patchDir = get("Patch Dir");
        // Once a key is found the settings are not consulted, even for values it lacks.
        return registry;
    }
    registry.dataDrive = readSetting(settings, kRegistryDataDrive);
    registry.installedDirectory = readSetting(settings, kRegistryInstalledDirectory);
    registry.patchDir = readSetting(settings, kRegistryPatchDir);
    return registry;
}

}  // namespace pondrel
