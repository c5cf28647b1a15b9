#pragma once
// `pondrel-cli verify LEVEL.scn`: the Verify Level action without a window. The level is chosen
// as the desktop program chooses it (the same file checks and registry), then verified; the lines
// the messages window would show go to `out` together with the scene reader's progress lines, in
// the order the program writes them, and message boxes go to `boxes`.

#include <cstdio>
#include <filesystem>
#include <string>

namespace pondrel {

// Exit statuses of the command.
enum VerifyStatus : int { kVerifyClean = 0, kVerifyErrors = 1, kVerifyUnreadable = 2 };

// `baseDirectory` holds the program's own files: the two name lists and the settings file, whose
// [Registry] values name the game's installation when there is no Wine registry. The settings are
// only read: the command works on a private copy, so choosing a level from the command line does
// not change the desktop program's remembered paths.
int runVerifyCommand(const std::string& scnPath, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes);

}  // namespace pondrel
