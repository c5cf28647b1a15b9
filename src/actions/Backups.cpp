#include "actions/Backups.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_set>

#include "actions/ActionSettings.h"
#include "level/LevelPaths.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "platform/FileBytes.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/SafeSave.h"
#include "textures/TextureId.h"
#include "verify/LevelVerification.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

const char* const kAboutFile = "save.txt";
const char* const kUndoNote = "undo-in-progress";
const char* const kPartial = ".partial";

// A generation's number from its folder name: digits only, 1 to kMaxGenerationNumber.
std::optional<int> generationNumber(std::string_view name)
{
    int number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size() || number <= 0 || number > kMaxGenerationNumber)
        return std::nullopt;
    return number;
}

// A small text file of the backups (what a save did, the undo note); "" when missing. Never read
// through a link, and never from a pipe or a device.
std::string fileText(const fs::path& path)
{
    return readFileBytes<std::string>(path, 4096, nullptr, Links::Refuse).value_or("");
}

// The level's files that saves replace whole, as (path in the level's folder, name in a
// generation), in the order scene, geometry, texture index.
std::vector<std::pair<std::string, std::string>> wholeFiles(const Level& level)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string* path : {&level.scnPath, &level.grfPath, &level.pidPath})
        files.emplace_back(*path, fileNamePart(*path));
    return files;
}

// The backups folder, when it is a real folder (a link would lead outside the level).
std::optional<fs::path> realBackupFolder(const Level& level)
{
    fs::path folder = backupFolderOf(level);
    if (entryKind(folder) != EntryKind::Folder)
        return std::nullopt;
    return folder;
}

// Drops the oldest generations beyond `keep`, with a WARNING line for one that cannot be removed.
void dropOldGenerations(AppContext& ctx, const Level& level, int keep)
{
    const std::vector<BackupGeneration> generations = listBackups(level);
    for (std::size_t i = 0; i + static_cast<std::size_t>(std::max(keep, 0)) < generations.size(); ++i) {
        if (const Result<> removed = removeFolder(generations[i].folder); !removed) {
            ctx.log.problemsReported = true;
            ctx.log.logMessage("WARNING: the old backup \"%s\" could not be removed: %s\n",
                               generations[i].folder.c_str(), removed.message().c_str());
        }
    }
}

// A new generation of the level's files as they are now, complete under the temporary name
// "N.partial", or why it cannot be made. Folders "*.partial" left by a stop are removed first: a
// generation is only made by the holder of the level's lock.
Result<fs::path> makePartialGeneration(const Level& level, const std::string& what, int& number)
{
    const fs::path folder = backupFolderOf(level);
    if (const Result<> made = makeFolder(folder); !made)
        return made.error().within("cannot make the folder " + folder.string());
    number = 0;
    for (const std::string& name : listFolders(folder)) {
        if (name.ends_with(kPartial)) {
            if (const Result<> removed = removeFolder(folder / name); !removed)
                return removed.error().within("cannot remove the unfinished backup " + (folder / name).string());
        } else if (const auto n = generationNumber(name)) {
            number = std::max(number, *n);
        }
    }
    if (number >= kMaxGenerationNumber)
        return Error("the backups in " + folder.string() + " are numbered up to the largest number Pondrel gives", 0,
                     folder);
    ++number;
    const fs::path partial = folder / (std::to_string(number) + kPartial);
    auto fail = [&](const Error& why) {
        [[maybe_unused]] const Result<> removed = removeFolder(partial);
        return why;
    };
    if (const Result<> made = makeFolder(partial); !made)
        return fail(made.error().within("cannot make the folder " + partial.string()));
    for (const auto& [path, name] : wholeFiles(level)) {
        if (const Result<> kept = linkOrCopyFile(path, partial / name); !kept)
            return fail(kept.error().within("cannot keep " + path + " in " + partial.string()));
    }
    const std::string about = localTimeNow() + "\n" + what + "\n";
    if (const Result<> saved = saveFileWhole(partial / kAboutFile, about.data(), about.size(), Links::Refuse); !saved)
        return fail(saved.error());
    return partial;
}

