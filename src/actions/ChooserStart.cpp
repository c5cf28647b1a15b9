/*
 * Picks the folder and file name a file chooser opens with. The setting and the game registry are
 * turned into plain paths first, then candidate folders are tried in a fixed order and the first
 * that exists wins. Each candidate goes through the same existence check, so an empty string means
 * "try the next one" throughout.
 */
#include "actions/ChooserStart.h"

#include <algorithm>
#include <system_error>

#include "level/LevelPaths.h"
#include "platform/FileSystem.h"

namespace pondrel {
namespace {

// `folder` as it exists on this system, with its final separator; "" when there is no such folder
// or when it is the root.
std::string existingFolder(const std::string& folder)
{
    if (folder.empty())
        return "";
    std::string native = folder;
    std::replace(native.begin(), native.end(), '\\', '/');
    std::error_code ec;
    // The path as written goes first, since a backslash can be part of a real name on Linux; the
    // second candidate has slashes converted and case resolved. With `ec`, a folder that cannot be
    // examined counts as absent instead of throwing.
    for (const std::filesystem::path& candidate : {std::filesystem::path(folder), resolveCase(native)}) {
        if (candidate != candidate.root_path() && std::filesystem::is_directory(candidate, ec)) {
            std::string found = candidate.string();
            if (found.back() != '/')
                found += '/';
            return found;
        }
    }
    return "";
}

}  // namespace

std::string gameDataFolder(const GameRegistry& registry)
{
    if (registry.dataDrive.empty())
        return "";
    const char last = registry.dataDrive.back();
    // "D:" gives "D:/data/" and "D:\" gives "D:\data/"; the mixed separators are evened out when
    // the folder is looked up.
    return registry.dataDrive + (last == '/' || last == '\\' ? "" : "/") + "data/";
}

ChooserStart chooserStart(const std::string& rememberedPath, const std::string& dataFolder,
                          const std::filesystem::path& home, const std::filesystem::path& baseDirectory,
                          const std::string& levelFolder)
{
    const auto [rememberedFolder, rememberedFile] = splitPath(rememberedPath);
    // The file name is kept only along with its own folder, and is not itself checked for
    // existence.
    if (const std::string folder = existingFolder(rememberedFolder); !folder.empty())
        return {folder, rememberedFile};
    if (const std::string folder = existingFolder(dataFolder); !folder.empty())
        return {folder, ""};
    if (const std::string folder = existingFolder(levelFolder); !folder.empty())
        return {folder, ""};
    if (const std::string folder = existingFolder(home.string()); !folder.empty())
        return {folder, ""};
    // The last resort can fail too, which leaves the folder empty.
    return {existingFolder(baseDirectory.string()), ""};
}

ChooserStart chooserStart(const AppContext& ctx, const Setting<std::string>& lastChoice, const std::string& levelFolder)
{
    const std::string remembered = readSetting(*ctx.settings, lastChoice);
    const std::string dataFolder = gameDataFolder(readGameRegistry(ctx.winePrefix, *ctx.settings));
    return chooserStart(remembered, dataFolder, ctx.homeDirectory, ctx.baseDirectory, levelFolder);
}

}  // namespace pondrel
