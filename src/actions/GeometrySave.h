#pragma once
// The save of a change that touches only a level's geometry (its instances): arranging in the
// view and pondrel-cli place. It goes the way of an import's save, without the textures: the
// level's files must still be those that were read, the files about to be replaced are kept as a
// backup generation, the GRF is replaced whole, and the saved level is verified. The SCN, the
// texture index and the texture pages are not touched: the SCN already names the GRF, and no
// texture changed.

#include <string>

#include "actions/AppContext.h"
#include "actions/LevelSnapshot.h"
#include "level/Level.h"
#include "level/SceneFile.h"

namespace pondrel {

enum class GeometrySaveOutcome {
    Saved,
    Refused,  // the scene cannot be written, or the level changed since it was read: nothing was written
    Failed,   // the GRF could not be replaced: the level's files are as they were
};

struct GeometrySave {
    GeometrySaveOutcome outcome = GeometrySaveOutcome::Failed;
    bool verificationErrors = false;  // the verification after the save printed an ERROR line
};

// Saves `scene` as the GRF of `level`, with each step and the verification in the log; the
// backup generation is described as `what`. The caller holds the level's lock.
GeometrySave saveLevelGeometry(AppContext& ctx, const Level& level, SceneFile& scene, const LevelSnapshot& snapshot,
                               const std::string& what);

}  // namespace pondrel
