#pragma once
// Where a level's files may lead, and where its lock lies.
//
// Level folders travel between modders as archives, and an archive can carry symbolic links. A
// level file that is a link to a file outside its folder (`demo-130.swp -> ../thesis.dat`) would
// make a save write into that file: the texture pages are written in place, and the texture index,
// the geometry and the scene file are replaced where the link leads. So a level whose files lead
// outside their folder, once links are followed, is refused for every change (reading it is
// harmless); links that stay inside the folder are fine. A user whose own set-up keeps a level's
// files elsewhere may allow it with the setting kFollowLinksOutsideLevel.
//
// The lock of a level lies beside its scene file as it is on disk, links followed: two programs
// that reach one level through different folders of links then lock the same file.

#include <filesystem>
#include <string>

#include "actions/AppContext.h"
#include "level/Level.h"
#include "platform/Result.h"

namespace pondrel {

// The lock file of a level: "<name>.pondrel-lock" in the folder of its scene file, that file's
// links followed (the name is that of the scene file it leads to, in lower case).
std::filesystem::path lockFileOf(const Level& level);

// Whether the settings let a level's files lead outside its folder.
bool linksOutsideAllowed(const AppContext& ctx);

// Whether the level file at `path` lies inside its folder once its links are followed (or nothing
// stands there), and if not, why: "it leads to \"...\", outside the folder \"...\"".
Result<> checkLevelFilePlace(const std::string& path);

// Every file of `level` (SCN, GRF, PID, SWP, SPZ, and the terrain file when known) checked with
// checkLevelFilePlace, unless the settings allow links outside. False, with one ERROR line naming
// the first file that leads outside and where it leads: nothing may be changed then.
bool checkLevelConfined(AppContext& ctx, const Level& level);

}  // namespace pondrel
