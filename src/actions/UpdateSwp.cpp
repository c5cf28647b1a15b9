#include "actions/UpdateSwp.h"

#include <map>

#include "actions/ActionSettings.h"
#include "actions/Backups.h"
#include "actions/ChooserStart.h"
#include "actions/LevelSnapshot.h"
#include "actions/OptionDialogs.h"
#include "actions/TexturePhase.h"
#include "level/LevelPaths.h"
#include "level/SceneReader.h"
#include "verify/LevelVerification.h"

namespace pondrel {

UpdateSwpResult updateSwp(AppContext& ctx, const Level& level)
{
    MessageLog& log = ctx.log;
    const ChooserStart start = chooserStart(ctx, kUpdateSwpPath, directoryOf(level.scnPath));
    // The folder is chosen by any texture in it: bitmaps, and the pictures a texture can be read from.
    const std::string chosen = ctx.ui.chooseFile({start.directory, start.fileName,
                                                  "Select any file from import directory",
                                                  "Texture files (.bmp;.png;.jpg;.jpeg;.tga)",
                                                  "*.bmp;*.png;*.jpg;*.jpeg;*.tga"});
    if (chosen.empty()) {
        log.logMessage("Load aborted.\n");
        return {UpdateSwpOutcome::Aborted, false};
    }
    const std::string textureDirectory = directoryOf(chosen);  // ends with its separator
    rememberPath(ctx, kUpdateSwpPath, chosen);

    log.logMessage("Loading level...\n");
    log.logMessage("File: \"%s\"\n", level.scnPath.c_str());
    SceneFile scene;
    ctx.ui.showProgress({"Reading the level"});
    SceneReader reader;
    log.problemsReported = false;
    const LevelSnapshot snapshot = LevelSnapshot::of(level);
    if (const Result<> read = reader.read(scene, level.grfPath); !read) {
        log.problemsReported = true;
        log.logMessage("ERROR: could not read the level's GRF \"%s\": %s\nThe level is unchanged.\n", level.grfPath.c_str(),
                       read.message().c_str());
        return {UpdateSwpOutcome::LevelUnreadable, false};
    }
    // The meshes by name, as the registry orders them (a later mesh of a name takes its place);
    // the scene keeps owning them.
    std::map<std::string, Mesh*, std::less<>> byName;
    for (const auto& mesh : scene.meshes)
        byName[mesh->name] = mesh.get();
    std::vector<Mesh*> meshes;
    meshes.reserve(byName.size());
    for (const auto& [name, mesh] : byName)
        meshes.push_back(mesh);

    // Existing textures are skipped, never replaced, and the names are left as the level has them.
    log.verbose = false;
    const TextureRequests requests =
        collectTextures(ctx, level, meshes, textureDirectory, ReplacePolicy::Skip, TextureNames::Keep);

    if (requests.empty()) {
        log.logMessage("\nNo new textures to add to level.\n");
        return {UpdateSwpOutcome::NothingToAdd, false};
    }
    reportVerificationErrorsOnceSaved(ctx, level, scene, requests);
    if (log.problemsReported) {
        log.logMessage("\nThere were NOTEs, WARNINGs, or ERRORs.\nPlease review the above messages and then select an "
                       "option from the message box.\n");
        ctx.window.confirmationBoxUp = true;
        const Answer answer = ctx.ui.showMessageBox(questionBox(QuestionId::SaveSwpUpdate));
        ctx.window.confirmationBoxUp = false;
        if (answer != Answer::Yes) {
            log.logMessage("Save level canceled.\n");
            return {UpdateSwpOutcome::Declined, false};
        }
    }
    log.verbose = true;
    // A stop while the textures are saved leaves the old scene with new textures that nothing uses
    // yet, or the texture index as it was: both load (see the import's save).
    if (!checkLevelUnchanged(ctx, snapshot))
        return {UpdateSwpOutcome::SaveFailed, false};
    std::filesystem::path backup;
    if (!backUpBeforeSaving(ctx, level, "Update SWP: " + textureDirectory, &backup))
        return {UpdateSwpOutcome::SaveFailed, false};
    if (const TexturesSaved saved = saveTextures(ctx, level, requests, keptTextureLevels(level));
        saved != TexturesSaved::Saved) {
        discardBackup(ctx, backup);
        log.logMessage("ERROR: the texture files were not updated; the level is as it was.\n");
        return {saved == TexturesSaved::OutOfSpace ? UpdateSwpOutcome::OutOfTextureSpace : UpdateSwpOutcome::SaveFailed,
                false};
    }
    pruneBackups(ctx, level);
    log.logMessage("done.\n");
    ctx.ui.showProgress({"Verifying"});
    const bool errors = verifyLevel(level, ctx.knownValues, ctx.ignoreTextures, printTo(log)).errorPrinted;
    return {UpdateSwpOutcome::Saved, errors};
}

}  // namespace pondrel
