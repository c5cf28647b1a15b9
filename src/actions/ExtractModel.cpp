#include "actions/ExtractModel.h"

#include <string>
#include <optional>
#include <unordered_set>
#include <vector>

#include "actions/OptionDialogs.h"
#include "import/SubObjects.h"
#include "level/LevelPaths.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"

namespace pondrel {
namespace {

// The answer names the file, so it must be a plain file name, also once ".grf" is added: no
// folder of any kind can be reached through it.
Result<> checkUsableAsFileName(const std::string& name)
{
    if (Result<> plain = checkPlainFileName(name); !plain)
        return plain;
    if (!isPlainFileName(name + ".grf"))
        return Error("with \".grf\" added the file name is longer than 255 bytes");
    return {};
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
    return extractModel(ctx, level, ctx.baseDirectory);
}

ExtractOutcome extractModel(AppContext& ctx, const Level& level, const std::filesystem::path& outputDirectory,
                            std::FILE* progress)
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
    const std::optional<std::string> answer = promptForText(
        ctx, "Enter name of model to extract:", "", read && read->ok() ? baseInstanceNames(scene) : std::vector<std::string>{});
    if (!answer) {
        log.logMessage("Extract model cancelled.\n");
        return ExtractOutcome::Cancelled;
    }
    const std::string& name = *answer;
    log.logMessage("Model to export: \"%s\"\n", name.c_str());
    if (const Result<> usable = checkUsableAsFileName(name); !usable) {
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

    log.logMessage("Adding objects to output grf...\n");
    InstanceSet collected{base};
    collectSubObjects(collected, index, *base);
    SceneFile model;
    takeModel(scene, collected, *base, model, log);

    // The level is only read; the model's file is written beside its name and renamed into
    // place, so a stop leaves the old file of that name (or none) or the new one, never half.
    const std::string outputPath = (outputDirectory / (name + ".grf")).string();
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
