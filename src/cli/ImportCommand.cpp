/*
 * Declares the `import` subcommand and carries it out. The run first checks that the models or the
 * folder can be read, then opens the level, stores the answers to the action's dialogs and
 * questions, and calls importModels once per model, or once for a whole folder. The same level and
 * command context serve all the runs, and their results are merged into one exit status. The
 * lambda returned with the subcommand completes the options and refuses a line that names nothing
 * to import.
 */
#include "cli/ImportCommand.h"

#include "actions/ImportModels.h"
#include "actions/ImportOptions.h"
#include "cli/ActionCommand.h"
#include "cli/CommandLine.h"
#include "cli/Subcommand.h"
#include "import/ModelFormats.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

namespace pondrel {
namespace {

// The Import Options dialog as the command line fills it: every option the line does not name
// is off (the offsets 0, the scale 1), whatever the settings file remembers.
void fillImportOptions(const ImportCommandOptions& options, ImportOptionsFields& fields)
{
    // An offset that is given must hold three numbers, since at() throws on a shorter list; the
    // parser sees to that with expected(3).
    const std::vector<float> offset = options.offset.value_or(std::vector<float>{0, 0, 0});
    fields.xOffset = formatG(offset.at(0));
    fields.yOffset = formatG(offset.at(1));
    fields.zOffset = formatG(offset.at(2));
    fields.scale = formatG(options.scale.value_or(1.0f));
    fields.useExtImportScale = options.useExtImportScale;
    fields.addExtImportScale = options.addExtImportScale;
    fields.replaceMeshes = options.replaceMeshes;
    fields.replaceInstances = options.replaceInstances;
    // The dialog's option has the opposite sense: names are normalized unless the command line
    // asks to keep them.
    fields.normalizeTextureNames = !options.keepTextureNames;
    fields.simplifyOverLimits = options.simplifyOverLimits;
}

// Used just to choose the wording of an error. The form of is_directory that takes an error code
// returns false on failure instead of throwing, so a path that does not exist is simply no folder.
bool isFolder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(resolveCase(path), error);
}

}  // namespace

int runImportCommand(const ImportCommandOptions& options, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes)
{
    // Each model must be a file that can be read before anything starts.
    for (const std::string& model : options.models) {
        if (const Result<> readable = canReadFile(model); !readable) {
            // Kept in a variable because c_str() points into it, and the pointer must last until
            // the line is printed.
            const std::string problem = readable.message();
            std::fprintf(boxes, "pondrel-cli: cannot open the model '%s': %s\n", model.c_str(),
                         isFolder(model) ? "it is a folder (use --directory for a folder of models)" : problem.c_str());
            return kCommandUnreadable;
        }
    }
    if (!options.directory.empty()) {
        if (const Result<> listable = canListFolder(options.directory); !listable) {
            std::fprintf(boxes, "pondrel-cli: cannot open the folder '%s': %s\n", options.directory.c_str(),
                         listable.message().c_str());
            return kCommandUnreadable;
        }
    }

    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    // The wait is set before the level is opened, as it says how long to hold on while another
    // program is changing that level.
    command.setLockWait(options.waitSeconds);
    Level level;
    if (!command.open(options.level, level, false))
        return kCommandUnreadable;
    // The lambda refers to the caller's options, which outlive `command`, so each time it is
    // called it fills the fields from the same command line.
    command.ui.setImportOptionsEdit([&options](ImportOptionsFields& fields) { fillImportOptions(options, fields); });
    command.choices.addUnusedInstances = options.addUnusedInstances;
    command.choices.replaceTextures = options.replaceTextures;
    command.choices.dryRun = options.dryRun;
    command.choices.force = options.force;

    // Import Directory is given any file of the folder; Import File each model in turn. A model
    // named without a folder is in the current one: its textures and companion files are looked
    // for in the folder of the path the action is given.
    std::vector<std::string> runs = options.models;
    // "tower.grf" becomes "./tower.grf", while "models/tower.grf" is left alone. This changes the
    // copy in `runs`, not the caller's options.
    for (std::string& model : runs)
        if (model.find('/') == std::string::npos)
            model = "./" + model;
    const bool wholeDirectory = !options.directory.empty();
    if (wholeDirectory) {
        std::string folder = options.directory;
        // The closing slash makes the folder itself the folder part of the path: of "models" that
        // part would be empty, of "models/" it is models. The name is not empty here, so back() is
        // allowed.
        if (folder.back() != '/')
            folder += '/';
        runs = {folder};
    }
    // Holds the result of all the runs so far. Reported problems raise it from 0 to 1 and leave a
    // higher status alone, while 2 and 3 are set whatever came before. If the first model gives
    // warnings, the second cannot be read and the third is fine, the status goes 1, 2 and stays 2.
    int status = kCommandClean;
    for (const std::string& chosen : runs) {
        // Queued before the call, because the action asks for its file through the user interface.
        command.ui.addChosenFile(chosen);
        const ImportResult result = importModels(command.ctx, level, wholeDirectory);
        // A model named on the command line that cannot be read is a wrong argument; one of a
        // folder's files that cannot be read is a problem reported like any other.
        if (result.outcome == ImportOutcome::OutOfTextureSpace)
            status = kCommandOutOfSpace;
        else if (result.outcome == ImportOutcome::LevelUnreadable || result.outcome == ImportOutcome::SaveFailed ||
                 (result.modelUnreadable && !wholeDirectory))
            status = kCommandUnreadable;
        else if ((command.ctx.log.problemsReported || result.verificationErrors) && status == kCommandClean)
            status = kCommandProblems;
        // These outcomes concern the level itself, so later models are not tried. A model that
        // cannot be read does not end the loop, and the models after it are still imported.
        if (result.outcome == ImportOutcome::LevelUnreadable || result.outcome == ImportOutcome::SaveFailed ||
            result.outcome == ImportOutcome::OutOfTextureSpace)
            break;
    }
    command.finish();
    return status;
}


