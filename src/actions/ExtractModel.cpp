#include "actions/ExtractModel.h"

#include <string>
#include <optional>
#include <unordered_set>
#include <vector>

#include "actions/ModelOutput.h"
#include "actions/OptionDialogs.h"
#include "export/LevelExport.h"
#include "import/SubObjects.h"
#include "level/LevelPaths.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "values/ValueText.h"

namespace pondrel {
namespace {

// The answer names the file, so it must be a plain file name, also once the extension (or that of
// the values file beside a glTF or OBJ model) is added: no folder of any kind can be reached
// through it.
Result<> checkUsableAsFileName(const std::string& name, OutputFormat format)
{
    if (Result<> plain = checkPlainFileName(name); !plain)
        return plain;
    for (const std::string_view extension : {outputFormatInfo(format).extension, std::string_view(".values.txt")}) {
        if (!isPlainFileName(name + std::string(extension)))
            return Error("with \"" + std::string(extension) + "\" added the file name is longer than 255 bytes");
        if (format == OutputFormat::Grf)
            break;
    }
    return {};
}

struct Answers {
    std::string name;
    OutputFormat format = OutputFormat::Grf;
};

// The prompt: the instance's name and, unless the caller has chosen it, the format.
std::optional<Answers> ask(AppContext& ctx, const ExtractOptions& options, std::vector<std::string> completions)
{
    const char* const prompt = "Enter name of model to extract:";
    if (options.format) {
        std::optional<std::string> name = promptForText(ctx, prompt, "", std::move(completions));
        if (!name)
            return std::nullopt;
        return Answers{std::move(*name), *options.format};
    }
    std::vector<std::string> labels;
    for (const OutputFormatInfo& info : outputFormats())
        labels.emplace_back(info.label);
    std::optional<TextAndChoice> answer = promptForTextAndChoice(ctx, prompt, std::move(completions), "Write it as:", labels);
    if (!answer)
        return std::nullopt;
    return Answers{std::move(answer->text), outputFormats()[answer->choice].format};
}

// The instances that carry their mesh's name, each name once, in the level's order: the models
// that can be extracted (naming any other instance of one of them extracts the same model).
std::vector<std::string> baseInstanceNames(const SceneFile& scene)
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const auto& instance : scene.instances) {
        if (instance->mesh != nullptr && instance->name == instance->mesh->name && seen.insert(instance->name).second)
            names.push_back(instance->name);
    }
    return names;
}

ExtractOutcome refuseWithBox(AppContext& ctx, QuestionId box, ExtractOutcome outcome)
{
    // OK and Cancel end the action alike.
    ctx.ui.showMessageBox(questionBox(box));
    ctx.log.logMessage("failed.\n");
    return outcome;
}

// The collected instances in the level's order, with the lines that list the model: its meshes,
// then its instances (verbose only).
std::vector<const Instance*> listModel(const SceneFile& scene, const InstanceSet& collected, MessageLog& log)
{
    std::unordered_set<const Mesh*> used;
    for (const Instance* instance : collected)
        used.insert(instance->mesh);
    if (log.verbose) {
        for (const auto& mesh : scene.meshes)
            if (used.contains(mesh.get()))
                log.logMessage("  Mesh: %s\n", mesh->name.c_str());
    }
    std::vector<const Instance*> model;
    for (const auto& instance : scene.instances) {
        if (!collected.contains(instance.get()))
            continue;
        if (log.verbose)
            log.logMessage("  Instance: %s\n", instance->name.c_str());
        model.push_back(instance.get());
    }
    return model;
}

// A node above the model's instances whose name none of them has: the level's name, with "-level"
// added while an instance has it (a tool that opens the file would rename one of two namesakes).
std::string rootNameFor(const std::string& levelName, const std::vector<const Instance*>& instances)
{
    std::unordered_set<std::string> names;
    for (const Instance* instance : instances)
        names.insert(instance->name);
    std::string name = levelName;
    while (names.contains(name))
        name += "-level";
    return name;
}

// The values of the model's meshes as a values file beside it, so that the import gives them back:
// a group for each mesh as the import names it (a glTF's meshes as the level does, since the file
// names them; an OBJ's objects after its instances), in the text syntax. A table the syntax cannot
// hold is left out with a WARNING (the file's extras keep it). Empty when no mesh has values.
std::string valuesFileText(const std::vector<const Instance*>& instances, OutputFormat format,
                           const std::filesystem::path& path, MessageLog& log)
{
    std::string text;
    std::unordered_set<const Mesh*> written;
    for (const Instance* instance : instances) {
        const Mesh& mesh = *instance->mesh;
        if (mesh.values == nullptr || (format != OutputFormat::Obj && !written.insert(&mesh).second))
            continue;
        const std::unique_ptr<Value> table = mesh.values->clone();
        table->name = format == OutputFormat::Obj ? instance->name : mesh.name;
        const Result<std::string> group = valueAsText(*table);
        if (!group) {
            log.problemsReported = true;
            log.logMessage("  WARNING: the values of mesh %s cannot be written to \"%s\" (%s); %s.\n", mesh.name.c_str(),
                           path.c_str(), group.message().c_str(),
                           format == OutputFormat::Obj ? "they are left out" : "the model keeps them in its extras only");
            continue;
        }
        text += *group;
    }
    return text;
}

