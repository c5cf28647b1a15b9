#pragma once
// Rename Level: gives a level a new name. A level is a set of files named after it: the SCN, the
// GRF and the PID in its data folder, the SWP (and for a full installation the SPZ), and the
// terrain data file WTD in the GRF's folder. Some names inside those files depend on the level's
// name: the SCN holds the GRF's path, the terrain placement mesh's "File" value names the WTD
// (the file is that value + ".wtd"), and the texture identifiers of animated textures are
// computed from the paths "map\<level>\<file>". The action copies or moves the file set to the
// new name, rewrites exactly those parts, and verifies the renamed level.
//
// The new level is built completely before anything of the old one goes: the SWP, SPZ and WTD
// are copied (for a move, given their new names as hard links where the file system allows),
// and the SCN, GRF and PID are written whole from memory, each replacing its target only once
// it is complete on disk. A move then takes the level's backups along to the new name. The old
// files of a move are removed only after that, so a rename that stops halfway leaves the old
// level as it was. A new name that already has files (or backups) refuses the rename: no level
// is ever renamed over another. The new name's lock is held while its files are made.

#include "actions/AppContext.h"
#include "level/Level.h"

namespace pondrel {

// What a run came to, for pondrel-cli's exit status (the desktop program only shows the lines).
enum class RenameOutcome {
    Cancelled,        // No to the first question: nothing changed
    Refused,          // the new name cannot name the level's files, has files, or is locked: nothing changed
    LevelUnreadable,  // the level's GRF or PID could not be read: nothing changed
    Failed,           // a copy, move, write or removal failed; the lines say what is left where
    Renamed,          // the new level is complete (and, for a move, the old files are gone)
};

struct RenameResult {
    RenameOutcome outcome = RenameOutcome::Cancelled;
    bool verificationErrors = false;  // the new level's verification printed an ERROR line
};

// Runs the action on the chosen level; every line goes to the messages window.
RenameResult renameLevel(AppContext& ctx, const Level& level);

}  // namespace pondrel
