#pragma once
// The model formats the import knows, in one table: which files are models, in which order Import
// Directory loads them, how each is loaded into the import registry, and how `pondrel-cli
// inspect` shows it. The file chooser's filter and the descriptions of the two import actions are
// made from it, so a new format is one row here and its loader.
//
// The order is the import's: GRF files first, then 3DS files, then text models (both versions
// share ".tpm"; the reader tells them apart), then the formats read through Assimp.
//
// A file is read as the format its first bytes show, and only where they show none as the format
// its name says: a glTF binary saved as "statue.obj" is read as glTF, and a file that is neither
// is refused rather than guessed at. OBJ and text models have no mark of their own in their first
// bytes and are known by their extension alone.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pondrel {

class ImportRegistry;

struct ModelFormat {
    // How `pondrel-cli inspect` shows a file: as a level file (header, sections, name table; a
    // GRF is one), or as the meshes and instances the import loads from it.
    enum class View { LevelFile, Model };

    std::string name;  // for help texts: "GRF", "3DS", "glTF", ...
    // "*.grf": wildcards matched against the file name without regard to letter case.
    std::vector<std::string> patterns;
    // Loads the file into the registry as the import does, with its companion files; false when
    // it could not be read (the ERROR line is logged).
    std::function<bool(ImportRegistry& registry, const std::string& path)> load;
    View view = View::Model;
    // True when a file's first bytes (up to kModelHeadBytes of them) are this format's; empty for
    // a format known by its extension alone.
    std::function<bool(std::string_view head)> isContent;
};

// How many of a file's first bytes are looked at to know its format.
inline constexpr std::size_t kModelHeadBytes = 4096;

// Every format, in the order in which Import Directory loads them.
const std::vector<ModelFormat>& modelFormats();

// The format whose patterns match the file name of `path`; null when none does.
const ModelFormat* findModelFormat(const std::string& path);

// The first format, in the table's order, whose mark `head` (a file's first bytes) carries; null
// when it carries none.
const ModelFormat* modelFormatByContent(std::string_view head);

// The format the import reads `path` as: the one its first bytes show, else the one its name
// matches; null when neither does (or the file cannot be read and its name matches none).
const ModelFormat* modelFormatOf(const std::string& path);

// The extensions of every format, in the table's order, for the descriptions of the import
// actions: ".grf;.3ds;.tpm;.gltf;.glb;.obj;.fbx;.dae".
std::string modelFileExtensions();
// The same as the file chooser's pattern list: "*.grf;*.3ds;*.tpm;*.gltf;...".
std::string modelFilePatterns();

}  // namespace pondrel
