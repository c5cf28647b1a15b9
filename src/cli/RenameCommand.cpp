#include "cli/RenameCommand.h"

#include "actions/RenameLevel.h"
#include "cli/ActionCommand.h"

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
    command.choices.move = options.move;
    command.ui.setPromptAnswer(options.newName);
    const RenameResult result = renameLevel(command.ctx, level);
    command.finish();
    if (result.outcome != RenameOutcome::Renamed)
        return kCommandUnreadable;
    return command.ctx.log.problemsReported || result.verificationErrors ? kCommandProblems : kCommandClean;
}

}  // namespace pondrel
