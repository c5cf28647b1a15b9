#pragma once
// The choice of a level: from the scene file the user picks, the level's name and the paths of
// its files, with the checks that the files to be overwritten are there and writable.
//
// Directories and level names are lower-cased as the game does; the file operations of the
// platform layer find the files whatever their letter case on disk.

#include <string>
#include <utility>

#include "level/Level.h"
#include "level/LevelPaths.h"
#include "actions/AppContext.h"

namespace pondrel {

// The existence (and, with `mustBeWritable`, write) check, with its message boxes.
bool checkLevelFile(AppContext& ctx, const std::string& path, bool mustBeWritable);

// Lets the user choose the level's scene file and fills `level`. With `forWriting` false (an
// action that only reads the level) the files need only be readable. False when the chooser was
// cancelled or a check failed.
bool chooseLevel(AppContext& ctx, Level& level, bool forWriting = true);

}  // namespace pondrel
