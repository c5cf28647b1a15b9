#include "cli/VerifyCommand.h"

#include "cli/ActionCommand.h"
#include "verify/LevelVerification.h"

namespace pondrel {

int runVerifyCommand(const std::string& scnPath, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes)
{
    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    Level level;
    // Verification only reads: read-only level files are fine.
    if (!command.open(scnPath, level, true))
        return kVerifyUnreadable;
    // The scene reader writes its progress lines straight to `out`, between the logged lines.
    const VerificationOutcome outcome =
        verifyLevel(level, command.ctx.knownValues, command.ctx.ignoreTextures, printTo(command.ctx.log), out);
    command.finish();
    if (!outcome.levelRead)
        return kVerifyUnreadable;
    return outcome.errorPrinted ? kVerifyErrors : kVerifyClean;
}

}  // namespace pondrel
