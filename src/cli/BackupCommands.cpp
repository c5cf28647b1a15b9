/*
 * Registers the `backups` and `undo` subcommands with CLI11 and runs them. Each add function binds
 * the options to a shared struct and returns the command with a callback, which passes the parsed
 * values to a run function. That function opens the level through an ActionCommand, does its work,
 * calls finish and turns the outcome into an exit status. Listing opens the level read-only and so
 * takes no lock; undo opens it for a change.
 */
#include "cli/BackupCommands.h"

#include "actions/Backups.h"
#include "cli/ActionCommand.h"
#include "cli/Subcommand.h"
#include "platform/Registry.h"
#include "verify/LevelVerification.h"

namespace pondrel {

int runBackupsCommand(const std::string& levelPath, const std::filesystem::path& baseDirectory,
                      const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes)
{
    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    Level level;
    // No finish is needed here: open has already called it when the level could not be chosen.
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
    // Has to precede open, which takes the lock. The seconds become whole milliseconds: 1.5 gives
    // 1500, and 0.0004 is cut to 0.
    command.setLockWait(waitSeconds);
    Level level;
    if (!command.open(levelPath, level, false))
        return kCommandUnreadable;
    // The undo the user asked for is the one that was stopped: going back one more backup would
    // bring back the files that undo set aside.
    if (command.undoCompleted()) {
        // This path skips undoLastSave and its verification result, so the level is verified here
        // to settle the status.
        const bool errors =
            verifyLevel(level, command.ctx.knownValues, command.ctx.ignoreTextures, printTo(command.ctx.log)).errorPrinted;
        // Comes after the verification, so that the problem counts finish shows include its lines.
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
    // Reached only by a value outside the cases above, and treated as a failure.
    return kCommandUnreadable;
}


Subcommand addBackupsCommand(CLI::App& app)
{
    struct Options {
        std::string level, base;
    };
    // CLI11 fills these strings during the parse, after this function has returned. The callback's
    // copy of the pointer keeps them alive; a plain local would leave the options bound to dead
    // memory.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "backups", "List the kept backups of a level's files, with when each save was made and what it did");
    command->footer(exitStatuses("  0  listed (or none to list)\n"
                                 "  2  the level could not be chosen, or the command line is wrong"));
    command->add_option("LEVEL", options->level, "The level's scene file (LEVEL.scn)")->required();
    command->add_option("--base", options->base, kBaseHelp);
    // The base directory and the Wine prefix are worked out when the callback runs, not at
    // registration, when `base` is still empty.
    return {command, [options] {
                return runBackupsCommand(options->level, baseDirectoryOf(options->base), winePrefix(), stdout, stderr);
            }};
}

Subcommand addUndoCommand(CLI::App& app)
{
    struct Options {
        std::string level, base;
        // Stays 0 without --wait, so undo then does not wait for another program's lock.
        double wait = 0;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "undo", "Put the level's last backup back in place of its files (the files in place are kept as a backup "
                "first, so an undo can be undone)");
    command->footer(exitStatuses("  0  the last backup was put back, and the level verifies without ERROR\n"
                                 "  1  the level has no backup, or the verification printed ERROR lines\n"
                                 "  2  the level could not be chosen or locked, the last backup cannot be put back "
                                 "(nothing\n"
                                 "     was changed), a file could not be put back, or the command line is wrong"));
    command->add_option("LEVEL", options->level, "The level's scene file (LEVEL.scn)")->required();
    // A negative number such as -1 fails the parse, so the callback never sees it.
    command->add_option("--wait", options->wait, kWaitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
    command->add_option("--base", options->base, kBaseHelp);
    return {command, [options] {
                return runUndoCommand(options->level, options->wait, baseDirectoryOf(options->base), winePrefix(),
                                      stdout, stderr);
            }};
}

}  // namespace pondrel
