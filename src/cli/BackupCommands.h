#pragma once
// `pondrel-cli backups LEVEL.scn` lists the kept generations of a level's files;
// `pondrel-cli undo LEVEL.scn` puts the last one back.

#include <cstdio>
#include <filesystem>
#include <string>

namespace pondrel {

// Exit status 0 listed (also when there is none), 2 when the level could not be chosen.
int runBackupsCommand(const std::string& level, const std::filesystem::path& baseDirectory,
                      const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes);

// Exit status 0 put back (the level is then verified) with no ERROR in the verification; 1
// nothing to put back, or the verification printed ERROR lines; 2 when the level could not be
// chosen or locked, the last backup cannot be put back (nothing changed), or a file could not be
// put back (the undo is then completed the next time the level is opened for a change). An undo
// that finds an earlier undo stopped part way completes that one and stops there.
int runUndoCommand(const std::string& level, double waitSeconds, const std::filesystem::path& baseDirectory,
                   const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes);

}  // namespace pondrel
