#pragma once
// Writes the demo level "demo" into a folder: demo.scn, demo.grf, demo-130.pid, demo-130.swp and
// the terrain data file demo.wtd. The textures are drawn as BMP files into a scratch folder and
// stored the way Update SWP stores them: into an empty texture index and empty texture pages, in
// one update, each under the texture identifier its material (or animated-texture value) gives
// it. The terrain file is a small stand-in: Pondrel never reads terrain files, it only copies or
// moves one with its level when the level is renamed. The same call always writes the same bytes.

#include <filesystem>
#include <string>

#include "platform/UserInterface.h"

namespace pondrel::demo {

struct DemoLevelPaths {
    std::filesystem::path levelDir;   // receives the five level files
    std::filesystem::path bitmapDir;  // receives the BMP sources of the textures
    // The GRF's path as the SCN records it for the game. The bare file name keeps the files
    // independent of where they are made; saving the level with Pondrel writes the full path.
    std::string scnGrfPath = "demo.grf";
};

// False when a file cannot be written; `error` then says which and why. Running out of texture
// space cannot happen with the demo's few small textures (it would end the process through `ui`).
bool writeDemoLevel(const DemoLevelPaths& paths, UserInterface& ui, std::string& error);

}  // namespace pondrel::demo
