#pragma once
// The level's files as an action found them when it read the level. The lock keeps other
// Pondrels away, but not the game, an editor or a copy made by hand: before a save replaces
// anything it checks that every file of the level is still the one it read (the same file, size
// and time of change), and refuses when another program has changed one meanwhile, rather than
// write over that program's work with a level built from the old files.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actions/AppContext.h"
#include "level/Level.h"
#include "platform/FileSystem.h"

namespace pondrel {

class LevelSnapshot {
public:
    LevelSnapshot() = default;
    // The level's SCN, GRF, PID, SWP and SPZ as they are now (a missing file counts as such).
    static LevelSnapshot of(const Level& level);
    // The first of the files that is not as it was, or "" when none changed.
    std::string changedFile() const;

private:
    std::vector<std::pair<std::string, std::optional<FileIdentity>>> files_;
};

// False, with an ERROR line naming the file, when a file of the level changed since `snapshot`
// was taken: the caller must not replace anything then.
bool checkLevelUnchanged(AppContext& ctx, const LevelSnapshot& snapshot);

}  // namespace pondrel
