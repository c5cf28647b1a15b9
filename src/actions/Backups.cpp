#include "actions/Backups.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <unordered_set>

#include "actions/TexturePhase.h"
#include "level/LevelPaths.h"
#include "level/SceneReader.h"
#include "platform/FileBytes.h"
#include "platform/FileSystem.h"
#include "platform/SafeSave.h"
#include "verify/LevelVerification.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

const char* const kAboutFile = "save.txt";
const char* const kUndoNote = "undo-in-progress";
const char* const kPartial = ".partial";

std::optional<int> generationNumber(const std::string& name)
{
    int number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size() || number <= 0)
        return std::nullopt;
    return number;
}

std::string localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A small text file beside the backups (what a save did, the undo note); "" when missing.
std::string fileText(const fs::path& path)
{
    return readFileBytes<std::string>(path, 4096).value_or("");
}

// The level's files that saves replace whole, as (path in the level's folder, name in a
// generation).
std::vector<std::pair<std::string, std::string>> wholeFiles(const Level& level)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string* path : {&level.scnPath, &level.grfPath, &level.pidPath})
        files.emplace_back(*path, fileNamePart(*path));
    return files;
}

void dropOldGenerations(const Level& level, int keep)
{
    std::vector<BackupGeneration> generations = listBackups(level);
    for (std::size_t i = 0; i + static_cast<std::size_t>(std::max(keep, 0)) < generations.size(); ++i)
        removeFolder(generations[i].folder);
}

std::optional<fs::path> makeGeneration(const Level& level, const std::string& what, std::string& error)
{
    const fs::path folder = backupFolderOf(level);
    if (!makeFolder(folder)) {
        error = "cannot make the folder " + folder.string();
        return std::nullopt;
    }
    int number = 0;
    for (const std::string& name : listFolders(folder)) {
        if (name.ends_with(kPartial))
            removeFolder(folder / name);  // left by a stop while a generation was made
        else if (const auto n = generationNumber(name))
            number = std::max(number, *n);
    }
    ++number;
    const fs::path partial = folder / (std::to_string(number) + kPartial);
    if (!makeFolder(partial)) {
        error = "cannot make the folder " + partial.string();
        return std::nullopt;
    }
    for (const auto& [path, name] : wholeFiles(level)) {
        if (!linkOrCopyFile(path, partial / name)) {
            error = "cannot keep " + path + " in " + partial.string();
            removeFolder(partial);
            return std::nullopt;
        }
    }
    const std::string about = localTimeNow() + "\n" + what + "\n";
    std::string saveError;
    if (!saveFileWhole(partial / kAboutFile, about.data(), about.size(), &saveError)) {
        error = saveError;
        removeFolder(partial);
        return std::nullopt;
    }
    const fs::path complete = folder / std::to_string(number);
    if (!renameDurably(partial, complete)) {
        error = "cannot rename " + partial.string() + " to " + complete.string();
        removeFolder(partial);
        return std::nullopt;
    }
    return complete;
}

std::unordered_set<std::uint32_t> indexIds(const fs::path& pid)
{
    std::unordered_set<std::uint32_t> ids;
    TextureDatabase db;
    if (db.readPid(pid))
        for (const TextureEntry& entry : db.entries)
            ids.insert(entry.textureId);
    return ids;
}

// Puts a generation's files in place of the level's. Each file is replaced whole; their order
// keeps the level loadable after every step: when the texture index in place already holds every
// texture the generation's scene names, the scene goes back first and the index last; otherwise
// the index goes first (its textures' pixels are all still in the pages, which are only written
// where no kept index has textures) and the scene follows.
bool restoreGeneration(const Level& level, const BackupGeneration& generation, std::string& error)
{
    SceneFile scene;
    SceneReader reader(nullptr);
    const std::string grfName = fileNamePart(level.grfPath);
    bool sceneFirst = false;
    if (reader.read(scene, generation.folder / grfName)) {
        const std::unordered_set<std::uint32_t> inPlace = indexIds(level.pidPath);
        sceneFirst = true;
        for (const auto& mesh : scene.meshes)
            for (const Material& material : mesh->materials)
                if (!material.colourMap.empty() && !inPlace.contains(materialTextureId(*mesh, material)))
                    sceneFirst = false;
    }
    std::vector<std::pair<std::string, std::string>> files = wholeFiles(level);  // SCN, GRF, PID
    if (!sceneFirst)
        std::reverse(files.begin(), files.end());
    for (const auto& [path, name] : files) {
        const fs::path target = resolveCase(path);
        const fs::path incoming = target.parent_path() / ("." + name + ".pondrel-undo");
        deleteFile(incoming);
        if (!linkOrCopyFile(generation.folder / name, incoming) || !renameDurably(incoming, target)) {
            deleteFile(incoming);
            error = "cannot put back " + target.string();
            return false;
        }
    }
    return true;
}

std::optional<BackupGeneration> generationNumbered(const Level& level, int number)
{
    for (const BackupGeneration& generation : listBackups(level))
        if (generation.number == number)
            return generation;
    return std::nullopt;
}

}  // namespace

fs::path backupFolderOf(const Level& level)
{
    // The level's folder as it is on disk (the level's paths are lower-cased).
    return resolveCase(fs::path(splitPath(level.scnPath).first)) / (level.name + ".pondrel-backups");
}

