#include "actions/GeometrySave.h"

#include <filesystem>

#include "actions/Backups.h"
#include "level/SceneCheck.h"
#include "level/SceneWriter.h"
#include "verify/LevelVerification.h"

namespace pondrel {

// What a stop can leave, step by step, is a level the game loads: the backup generation is made
// under a temporary name (the old level), then the GRF is written beside the old one and renamed
// over it (the old level, or the new one).
GeometrySave saveLevelGeometry(AppContext& ctx, const Level& level, SceneFile& scene, const LevelSnapshot& snapshot,
                               const std::string& what)
{
    MessageLog& log = ctx.log;
    // A scene the writer would refuse is refused before anything is kept or written.
    if (const Result<> writable = checkWritable(scene); !writable) {
        log.problemsReported = true;
        log.logMessage("ERROR: the level cannot be saved: %s.\nNothing was saved.\n", writable.message().c_str());
        return {GeometrySaveOutcome::Refused, false};
    }
    if (!checkLevelUnchanged(ctx, snapshot))
        return {GeometrySaveOutcome::Refused, false};
    std::filesystem::path backup;
    if (!backUpBeforeSaving(ctx, level, what, &backup))
        return {GeometrySaveOutcome::Failed, false};
    ctx.ui.showProgress({"Saving"});
    log.logMessage("Saving GRF \"%s\"...\n", level.grfPath.c_str());
    SceneWriter writer;
    if (const Result<> done = writer.write(scene, level.grfPath); !done) {
        log.problemsReported = true;
        log.logMessage("ERROR: could not save \"%s\": %s\nThe level's files are as they were.\n", level.grfPath.c_str(),
                       done.message().c_str());
        discardBackup(ctx, backup);
        return {GeometrySaveOutcome::Failed, false};
    }
    pruneBackups(ctx, level);
    log.logMessage("done.\n");
    ctx.ui.showProgress({"Verifying"});
    const bool errors = verifyLevel(level, ctx.knownValues, ctx.ignoreTextures, printTo(log)).errorPrinted;
    return {GeometrySaveOutcome::Saved, errors};
}

}  // namespace pondrel
