#pragma once
// Import File and Import Directory: the program's main job. Model files (GRF, 3DS, text models)
// are loaded into the import registry, their meshes and then their instances are merged into the
// level's geometry by name under the import options, the textures they name are brought into the
// level's texture files, and after the user's confirmation the level is saved and verified.

#include "actions/AppContext.h"
#include "level/Level.h"

namespace pondrel {

// What a run came to, for pondrel-cli's exit status (the desktop program only shows the lines).
enum class ImportOutcome {
    Aborted,     // no file chosen, or the options dialog cancelled
    LevelUnreadable,  // the level's GRF could not be read: nothing was merged or saved
    Unchanged,   // nothing to save
    Declined,    // the user answered No to the save question
    Saved,       // every file was written
    SaveFailed,  // nothing could be or was saved, or a write failed; the lines say which files are as they were
    OutOfTextureSpace,  // the texture pages ran out of space: nothing was saved; the program ends with status 3
};

struct ImportResult {
    ImportOutcome outcome = ImportOutcome::Aborted;
    bool modelUnreadable = false;      // some model file could not be opened or read
    bool verificationErrors = false;   // the saved level's verification printed an ERROR line
};

// Runs the action on the chosen level. `wholeDirectory`: every model file of the chosen file's
// directory (GRF files first, then 3DS files, then text models), else the chosen file alone.
ImportResult importModels(AppContext& ctx, const Level& level, bool wholeDirectory);

}  // namespace pondrel
