#pragma once
// View Level: the level drawn in 3D in a window of its own (view/LevelView behind the face's View
// Level window), and the same view of an import's result beside its save question. Both only
// read the level's files; closing a view changes nothing.

#include <string>
#include <vector>

#include "actions/AppContext.h"
#include "level/Level.h"
#include "level/SceneFile.h"

namespace pondrel {

enum class ViewOutcome {
    Shown,            // the window shows the level
    NoWindow,         // the face shows no views (a console): nothing was read
    LevelUnreadable,  // the level's GRF could not be read: nothing is shown
};

// Reads the level's GRF and shows it, with the textures of its PID and SWP, in a View Level window
// beside the messages window; the camera frames the whole level.
ViewOutcome viewLevel(AppContext& ctx, const Level& level);

// Whether an import shows the level as it will be saved beside its save question: the setting
// kPreviewBeforeSave ([View] PreviewBeforeSave), on unless it is set to 0.
bool previewBeforeSave(const ProfileFile& settings);

// Before an import's save question: where the face shows views and the setting lets it, `scene`
// (the level as the save would write it) in a View Level window with the instances named in
// `changed` (or placing meshes of those names) highlighted and framed. The textures come from the
// level's PID and SWP as they are; textures the save would add are not there yet, and their
// meshes are drawn in their colours. Logs nothing unless the view cannot be made.
void showSavePreview(AppContext& ctx, const Level& level, const SceneFile& scene, const std::vector<std::string>& changed);

}  // namespace pondrel
