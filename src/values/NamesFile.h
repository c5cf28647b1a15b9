#pragma once
// Names files: new names for the objects and textures of a 3DS model, whose own names are short.
// The file ("name.names.txt" beside the model) is a text of lines; on each line the first word
// (after spaces and tabs) is the old name and the rest of the line, after the spaces and tabs
// that follow the word, is the new name, inner and trailing spaces included:
//   Box01 Crate with lid
// A line without both parts is ignored; a later line for the same old name wins. There are no
// comments.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace pondrel {

class MessageLog;

// The pairs of the names file of the model being loaded.
class NameMaps {
public:
    // By the old name as written (byte for byte).
    std::map<std::string, std::string, std::less<>> nameMap;
    // By the old name in (ASCII) lower case, for texture names, which are matched ignoring case.
    std::map<std::string, std::string, std::less<>> textureNameMap;

    // Adds the pairs of a names file's text to both maps.
    void addPairs(std::string_view text);

    // The new name of a mesh or instance name, or "" when it keeps its name.
    std::string findNewName(std::string_view name) const;
    // The new name of a texture name in any letter case, or "" when it keeps its name.
    std::string findNewTextureName(std::string_view name) const;

    void clear();
};

// Reads the names file at `path` into `maps`: logs "File: \"PATH\"\n" and adds its pairs. A file
// that cannot be opened is passed over silently (false).
bool readNamesFile(const std::filesystem::path& path, NameMaps& maps, MessageLog& log);

}  // namespace pondrel
