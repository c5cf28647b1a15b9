/*
 * Runs the Update SWP action from the command line and turns its outcome into an exit status.
 * runUpdateSwpCommand puts the answers a user would give in windows, the texture folder and the
 * force choice, into an ActionCommand before it calls updateSwp, since the action takes them from
 * there. addUpdateSwpCommand declares the options and returns the closure that passes them on once
 * the line is parsed.
 */
#include "cli/UpdateSwpCommand.h"

#include "actions/UpdateSwp.h"
#include "cli/ActionCommand.h"
#include "cli/Subcommand.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

namespace pondrel {

int runUpdateSwpCommand(const std::string& levelPath, const std::string& textureDirectory, bool force, double waitSeconds,
                        const std::filesystem::path& baseDirectory, const std::filesystem::path& winePrefix,
                        std::FILE* out, std::FILE* boxes)
{
    // Checked before the level is opened, so a wrong folder ends the command without touching the
    // level.
    if (const Result<> listable = canListFolder(textureDirectory); !listable) {
        std::fprintf(boxes, "pondrel-cli: cannot open the texture folder '%s': %s\n", textureDirectory.c_str(),
                     listable.message().c_str());
        return kCommandUnreadable;
    }
    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    // Set before open, so that the wait is in force for the opening as well as for the action.
    command.setLockWait(waitSeconds);
    Level level;
    if (!command.open(levelPath, level, false))
        return kCommandUnreadable;
    std::string folder = textureDirectory;
    // Without the slash the last folder would pass for the chosen file: "art/walls" would give
    // "art".
    if (folder.back() != '/')
        folder += '/';
    command.ui.addChosenFile(folder);  // the action takes the folder of the file chosen
    command.choices.force = force;
    const UpdateSwpResult result = updateSwp(command.ctx, level);
    command.finish();
    // Tested ahead of the problem flags, so that running out of space keeps its own status even
    // when problems were logged too.
    if (result.outcome == UpdateSwpOutcome::OutOfTextureSpace)
        return kCommandOutOfSpace;
    if (result.outcome == UpdateSwpOutcome::LevelUnreadable || result.outcome == UpdateSwpOutcome::SaveFailed)
        return kCommandUnreadable;
    return command.ctx.log.problemsReported || result.verificationErrors ? kCommandProblems : kCommandClean;
}

Subcommand addUpdateSwpCommand(CLI::App& app)
{
    struct Options {
        std::string level, textures, base;
        bool force = false;
        double wait = 0;
    };
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. The closure's copy of the pointer keeps them alive until it has run.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand(
        "update-swp", "Add the textures the level's meshes name and its texture index lacks, as Update SWP does");
    command->footer(exitStatuses("  0  the textures were added (or there were none to add), with no problem "
                                 "reported\n"
                                 "  1  problems were reported; nothing was saved unless --force was given\n"
                                 "  2  the level or TEXTURE_DIR could not be opened, another program is "
                                 "changing the level,\n"
                                 "     a save failed, or the command line is wrong\n"
                                 "  3  the texture pages ran out of space; nothing was saved"));
    command->add_option("LEVEL", options->level, "The level's scene file (LEVEL.scn)")->required();
    command->add_option("TEXTURE_DIR", options->textures, "The folder of the texture files (BMP, PNG, JPEG, TGA)")
        ->required();
    command->add_flag("--force", options->force, "Save even when textures were missing or refused");
    command->add_option("--wait", options->wait, kWaitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
    command->add_option("--base", options->base, kBaseHelp);
    return {command, [options] {
                return runUpdateSwpCommand(options->level, options->textures, options->force, options->wait,
                                           baseDirectoryOf(options->base), winePrefix(), stdout, stderr);
            }};
}

}  // namespace pondrel
