#include "actions/RenameLevel.h"

#include <optional>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "actions/Backups.h"
#include "actions/LevelLock.h"
#include "actions/LevelNameChange.h"
#include "actions/LevelSnapshot.h"
#include "actions/OptionDialogs.h"
#include "level/LevelPaths.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/SafeSave.h"
#include "textures/TextureDatabase.h"
#include "values/KnownValues.h"
#include "verify/LevelVerification.h"

namespace pondrel {
namespace {

// One file of the level and where it goes.
struct LevelFilePair {
    std::string from, to;
    // The SCN, GRF and PID are written whole from memory once the other files are in place, so
    // nothing of the old ones is copied.
    bool rewritten = false;
    // The old and the new path name one file: a terrain file that already has the new name.
    bool inPlace = false;
};

// Whether anything stands at a path, whatever its letter case: a file, a folder, or a link
// (followed or not, a link of the new name would lead the rename's writes elsewhere).
bool anythingAt(const std::string& path)
{
    return !path.empty() && entryKind(resolveCase(path)) != EntryKind::Missing;
}

std::string stemOf(const std::string& fileName)
{
    const auto dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

class RenameRun {
public:
    RenameRun(AppContext& ctx, const Level& level)
        : ctx_(ctx), log_(ctx.log), old_(level)
    {
    }

    RenameOutcome run();
    bool verificationErrors() const { return verificationErrors_; }

private:
    RenameOutcome cancelled();
    bool askToContinue();
    std::optional<std::string> askForNewName();
    Result<> checkNewName(const std::string& name) const;
    bool acceptNewName(const std::string& name);
    bool readLevel();
    std::string terrainFilePath();
    void makeNewLevel(const std::string& name, const std::string& oldWtdPath);
    void planFiles();
    bool refuseExistingLevel();
    bool buildNewLevel();
    bool placeFile(const LevelFilePair& pair);
    bool writeScn();
    bool writeGrfAndPid();
    void takeBackupsAlong();
    bool reportFailure(const char* what, const std::string& path, const std::string& error);
    void reportIncompleteNewLevel();
    bool removeOldFiles();

    AppContext& ctx_;
    MessageLog& log_;
    const Level& old_;
    std::string oldWtdPath_;  // the old level's terrain file; "" when its name is unusable
    SceneFile scene_;  // the old level's geometry, renamed and written as the new level's
    TextureDatabase textures_;
    Level new_;
    bool copy_ = true;
    std::vector<LevelFilePair> files_;
    std::vector<std::string> written_;  // files of the new level on disk, in the order written
    LevelSnapshot snapshot_;            // the old level's files as they were read
    LevelLock newLock_;                 // the new name's lock, held until the run ends
    bool backupsKept_ = true;           // a move took the old level's backups along (or it had none)
    bool verificationErrors_ = false;
};

RenameOutcome RenameRun::run()
{
    log_.logMessage("Loading level...\n");
    log_.logMessage("File: \"%s\"\n", old_.scnPath.c_str());
    log_.problemsReported = false;
    if (!askToContinue())
        return cancelled();
    const std::optional<std::string> answer = askForNewName();
    if (!answer)
        return cancelled();
    const std::string& name = *answer;
    if (!acceptNewName(name))
        return RenameOutcome::Refused;
    if (!readLevel())
        return RenameOutcome::LevelUnreadable;
    makeNewLevel(name, terrainFilePath());
    copy_ = ctx_.ui.showMessageBox(questionBox(QuestionId::KeepOriginalFiles)) == Answer::Yes;
    planFiles();
    if (!newLock_.take(ctx_, new_))
        return RenameOutcome::Refused;
    if (!refuseExistingLevel())
        return RenameOutcome::Refused;
    if (!checkLevelUnchanged(ctx_, snapshot_))
        return RenameOutcome::Failed;
    if (!buildNewLevel()) {
        reportIncompleteNewLevel();
        return RenameOutcome::Failed;
    }
    // The new level is complete on disk; a move now takes the old level's backups along and the
    // old names away.
    if (!copy_)
        takeBackupsAlong();
    const bool finished = copy_ || removeOldFiles();
    if (finished)
        log_.logMessage("done.\n");
    verificationErrors_ = verifyLevel(new_, ctx_.knownValues, ctx_.ignoreTextures, printTo(log_)).errorPrinted;
    return finished ? RenameOutcome::Renamed : RenameOutcome::Failed;
}

RenameOutcome RenameRun::cancelled()
{
    log_.logMessage("Rename level cancelled.\n");
    return RenameOutcome::Cancelled;
}

bool RenameRun::askToContinue()
{
    return ctx_.ui.showMessageBox(questionBox(QuestionId::RenameWarning)) == Answer::Yes;
}

std::optional<std::string> RenameRun::askForNewName()
{
    return promptForText(ctx_, "Enter name of new level:", "newlev");
}

// The new name becomes the stem of every file of the level, so it must be a plain file name in
// the level's folder. Whether it can be used, and if not, why.
Result<> RenameRun::checkNewName(const std::string& name) const
{
    if (Result<> plain = checkPlainFileName(name); !plain)
        return plain;
    // The files would be copied onto themselves, or moved and then removed.
    if (toLowerAscii(name) == toLowerAscii(old_.name))
        return Error("that is the level's own name, letter case aside");
    // A level's name is what its scene file's name holds before the last "-": a level named so
    // could not be chosen again under its name.
    if (name.find('-') != std::string::npos)
        return Error("a level name cannot hold a \"-\"");
    if (!isPlainFileName(name + "-130.pid"))
        return Error("the level's file names would be longer than 255 bytes");
    const std::string grf = replaceFileName(old_.grfPath, name);
    if (linuxToWindowsPath(std::filesystem::absolute(grf), ctx_.winePrefix).size() > kMaxScnGrfPath)
        return Error("the path of the new GRF would be longer than the " + std::to_string(kMaxScnGrfPath) +
                     " bytes an SCN holds");
    return {};
}

// A refused name is reported before anything is read or written.
bool RenameRun::acceptNewName(const std::string& name)
{
    const Result<> usable = checkNewName(name);
    if (usable)
        return true;
    log_.problemsReported = true;
    log_.logMessage("ERROR: cannot rename the level to \"%s\": %s.\nNothing was renamed.\n", name.c_str(),
                    usable.message().c_str());
    return false;
}

// The GRF is read into the run's scene, the PID for its texture identifiers. A level that cannot
// be read whole is not renamed: writing what could be read would lose the rest.
bool RenameRun::readLevel()
{
    snapshot_ = LevelSnapshot::of(old_);
    SceneReader reader;
    if (const Result<> read = reader.read(scene_, old_.grfPath); !read) {
        scene_.clear();
        log_.problemsReported = true;
        log_.logMessage("ERROR: could not read the level's GRF \"%s\": %s\nNothing was renamed.\n",
                        old_.grfPath.c_str(), read.message().c_str());
        return false;
    }
    if (const Result<> read = textures_.readPid(old_.pidPath); !read) {
        log_.problemsReported = true;
        log_.logMessage("ERROR: could not read the level's PID \"%s\": %s\nNothing was renamed.\n",
                        old_.pidPath.c_str(), read.message().c_str());
        return false;
    }
    return true;
}

// The terrain data file: the "File" value of the last terrain placement mesh (by default, and
// without such a mesh, the GRF's name) + ".wtd", in the GRF's folder. The value comes from the
// level's file: one that is not a plain file name would reach outside the folder, so no terrain
// file is taken then ("").
std::string RenameRun::terrainFilePath()
{
    const auto [directory, grfFile] = splitPath(old_.grfPath);
    const Mesh* terrain = nullptr;
    for (const auto& mesh : scene_.meshes) {
        if (getMeshClassName(*mesh) == "TerrainPlacement")
            terrain = mesh.get();
    }
    const std::string stem = stemOf(grfFile);
    if (terrain == nullptr)
        return directory + stem + ".wtd";
    const std::string name = getStringValue(terrain->values.get(), "File", stem);
    Result<> plain = checkPlainFileName(name);
    if (plain)
        plain = checkPlainFileName(name + ".wtd");
    if (!plain) {
        log_.problemsReported = true;
        log_.logMessage("WARNING: the terrain file name \"%s\" of mesh %s is not a file name in the level's folder "
                        "(%s); no terrain file is copied.\n",
                        name.c_str(), terrain->name.c_str(), plain.message().c_str());
        return {};
    }
    return directory + name + ".wtd";
}

void RenameRun::makeNewLevel(const std::string& name, const std::string& oldWtdPath)
{
    new_.name = name;
    new_.scnPath = replaceFileName(old_.scnPath, name);
    new_.grfPath = replaceFileName(old_.grfPath, name);
    new_.pidPath = replaceFileName(old_.pidPath, name + "-130");
    new_.swpPath = replaceFileName(old_.swpPath, name + "-130");
    new_.spzPath = replaceFileName(old_.spzPath, name + "-130");
    new_.wtdPath = replaceFileName(oldWtdPath, name);
    oldWtdPath_ = oldWtdPath;
}

void RenameRun::planFiles()
{
    auto add = [this](const std::string& from, const std::string& to, bool rewritten) {
        if (to.empty())
            return;
        LevelFilePair pair{from, to, rewritten, false};
        // Only the terrain file can already carry the new name (its name is the "File" value,
        // not the level's); the other names differ from the old ones by more than letter case.
        pair.inPlace = toLowerAscii(from) == toLowerAscii(to) && isSameFile(from, to);
        files_.push_back(pair);
    };
    add(old_.grfPath, new_.grfPath, true);
    add(old_.scnPath, new_.scnPath, true);
    add(old_.pidPath, new_.pidPath, true);
    add(old_.swpPath, new_.swpPath, false);
    add(old_.spzPath, new_.spzPath, false);
    add(oldWtdPath_, new_.wtdPath, false);
}

// A rename never goes over another level. Its texture pages would be replaced, and neither a
// backup of its index nor its own backups would then describe the pages in place: the level could
// not be brought back whole. So files of the new name (a stale SPZ among them, which would make
// the game rebuild the pages from it) and backups of that name refuse the rename; the user
// removes or renames that level first.
bool RenameRun::refuseExistingLevel()
{
    std::vector<std::string> taken;
    for (const LevelFilePair& pair : files_)
        if (!pair.inPlace && anythingAt(pair.to))
            taken.push_back(resolveCase(pair.to).string());
    if (old_.spzPath.empty()) {
        const auto [directory, pidFile] = splitPath(new_.pidPath);
        const std::string stale = directory + stemOf(pidFile) + ".spz";
        if (anythingAt(stale))
            taken.push_back(resolveCase(stale).string());
    }
    const std::filesystem::path backups = backupFolderOf(new_);
    if (entryKind(backups) != EntryKind::Missing)
        taken.push_back(backups.string());
    if (taken.empty())
        return true;
    log_.problemsReported = true;
    log_.logMessage("ERROR: there is already a level \"%s\"; Pondrel does not rename a level over another one, "
                    "whose texture pages could then not be brought back. Remove or rename it first:\n",
                    new_.name.c_str());
    for (const std::string& path : taken)
        log_.logMessage("  \"%s\"\n", path.c_str());
    log_.logMessage("Nothing was renamed.\n");
    return false;
}

// What a stop (a crash, a kill, a full disk) can leave, step by step. The old level is never
// touched before the new one is complete, so at least one complete level always remains:
//   1. the new level's SWP, SPZ and terrain file are copied (each written beside its name and
//      renamed into place) or, for a move, linked: the old level, whole; of the new, some files;
//   2. the new SCN, then the GRF and the PID are written whole: still the old level, whole;
//   3. for a move, the old level's backups are written anew under the new name, each generation
//      made complete under a temporary name: the new level, whole, and the old one;
//   4. for a move, the old names are removed: the new level, whole (and what is left of the old).
// No file of another level is ever replaced: a new name that has files refuses the rename.
bool RenameRun::buildNewLevel()
{
    log_.logMessage(copy_ ? "Copying files to new level name \"%s\"...\n" : "Moving files to new level name \"%s\"...\n",
                    new_.name.c_str());
    for (const LevelFilePair& pair : files_) {
        // A file the level does not have (a terrain file it never had) is skipped.
        if (pair.rewritten || pair.inPlace || !pathExists(pair.from))
            continue;
        if (!placeFile(pair))
            return false;
        written_.push_back(pair.to);
    }
    if (!writeScn())
        return false;
    log_.logMessage("Updating texture names in GRF \"%s\"...\n", new_.grfPath.c_str());
    log_.logMessage("Updating texture references in PID \"%s\"...\n", new_.pidPath.c_str());
    LevelNameChange(old_.name, new_.name).apply(scene_, textures_, &log_);
    return writeGrfAndPid();
}

// Copies one file to its new name. A move gives the file its new name as a second link, which
// costs nothing and leaves the old name in place until the new level is complete; where the file
// system cannot link, the file is copied.
bool RenameRun::placeFile(const LevelFilePair& pair)
{
    if (!copy_ && linkFileReplacing(pair.from, pair.to))
        return true;
    const Result<> copied = copyFileWhole(pair.from, pair.to);
    if (copied)
        return true;
    log_.problemsReported = true;
    log_.logMessage("ERROR: could not %s \"%s\" to \"%s\": %s\n", copy_ ? "copy" : "move", pair.from.c_str(),
                    pair.to.c_str(), copied.message().c_str());
    return false;
}

bool RenameRun::writeScn()
{
    log_.logMessage("Updating SCN \"%s\"...\n", new_.scnPath.c_str());
    if (const Result<> written = writeLevelScnFor(new_, ctx_.winePrefix); !written)
        return reportFailure("write", new_.scnPath, written.message());
    written_.push_back(new_.scnPath);
    return true;
}

bool RenameRun::writeGrfAndPid()
{
    SceneWriter writer;
    if (const Result<> done = writer.write(scene_, new_.grfPath); !done)
        return reportFailure("write", new_.grfPath, done.message());
    written_.push_back(new_.grfPath);
    if (const Result<> done = textures_.writePid(new_.pidPath); !done)
        return reportFailure("write", new_.pidPath, done.message());
    written_.push_back(new_.pidPath);
    return true;
}

void RenameRun::takeBackupsAlong()
{
    if (listBackups(old_).empty())
        return;
    log_.logMessage("Moving the backups of level \"%s\" to \"%s\"...\n", old_.name.c_str(),
                    backupFolderOf(new_).c_str());
    const std::string grfAsGameSees = linuxToWindowsPath(std::filesystem::absolute(new_.grfPath), ctx_.winePrefix);
    backupsKept_ = moveBackups(ctx_, old_, new_, grfAsGameSees, [this](SceneFile& scene, TextureDatabase& textures) {
        LevelNameChange(old_.name, new_.name).apply(scene, textures, nullptr);
    });
}

bool RenameRun::reportFailure(const char* what, const std::string& path, const std::string& error)
{
    log_.problemsReported = true;
    log_.logMessage("ERROR: could not %s \"%s\": %s\n", what, path.c_str(), error.c_str());
    return false;
}

void RenameRun::reportIncompleteNewLevel()
{
    log_.logMessage("The rename stopped. The level \"%s\" is complete and unchanged.\n", old_.name.c_str());
    if (written_.empty()) {
        log_.logMessage("No file of the new level \"%s\" was written.\n", new_.name.c_str());
        return;
    }
    log_.logMessage("The new level \"%s\" is incomplete; written so far:\n", new_.name.c_str());
    for (const std::string& path : written_)
        log_.logMessage("  \"%s\"\n", path.c_str());
}

// The end of a move: the new level is complete on disk, the old names go.
bool RenameRun::removeOldFiles()
{
    bool removed = true;
    for (const LevelFilePair& pair : files_) {
        if (pair.inPlace || !pathExists(pair.from))
            continue;
        if (const Result<> deleted = deleteFile(pair.from); !deleted)
            removed = reportFailure("remove", pair.from, deleted.message());
    }
    if (!removed)
        log_.logMessage("The new level \"%s\" is complete; the files above are still there under the old name.\n",
                        new_.name.c_str());
    // The backups that could not all be taken along stay with the old name.
    if (removed && backupsKept_) {
        const std::filesystem::path backups = backupFolderOf(old_);
        if (const Result<> gone = removeFolder(backups); entryKind(backups) == EntryKind::Folder && !gone)
            removed = reportFailure("remove", backups.string(), gone.message());
    }
    return removed;
}

}  // namespace

RenameResult renameLevel(AppContext& ctx, const Level& level)
{
    RenameRun run(ctx, level);
    RenameResult result;
    result.outcome = run.run();
    result.verificationErrors = run.verificationErrors();
    return result;
}

}  // namespace pondrel
