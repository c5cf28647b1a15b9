#pragma once
// Extract Model: one placed model of the level, with every instance that belongs to it, written
// as a GRF of its own that the import can load again, or as a glTF or OBJ model for the modelling
// tools. The user names an instance; the model is the instance named after that instance's mesh
// (the base instance) and its sub-objects. The file is named after what the user typed. The level's
// files are only read.
//
// In a GRF the positions are relative to the base instance, so the import can place the model
// anywhere. A glTF holds the same instances as nodes at those positions under one node that stands
// where the base instance stands in the level, so that the model imported again (with Replace)
// lands where it was; OBJ, which has no nodes, holds them at their places in the level
// (export/LevelExport.h says what the files carry). A glTF or OBJ model does not replace files
// that are there unless the user says so.

#include <cstdio>
#include <filesystem>

#include <optional>

#include "actions/AppContext.h"
#include "export/OutputFiles.h"
#include "level/Level.h"

namespace pondrel {

enum class ExtractOutcome {
    Written,           // the model's GRF was written
    Cancelled,         // the user cancelled the prompt; nothing was written
    NameRefused,       // what was typed cannot be a file name; nothing was read or written
    LevelUnreadable,   // the level's GRF could not be read; nothing was written
    InstanceNotFound,  // no instance has that name
    NoBaseInstance,    // no instance is named after that instance's mesh
    WriteFailed,       // the model's file could not be written (a file of that name is untouched)
    NotReplaced,       // the model's files are there already and were not to be replaced
};

struct ExtractOptions {
    // The format of the file; nothing: the prompt offers the choice, GRF first.
    std::optional<OutputFormat> format;
    // Whether files of a glTF or OBJ model that are there already are replaced without asking. A
    // GRF replaces its file of the same name, as it always has.
    bool replace = false;
};

// Asks for the instance's name and the format and writes its model into the base directory as
// name + the format's extension.
ExtractOutcome extractModel(AppContext& ctx, const Level& level);
// The same into `outputDirectory`. The scene reader's and writer's progress lines go to
// `progress` (null prints none).
ExtractOutcome extractModel(AppContext& ctx, const Level& level, const std::filesystem::path& outputDirectory,
                            std::FILE* progress = stdout, const ExtractOptions& options = {.format = OutputFormat::Grf});

}  // namespace pondrel
