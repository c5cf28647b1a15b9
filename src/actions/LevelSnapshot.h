#pragma once
// The level's files as an action found them when it read the level, and the guard of every save
// that follows (platform/SafeSave.h's ChangeGuard).
//
// The lock keeps other Pondrels away, but not the game, an editor or a copy made by hand: before
// a save replaces anything it checks that every file of the level is still the one it read (the
// same file, size and time of change), and refuses when another program has changed one
// meanwhile, rather than write over that program's work with a level built from the old files.
// Backups, textures and their conversion come between that check and the writes, so each file is
// checked again just before it is replaced, written in place or deleted: still the file that was
// read, still inside its folder (LevelConfinement.h), and still under the lock this program holds
// beside the level's scene file (a scene file that became a link to another level's since would
// have the writes go where another lock rules).

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actions/AppContext.h"
#include "level/Level.h"
#include "platform/FileSystem.h"
#include "platform/SafeSave.h"

namespace pondrel {

class LevelSnapshot final : public ChangeGuard {
public:
    LevelSnapshot() = default;
    // The level's SCN, GRF, PID, SWP and SPZ as they are now (a missing file counts as such), the
    // lock file beside its scene file and whether this process holds it. What its guard changes
    // is recorded in `ctx.filesWritten`.
    static LevelSnapshot of(AppContext& ctx, const Level& level);
    // Another file of the level as it is now (the terrain file of a rename).
    void add(const std::string& path);
    // The level's lock has been taken since the snapshot was made (the view reads a level first and
    // takes its lock at the first change): from now on the guard asks that this process still
    // holds it.
    void lockTaken();
    // The first of the files that is not as it was, or "" when none changed.
    std::string changedFile() const;

    // Whether `file` is as the action read it: when it is a file of the snapshot, it is as it was;
    // it leads nowhere outside its folder (unless the settings allow it); the level's lock is
    // still the file it was, and held by this process when it was then. Asked just before a file
    // is replaced, written or deleted, and before one is copied elsewhere.
    Result<> stillAsRead(const std::filesystem::path& file) const;
    Result<> beforeChanging(const std::filesystem::path& file) override { return stillAsRead(file); }
    void changed(const std::filesystem::path& file) override;

private:
    AppContext* ctx_ = nullptr;
    Level level_;
    std::vector<std::pair<std::string, std::optional<FileIdentity>>> files_;
    std::filesystem::path lockFile_;
    bool lockHeld_ = false;
};

// False, with an ERROR line naming the file, when a file of the level changed since `snapshot`
// was taken: the caller must not replace anything then.
bool checkLevelUnchanged(AppContext& ctx, const LevelSnapshot& snapshot);

}  // namespace pondrel
