/*
 * Runs level verification without a window and reports the result as an exit status.
 * runVerifyCommand opens the level through an ActionCommand, whose context supplies the known
 * values, the ignored textures and the log that verifyLevel works with. addVerifyCommand ties the
 * command-line options to that call.
 */
#include "cli/VerifyCommand.h"

#include "cli/ActionCommand.h"
#include "cli/Subcommand.h"
#include "platform/Registry.h"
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
    // A level that could not be read is told apart first: errorPrinted says nothing useful about a
    // verification that never got its data.
    if (!outcome.levelRead)
        return kVerifyUnreadable;
    return outcome.errorPrinted ? kVerifyErrors : kVerifyClean;
}


Subcommand addVerifyCommand(CLI::App& app)
{
    struct Options {
        std::string level, base;
    };
    // Shared with the returned closure, because parsing writes into these strings after this
    // function has ended and the closure reads them later still.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("verify", "Verify a level as the Verify Level action does");
    command->footer(exitStatuses("  0  no ERROR line was printed\n"
                                 "  1  ERROR lines were printed\n"
                                 "  2  the level could not be chosen or its GRF read, or the command line is "
                                 "wrong"));
    command->add_option("LEVEL", options->level, "The level's scene file (LEVEL.scn)")->required();
    command->add_option("--base", options->base, kBaseHelp);
    return {command, [options] {
                return runVerifyCommand(options->level, baseDirectoryOf(options->base), winePrefix(), stdout, stderr);
            }};
}

}  // namespace pondrel
