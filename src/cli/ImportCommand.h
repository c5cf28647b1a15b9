#pragma once
// `pondrel-cli import`: Import File and Import Directory without a window. The options of the Import Options dialog and the answers to the action's
// questions come from the command line; the lines the messages window would show go to `out`.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pondrel {

struct ImportCommandOptions {
    std::string level;                // the level's scene file
    std::vector<std::string> models;  // model files, imported one after another into the level
    std::string directory;            // or: a folder whose model files are all imported
    bool replaceMeshes = false;
    bool replaceInstances = false;
    std::optional<std::vector<float>> offset;  // X Y Z
    std::optional<float> scale;
    bool useExtImportScale = false;
    bool addExtImportScale = false;
    bool keepTextureNames = false;
    bool simplifyOverLimits = false;  // --over-limits simplify
    bool addUnusedInstances = false;
    bool replaceTextures = false;
    bool dryRun = false;  // everything up to the save question, which is answered No
    bool force = false;   // save even when problems were reported
    double waitSeconds = 0;  // how long to wait for another program that is changing the level
};

// Exit status: 0 saved, or nothing to save, with no problem reported; 1 problems were reported
// (then nothing was saved unless `force`); 2 the level or a named model could not be opened, the
// level is being changed by another program, or a save failed; 3 the texture pages ran out of
// space (nothing was saved).
int runImportCommand(const ImportCommandOptions& options, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes);

}  // namespace pondrel
