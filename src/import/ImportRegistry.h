#pragma once
// The import registry: where the meshes and instances of the model files of one import wait
// until they are merged into the level. Meshes are kept by name (byte order; a shorter name
// before a longer one it begins); instances in the order they were admitted, each referring to
// a mesh the registry holds.
//
// Three loaders fill it: a GRF is taken over whole, a text model likewise (its reader binds its
// values), and a 3DS file mesh by mesh and instance by instance with the renaming of its names
// file, the duplicate checks, and then the values of its value file bound over every mesh held.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "level/SceneFile.h"
#include "values/NamesFile.h"

namespace pondrel {

class MessageLog;

class ImportRegistry {
public:
    explicit ImportRegistry(MessageLog& log) : log_(log) {}
    ImportRegistry(const ImportRegistry&) = delete;
    ImportRegistry& operator=(const ImportRegistry&) = delete;

    std::map<std::string, std::unique_ptr<Mesh>, std::less<>> meshes;
    std::vector<std::unique_ptr<Instance>> instances;
    // The model file last announced with a "File:" line by the 3DS callbacks.
    std::string currentFile;
    NameMaps names;  // the names file of the 3DS model being loaded

    // Each false when the file could not be read: a GRF or text model that cannot be read is
    // reported and nothing of it is taken; a 3DS file that could not be read still has its value
    // file bound over the meshes held.
    bool loadGrfModel(const std::filesystem::path& path);
    bool loadTextModel(const std::filesystem::path& path);
    bool load3dsModel(const std::string& path);

    // Moves the scene's meshes (by name) and instances in, and leaves the scene empty. A mesh
    // whose name is already held is refused with an ERROR line naming `fileName`, and the
    // scene's instances of it are placed on the held mesh, as the 3DS path does.
    void takeScene(SceneFile& scene, const std::string& fileName);
    // The 3DS converter's callbacks.
    void registerMesh(std::unique_ptr<Mesh> mesh, const std::string& fileName);
    Mesh* registerInstance(std::unique_ptr<Instance> instance, const std::string& meshName,
                           const std::string& fileName);

    // Moves everything held into `scene` (meshes in name order, instances in order) and empties
    // the registry. The meshes that instances refer to move with them.
    void moveInto(SceneFile& scene);
    void clear();

private:
    void announce(const std::string& fileName);

    MessageLog& log_;
    // The names of `instances`, so that the duplicate check of each 3DS node is one lookup.
    std::unordered_set<std::string> instanceNames_;
};

// The companion file of a 3DS model: the path up to its last "." followed by `suffix`
// (".names.txt" or ".values.txt"); a path without a "." gets the suffix appended.
std::string companionPath(const std::string& modelPath, const std::string& suffix);

}  // namespace pondrel