// The model as a glTF or OBJ file: its instances as they stand in the level, their textures from
// the level's texture pages, their values in a values file beside it.
ExtractOutcome writeModelFile(AppContext& ctx, const Level& level, const SceneFile& scene, const InstanceSet& collected,
                              const Instance& base, const std::filesystem::path& target, OutputFormat format,
                              bool replace)
{
    ExportRequest request;
    request.levelName = level.name;
    request.instances = listModel(scene, collected, ctx.log);
    request.rootName = rootNameFor(level.name, request.instances);
    request.rootPosition = base.position;
    const LevelTexturesRead textures(level);
    const ExportScene model = buildExportScene(request, textures.textures(), ctx.log);
    std::vector<CompanionFile> companions;
    std::filesystem::path valuesPath = target;
    valuesPath.replace_extension(".values.txt");
    if (std::string values = valuesFileText(request.instances, format, valuesPath, ctx.log); !values.empty())
        companions.push_back({valuesPath, std::move(values)});
    switch (writeModelOutput(ctx, model, format, target, replace, companions)) {
    case OutputWrite::Written: return ExtractOutcome::Written;
    case OutputWrite::NotReplaced: return ExtractOutcome::NotReplaced;
    case OutputWrite::Failed: return ExtractOutcome::WriteFailed;
    }
    return ExtractOutcome::WriteFailed;
}

// Moves the collected instances, and the meshes they use, out of `scene` into `model`, each list
// in the level's own order, with positions made relative to the base instance's (rotation and
// scale stay). What is left of `scene` keeps no empty places.
void takeModel(SceneFile& scene, const InstanceSet& collected, const Instance& base, SceneFile& model, MessageLog& log)
{
    const Vec3 origin = base.position;
    std::unordered_set<const Mesh*> used;
    for (const Instance* instance : collected)
        used.insert(instance->mesh);
    for (auto& mesh : scene.meshes) {
        if (!used.contains(mesh.get()))
            continue;
        if (log.verbose)
            log.logMessage("  Mesh: %s\n", mesh->name.c_str());
        model.meshes.push_back(std::move(mesh));
    }
    for (auto& instance : scene.instances) {
        if (!collected.contains(instance.get()))
            continue;
        const Vec3 at = instance->position;
        instance->position = {at.x - origin.x, at.y - origin.y, at.z - origin.z};
        if (log.verbose)
            log.logMessage("  Instance: %s\n", instance->name.c_str());
        model.instances.push_back(std::move(instance));
    }
    std::erase(scene.meshes, nullptr);
    std::erase(scene.instances, nullptr);
}

}  // namespace

ExtractOutcome extractModel(AppContext& ctx, const Level& level)
{
    return extractModel(ctx, level, ctx.baseDirectory, stdout, ExtractOptions{});
}

ExtractOutcome extractModel(AppContext& ctx, const Level& level, const std::filesystem::path& outputDirectory,
                            std::FILE* progress, const ExtractOptions& options)
{
    MessageLog& log = ctx.log;
    // Where the prompt can offer the level's models as the user types, the level is read before
    // it; elsewhere after the name was accepted. The lines are the same either way: the name,
    // then the level.
    SceneFile scene;
    SceneReader reader(progress);
    std::optional<Result<>> read;
    if (ctx.ui.offersCompletions())
        read = reader.read(scene, level.grfPath);
    const std::optional<Answers> answer =
        ask(ctx, options, read && read->ok() ? baseInstanceNames(scene) : std::vector<std::string>{});
    if (!answer) {
        log.logMessage("Extract model cancelled.\n");
        return ExtractOutcome::Cancelled;
    }
    const std::string& name = answer->name;
    const OutputFormatInfo& format = outputFormatInfo(answer->format);
    log.logMessage("Model to export: \"%s\"\n", name.c_str());
    if (const Result<> usable = checkUsableAsFileName(name, answer->format); !usable) {
        log.problemsReported = true;
        log.logMessage("ERROR: \"%s\" cannot be used as a file name: %s.\n", name.c_str(), usable.message().c_str());
        return ExtractOutcome::NameRefused;
    }

    log.logMessage("Loading level...\n");
    if (!read)
        read = reader.read(scene, level.grfPath);
    if (!*read) {
        log.problemsReported = true;
        log.logMessage("ERROR: could not read the level's GRF \"%s\": %s\nNothing was written.\n",
                       level.grfPath.c_str(), read->message().c_str());
        return ExtractOutcome::LevelUnreadable;
    }
    const SubObjectIndex index(scene);
    const Instance* named = index.firstNamed(name);
    if (named == nullptr)
        return refuseWithBox(ctx, QuestionId::InstanceNotFound, ExtractOutcome::InstanceNotFound);
    const Instance* base = index.firstNamed(named->mesh->name);
    if (base == nullptr)
        return refuseWithBox(ctx, QuestionId::NoBaseInstance, ExtractOutcome::NoBaseInstance);

    log.logMessage("Adding objects to output %s...\n", std::string(format.word).c_str());
    InstanceSet collected{base};
    collectSubObjects(collected, index, *base);
    const std::filesystem::path target = outputDirectory / (name + std::string(format.extension));
    if (answer->format != OutputFormat::Grf)
        return writeModelFile(ctx, level, scene, collected, *base, target, answer->format, options.replace);
    SceneFile model;
    takeModel(scene, collected, *base, model, log);

    // The level is only read; the model's file is written beside its name and renamed into
    // place, so a stop leaves the old file of that name (or none) or the new one, never half.
    const std::string outputPath = target.string();
    log.logMessage("Writing grf to: \"%s\"\n", outputPath.c_str());
    SceneWriter writer(progress);
    if (const Result<> done = writer.write(model, outputPath); !done) {
        log.problemsReported = true;
        log.logMessage("ERROR: could not write \"%s\": %s\n", outputPath.c_str(), done.message().c_str());
        return ExtractOutcome::WriteFailed;
    }
    log.logMessage("done.\n");
    return ExtractOutcome::Written;
}

}  // namespace pondrel
