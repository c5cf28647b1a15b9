#include "values/NamesFile.h"

#include "platform/FileSystem.h"
#include "platform/MessageLog.h"
#include "values/TextFile.h"

namespace pondrel {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipBlanks(std::string_view line, std::size_t at)
{
    while (at < line.size() && isBlank(line[at]))
        ++at;
    return at;
}

template <class Map>
std::string lookUp(const Map& map, std::string_view key)
{
    const auto found = map.find(key);
    return found == map.end() ? std::string() : found->second;
}

}  // namespace

void NameMaps::addPairs(std::string_view text)
{
    while (!text.empty()) {
        // A line ends at a line feed, or at a carriage return alone (the line ends of older Mac
        // editors, which would otherwise leave a carriage return inside a name).
        const std::size_t lineBreak = text.find_first_of("\n\r");
        std::string_view line = text.substr(0, lineBreak);
        text = lineBreak == std::string_view::npos ? std::string_view() : text.substr(lineBreak + 1);
        // Names are C strings in the game's files: a line ends at a zero byte.
        line = line.substr(0, line.find('\0'));

        const std::size_t keyStart = skipBlanks(line, 0);
        std::size_t keyEnd = keyStart;
        while (keyEnd < line.size() && !isBlank(line[keyEnd]))
            ++keyEnd;
        const std::string_view key = line.substr(keyStart, keyEnd - keyStart);
        const std::string_view newName = line.substr(skipBlanks(line, keyEnd));
        if (key.empty() || newName.empty())
            continue;
        nameMap.insert_or_assign(std::string(key), std::string(newName));
        textureNameMap.insert_or_assign(toLowerAscii(std::string(key)), std::string(newName));
    }
}

std::string NameMaps::findNewName(std::string_view name) const { return lookUp(nameMap, name); }

std::string NameMaps::findNewTextureName(std::string_view name) const
{
    return lookUp(textureNameMap, toLowerAscii(std::string(name)));
}

void NameMaps::clear()
{
    nameMap.clear();
    textureNameMap.clear();
}

bool readNamesFile(const std::filesystem::path& path, NameMaps& maps, MessageLog& log)
{
    const std::optional<std::string> text = readTextFile(path);
    if (!text)
        return false;
    log.logMessage("File: \"%s\"\n", path.c_str());
    maps.addPairs(*text);
    return true;
}

}  // namespace pondrel
