#pragma once
// What Extract Model and the export of a whole level share once they know what to write: the
// level's textures read for the pictures, the question before files that are there already are
// replaced, and the writing of the model files with its lines in the messages window.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/AppContext.h"
#include "export/LevelExport.h"
#include "export/OutputFiles.h"
#include "level/Level.h"
#include "textures/TextureDatabase.h"

namespace pondrel {

// The level's texture index and pages, read whole; when either cannot be read, `textures()` says
// why and every material keeps its mesh's colour.
class LevelTexturesRead {
public:
    explicit LevelTexturesRead(const Level& level);
    LevelTextures textures() const;

private:
    TextureDatabase database_;
    std::vector<std::uint8_t> pages_;
    std::string problem_;
};

enum class OutputWrite {
    Written,
    NotReplaced,  // files of the model were there already and were not to be replaced
    Failed,       // a file could not be written (the model file is then not written)
};

// A text file written beside the model, before it (a values file for the import).
struct CompanionFile {
    std::filesystem::path path;
    std::string text;
};

// Writes `scene` as `format` at `target`, with `companions`: "Writing FORMAT to: \"PATH\"\n",
// then, when files it would write are there already and `replace` is not set, the question
// ReplaceModelFiles (No: "Nothing was written: the files are there already.\n"). Then the files,
// and "done.\n" with the line that says how to open the file, or an ERROR line.
OutputWrite writeModelOutput(AppContext& ctx, const ExportScene& scene, OutputFormat format,
                             const std::filesystem::path& target, bool replace,
                             const std::vector<CompanionFile>& companions = {});

}  // namespace pondrel
