#include "shell/LevelSelection.h"

#include "actions/ChooserStart.h"
#include "actions/OptionDialogs.h"
#include "level/LevelPaths.h"
#include "level/SceneReader.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "shell/ShellSettings.h"

namespace pondrel {

bool checkLevelFile(AppContext& ctx, const std::string& path, bool mustBeWritable)
{
    if (!fileExists(path)) {
        ctx.ui.showMessageBox(questionBox(QuestionId::LevelFileNotFound, {path}));
        return false;
    }
    if (mustBeWritable && !canOpenForWriting(path)) {
        ctx.ui.showMessageBox(questionBox(QuestionId::LevelFileReadOnly, {path}));
        return false;
    }
    return true;
}

namespace {

// The level's name is the chosen file's name up to its last "-" (the game's own files are named
// "<level>-130.pid"), and its folder is the chosen one in lower case. Where either rule gives
// another level than the file chosen (a file "mylevel-v2.scn" would be level "mylevel"; with
// "Levels/" and "levels/" side by side, "levels/" would be used), the choice is refused rather
// than another level's files changed.
bool isLevelOwnScene(AppContext& ctx, const std::string& chosen, const std::string& name,
                     const std::string& dataDirectory)
{
    const std::string scnName = name + ".scn";
    if (toLowerAscii(splitPath(chosen).second) != scnName) {
        ctx.ui.showMessageBox(questionBox(QuestionId::NotNamedLikeLevelScene, {chosen, name, dataDirectory + scnName}));
        return false;
    }
    const std::string asChosen = splitPath(chosen).first;
    if (asChosen != dataDirectory && pathExists(dataDirectory) && !isSameFile(asChosen, dataDirectory)) {
        // The twin as it is on disk (only its last names may differ from the chosen folder's).
        const std::string twin = resolveCase(std::filesystem::path(dataDirectory).parent_path()).string() + "/";
        ctx.ui.showMessageBox(questionBox(QuestionId::FolderTwinInLowerCase, {asChosen, twin}));
        return false;
    }
    return true;
}

}  // namespace

bool chooseLevel(AppContext& ctx, Level& level, bool forWriting)
{
    const GameRegistry registry = readGameRegistry(ctx.winePrefix, *ctx.settings);
    const ChooserStart start = chooserStart(readSetting(*ctx.settings, kLevelLoadPath),
                                            gameDataFolder(registry), ctx.homeDirectory, ctx.baseDirectory);

    const std::string chosen = ctx.ui.chooseFile(
        {start.directory, start.fileName, "Select Level", "Harrowmoor Scene files (.scn)", "*.scn"});
    if (chosen.empty())
        return false;
    // Every file of a level is named after its scene file: from any other file, the level's names
    // would be made up (README.md would look for readme.scn).
    if (chosen.size() < 4 || toLowerAscii(chosen.substr(chosen.size() - 4)) != ".scn") {
        ctx.ui.showMessageBox(questionBox(QuestionId::NotSceneByExtension, {chosen}));
        return false;
    }
    const std::string dataDirectory = directoryOf(chosen);
    rememberPath(ctx, kLevelLoadPath, chosen);
    level.name = levelNameOf(chosen);

    if (!registry.patchDir.empty()) {
        ctx.ui.showMessageBox(questionBox(QuestionId::PatchedVersionNotice, {dataDirectory, registry.patchDir}));
    }

    if (!isLevelOwnScene(ctx, chosen, level.name, dataDirectory))
        return false;
    level.scnPath = dataDirectory + level.name + ".scn";
    if (!checkLevelFile(ctx, level.scnPath, forWriting))
        return false;
    // The scene file is read before anything else is looked for: a file that only carries the
    // extension would otherwise send the user after a GRF of its name.
    LevelScn scn;
    SceneReader reader(nullptr);
    if (const Result<> read = reader.readLevelScn(level.scnPath, scn); !read) {
        std::string why = read.message();
        if (constexpr std::string_view said = "not a scene file: "; why.starts_with(said))
            why.erase(0, said.size());
        ctx.ui.showMessageBox(questionBox(QuestionId::NotLevelScene, {level.scnPath, why}));
        return false;
    }
    level.grfPath = dataDirectory + level.name + ".grf";
    if (!checkLevelFile(ctx, level.grfPath, forWriting))
        return false;
    level.pidPath = dataDirectory + level.name + "-130.pid";
    if (!checkLevelFile(ctx, level.pidPath, forWriting))
        return false;
    // Every whole-file save writes a new file beside the old one and renames it over the old:
    // writable files in a folder that takes no new file would fail only at the save.
    if (forWriting && !canCreateFilesIn(dataDirectory)) {
        ctx.ui.showMessageBox(questionBox(QuestionId::LevelFolderReadOnly, {dataDirectory}));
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
