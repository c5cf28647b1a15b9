#pragma once
// The formats a model or level is written in, and the writing of the files of one: a GRF (the
// level's own container, which Import File reads, written by the level's scene writer), a binary
// glTF (.glb), a glTF of JSON text (.gltf), or an OBJ with its material library and pictures.
//
// Every file is written whole or not at all: beside its place under a temporary name, flushed and
// renamed over (platform/SafeSave.h). The model file itself comes last, so a model file that is
// there has every file it names beside it.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "export/ExportScene.h"
#include "platform/Result.h"

namespace pondrel {

enum class OutputFormat { Grf, Glb, Gltf, Obj };

struct OutputFormatInfo {
    OutputFormat format;
    std::string_view word;       // as `--format` takes it
    std::string_view extension;  // of the model file, with its dot
    std::string_view label;      // as the Extract Model prompt offers it
    // How to open the file, as the messages window says when it was written.
    std::string_view openWith;
};

// Every format, GRF first (the default of Extract Model).
std::span<const OutputFormatInfo> outputFormats();
const OutputFormatInfo& outputFormatInfo(OutputFormat format);
// The format of a `--format` word (letter case ignored), or of a file name's extension.
std::optional<OutputFormat> outputFormatNamed(std::string_view word);
std::optional<OutputFormat> outputFormatOfPath(const std::filesystem::path& path);

// The files of a scene written as `format` (glTF or OBJ) at `target`, the model file last: an OBJ
// has its material library (the model's name with ".mtl") and a PNG for each picture beside it.
std::vector<std::filesystem::path> outputFilePaths(const ExportScene& scene, OutputFormat format,
                                                   const std::filesystem::path& target);

// Writes the files of outputFilePaths. On an error, the files written before it stay (each whole),
// the model file is not written, and the error names the file.
Result<> writeOutputFiles(const ExportScene& scene, OutputFormat format, const std::filesystem::path& target);

}  // namespace pondrel
