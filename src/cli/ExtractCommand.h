#pragma once
// `pondrel-cli extract LEVEL.scn INSTANCE`: the Extract Model action without a window. The level
// is chosen as the desktop program chooses it, but only read; INSTANCE answers the action's
// question for the instance's name. The lines the messages window would show go to `out`,
// between the scene reader's and writer's progress lines, and message boxes go to `boxes`.

#include <cstdio>
#include <filesystem>
#include <string>

namespace pondrel {

struct ExtractCommandOptions {
    std::string level;     // the level's scene file
    std::string instance;  // the name typed at the prompt; the file is named after it
    std::string output;    // the folder the file goes to; "" for the base directory
    std::string format = "grf";  // grf, glb, gltf or obj
    bool force = false;          // files of a glTF or OBJ model that are there already are replaced
};

// Exit status: 0 the model was written; 1 there is no instance of that name, or no base
// instance; 2 the level could not be chosen or read, the name cannot be a file name, the files
// are there already (without `force`), or the write failed.
int runExtractCommand(const ExtractCommandOptions& options, const std::filesystem::path& baseDirectory,
                      const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes);

}  // namespace pondrel
