#include "shell/LevelSelection.h"

#include "actions/ChooserStart.h"
#include "actions/OptionDialogs.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

namespace pondrel {

bool checkLevelFile(AppContext& ctx, const std::string& path, bool mustBeWritable)
{
    if (!fileExists(path)) {
        ctx.ui.showMessageBox({"File Not Found", "File \"" + path + "\"\ndoes not exist, cannot load level."});
        return false;
    }
    if (mustBeWritable && !canOpenForWriting(path)) {
        ctx.ui.showMessageBox({"Read-Only File", "File \"" + path + "\"\nis read-only, cannot save level."});
        return false;
    }
    return true;
}

bool chooseLevel(AppContext& ctx, Level& level, bool forWriting)
{
    const GameRegistry registry = readGameRegistry(ctx.winePrefix, *ctx.settings);
    const ChooserStart start = chooserStart(ctx.settings->getString("Paths", "LevelLoadPath", "", 260),
                                            gameDataFolder(registry), ctx.homeDirectory, ctx.baseDirectory);

    const std::string chosen = ctx.ui.chooseFile(
        {start.directory, start.fileName, "Select Level", "Harrowmoor Scene files (.scn)", "*.scn"});
    if (chosen.empty())
        return false;
    // Every file of a level is named after its scene file: from any other file, the level's names
    // would be made up (README.md would look for readme.scn).
    if (chosen.size() < 4 || toLowerAscii(chosen.substr(chosen.size() - 4)) != ".scn") {
        ctx.ui.showMessageBox({"Not a Level", "File \"" + chosen +
                                                  "\"\nis not a level scene file: its name does not end in \".scn\"."});
        return false;
    }
    const std::string dataDirectory = directoryOf(chosen);
    rememberPath(ctx, "LevelLoadPath", chosen);
    level.name = levelNameOf(chosen);

    if (!registry.patchDir.empty()) {
        ctx.ui.showMessageBox({"Notice about Harrowmoor Patched version",
                               "To use Pondrel with the patched version of Harrowmoor: After saving a level you\n"
                               "must manually copy the level's GRF and SCN files from \"" +
                                   dataDirectory + "\" to\nthe Harrowmoor\\patch directory \"" + registry.patchDir +
                                   "\"."});
    }

    level.scnPath = dataDirectory + level.name + ".scn";
    if (!checkLevelFile(ctx, level.scnPath, forWriting))
        return false;
    level.grfPath = dataDirectory + level.name + ".grf";
    if (!checkLevelFile(ctx, level.grfPath, forWriting))
        return false;
    level.pidPath = dataDirectory + level.name + "-130.pid";
    if (!checkLevelFile(ctx, level.pidPath, forWriting))
        return false;
    // Every whole-file save writes a new file beside the old one and renames it over the old:
    // writable files in a folder that takes no new file would fail only at the save.
    if (forWriting && !canCreateFilesIn(dataDirectory)) {
        ctx.ui.showMessageBox({"Read-Only Folder", "Folder \"" + dataDirectory + "\"\nis read-only, cannot save level."});
        return false;
    }

    const std::string spz = dataDirectory + level.name + "-130.spz";
    level.spzPath = fileExists(spz) ? spz : "";
    // A full installation keeps the texture pages in the game's directory and a compressed copy
    // beside the level; the demo keeps the pages beside the level.
    if (level.spzPath.empty()) {
        const std::string swp = dataDirectory + level.name + "-130.swp";
        level.swpPath = fileExists(swp) ? swp : "";
    } else if (!registry.installedDirectory.empty()) {
        const std::string swp = registry.installedDirectory + level.name + "-130.swp";
        level.swpPath = fileExists(swp) ? swp : "";
    }
    return true;
}

}  // namespace pondrel
