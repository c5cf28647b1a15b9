#pragma once
// One program changes a level at a time. Every action that changes a level holds the level's lock
// (the file "<level>.pondrel-lock" beside its scene file) from the moment it opens the level until
// its save and the verification after it have ended; another program that wants the level is
// told who has it (program, process id, since when) and may wait for it, but changes nothing
// meanwhile. Without it two saves could take the same free texture pages and the last index
// written would drop the other's textures. The kernel gives the lock up when its holder ends, a
// crash included.

#include <filesystem>
#include <string>

#include "actions/AppContext.h"
#include "level/Level.h"
#include "platform/FileLock.h"

namespace pondrel {

// The lock file of a level: "<name>.pondrel-lock" in the folder of its scene file.
std::filesystem::path lockFileOf(const Level& level);

class LevelLock {
public:
    // Takes the lock of `level` for this program. When another program holds it: in the window a
    // question offers to wait (until the level is free, or the user closes the messages window);
    // pondrel-cli waits as long as its --wait says (`ctx.lockWait`). False, with an ERROR line,
    // when the lock was not taken: nothing may be changed then. `Waiting::Never` refuses at once
    // (the view, which stays open for looking while another program changes the level).
    enum class Waiting { AsAsked, Never };
    bool take(AppContext& ctx, const Level& level, Waiting waiting = Waiting::AsAsked);
    // Who holds the lock, after a take that found it busy.
    std::string holder() const { return describeHolder(lock_.holder()); }
    void release() { lock_.release(); }
    bool held() const { return lock_.held(); }

private:
    bool waitForIt(AppContext& ctx, const Level& level);

    FileLock lock_;
};

enum class LevelOpening {
    Ready,          // locked, and no undo was left unfinished
    UndoCompleted,  // locked, and an undo that a stop interrupted has been completed (said so)
    Refused,        // not locked, or an interrupted undo could not be completed: change nothing
};

// What comes before every change of a level: its lock, then the completion of an undo that a
// stop interrupted (until then the level's files may be partly those of the backup).
LevelOpening openLevelForChange(AppContext& ctx, const Level& level, LevelLock& lock);

}  // namespace pondrel
