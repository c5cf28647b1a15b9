/*
 * Works on path strings alone and never touches the disk. The path functions build on splitPath,
 * which accepts both separators, so they agree on where the directory ends. checkPlainFileName
 * stands apart: it runs its tests in order and returns the first reason for refusal.
 */
#include "level/LevelPaths.h"

#include "platform/FileSystem.h"

namespace pondrel {

std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return {"", path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

std::string directoryOf(const std::string& path) { return toLowerAscii(splitPath(path).first); }

std::string levelNameOf(const std::string& path, LetterCase letterCase)
{
    std::string name = splitPath(path).second;
    // A dash wins over a dot, and only the last one cuts: "a-b-c.scn" gives "a-b". A name with
    // neither stays whole.
    if (const auto dash = name.rfind('-'); dash != std::string::npos)
        name.resize(dash);
    else if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.resize(dot);
    return letterCase == LetterCase::Lower ? toLowerAscii(name) : name;
}

std::string fileNamePart(const std::string& name) { return splitPath(name).second; }

std::string replaceFileName(const std::string& path, const std::string& stem)
{
    if (path.empty())
        return path;
    const auto [directory, file] = splitPath(path);
    // Searched in the file part only, so a dot in a folder name is not taken for an extension:
    // "a.b/lake" with the stem "pond" gives "a.b/pond".
    const auto dot = file.rfind('.');
    return directory + stem + (dot == std::string::npos ? std::string() : file.substr(dot));
}

namespace {

// Windows opens a device, not a file, for these names, whatever extension follows them.
bool isWindowsDeviceName(const std::string& name)
{
    // Cut at the first dot, not the last, so that "con.tar.gz" is still seen as "con".
    const std::string stem = toLowerAscii(name.substr(0, name.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
        return true;
    // The length test comes first and keeps stem[3] in range; "com0" and "com10" are not device
    // names here.
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

Result<> checkPlainFileName(const std::string& name)
{
    auto refuse = [](const char* reason) { return Error(reason); };
    if (name.empty())
        return refuse("the name is empty");
    if (name == "." || name == "..")
        return refuse("the name is \".\" or \"..\"");
    if (name.size() > 255)
        return refuse("the name is longer than 255 bytes");
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would be refused below as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\')
            return refuse("the name holds a path separator");
        if (byte < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*')
            return refuse("the name holds a character that file names cannot hold");
    }
    if (name.back() == ' ' || name.back() == '.')
        return refuse("the name ends in a space or a dot");
    if (isWindowsDeviceName(name))
        return refuse("the name is one that Windows keeps for a device");
    return {};
}

}  // namespace pondrel
