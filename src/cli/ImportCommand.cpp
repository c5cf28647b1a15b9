#include "cli/ImportCommand.h"

#include "actions/ImportModels.h"
#include "actions/ImportOptions.h"
#include "actions/UpdateSwp.h"
#include "cli/ActionCommand.h"
#include "platform/FileSystem.h"

namespace pondrel {
namespace {

// The Import Options dialog as the command line fills it: every option the line does not name
// is off (the offsets 0, the scale 1), whatever the settings file remembers.
void fillImportOptions(const ImportCommandOptions& options, ImportOptionsFields& fields)
{
    const std::vector<float> offset = options.offset.value_or(std::vector<float>{0, 0, 0});
    fields.xOffset = formatG(offset.at(0));
    fields.yOffset = formatG(offset.at(1));
    fields.zOffset = formatG(offset.at(2));
    fields.scale = formatG(options.scale.value_or(1.0f));
    fields.useExtImportScale = options.useExtImportScale;
    fields.addExtImportScale = options.addExtImportScale;
    fields.replaceMeshes = options.replaceMeshes;
    fields.replaceInstances = options.replaceInstances;
    fields.normalizeTextureNames = !options.keepTextureNames;
}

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
        if (const std::string problem = fileReadProblem(model); !problem.empty()) {
            std::fprintf(boxes, "pondrel-cli: cannot open the model '%s': %s\n", model.c_str(),
                         isFolder(model) ? "it is a folder (use --directory for a folder of models)" : problem.c_str());
            return kCommandUnreadable;
        }
    }
    if (!options.directory.empty()) {
        if (const std::string problem = folderProblem(options.directory); !problem.empty()) {
            std::fprintf(boxes, "pondrel-cli: cannot open the folder '%s': %s\n", options.directory.c_str(),
                         problem.c_str());
            return kCommandUnreadable;
        }
    }

    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    command.setLockWait(options.waitSeconds);
    Level level;
    if (!command.open(options.level, level, false))
        return kCommandUnreadable;
    command.ui.setImportOptionsEdit([&options](ImportOptionsFields& fields) { fillImportOptions(options, fields); });
    command.choices.addUnusedInstances = options.addUnusedInstances;
    command.choices.replaceTextures = options.replaceTextures;
    command.choices.dryRun = options.dryRun;
    command.choices.force = options.force;

    // Import Directory is given any file of the folder; Import File each model in turn. A model
    // named without a folder is in the current one: its textures and companion files are looked
    // for in the folder of the path the action is given.
    std::vector<std::string> runs = options.models;
    for (std::string& model : runs)
        if (model.find('/') == std::string::npos)
            model = "./" + model;
    const bool wholeDirectory = !options.directory.empty();
    if (wholeDirectory) {
        std::string folder = options.directory;
        if (folder.back() != '/')
            folder += '/';
        runs = {folder};
    }
    int status = kCommandClean;
    for (const std::string& chosen : runs) {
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
        if (result.outcome == ImportOutcome::LevelUnreadable || result.outcome == ImportOutcome::SaveFailed ||
            result.outcome == ImportOutcome::OutOfTextureSpace)
            break;
    }
    command.finish();
    return status;
}

int runUpdateSwpCommand(const std::string& levelPath, const std::string& textureDirectory, bool force, double waitSeconds,
                        const std::filesystem::path& baseDirectory, const std::filesystem::path& winePrefix,
                        std::FILE* out, std::FILE* boxes)
{
    if (const std::string problem = folderProblem(textureDirectory); !problem.empty()) {
        std::fprintf(boxes, "pondrel-cli: cannot open the texture folder '%s': %s\n", textureDirectory.c_str(),
                     problem.c_str());
        return kCommandUnreadable;
    }
    ActionCommand command(baseDirectory, winePrefix, out, boxes);
    command.setLockWait(waitSeconds);
    Level level;
    if (!command.open(levelPath, level, false))
        return kCommandUnreadable;
    std::string folder = textureDirectory;
    if (folder.back() != '/')
        folder += '/';
    command.ui.addChosenFile(folder);  // the action takes the folder of the file chosen
    command.choices.force = force;
    const UpdateSwpResult result = updateSwp(command.ctx, level);
    command.finish();
    if (result.outcome == UpdateSwpOutcome::OutOfTextureSpace)
        return kCommandOutOfSpace;
    if (result.outcome == UpdateSwpOutcome::LevelUnreadable || result.outcome == UpdateSwpOutcome::SaveFailed)
        return kCommandUnreadable;
    return command.ctx.log.problemsReported || result.verificationErrors ? kCommandProblems : kCommandClean;
}

}  // namespace pondrel
