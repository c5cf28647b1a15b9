#pragma once
// `pondrel-cli render LEVEL.scn OUT.png`: a picture of a level, drawn as the View Level window
// draws it, without a window. The level is chosen as the desktop program chooses it and only
// read: no lock, no backup, nothing written but the picture.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pondrel {

// Exit statuses of the command.
enum RenderStatus : int { kRenderWritten = 0, kRenderFailed = 1, kRenderUnreadable = 2 };

struct RenderCommandOptions {
    std::string level;
    std::string output;
    std::string view = "iso";  // top, front, side or iso
    int width = 1600, height = 1200;
    std::vector<std::string> highlight;  // instance or mesh names
    bool showHidden = false;
    int samples = 4;
};

int runRenderCommand(const RenderCommandOptions& options, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* err);

}  // namespace pondrel
