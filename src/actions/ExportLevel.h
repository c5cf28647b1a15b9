#pragma once
// The export of a whole level as a glTF (or OBJ) model, for viewers, model sites and modelling
// tools: every instance a node at its place, one mesh per level mesh shared by its instances, the
// level's textures as PNG pictures (export/LevelExport.h). Meshes the game does not draw
// (view/MeshRoles.h: collision geometry, invisible meshes, '$' helpers, occluders, references,
// meshes without a face) are left out with their instances unless `showHidden`. The level's files
// are only read.

#include <filesystem>

#include "actions/AppContext.h"
#include "export/OutputFiles.h"
#include "level/Level.h"

namespace pondrel {

enum class ExportOutcome {
    Written,
    LevelUnreadable,  // the level's GRF could not be read; nothing was written
    NotReplaced,      // the files are there already and were not to be replaced
    WriteFailed,      // a file could not be written (the model file is then not written)
};

struct ExportLevelOptions {
    OutputFormat format = OutputFormat::Glb;  // glTF or OBJ
    bool showHidden = false;
    bool replace = false;  // files that are there already are replaced without asking
};

// Writes the level to `target`. The scene reader's progress lines go to `progress` (null: none).
ExportOutcome exportLevel(AppContext& ctx, const Level& level, const std::filesystem::path& target,
                          const ExportLevelOptions& options, std::FILE* progress = stdout);

}  // namespace pondrel
