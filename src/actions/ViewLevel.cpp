/*
 * Shows a level in 3D by one of two routes. When the context carries an arrangeWindow callback, an
 * ArrangeSession takes over the scene and that window can change the level; otherwise a LevelView
 * is built and handed to the user interface. A failed read of the GRF ends either route before a
 * view exists. The preview beside a save question works on a scene its caller already holds, so it
 * reads no GRF.
 */
#include "actions/ViewLevel.h"

#include <exception>
#include <memory>

#include "actions/ActionSettings.h"
#include "actions/ArrangeSession.h"
#include "actions/LevelSnapshot.h"
#include "level/SceneReader.h"
#include "view/LevelView.h"

namespace pondrel {

namespace {

// The window that arranges the level runs until the user closes it; the level is read (and only
// read) here, and what the window changes is saved by the session.
ViewOutcome arrangeLevel(AppContext& ctx, const Level& level)
{
    MessageLog& log = ctx.log;
    log.logMessage("Loading level...\n");
    ctx.ui.showProgress({"Reading the level"});
    // Taken before the read: a snapshot taken afterwards could include a change that landed
    // meanwhile, and the session would pair an older scene with a newer snapshot.
    const LevelSnapshot snapshot = LevelSnapshot::of(level);
    auto scene = std::make_unique<SceneFile>();
    SceneReader reader;
    if (const Result<> read = reader.read(*scene, level.grfPath); !read) {
        log.problemsReported = true;
        log.logMessage("ERROR: could not read the level's GRF \"%s\": %s\nNothing is shown.\n", level.grfPath.c_str(),
                       read.message().c_str());
        return ViewOutcome::LevelUnreadable;
    }
    std::string note;
    // `scene` is null after this move, so the counts below are read through the session's view.
    ArrangeSession session(ctx, level, std::move(scene), snapshot, note);
    if (!note.empty()) {
        log.problemsReported = true;
        log.logMessage("NOTE: %s.\n", note.c_str());
    }
    LevelView& view = session.view();
    log.logMessage("Showing level \"%s\": %zu meshes, %zu instances, %zu of %zu textures found, %s.\n", level.name.c_str(),
                   view.scene().meshes.size(), view.scene().instances.size(), view.texturesFound(), view.texturesNamed(),
                   view.scaleText().c_str());
    log.logMessage("Arrange the level in its window; the messages of its saves come here. Close the window when done.\n");
    ctx.ui.showProgress({"Arranging the level"});
    ctx.arrangeWindow(session);
    // Follows only a normal return of the window; an exception from it leaves the session to its
    // destructor.
    session.close();
    log.logMessage("The View Level window was closed.\n");
    return ViewOutcome::Shown;
}

}  // namespace

ViewOutcome viewLevel(AppContext& ctx, const Level& level)
{
    MessageLog& log = ctx.log;
    // An empty callback tests false, so a face that sets none falls through to the plain view.
    if (ctx.arrangeWindow)
        return arrangeLevel(ctx, level);
    if (!ctx.ui.canShowLevelView()) {
        log.logMessage("A level is seen in the window of the desktop program; pondrel-cli render draws a picture of it.\n");
        return ViewOutcome::NoWindow;
    }
    log.logMessage("Loading level...\n");
    ctx.ui.showProgress({"Reading the level"});
    SceneFile scene;
    SceneReader reader;
    if (const Result<> read = reader.read(scene, level.grfPath); !read) {
        log.problemsReported = true;
        log.logMessage("ERROR: could not read the level's GRF \"%s\": %s\nNothing is shown.\n", level.grfPath.c_str(),
                       read.message().c_str());
        return ViewOutcome::LevelUnreadable;
    }
    std::string note;
    // The empty braces name no changed instances, so nothing is highlighted.
    std::unique_ptr<LevelView> view = makeLevelView(scene, level.pidPath, level.swpPath, level.name, {}, note);
    if (!note.empty()) {
        log.problemsReported = true;
        log.logMessage("NOTE: %s.\n", note.c_str());
    }
    log.logMessage("Showing level \"%s\": %zu meshes, %zu instances, %zu of %zu textures found, %s.\n", level.name.c_str(),
                   view->scene().meshes.size(), view->scene().instances.size(), view->texturesFound(),
                   view->texturesNamed(), view->scaleText().c_str());
    // The move leaves `view` null, so the line with its counts has to be logged first.
    ctx.ui.showLevelView(std::move(view));
    return ViewOutcome::Shown;
}

bool previewBeforeSave(const ProfileFile& settings)
{
    return readSetting(settings, kPreviewBeforeSave);
}

void showSavePreview(AppContext& ctx, const Level& level, const SceneFile& scene, const std::vector<std::string>& changed)
{
    // Missing settings count as "on": with a null ctx.settings the preview is shown, and only
    // settings that say no suppress it.
    if (!ctx.ui.canShowLevelView() || (ctx.settings != nullptr && !previewBeforeSave(*ctx.settings)))
        return;
    // The preview only helps the user answer: a view that cannot be made (no memory for its copy
    // of a huge level) leaves the question to be answered without it.
    try {
        std::string note;  // the import has already said what is wrong with the level's textures
        ctx.ui.showLevelView(makeLevelView(scene, level.pidPath, level.swpPath, level.name + " with the import", changed, note));
    } catch (const std::exception& error) {
        // Unlike a failed read, this leaves problemsReported alone, and the caller goes on to its
        // question.
        ctx.log.logMessage("The level cannot be shown before the save: %s.\n", error.what());
    }
}

}  // namespace pondrel