// Renames a complete "N.partial" to "N".
Result<fs::path> completeGeneration(const fs::path& partial, int number)
{
    const fs::path complete = partial.parent_path() / std::to_string(number);
    if (const Result<> renamed = renameDurably(partial, complete); !renamed) {
        [[maybe_unused]] const Result<> removed = removeFolder(partial);
        return renamed.error().within("cannot rename " + partial.string() + " to " + complete.string());
    }
    return complete;
}

std::unordered_set<std::uint32_t> indexIds(const fs::path& pid)
{
    std::unordered_set<std::uint32_t> ids;
    TextureDatabase db;
    if (db.readPid(pid).ok())
        for (const TextureEntry& entry : db.entries)
            ids.insert(entry.textureId);
    return ids;
}

// Reads a generation whole, as `checkGeneration` describes; the scene is kept for the order in
// which the files go back.
Result<> readGeneration(const Level& level, const BackupGeneration& generation, SceneFile& scene)
{
    for (const auto& [path, name] : wholeFiles(level)) {
        const fs::path file = generation.folder / name;
        switch (entryKind(file)) {
        case EntryKind::File: break;
        case EntryKind::Missing: return Error("it has no \"" + name + "\"", 0, file);
        case EntryKind::Link: return Error("its \"" + name + "\" is a symbolic link", 0, file);
        case EntryKind::Folder: return Error("its \"" + name + "\" is a folder", 0, file);
        case EntryKind::Other: return Error("its \"" + name + "\" is not a regular file", 0, file);
        }
    }
    const std::string scnName = fileNamePart(level.scnPath), grfName = fileNamePart(level.grfPath);
    const std::string pidName = fileNamePart(level.pidPath);
    SceneReader reader(nullptr);
    LevelScn scn;
    if (const Result<> read = reader.readLevelScn(generation.folder / scnName, scn); !read)
        return read.error().within("its \"" + scnName + "\" does not read");
    if (const Result<> read = reader.read(scene, generation.folder / grfName); !read)
        return read.error().within("its \"" + grfName + "\" does not read");
    TextureDatabase pid;
    if (const Result<> read = pid.readPid(generation.folder / pidName); !read)
        return read.error().within("its \"" + pidName + "\" does not read");
    return {};
}

// Puts a checked generation's files in place of the level's. Each file is replaced whole; their
// order keeps the level loadable after every step: when the texture index in place already holds
// every texture the generation's scene names, the scene goes back first and the index last;
// otherwise the index goes first (its textures' pixels are all still in the pages, which are only
// written where no kept index has textures) and the scene follows. Where a level's name is a
// symbolic link, the file it leads to is the one replaced, as a save replaces it.
Result<> restoreGeneration(const Level& level, const BackupGeneration& generation, const SceneFile& scene)
{
    const std::unordered_set<std::uint32_t> inPlace = indexIds(level.pidPath);
    bool sceneFirst = true;
    for (const auto& mesh : scene.meshes)
        for (const Material& material : mesh->materials)
            if (!material.colourMap.empty() && !inPlace.contains(materialTextureId(*mesh, material)))
                sceneFirst = false;
    std::vector<std::pair<std::string, std::string>> files = wholeFiles(level);  // SCN, GRF, PID
    if (!sceneFirst)
        std::reverse(files.begin(), files.end());
    for (const auto& [path, name] : files) {
        const fs::path target = followLinks(resolveCase(path));
        const fs::path incoming = target.parent_path() / ("." + name + ".pondrel-undo");
        (void)deleteFile(incoming);  // left by a stop, if anything
        Result<> put = linkOrCopyFile(generation.folder / name, incoming);
        if (put)
            put = renameDurably(incoming, target);
        if (!put) {
            (void)deleteFile(incoming);
            return put.error().within("cannot put back " + target.string());
        }
    }
    return {};
}

std::optional<BackupGeneration> generationNumbered(const Level& level, int number)
{
    for (const BackupGeneration& generation : listBackups(level))
        if (generation.number == number)
            return generation;
    return std::nullopt;
}

