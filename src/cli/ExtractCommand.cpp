#include "cli/ExtractCommand.h"

#include "actions/ExtractModel.h"
#include "cli/ActionCommand.h"

namespace pondrel {

int runExtractCommand(const ExtractCommandOptions& options, const std::filesystem::path& baseDirectory,
                      const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes)
{
    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    Level level;
    if (!command.open(options.level, level, true))
        return kCommandUnreadable;
    command.ui.setPromptAnswer(options.instance);
    const std::filesystem::path folder =
        options.output.empty() ? command.ctx.baseDirectory : std::filesystem::path(options.output);
    const ExtractOutcome outcome = extractModel(command.ctx, level, folder, out);
    command.finish();
    switch (outcome) {
    case ExtractOutcome::Written: return kCommandClean;
    case ExtractOutcome::InstanceNotFound:
    case ExtractOutcome::NoBaseInstance: return kCommandProblems;
    case ExtractOutcome::Cancelled:
    case ExtractOutcome::NameRefused:
    case ExtractOutcome::LevelUnreadable:
    case ExtractOutcome::WriteFailed: return kCommandUnreadable;
    }
    return kCommandUnreadable;
}

}  // namespace pondrel
