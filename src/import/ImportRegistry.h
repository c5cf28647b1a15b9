#pragma once
// The import registry: where the meshes and instances of the model files of one import wait
// until they are merged into the level. Meshes are kept by name (byte order; a shorter name
// before a longer one it begins); instances in the order they were admitted, each referring to
// a mesh the registry holds.
//
// Its loaders: a GRF is taken over whole, a text model likewise (its reader binds its values),
// and a converted model (a 3DS file, or a file Assimp reads) mesh by mesh and instance by
// instance with the renaming of its names file, the duplicate checks, and then the values of its
// value file bound over every mesh held. Which loader a file gets is ModelFormats.h's affair.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "import/MeshParts.h"
#include "import/Placement.h"
#include "level/SceneFile.h"
#include "values/NamesFile.h"

namespace pondrel {

class MessageLog;

// Textures that model files carry inside them (the images of a .glb, the files an FBX embeds), by
// the lower-cased file name part of the name their materials give them.
using EmbeddedTextures = std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>>;

// Converts one model file: hands every mesh to the first callback, then every instance to the
// second; false when the file could not be read (its ERROR line logged, no callback called).
using ModelConverter = std::function<bool(const MeshCallback& meshCallback, const InstanceCallback& instanceCallback)>;

class ImportRegistry {
public:
    explicit ImportRegistry(MessageLog& log) : log_(log) {}
    ImportRegistry(const ImportRegistry&) = delete;
    ImportRegistry& operator=(const ImportRegistry&) = delete;

    std::map<std::string, std::unique_ptr<Mesh>, std::less<>> meshes;
    std::vector<std::unique_ptr<Instance>> instances;
    // The model file last announced with a "File:" line by the 3DS callbacks.
    std::string currentFile;
    NameMaps names;  // the names file of the converted model being loaded
    EmbeddedTextures embeddedTextures;
    // What the converters do with a mesh over the game's limits.
    OverLimits overLimits = OverLimits::Split;

    // Each false when the file could not be read: a GRF or text model that cannot be read is
    // reported and nothing of it is taken; a 3DS file that could not be read still has its value
    // file bound over the meshes held.
    bool loadGrfModel(const std::filesystem::path& path);
    bool loadTextModel(const std::filesystem::path& path);
    bool load3dsModel(const std::string& path);
    // A converted model at `path`: its names file read, `convert` run with the callbacks below,
    // then its value file bound over every mesh held. What load3dsModel does for a 3DS file.
    bool loadConvertedModel(const std::string& path, const ModelConverter& convert);
    // A texture a model carries, under its name (the first of a name is kept; a later model's
    // texture of the same name is the same texture to the level, which finds textures by name).
    // The names file of the model being loaded renames it as it renames its materials' textures.
    void addEmbeddedTexture(const std::string& name, std::vector<std::uint8_t> bytes);

    // Moves the scene's meshes (by name) and instances in, and leaves the scene empty. A mesh
    // whose name is already held is refused with an ERROR line naming `fileName`, and the
    // scene's instances of it are placed on the held mesh, as the 3DS path does.
    void takeScene(SceneFile& scene, const std::string& fileName);
    // The converters' callbacks.
    void registerMesh(std::unique_ptr<Mesh> mesh, const std::string& fileName);
    Mesh* registerInstance(std::unique_ptr<Instance> instance, const std::string& meshName,
                           const std::string& fileName);

    // Moves everything held into `scene` (meshes in name order, instances in order) and empties
    // the registry. The meshes that instances refer to move with them.
    void moveInto(SceneFile& scene);
    void clear();

    MessageLog& log() { return log_; }

private:
    void announce(const std::string& fileName);

    MessageLog& log_;
    // The names of `instances`, so that the duplicate check of each 3DS node is one lookup.
    std::unordered_set<std::string> instanceNames_;
};

// The companion file of a converted model: the path up to its last "." followed by `suffix`
// (".names.txt" or ".values.txt"); a path without a "." gets the suffix appended.
std::string companionPath(const std::string& modelPath, const std::string& suffix);

}  // namespace pondrel