// The note of an undo: the number of the generation being put back and the number of the one
// that keeps the files it replaces (0 in a note of an older version, which wrote only the first).
struct UndoNote {
    int target = 0;
    int keeper = 0;
};

std::optional<UndoNote> parseUndoNote(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const auto space = text.find(' ');
    UndoNote note;
    const auto target = generationNumber(text.substr(0, space));
    if (!target)
        return std::nullopt;
    note.target = *target;
    if (space == std::string_view::npos)
        return note;
    const auto keeper = generationNumber(text.substr(space + 1));
    if (!keeper)
        return std::nullopt;
    note.keeper = *keeper;
    return note;
}

// The end of an undo, once the files are back: the generation that was put back is renamed out
// of the list first (so that a stop leaves it as a folder the next save removes, never as a
// generation to put back again), then the note goes, then the folder.
Result<> retireGeneration(const fs::path& folder, const fs::path& note)
{
    const fs::path retired = folder.parent_path() / (folder.filename().string() + ".undone" + kPartial);
    if (const Result<> renamed = renameDurably(folder, retired); !renamed)
        return renamed;
    if (entryKind(note) != EntryKind::Missing) {
        if (const Result<> removed = deleteFile(note); !removed)
            return removed.error().within("cannot remove " + note.string());
    }
    return removeFolder(retired);
}

// Completes the steps of an undo from its note on: the generation that keeps the replaced files
// into place, the target's files back, the target retired.
Result<> completeUndo(const Level& level, const UndoNote& note, const fs::path& notePath)
{
    const fs::path folder = backupFolderOf(level);
    if (note.keeper != 0) {
        const fs::path partial = folder / (std::to_string(note.keeper) + kPartial);
        if (entryKind(partial) == EntryKind::Folder && entryKind(folder / std::to_string(note.keeper)) == EntryKind::Missing) {
            if (const Result<fs::path> completed = completeGeneration(partial, note.keeper); !completed)
                return completed.error();
        }
    }
    const std::optional<BackupGeneration> target = generationNumbered(level, note.target);
    if (!target) {
        // Retired already: the files were all back. Only the note is left.
        if (const Result<> removed = deleteFile(notePath); !removed)
            return removed.error().within("cannot remove " + notePath.string());
        return {};
    }
    SceneFile scene;
    if (const Result<> read = readGeneration(level, *target, scene); !read)
        return read.error().within("backup " + std::to_string(note.target) + " cannot be put back");
    if (const Result<> restored = restoreGeneration(level, *target, scene); !restored)
        return restored;
    return retireGeneration(target->folder, notePath);
}

}  // namespace

fs::path backupFolderOf(const Level& level)
{
    // The level's folder as it is on disk (the level's paths are lower-cased).
    return resolveCase(fs::path(splitPath(level.scnPath).first)) / (level.name + ".pondrel-backups");
}

int backupGenerations(const ProfileFile& settings)
{
    return std::max(0, readSetting(settings, kBackupGenerations));
}

