#include "actions/LevelSnapshot.h"

#include <algorithm>

#include "actions/LevelConfinement.h"
#include "platform/FileLock.h"

namespace pondrel {

LevelSnapshot LevelSnapshot::of(AppContext& ctx, const Level& level)
{
    LevelSnapshot snapshot;
    snapshot.ctx_ = &ctx;
    snapshot.level_ = level;
    for (const std::string* path : {&level.scnPath, &level.grfPath, &level.pidPath, &level.swpPath, &level.spzPath})
        snapshot.add(*path);
    snapshot.lockFile_ = lockFileOf(level);
    snapshot.lockHeld_ = isLockHeldByThisProcess(snapshot.lockFile_);
    return snapshot;
}

void LevelSnapshot::add(const std::string& path)
{
    if (!path.empty())
        files_.emplace_back(path, fileIdentity(path));
}

void LevelSnapshot::lockTaken() { lockHeld_ = isLockHeldByThisProcess(lockFile_); }

std::string LevelSnapshot::changedFile() const
{
    for (const auto& [path, identity] : files_) {
        if (fileIdentity(path) != identity)
            return path;
    }
    return {};
}

Result<> LevelSnapshot::stillAsRead(const std::filesystem::path& file) const
{
    const auto known = std::find_if(files_.begin(), files_.end(),
                                    [&file](const auto& entry) { return std::filesystem::path(entry.first) == file; });
    if (known != files_.end() && fileIdentity(known->first) != known->second) {
        if (!known->second)
            return Error("\"" + known->first + "\" was made by another program meanwhile", 0, file);
        return Error("\"" + known->first + "\" was changed by another program after Pondrel read the level", 0, file);
    }
    if (ctx_ == nullptr || !linksOutsideAllowed(*ctx_)) {
        if (Result<> place = checkLevelFilePlace(file.string()); !place)
            return place.error().within("\"" + file.string() + "\"");
    }
    // A scene file that a move has removed already leads nowhere: its lock is the one it had.
    const bool sceneMoved = entryKind(resolveCase(level_.scnPath)) == EntryKind::Missing;
    if ((!sceneMoved && lockFileOf(level_) != lockFile_) || (lockHeld_ && !isLockHeldByThisProcess(lockFile_)))
        return Error("the lock \"" + lockFile_.string() + "\" that this program holds is no longer the lock of level \"" +
                         level_.name + "\"",
                     0, file);
    return {};
}

void LevelSnapshot::changed(const std::filesystem::path& file)
{
    if (ctx_ != nullptr)
        ctx_->filesWritten.push_back(file.string());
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
