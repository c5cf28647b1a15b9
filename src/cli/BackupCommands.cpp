#include "cli/BackupCommands.h"

#include "actions/Backups.h"
#include "cli/ActionCommand.h"
#include "verify/LevelVerification.h"

namespace pondrel {

int runBackupsCommand(const std::string& levelPath, const std::filesystem::path& baseDirectory,
                      const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes)
{
    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    Level level;
    if (!command.open(levelPath, level, true))
        return kCommandUnreadable;
    const std::vector<BackupGeneration> generations = listBackups(level);
    std::fprintf(out, "Backups of level \"%s\" in \"%s\":\n", level.name.c_str(), backupFolderOf(level).c_str());
    if (generations.empty())
        std::fprintf(out, "  none\n");
    for (const BackupGeneration& generation : generations)
        std::fprintf(out, "  %d  %s  %s\n", generation.number, generation.when.c_str(), generation.what.c_str());
    command.finish();
    return kCommandClean;
}

int runUndoCommand(const std::string& levelPath, double waitSeconds, const std::filesystem::path& baseDirectory,
                   const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes)
{
    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    command.setLockWait(waitSeconds);
    Level level;
    if (!command.open(levelPath, level, false))
        return kCommandUnreadable;
    // The undo the user asked for is the one that was stopped: going back one more backup would
    // bring back the files that undo set aside.
    if (command.undoCompleted()) {
        const bool errors =
            verifyLevel(level, command.ctx.knownValues, command.ctx.ignoreTextures, printTo(command.ctx.log)).errorPrinted;
        command.finish();
        return errors ? kCommandProblems : kCommandClean;
    }
    const UndoResult result = undoLastSave(command.ctx, level);
    command.finish();
    switch (result.outcome) {
    case UndoOutcome::Restored: return result.verificationErrors ? kCommandProblems : kCommandClean;
    case UndoOutcome::NothingToUndo: return kCommandProblems;
    case UndoOutcome::Refused:
    case UndoOutcome::Failed: return kCommandUnreadable;
    }
    return kCommandUnreadable;
}

}  // namespace pondrel
