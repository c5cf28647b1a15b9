#pragma once
// Extract Model: one placed model of the level, with every instance that belongs to it, written
// as a GRF of its own that the import can load again. The user names an instance; the model is
// the instance named after that instance's mesh (the base instance) and its sub-objects. The
// file is named after what the user typed and its positions are relative to the base instance,
// so the import can place the model anywhere. The level's files are only read.

#include <cstdio>
#include <filesystem>

#include "actions/AppContext.h"
#include "level/Level.h"

namespace pondrel {

enum class ExtractOutcome {
    Written,           // the model's GRF was written
    Cancelled,         // the user cancelled the prompt; nothing was written
    NameRefused,       // what was typed cannot be a file name; nothing was read or written
    LevelUnreadable,   // the level's GRF could not be read; nothing was written
    InstanceNotFound,  // no instance has that name
    NoBaseInstance,    // no instance is named after that instance's mesh
    WriteFailed,       // the model's GRF could not be written (a file of that name is untouched)
};

// Asks for the instance's name and writes its model into the base directory as name + ".grf".
ExtractOutcome extractModel(AppContext& ctx, const Level& level);
// The same into `outputDirectory`. The scene reader's and writer's progress lines go to
// `progress` (null prints none).
ExtractOutcome extractModel(AppContext& ctx, const Level& level, const std::filesystem::path& outputDirectory,
                            std::FILE* progress = stdout);

}  // namespace pondrel
