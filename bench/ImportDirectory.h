#pragma once
// Import directories for the import benchmark: small model files of the three formats an import
// reads, with their companion files, and the BMP textures their materials name. The same shape
// and level mesh names always give the same files, byte for byte.
//
// Every model holds one cube mesh with one material and one instance placing it, named as the
// level verification expects (mesh name, "-", a number above any of the generated level's), and
// its mesh has the value table {Class = "CInstance"}:
//   GRF          the scene written by SceneWriter
//   3DS          a copy of the sample barrel, whose names file gives its mesh and node the
//                model's mesh name and its texture the model's texture, with a value file
//   text model   the block version, like the sample crate, with a value file

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pondrel {

struct ImportDirectoryShape {
    std::size_t modelCount = 1000;
    std::size_t threeDsCount = 100;  // spread evenly among the models; 1 to half of modelCount
    std::size_t textureCount = 200;  // model i names texture i mod textureCount
};

enum class ModelKind { Grf, ThreeDs, Text };

struct ModelFile {
    std::string path;
    ModelKind kind;
};

struct ImportDirectoryFiles {
    std::vector<ModelFile> models;  // in the import's order: GRF files, then 3DS, then text models
    std::size_t replacing = 0;      // models whose mesh is named as one of the level's
};

// Writes the directory into `folder` (created if need be). Even models carry the name of a mesh
// of `levelMeshNames` (spread over the whole list), odd ones a new name; the models that are not
// 3DS files alternate between GRF and text models. `barrel3ds` is the sample 3DS model. False
// with `error` set when a file cannot be written.
bool writeImportDirectory(const std::filesystem::path& folder, const ImportDirectoryShape& shape,
                          const std::vector<std::string>& levelMeshNames, const std::filesystem::path& barrel3ds,
                          ImportDirectoryFiles& files, std::string& error);

// "1000 models (450 GRF, 100 3DS, 450 text), 500 replacing level meshes"
std::string describe(const ImportDirectoryFiles& files);

}  // namespace pondrel