std::vector<BackupGeneration> listBackups(const Level& level)
{
    std::vector<BackupGeneration> generations;
    const std::optional<fs::path> folder = realBackupFolder(level);
    if (!folder)
        return generations;
    for (const std::string& name : listFolders(*folder)) {
        const auto number = generationNumber(name);
        if (!number)
            continue;
        BackupGeneration generation{*number, *folder / name, "", ""};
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

Result<> checkGeneration(const Level& level, const BackupGeneration& generation)
{
    SceneFile scene;
    return readGeneration(level, generation, scene);
}

std::vector<TextureEntry> keptTextureLevels(const Level& level)
{
    std::vector<TextureEntry> levels;
    const std::string pidName = fileNamePart(level.pidPath);
    for (const BackupGeneration& generation : listBackups(level)) {
        TextureDatabase db;
        if (entryKind(generation.folder / pidName) == EntryKind::File && db.readPid(generation.folder / pidName).ok())
            levels.insert(levels.end(), db.entries.begin(), db.entries.end());
    }
    return levels;
}

Result<fs::path> keepBackup(const Level& level, const std::string& what)
{
    int number = 0;
    const Result<fs::path> partial = makePartialGeneration(level, what, number);
    if (!partial)
        return partial;
    return completeGeneration(*partial, number);
}

bool backUpBeforeSaving(AppContext& ctx, const Level& level, const std::string& what, fs::path* made)
{
    if (backupGenerations(*ctx.settings) == 0)
        return true;
    const Result<fs::path> generation = keepBackup(level, what);
    if (!generation) {
        ctx.log.problemsReported = true;
        ctx.log.logMessage("ERROR: could not back up the level's files: %s\nThe level was not saved.\n",
                           generation.message().c_str());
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
    if (const Result<> removed = removeFolder(generation); !removed) {
        ctx.log.problemsReported = true;
        ctx.log.logMessage("WARNING: no file of the level was replaced, but its backup \"%s\" could not be removed: "
                           "%s\n",
                           generation.c_str(), removed.message().c_str());
        return;
    }
    ctx.log.logMessage("No file of the level was replaced; the backup \"%s\" is removed again.\n", generation.c_str());
}

void pruneBackups(AppContext& ctx, const Level& level)
{
    const int keep = backupGenerations(*ctx.settings);
    if (keep > 0)
        dropOldGenerations(ctx, level, keep);
}

namespace {

// One generation of `from` written as generation `generation.number` of `to`.
Result<> moveGeneration(const Level& from, const Level& to, const BackupGeneration& generation,
                      const std::string& grfAsGameSees,
                      const std::function<void(SceneFile&, TextureDatabase&)>& convert)
{
    SceneFile scene;
    if (const Result<> read = readGeneration(from, generation, scene); !read)
        return read;
    TextureDatabase pid;
    if (const Result<> read = pid.readPid(generation.folder / fileNamePart(from.pidPath)); !read)
        return read;
    convert(scene, pid);
    const fs::path folder = backupFolderOf(to);
    if (const Result<> made = makeFolder(folder); !made)
        return made;
    const fs::path partial = folder / (std::to_string(generation.number) + kPartial);
    if (const Result<> made = makeFolder(partial); !made)
        return made;
    SceneWriter writer(nullptr);
    const std::string about = fileText(generation.folder / kAboutFile);
    Result<> written = writer.write(scene, partial / fileNamePart(to.grfPath));
    if (written)
        written = writer.writeLevelScn(partial / fileNamePart(to.scnPath), grfAsGameSees);
    if (written)
        written = pid.writePid(partial / fileNamePart(to.pidPath));
    if (written)
        written = saveFileWhole(partial / kAboutFile, about.data(), about.size(), Links::Refuse);
    if (!written) {
        [[maybe_unused]] const Result<> removed = removeFolder(partial);
        return written;
    }
    if (const Result<fs::path> completed = completeGeneration(partial, generation.number); !completed)
        return completed.error();
    return {};
}

}  // namespace

bool moveBackups(AppContext& ctx, const Level& from, const Level& to, const std::string& grfAsGameSees,
                 const std::function<void(SceneFile&, TextureDatabase&)>& convert)
{
    bool all = true;
    for (const BackupGeneration& generation : listBackups(from)) {
        if (const Result<> moved = moveGeneration(from, to, generation, grfAsGameSees, convert); !moved) {
            ctx.log.problemsReported = true;
            ctx.log.logMessage("WARNING: backup %d (\"%s\") could not be taken along: %s\n", generation.number,
                               generation.folder.c_str(), moved.message().c_str());
            all = false;
        }
    }
    if (!all)
        ctx.log.logMessage("The backups of level \"%s\" stay in \"%s\".\n", from.name.c_str(),
                           backupFolderOf(from).c_str());
    return all;
}

UndoResult undoLastSave(AppContext& ctx, const Level& level)
{
    MessageLog& log = ctx.log;
    const std::vector<BackupGeneration> generations = listBackups(level);
    if (generations.empty()) {
        log.logMessage("There is no backup of level \"%s\" to go back to.\n", level.name.c_str());
        return {UndoOutcome::NothingToUndo, false};
    }
    const BackupGeneration& last = generations.back();
    log.logMessage("Going back to backup %d, made %s before: %s\n", last.number, last.when.c_str(), last.what.c_str());
    SceneFile scene;
    if (const Result<> read = readGeneration(level, last, scene); !read) {
        log.problemsReported = true;
        log.logMessage("ERROR: backup %d (\"%s\") cannot be put back: %s.\nNothing was changed.\n", last.number,
                       last.folder.c_str(), read.message().c_str());
        return {UndoOutcome::Refused, false};
    }

    // The files in place become a generation of their own first, so that the undo can be undone.
    // It is made under its temporary name and only named once the note records the undo: a stop
    // at any step then leaves either no trace of the undo, or a note that completes it.
    int keeper = 0;
    const Result<fs::path> partial = makePartialGeneration(
        level, "Undo: the files before going back to backup " + std::to_string(last.number), keeper);
    if (!partial) {
        log.logMessage("ERROR: could not back up the level's files: %s\nNothing was changed.\n",
                       partial.message().c_str());
        return {UndoOutcome::Failed, false};
    }
    const fs::path note = backupFolderOf(level) / kUndoNote;
    const std::string noteText = std::to_string(last.number) + " " + std::to_string(keeper) + "\n";
    if (const Result<> started = saveFileWhole(note, noteText.data(), noteText.size(), Links::Refuse); !started) {
        [[maybe_unused]] const Result<> removed = removeFolder(*partial);
        log.logMessage("ERROR: could not start the undo: %s\nNothing was changed.\n", started.message().c_str());
        return {UndoOutcome::Failed, false};
    }
    const Result<fs::path> current = completeGeneration(*partial, keeper);
    Result<> done = current ? Result<>() : Result<>(current.error());
    if (current)
        log.logMessage("Backup of the level's files: \"%s\"\n", current->c_str());
    if (done)
        done = restoreGeneration(level, last, scene);
    if (!done) {
        log.problemsReported = true;
        log.logMessage("ERROR: %s\nThe undo is not complete; it is completed the next time the level is opened for a "
                       "change.\n",
                       done.message().c_str());
        return {UndoOutcome::Failed, false};
    }
    if (const Result<> retired = retireGeneration(last.folder, note); !retired) {
        log.problemsReported = true;
        log.logMessage("WARNING: the files of backup %d are back, but the backup could not be removed: %s\n",
                       last.number, retired.message().c_str());
    }
    // Never the generation just made: it is the only way back to the files before the undo.
    pruneBackups(ctx, level);
    log.logMessage("done.\n");
    const bool errors = verifyLevel(level, ctx.knownValues, ctx.ignoreTextures, printTo(log)).errorPrinted;
    return {UndoOutcome::Restored, errors};
}

UndoCompletion finishInterruptedUndo(AppContext& ctx, const Level& level)
{
    const fs::path note = backupFolderOf(level) / kUndoNote;
    const EntryKind kind = entryKind(note);
    if (kind == EntryKind::Missing)
        return UndoCompletion::None;
    auto failed = [&](const std::string& why) {
        ctx.log.problemsReported = true;
        ctx.log.logMessage("ERROR: an interrupted undo of this level could not be completed: %s\nNothing else is done "
                           "to the level until it is.\n",
                           why.c_str());
        return UndoCompletion::Failed;
    };
    if (kind != EntryKind::File || entryKind(backupFolderOf(level)) != EntryKind::Folder)
        return failed("its note \"" + note.string() + "\" is not a file Pondrel wrote; remove it to go on");
    const std::optional<UndoNote> parsed = parseUndoNote(fileText(note));
    if (!parsed)
        return failed("its note \"" + note.string() + "\" names no backup; remove it to go on");
    if (const Result<> completed = completeUndo(level, *parsed, note); !completed)
        return failed(completed.message());
    ctx.log.logMessage("An undo of this level that was stopped has been completed: its files are those of backup %d "
                       "again.\n",
                       parsed->target);
    return UndoCompletion::Completed;
}

}  // namespace pondrel
