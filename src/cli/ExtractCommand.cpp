/*
 * Declares the `extract` subcommand and carries it out. The parsed options reach the run function
 * through the returned lambda, which first settles the output folder. The run opens the level for
 * reading, stores the answers the action will ask for, calls extractModel, and turns its outcome
 * into an exit status.
 */
#include "cli/ExtractCommand.h"

#include "actions/ExtractModel.h"
#include "export/OutputFiles.h"
#include "cli/ActionCommand.h"
#include "cli/Subcommand.h"
#include "platform/Registry.h"

namespace pondrel {

int runExtractCommand(const ExtractCommandOptions& options, const std::filesystem::path& baseDirectory,
                      const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes)
{
    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    Level level;
    if (!command.open(options.level, level, true))
        return kCommandUnreadable;
    // The answer and the replace choice are stored before extractModel runs, because the action
    // puts its question for the instance's name while it works and nobody is there to type.
    command.ui.setPromptAnswer(options.instance);
    command.choices.replaceFiles = options.force;
    // From the command line the output is already filled in by the lambda below, so the base
    // directory is the default for direct callers that leave it empty.
    const std::filesystem::path folder =
        options.output.empty() ? command.ctx.baseDirectory : std::filesystem::path(options.output);
    // A format name that is not recognised falls back to Grf, which is also the default of the
    // options.
    const ExtractOutcome outcome = extractModel(command.ctx, level, folder, out,
                                                {.format = outputFormatNamed(options.format).value_or(OutputFormat::Grf),
                                                 .replace = options.force});
    command.finish();
    switch (outcome) {
    // Unlike export, a written model gives status 0 without a look at the log's reported problems.
    case ExtractOutcome::Written: return kCommandClean;
    case ExtractOutcome::InstanceNotFound:
    case ExtractOutcome::NoBaseInstance: return kCommandProblems;
    case ExtractOutcome::Cancelled:
    case ExtractOutcome::NameRefused:
    case ExtractOutcome::LevelUnreadable:
    case ExtractOutcome::NotReplaced:
    case ExtractOutcome::WriteFailed: return kCommandUnreadable;
    }
    return kCommandUnreadable;
}


Subcommand addExtractCommand(CLI::App& app)
{
    struct Options {
        ExtractCommandOptions extract;
        std::string base;
    };
    // Shared with the lambda, since CLI11 writes into these fields after this function has
    // returned.
    auto options = std::make_shared<Options>();
    ExtractCommandOptions& extract = options->extract;
    CLI::App* command = app.add_subcommand(
        "extract", "Write the model of an instance, with its sub-objects, as a GRF named INSTANCE.grf, as Extract "
                   "Model does, or as a glTF or OBJ model for a modelling tool (--format)");
    command->footer(exitStatuses("  0  the model was written\n"
                                 "  1  no instance has that name, or none is named after its mesh\n"
                                 "  2  the level could not be chosen or read, INSTANCE cannot be a file name, "
                                 "the files are\n"
                                 "     there already (a glTF or OBJ model, without --force), a file could not be "
                                 "written,\n"
                                 "     or the command line is wrong"));
    command->add_option("LEVEL", extract.level, "The level's scene file (LEVEL.scn)")->required();
    command->add_option("INSTANCE", extract.instance, "The name of an instance of the model")->required();
    command->add_option("--output", extract.output,
                        "Folder the GRF is written to; by default the --base folder when one is given, else "
                        "the current folder");
    // The transform replaces what was typed by the spelling in the list, so `--format GLB` reaches
    // the run function as "glb".
    command->add_option("--format", extract.format,
                        "grf (the default: for Import File), glb or gltf (glTF 2.0, binary or text), or obj (with its "
                        ".mtl and PNG pictures)")
        ->transform(CLI::IsMember({"grf", "glb", "gltf", "obj"}, CLI::ignore_case));
    command->add_flag("--force", extract.force,
                      "Replace the files of a glTF or OBJ model that are there already (a GRF is always replaced)");
    command->add_option("--base", options->base, kBaseHelp);
    return {command, [options] {
                // Extracted models go where the program's own files are, never into the shipped lists' folder.
                ExtractCommandOptions& given = options->extract;
                // With `--base games/p` and no `--output`, the model goes to games/p; with
                // neither, to the current folder. The test uses the option as typed, before
                // baseDirectoryOf turns it into the directory the run works with.
                if (given.output.empty())
                    given.output = options->base.empty() ? std::filesystem::current_path().string() : options->base;
                return runExtractCommand(given, baseDirectoryOf(options->base), winePrefix(), stdout, stderr);
            }};
}

}  // namespace pondrel
