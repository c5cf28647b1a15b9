/*
 * Declares the `export` subcommand and carries it out. The parser fills an options struct, and the
 * function returned beside the subcommand hands that struct to the run function once the command
 * line has been read. The run opens the level through ActionCommand, turns the options into those
 * of exportLevel, and maps the outcome to an exit status.
 */
#include "cli/ExportCommand.h"

#include "actions/ExportLevel.h"
#include "cli/ActionCommand.h"
#include "cli/Subcommand.h"
#include "export/OutputFiles.h"
#include "platform/Registry.h"

namespace pondrel {

int runExportCommand(const ExportCommandOptions& options, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes)
{
    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    Level level;
    // The last argument is true for the commands that just read the level, this one and extract,
    // and false for import, which changes it.
    if (!command.open(options.level, level, true))
        return kCommandUnreadable;
    command.choices.replaceFiles = options.force;
    ExportLevelOptions exporting;
    // The check on OUT refuses a path without a known format, so the fallback to Glb serves
    // callers that fill the options themselves.
    exporting.format = outputFormatOfPath(options.output).value_or(OutputFormat::Glb);
    exporting.showHidden = options.showHidden;
    exporting.replace = options.force;
    const ExportOutcome outcome = exportLevel(command.ctx, level, options.output, exporting, out);
    command.finish();
    switch (outcome) {
    case ExportOutcome::Written: return command.ctx.log.problemsReported ? kCommandProblems : kCommandClean;
    case ExportOutcome::LevelUnreadable:
    case ExportOutcome::NotReplaced:
    case ExportOutcome::WriteFailed: return kCommandUnreadable;
    }
    return kCommandUnreadable;
}

Subcommand addExportCommand(CLI::App& app)
{
    struct Options {
        ExportCommandOptions exporting;
        std::string base;
    };
    // CLI11 keeps references to these fields and writes them while parsing, after this function
    // has returned. The struct is therefore on the heap, and the lambda's copy of the pointer
    // keeps it alive.
    auto options = std::make_shared<Options>();
    ExportCommandOptions& exporting = options->exporting;
    CLI::App* command = app.add_subcommand(
        "export", "Write the whole level as a glTF model (OUT.glb or OUT.gltf) or as an OBJ (OUT.obj), with its textures");
    command->footer(exitStatuses("  0  the file was written\n"
                                 "  1  it was written, with WARNING lines (a texture, a placement or faces left out)\n"
                                 "  2  the level could not be chosen or read, the files are there already (without "
                                 "--force), a\n"
                                 "     file could not be written, or the command line is wrong"));
    command->add_option("LEVEL", exporting.level, "The level's scene file (LEVEL.scn)")->required();
    command->add_option("OUT", exporting.output, "The file to write: .glb, .gltf or .obj")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& path) -> std::string {
                const std::optional<OutputFormat> format = outputFormatOfPath(path);
                // Grf counts as a known format but is refused here like an unknown one. An empty
                // string returned from a CLI11 validator means the value is accepted.
                if (!format || *format == OutputFormat::Grf)
                    return "'" + path + "' does not end in .glb, .gltf or .obj";
                return {};
            },
            "FILE.glb|.gltf|.obj"));
    command->add_flag("--show-hidden", exporting.showHidden,
                      "Also the meshes the game does not draw (collision geometry, invisible meshes, helpers, occluders)");
    command->add_flag("--force", exporting.force, "Replace the files that are there already");
    command->add_option("--base", options->base, kBaseHelp);
    return {command, [options] {
                return runExportCommand(options->exporting, baseDirectoryOf(options->base), winePrefix(), stdout, stderr);
            }};
}

}  // namespace pondrel