int backupGenerations(const ProfileFile& settings)
{
    return std::max(0, settings.getInt("Backups", "Generations", kDefaultBackupGenerations));
}

std::vector<BackupGeneration> listBackups(const Level& level)
{
    std::vector<BackupGeneration> generations;
    const fs::path folder = backupFolderOf(level);
    for (const std::string& name : listFolders(folder)) {
        const auto number = generationNumber(name);
        if (!number)
            continue;
        BackupGeneration generation{*number, folder / name, "", ""};
        const std::string about = fileText(generation.folder / kAboutFile);
        const auto lineEnd = about.find('\n');
        generation.when = about.substr(0, lineEnd);
        if (lineEnd != std::string::npos)
            generation.what = about.substr(lineEnd + 1, about.find('\n', lineEnd + 1) - lineEnd - 1);
        generations.push_back(std::move(generation));
    }
    std::sort(generations.begin(), generations.end(),
              [](const BackupGeneration& a, const BackupGeneration& b) { return a.number < b.number; });
    return generations;
}

std::optional<fs::path> keepBackup(const Level& level, int keep, const std::string& what, std::string& error)
{
    if (keep <= 0)
        return std::nullopt;
    std::optional<fs::path> generation = makeGeneration(level, what, error);
    if (generation)
        dropOldGenerations(level, keep);
    return generation;
}

std::vector<TextureEntry> keptTextureLevels(const Level& level)
{
    std::vector<TextureEntry> levels;
    const std::string pidName = fileNamePart(level.pidPath);
    for (const BackupGeneration& generation : listBackups(level)) {
        TextureDatabase db;
        if (db.readPid(generation.folder / pidName))
            levels.insert(levels.end(), db.entries.begin(), db.entries.end());
    }
    return levels;
}

bool backUpBeforeSaving(AppContext& ctx, const Level& level, const std::string& what, fs::path* made)
{
    const int keep = backupGenerations(*ctx.settings);
    if (keep == 0)
        return true;
    std::string error;
    const std::optional<fs::path> generation = keepBackup(level, keep, what, error);
    if (!generation) {
        ctx.log.problemsReported = true;
        ctx.log.logMessage("ERROR: could not back up the level's files: %s\nThe level was not saved.\n", error.c_str());
        return false;
    }
    ctx.log.logMessage("Backup of the level's files: \"%s\"\n", generation->c_str());
    if (made != nullptr)
        *made = *generation;
    return true;
}

void discardBackup(AppContext& ctx, const fs::path& generation)
{
    if (generation.empty())
        return;
    removeFolder(generation);
    ctx.log.logMessage("No file of the level was replaced; the backup \"%s\" is removed again.\n", generation.c_str());
}

UndoOutcome undoLastSave(AppContext& ctx, const Level& level)
{
    MessageLog& log = ctx.log;
    const std::vector<BackupGeneration> generations = listBackups(level);
    if (generations.empty()) {
        log.logMessage("There is no backup of level \"%s\" to go back to.\n", level.name.c_str());
        return UndoOutcome::NothingToUndo;
    }
    const BackupGeneration& last = generations.back();
    log.logMessage("Going back to backup %d, made %s before: %s\n", last.number, last.when.c_str(), last.what.c_str());

    // The files in place become a generation of their own first, so that the undo can be undone.
    std::string error;
    const std::optional<fs::path> current =
        makeGeneration(level, "Undo: the files before going back to backup " + std::to_string(last.number), error);
    if (!current) {
        log.logMessage("ERROR: could not back up the level's files: %s\nNothing was changed.\n", error.c_str());
        return UndoOutcome::Failed;
    }
    log.logMessage("Backup of the level's files: \"%s\"\n", current->c_str());
    const fs::path note = backupFolderOf(level) / kUndoNote;
    const std::string number = std::to_string(last.number);
    if (!saveFileWhole(note, number.data(), number.size(), &error)) {
        log.logMessage("ERROR: could not start the undo: %s\nNothing was changed.\n", error.c_str());
        return UndoOutcome::Failed;
    }
    if (!restoreGeneration(level, last, error)) {
        log.logMessage("ERROR: %s\nThe undo is not complete; it is completed the next time the level is opened.\n",
                       error.c_str());
        return UndoOutcome::Failed;
    }
    removeFolder(last.folder);
    deleteFile(note);
    dropOldGenerations(level, std::max(backupGenerations(*ctx.settings), 1));
    log.logMessage("done.\n");
    verifyLevel(level, ctx.knownValues, ctx.ignoreTextures, printTo(log));
    return UndoOutcome::Restored;
}

bool finishInterruptedUndo(AppContext& ctx, const Level& level)
{
    const fs::path note = backupFolderOf(level) / kUndoNote;
    if (!fileExists(note))
        return false;
    const std::optional<int> number = generationNumber(fileText(note));
    const std::optional<BackupGeneration> generation = number ? generationNumbered(level, *number) : std::nullopt;
    std::string error;
    if (generation && !restoreGeneration(level, *generation, error)) {
        ctx.log.logMessage("ERROR: an interrupted undo of this level could not be completed: %s\n", error.c_str());
        return true;
    }
    if (generation)
        removeFolder(generation->folder);
    deleteFile(note);
    if (generation)
        ctx.log.logMessage("NOTE: an interrupted undo of this level was completed: its files are those of backup %d "
                           "again.\n",
                           *number);
    return true;
}

}  // namespace pondrel
