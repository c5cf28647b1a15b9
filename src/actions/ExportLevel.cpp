/*
 * Reads the level's GRF into a scene, picks the instances to export, and combines them with the
 * level's textures into an export scene that writeModelOutput puts on disk. The read comes first,
 * so an unreadable level ends the run before any output is attempted. After that, the write alone
 * decides the outcome.
 */
#include "actions/ExportLevel.h"

#include "actions/ModelOutput.h"
#include "export/LevelExport.h"
#include "level/SceneReader.h"
#include "view/MeshRoles.h"

namespace pondrel {

ExportOutcome exportLevel(AppContext& ctx, const Level& level, const std::filesystem::path& target,
                          const ExportLevelOptions& options, std::FILE* progress)
{
    MessageLog& log = ctx.log;
    log.logMessage("Exporting level \"%s\"\n", level.name.c_str());
    log.logMessage("Loading level...\n");
    SceneFile scene;
    SceneReader reader(progress);
    if (const Result<> read = reader.read(scene, level.grfPath); !read) {
        log.problemsReported = true;
        log.logMessage("ERROR: could not read the level's GRF \"%s\": %s\nNothing was written.\n", level.grfPath.c_str(),
                       read.message().c_str());
        return ExportOutcome::LevelUnreadable;
    }

    ExportRequest request;
    request.levelName = level.name;
    request.rootName = level.name;
    request.valuesOnNodes = false;
    std::size_t hidden = 0;
    for (const auto& instance : scene.instances) {
        if (!options.showHidden && meshRole(*instance->mesh) != MeshRole::Shown) {
            ++hidden;
            continue;
        }
        // Bare pointers: `scene` keeps ownership, so it must outlive `request`.
        request.instances.push_back(instance.get());
    }
    log.logMessage("Adding %zu instances to output %s", request.instances.size(),
                   std::string(outputFormatInfo(options.format).word).c_str());
    // Continues the log line begun above, which gets its newline only from the last call: with 10
    // instances, 3 of them hidden, it reports 7 added and 3 left out.
    if (hidden > 0)
        log.logMessage(" (%zu instances of meshes the game does not draw left out)", hidden);
    log.logMessage("...\n");
    const LevelTexturesRead textures(level);
    const ExportScene model = buildExportScene(request, textures.textures(), log);
    switch (writeModelOutput(ctx, model, options.format, target, options.replace)) {
    case OutputWrite::Written: return ExportOutcome::Written;
    case OutputWrite::NotReplaced: return ExportOutcome::NotReplaced;
    case OutputWrite::Failed: return ExportOutcome::WriteFailed;
    }
    // Reached only for a value that no case names; it counts as a failure.
    return ExportOutcome::WriteFailed;
}

}  // namespace pondrel
