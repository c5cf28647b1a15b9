/*
 * Copies or moves a level to a new name by running the Rename Level action with its answers
 * prepared in advance. The subcommand's callback hands the parsed options to runRenameCommand,
 * which opens the level through an ActionCommand, stores the answers there and calls renameLevel.
 * The answers must be in place before that call, since the action asks its questions while it
 * runs. The exit status then comes from the action's outcome, its message log and the verification
 * of the new level.
 */
#include "cli/RenameCommand.h"

#include "actions/RenameLevel.h"
#include "cli/ActionCommand.h"
#include "cli/Subcommand.h"
#include "platform/Registry.h"

namespace pondrel {

int runRenameCommand(const RenameCommandOptions& options, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes)
{
    // The prompt keeps its preset "newlev" for an empty entry; a command line names the level.
    if (options.newName.empty()) {
        std::fprintf(boxes, "pondrel-cli rename: the new level name is empty\n");
        return kCommandUnreadable;
    }
    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    command.setLockWait(options.waitSeconds);
    Level level;
    // A copy only reads the level; a move removes its files.
    if (!command.open(options.level, level, !options.move))
        return kCommandUnreadable;
    // The answer rules read the choices at the moment a question is asked, so setting this after
    // open is early enough. With move true, the question about keeping the original files is
    // answered No.
    command.choices.move = options.move;
    command.ui.setPromptAnswer(options.newName);
    const RenameResult result = renameLevel(command.ctx, level);
    command.finish();
    if (result.outcome != RenameOutcome::Renamed)
        return kCommandUnreadable;
    // Either source is enough: a warning in the log gives kCommandProblems even when verification
    // found no errors.
    return command.ctx.log.problemsReported || result.verificationErrors ? kCommandProblems : kCommandClean;
}


Subcommand addRenameCommand(CLI::App& app)
{
    struct Options {
        RenameCommandOptions rename;
        std::string base;
    };
    auto options = std::make_shared<Options>();
    // A reference into the shared Options, so the parser fills the same object that the callback
    // later reads.
    RenameCommandOptions& rename = options->rename;
    CLI::App* command = app.add_subcommand(
        "rename", "Copy (or move) a level's files to a new level name and rewrite the names inside them, as Rename "
                  "Level does, then verify the new level");
    command->footer(exitStatuses("  0  renamed, and the new level verifies cleanly\n"
                                 "  1  renamed, with NOTE, WARNING or ERROR lines\n"
                                 "  2  nothing was renamed (the level could not be chosen, locked or read, "
                                 "the name was\n"
                                 "     refused, files of the new name exist), a copy, move or write failed,\n"
                                 "     or the command line is wrong"));
    command->add_option("LEVEL", rename.level, "The level's scene file (LEVEL.scn)")->required();
    command->add_option("NEW_NAME", rename.newName, "The new level name")->required();
    command->add_flag("--move", rename.move, "Move the files (by default they are copied)");
    command->add_option("--wait", rename.waitSeconds, kWaitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
    command->add_option("--base", options->base, kBaseHelp);
    return {command, [options] {
                // The base folder is worked out inside the callback because options->base is still
                // empty while the subcommand is being set up.
                return runRenameCommand(options->rename, baseDirectoryOf(options->base), winePrefix(), stdout, stderr);
            }};
}

}  // namespace pondrel
