#pragma once
// Backups of a level's files, kept beside the level so that a save the user regrets can be taken
// back.
//
// Before a save replaces the files it rewrites whole (the scene file, the geometry file and the
// texture index), they are kept as one numbered generation in the folder "<level>.pondrel-backups"
// beside the level: a folder, so neither the game nor the import takes it for level data. A
// generation is made of hard links to the files as they are (to the files themselves where the
// level's names are symbolic links), so it costs no copy: the save then renames new files over the
// level's names and the generation keeps the old ones. The texture pages are too large to keep
// whole; they are only ever written in space that neither the current index nor a kept
// generation's index uses (see `keptTextureLevels`), so an older index put back still finds its
// pixels. The last `Generations` generations (settings file, kBackupGenerations; 5 unless set, 0
// for none) are kept; older ones are dropped only once the save that made a new one has
// succeeded.
//
// A generation is made under a temporary name ("N.partial") and renamed into place when complete,
// so a stop while it is made leaves no half generation behind (only a folder that the next save
// removes; saves hold the level's lock, so no other program is making one then).
//
// Level folders are passed around between modders, backups included. What a backups folder holds
// is therefore checked before it is used: only real folders count as generations, a generation is
// put back only when it holds the three files as regular files (no links, pipes or devices) that
// read as a scene, a geometry file and a texture index, and nothing Pondrel writes there follows a
// symbolic link.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actions/AppContext.h"
#include "level/Level.h"
#include "level/SceneFile.h"
#include "platform/Result.h"
#include "textures/TextureDatabase.h"

namespace pondrel {

struct BackupGeneration {
    int number = 0;
    std::filesystem::path folder;
    std::string when;  // local time of the save, "YYYY-MM-DD HH:MM:SS"
    std::string what;  // what the save did
};

// Folder names above this are not taken for generation numbers, so that the next number always
// fits.
inline constexpr int kMaxGenerationNumber = 999'999'999;

// The folder of a level's backups.
std::filesystem::path backupFolderOf(const Level& level);
// How many generations to keep, from the settings file (kBackupGenerations).
int backupGenerations(const ProfileFile& settings);

// The complete generations, oldest first (none when the backups folder is not a real folder).
std::vector<BackupGeneration> listBackups(const Level& level);

// Whether `generation` can be put back in place of the level's files, and if not, why: each of
// the level's SCN, GRF and PID names must be a regular file in it, and each must read.
Result<> checkGeneration(const Level& level, const BackupGeneration& generation);

// The texture levels the indexes of the kept generations refer to: a texture update keeps clear
// of them.
std::vector<TextureEntry> keptTextureLevels(const Level& level);

// Keeps the level's scene file, geometry file and texture index as a new generation that
// describes the save about to be made as `what`. The generation's folder, or why it could not be
// made.
Result<std::filesystem::path> keepBackup(const Level& level, const std::string& what);

// Keeps a generation for the save an action is about to make, with the line saying where it went
// (or why there is none); `made` receives its folder (empty when backups are off). False when it
// was asked for and could not be made: the action must not save then. Older generations stay
// until `pruneBackups`.
bool backUpBeforeSaving(AppContext& ctx, const Level& level, const std::string& what,
                        std::filesystem::path* made = nullptr);
// Drops the generation of a save that failed before it replaced any file: it would only repeat
// the files in place. Says so. (A save that failed after replacing a file keeps its generation:
// it holds the only copy of what was replaced.)
void discardBackup(AppContext& ctx, const std::filesystem::path& generation);
// After a save has succeeded: drops the oldest generations beyond `Generations` (none when it is
// 0). A generation that cannot be removed is reported with a WARNING line.
void pruneBackups(AppContext& ctx, const Level& level);

// A move of a level to a new name takes its backups along: each generation of `from` is written
// anew as a generation of `to` with `to`'s file names, its scene file naming `to`'s geometry file
// as `grfAsGameSees`, its geometry and texture index changed by `convert` (the names inside that
// carry the level's name). Each is made complete under a temporary name. False, with a WARNING
// line naming it, when a generation could not be taken along: the old backups folder must then
// stay.
bool moveBackups(AppContext& ctx, const Level& from, const Level& to, const std::string& grfAsGameSees,
                 const std::function<void(SceneFile&, TextureDatabase&)>& convert);

enum class UndoOutcome {
    Restored,       // the last generation's files are in place
    NothingToUndo,  // the level has no generation
    Refused,        // the last generation cannot be put back (it is named, with the reason); nothing changed
    Failed,         // a file could not be kept or put back; the lines say what is where
};

struct UndoResult {
    UndoOutcome outcome = UndoOutcome::Failed;
    bool verificationErrors = false;  // the verification after the undo printed an ERROR line
};

// Puts the last generation's files back in place of the level's, having first kept the current
// files as a new generation (so an undo can be undone). The files go back one by one, each
// replaced whole, in the order that keeps the level loadable at every step; a note beside the
// generations records the undo until it is complete, and `finishInterruptedUndo` completes it
// after a stop. Ends with the verification of the level.
UndoResult undoLastSave(AppContext& ctx, const Level& level);

enum class UndoCompletion { None, Completed, Failed };

// Completes an undo that was stopped part way, with a line saying so; called with the level's
// lock held, before anything else is done to the level. Failed (with an ERROR line) when there
// was one and it could not be completed: the level's files may then be partly those of the
// backup, and nothing else may be done to them.
UndoCompletion finishInterruptedUndo(AppContext& ctx, const Level& level);

}  // namespace pondrel
