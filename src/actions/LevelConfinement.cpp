/*
 * Decides whether a level may be changed, by following the links of its files and comparing where
 * they lead with the folder each path names. The setting that allows outside links is looked up
 * first and skips the check of all files; otherwise the first file that fails ends it.
 */
#include "actions/LevelConfinement.h"

#include "actions/ActionSettings.h"
#include "level/LevelPaths.h"
#include "platform/FileSystem.h"

namespace pondrel {

std::filesystem::path lockFileOf(const Level& level)
{
    // With links followed, a scene file leading to /store/Base.scn gives /store/base.pondrel-lock,
    // whichever folder it was reached through.
    const std::filesystem::path scene = realPath(level.scnPath);
    return scene.parent_path() / (toLowerAscii(scene.stem().string()) + ".pondrel-lock");
}

bool linksOutsideAllowed(const AppContext& ctx)
{
    // Without settings the answer is no, the stricter case.
    return ctx.settings != nullptr && readSetting(*ctx.settings, kFollowLinksOutsideLevel);
}

Result<> checkLevelFilePlace(const std::string& path)
{
    // An empty path, such as a terrain file not yet known, counts as inside.
    if (path.empty())
        return {};
    return checkInsideFolder(path, splitPath(path).first);
}

bool checkLevelConfined(AppContext& ctx, const Level& level)
{
    if (linksOutsideAllowed(ctx))
        return true;
    for (const std::string* path :
         {&level.scnPath, &level.grfPath, &level.pidPath, &level.swpPath, &level.spzPath, &level.wtdPath}) {
        if (checkLevelFilePlace(*path))
            continue;
        ctx.log.problemsReported = true;
        ctx.log.logMessage("ERROR: the file \"%s\" of level \"%s\" leads to \"%s\", outside the level's folder \"%s\"; "
                           "a level whose files lead outside its folder is only read, never changed. Nothing was "
                           "changed.\n",
                           resolveCase(*path).c_str(), level.name.c_str(), realPath(*path).c_str(),
                           realPath(splitPath(*path).first).c_str());
        return false;
    }
    return true;
}

}  // namespace pondrel
