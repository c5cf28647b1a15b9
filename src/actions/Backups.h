#pragma once
// Backups of a level's files, kept beside the level so that a save the user regrets can be taken
// back.
//
// Before a save replaces the files it rewrites whole (the scene file, the geometry file and the
// texture index), they are kept as one numbered generation in the folder "<level>.pondrel-backups"
// beside the level: a folder, so neither the game nor the import takes it for level data. A
// generation is made of hard links to the files as they are, so it costs no copy: the save then
// renames new files over the level's names and the generation keeps the old ones. The texture
// pages are too large to keep whole; they are only ever written in space that neither the
// current index nor a kept generation's index uses (see `keptTextureLevels`), so an older index
// put back still finds its pixels. The last `Generations` generations (settings file, section
// "Backups"; 5 unless set, 0 for none) are kept.
//
// A generation is made under a temporary name and renamed into place when complete, so a stop
// while it is made leaves no half generation behind (only a folder that the next save removes).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actions/AppContext.h"
#include "level/Level.h"
#include "textures/TextureDatabase.h"

namespace pondrel {

struct BackupGeneration {
    int number = 0;
    std::filesystem::path folder;
    std::string when;  // local time of the save, "YYYY-MM-DD HH:MM:SS"
    std::string what;  // what the save did
};

inline constexpr int kDefaultBackupGenerations = 5;

// The folder of a level's backups.
std::filesystem::path backupFolderOf(const Level& level);
// How many generations to keep, from the settings file.
int backupGenerations(const ProfileFile& settings);

// The complete generations, oldest first.
std::vector<BackupGeneration> listBackups(const Level& level);

// Keeps the level's scene file, geometry file and texture index as a new generation that
// describes the save about to be made as `what`, then drops the oldest generations beyond
// `keep`. Nothing when `keep` is 0. The generation's folder, or nothing when there is none
// (`error` then says why when it failed).
std::optional<std::filesystem::path> keepBackup(const Level& level, int keep, const std::string& what,
                                                std::string& error);

// The texture levels the indexes of the kept generations refer to: a texture update keeps clear
// of them.
std::vector<TextureEntry> keptTextureLevels(const Level& level);

// Keeps a generation for the save an action is about to make, with the line saying where it went
// (or why there is none); `made` receives its folder (empty when backups are off). False when it
// was asked for and could not be made: the action must not save then.
bool backUpBeforeSaving(AppContext& ctx, const Level& level, const std::string& what, std::filesystem::path* made = nullptr);
// Drops the generation of a save that failed before it replaced any file: it would only repeat
// the files in place. Says so.
void discardBackup(AppContext& ctx, const std::filesystem::path& generation);

enum class UndoOutcome { Restored, NothingToUndo, Failed };

// Puts the last generation's files back in place of the level's, having first kept the current
// files as a new generation (so an undo can be undone). The files go back one by one, each
// replaced whole, in the order that keeps the level loadable at every step; a note beside the
// generations records the undo until it is complete, and `finishInterruptedUndo` completes it
// after a stop.
UndoOutcome undoLastSave(AppContext& ctx, const Level& level);

// Completes an undo that was stopped part way (the program or pondrel-cli calls it when a level
// is chosen), with a line saying so. False when there was none.
bool finishInterruptedUndo(AppContext& ctx, const Level& level);

}  // namespace pondrel