Subcommand addImportCommand(CLI::App& app)
{
    struct Options {
        ImportCommandOptions import;
        std::string base;
        // The option is text on the command line but a flag in the import options, so it is kept
        // here and translated in the lambda once parsing is done.
        std::string overLimits = "split";
    };
    // CLI11 stores references to the fields and fills them after this function returns; the lambda
    // shares ownership so that they are still there when it runs.
    auto options = std::make_shared<Options>();
    ImportCommandOptions& import = options->import;
    CLI::App* command = app.add_subcommand(
        "import", "Import model files (" + modelFileExtensions() + ") into a level as Import File and Import "
                  "Directory do");
    command->footer(exitStatuses("  0  saved (or nothing to save), with no problem reported\n"
                                 "  1  NOTE, WARNING or ERROR lines were printed; nothing was saved unless "
                                 "--force was given\n"
                                 "  2  the level, a model or the folder could not be opened or read, another "
                                 "program is changing\n"
                                 "     the level, a save failed (the level's files are then as they were),\n"
                                 "     or the command line is wrong\n"
                                 "  3  the texture pages ran out of space; nothing was saved"));
    command->add_option("LEVEL", import.level, "The level's scene file (LEVEL.scn)")->required();
    // Not marked as required, since `--directory` can take its place; the lambda checks that one
    // of the two was given.
    CLI::Option* modelsOption = command->add_option("MODEL", import.models, "Model files, imported one after another");
    CLI::Option* directoryOption =
        command->add_option("--directory", import.directory, "Import every model file of this folder");
    // Naming both is refused while parsing. Without this rule the run would import the folder and
    // drop the models without a word.
    modelsOption->excludes(directoryOption);
    command->add_flag("--replace-meshes", import.replaceMeshes, "Replace the level's meshes of the same name");
    command->add_flag("--replace-instances", import.replaceInstances, "Replace the level's instances of the same name");
    command->add_option("--offset", import.offset, "Added to every imported instance's position")
        ->expected(3)
        ->type_name("X Y Z");
    command->add_option("--scale", import.scale, "Import scale of instances whose mesh has no ext_ImportScale");
    command->add_flag("--use-ext-import-scale", import.useExtImportScale,
                      "A replacing mesh takes the replaced mesh's ext_ImportScale");
    command->add_flag("--add-ext-import-scale", import.addExtImportScale,
                      "Write the scale used into each mesh's ext_ImportScale");
    command->add_flag("--keep-texture-names", import.keepTextureNames,
                      "Keep texture names as the models give them (by default Map\\<level>\\<file>)");
    command->add_option("--over-limits", options->overLimits,
                        "A mesh over the game's limits (6144 vertices, 2048 triangles): split into several "
                        "meshes, or simplified into one")
        ->type_name("split|simplify")
        ->check(CLI::IsMember({"split", "simplify"}));
    command->add_flag("--add-unused-instances", import.addUnusedInstances,
                      "Add an instance at <0,0,0> for every mesh that no instance uses");
    command->add_flag("--replace-textures", import.replaceTextures, "Replace textures the level already has");
    command->add_flag("--dry-run", import.dryRun, "Do everything up to the save question, and write nothing");
    command->add_flag("--force", import.force, "Save even when NOTE, WARNING or ERROR lines were printed");
    command->add_option("--wait", import.waitSeconds, kWaitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
    command->add_option("--base", options->base, kBaseHelp);
    return {command, [options] {
                // Must come before the run, which reads the flag and knows nothing of the text.
                // `given` refers to the same struct, so it sees the change.
                options->import.simplifyOverLimits = options->overLimits == "simplify";
                const ImportCommandOptions& given = options->import;
                // Checked here because it concerns two options together: each may be missing, but
                // not both. The status is that of other wrong command lines, and the level has not
                // been touched yet.
                if (given.models.empty() && given.directory.empty()) {
                    std::fprintf(stderr, "pondrel-cli import: name at least one MODEL, or --directory DIR (see "
                                         "pondrel-cli import --help)\n");
                    return kUsageError;
                }
                return runImportCommand(given, baseDirectoryOf(options->base), winePrefix(), stdout, stderr);
            }};
}

}  // namespace pondrel
