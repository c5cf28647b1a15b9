/*
 * Takes the identity of each level file before the level is read and compares it with a fresh one
 * before a save, logging an error at the first difference.
 */
#include "actions/LevelSnapshot.h"

namespace pondrel {

LevelSnapshot LevelSnapshot::of(const Level& level)
{
    LevelSnapshot snapshot;
    for (const std::string* path : {&level.scnPath, &level.grfPath, &level.pidPath, &level.swpPath, &level.spzPath}) {
        // Only empty paths are left out. A path whose file is missing is still recorded, so a file
        // that appears there later counts as a change.
        if (!path->empty())
            snapshot.files_.emplace_back(*path, fileIdentity(*path));
    }
    return snapshot;
}

std::string LevelSnapshot::changedFile() const
{
    for (const auto& [path, identity] : files_) {
        if (fileIdentity(path) != identity)
            return path;
    }
    return {};
}

bool checkLevelUnchanged(AppContext& ctx, const LevelSnapshot& snapshot)
{
    const std::string changed = snapshot.changedFile();
    if (changed.empty())
        return true;
    ctx.log.problemsReported = true;
    ctx.log.logMessage("ERROR: \"%s\" was changed by another program after Pondrel read the level; nothing was "
                       "saved, so that those changes are not lost.\n",
                       changed.c_str());
    return false;
}

}  // namespace pondrel
