#pragma once
// Update SWP: every texture that the level's meshes name and that its texture index does not
// hold yet is converted from its BMP file into the texture pages. The scene file is not written.

#include "actions/AppContext.h"
#include "level/Level.h"

namespace pondrel {

// OutOfTextureSpace: the texture pages ran out of space; nothing was saved, and the program ends
// with exit status 3.
enum class UpdateSwpOutcome { Aborted, LevelUnreadable, NothingToAdd, Declined, Saved, SaveFailed, OutOfTextureSpace };

struct UpdateSwpResult {
    UpdateSwpOutcome outcome = UpdateSwpOutcome::Aborted;
    bool verificationErrors = false;  // the verification after the save printed an ERROR line
};

UpdateSwpResult updateSwp(AppContext& ctx, const Level& level);

}  // namespace pondrel
