#pragma once
// `pondrel-cli rename LEVEL.scn NEW_NAME`: the Rename Level action without a window. The level is
// chosen as the desktop program chooses it, the action's questions are answered from the command
// line (continue: Yes; keep the original files: Yes unless `move`), and the prompt for the new
// name gets `newName`. The lines the
// messages window would show go to `out`, message boxes to `boxes`.

#include <cstdio>
#include <filesystem>
#include <string>

namespace pondrel {

struct RenameCommandOptions {
    std::string level;    // the level's scene file
    std::string newName;  // the new level name
    bool move = false;       // move the files instead of copying them
    double waitSeconds = 0;  // how long to wait for another program that is changing either level
};

// Exit status: 0 renamed and the new level verified without a problem; 1 renamed, with NOTE,
// WARNING or ERROR lines (the verification's, or a terrain file that could not be taken); 2 not
// renamed: the level could not be chosen, locked or read, the name was refused, files of the new
// name exist, or a copy, move, write or removal failed.
int runRenameCommand(const RenameCommandOptions& options, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes);

}  // namespace pondrel
