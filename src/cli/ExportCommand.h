#pragma once
// `pondrel-cli export LEVEL.scn OUT.glb`: the whole level as a glTF model (.glb, .gltf, or an
// OBJ for .obj), for viewers, model sites and modelling tools. The level is chosen as the desktop
// program chooses it, but only read. The lines of the export go to `out`, message boxes to `boxes`.

#include <cstdio>
#include <filesystem>
#include <string>

namespace pondrel {

struct ExportCommandOptions {
    std::string level;   // the level's scene file
    std::string output;  // the file to write; its extension says the format
    bool showHidden = false;
    bool force = false;  // files that are there already are replaced
};

// Exit status: 0 the file was written and nothing was reported; 1 it was written with WARNING
// lines (textures that could not be exported, placements or faces left out); 2 the level could
// not be chosen or read, the files are there already (without `force`), or a file could not be
// written.
int runExportCommand(const ExportCommandOptions& options, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes);

}  // namespace pondrel
