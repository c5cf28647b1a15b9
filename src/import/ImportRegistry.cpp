/*
 * Gathers the meshes and instances of several model files and finally hands them over as one
 * scene. A file takes one of two paths: it is read whole into a SceneFile and merged by takeScene,
 * or a converter delivers its pieces through callbacks to registerMesh and registerInstance while
 * that model's names file is in force. Both paths share the mesh map, keyed by final name, and the
 * set of instance names, and the first mesh to take a name keeps it. Instances hold plain pointers
 * to meshes the map owns, so a mesh has to be registered before the instances that show it.
 */
#include "import/ImportRegistry.h"

#include <unordered_map>

#include "import/TextModel.h"
#include "import/ThreeDsConversion.h"
#include "level/LevelPaths.h"
#include "level/SceneReader.h"
#include "platform/FileSystem.h"
#include "platform/MessageLog.h"
#include "values/ValueFile.h"

namespace pondrel {

std::string companionPath(const std::string& modelPath, const std::string& suffix)
{
    // The last "." of the whole path, as the game's tools find it: a path without an extension
    // loses what follows a "." in a folder name.
    const auto dot = modelPath.rfind('.');
    // With the suffix ".names.txt", "models/truck.3ds" gives "models/truck.names.txt", while
    // "my.models/truck" gives "my.names.txt".
    return (dot == std::string::npos ? modelPath : modelPath.substr(0, dot)) + suffix;
}

bool ImportRegistry::loadGrfModel(const std::filesystem::path& path)
{
    SceneFile scene;
    SceneReader reader;
    const Result<> read = reader.read(scene, path);
    log_.logMessage("File: \"%s\"\n", path.c_str());
    if (!read) {
        // Half a model is not taken: what a broken file holds cannot be trusted into a level.
        log_.problemsReported = true;
        log_.logMessage("      ERROR: could not read \"%s\": %s (skipping)\n", path.c_str(), read.message().c_str());
        return false;
    }
    takeScene(scene, path.string());
    return true;
}

bool ImportRegistry::loadTextModel(const std::filesystem::path& path)
{
    // A null scene means failure. The file is then probed once more, only to learn whether the
    // system has a reason to add to the ERROR line.
    std::unique_ptr<SceneFile> scene = readTextModel(path, log_);
    if (scene == nullptr) {
        log_.problemsReported = true;
        if (const Result<> readable = canReadFile(path); !readable)
            log_.logMessage("      ERROR: could not open \"%s\": %s. (skipping)\n", path.c_str(), readable.message().c_str());
        else
            log_.logMessage("      ERROR: could not open \"%s\". (skipping)\n", path.c_str());
        return false;
    }
    takeScene(*scene, path.string());
    return true;
}

bool ImportRegistry::load3dsModel(const std::string& path)
{
    return loadConvertedModel(path, [&](const MeshCallback& meshCallback, const InstanceCallback& instanceCallback) {
        return convert3dsFile(path, meshCallback, instanceCallback, log_);
    });
}

// The order matters: the names file is read before the conversion because the callbacks rename as
// they register, and the values are bound afterwards because they need the registered meshes.
// Values are bound even when the converter returns false.
bool ImportRegistry::loadConvertedModel(const std::string& path, const ModelConverter& convert)
{
    names.clear();
    readNamesFile(companionPath(path, ".names.txt"), names, log_);
    const bool converted = convert(
        [this](std::unique_ptr<Mesh> mesh, const std::string& fileName) { registerMesh(std::move(mesh), fileName); },
        [this](std::unique_ptr<Instance> instance, const std::string& meshName, const std::string& fileName) {
            return registerInstance(std::move(instance), meshName, fileName);
        });
    ValueFileTable table;
    loadValueFile(table, companionPath(path, ".values.txt"), log_);
    // These are all the meshes held so far, those of earlier files included. The pointers are
    // borrowed for the binding only.
    std::vector<Mesh*> held;
    held.reserve(meshes.size());
    for (auto& [name, mesh] : meshes)
        held.push_back(mesh.get());
    bindValueTables(table, meshValueSlots(held), BindStyle::Model3ds, log_);
    // One model's renames must not reach the next file.
    names.clear();
    return converted;
}

// The renames apply only while the model's names are loaded, so this has to be called during its
// conversion. Keys are lower case, and a second texture with the same key is dropped in favour of
// the first.
void ImportRegistry::addEmbeddedTexture(const std::string& name, std::vector<std::uint8_t> bytes)
{
    std::string key = name;
    if (std::string renamed = names.findNewTextureName(name); !renamed.empty())
        key = std::move(renamed);
    embeddedTextures.try_emplace(toLowerAscii(fileNamePart(key)),
                                 std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

void ImportRegistry::takeScene(SceneFile& scene, const std::string& fileName)
{
    // A mesh whose name the registry already holds is refused as the 3DS path refuses it; the
    // file's instances of it are placed on the mesh held under that name.
    std::unordered_map<const Mesh*, Mesh*> refused;
    for (auto& mesh : scene.meshes) {
        if (log_.verbose)
            log_.logMessage("  Mesh: %s\n", mesh->name.c_str());
        const auto held = meshes.find(mesh->name);
        if (held != meshes.end()) {
            log_.problemsReported = true;
            log_.logMessage("      ERROR: mesh %s in file \"%s\" has already been imported from another file. (skipping)\n",
                            mesh->name.c_str(), fileName.c_str());
            refused.emplace(mesh.get(), held->second.get());
            continue;
        }
        // The name is copied first, since the mesh is moved away in the same call that needs its
        // key.
        const std::string name = mesh->name;
        meshes.emplace(name, std::move(mesh));
    }
    for (auto& instance : scene.instances) {
        if (log_.verbose)
            log_.logMessage("  Instance: %s\n", instance->name.c_str());
        // Without this redirection the instance would point at a refused mesh, which is destroyed
        // at the end of this function.
        if (const auto replacement = refused.find(instance->mesh); replacement != refused.end())
            instance->mesh = replacement->second;
        // Recording the name lets registerInstance refuse the same name from a model converted
        // later.
        instanceNames_.insert(instance->name);
        instances.push_back(std::move(instance));
    }
    scene.instances.clear();
    scene.clear();  // destroys the refused meshes, now that nothing refers to them
}

// Writes one "File:" line for a run of callbacks from the same file, however many meshes and
// instances it delivers.
void ImportRegistry::announce(const std::string& fileName)
{
    if (fileName == currentFile)
        return;
    log_.logMessage("File: \"%s\"\n", fileName.c_str());
    currentFile = fileName;
}

void ImportRegistry::registerMesh(std::unique_ptr<Mesh> mesh, const std::string& fileName)
{
    announce(fileName);
    if (std::string renamed = names.findNewName(mesh->name); !renamed.empty())
        mesh->name = std::move(renamed);
    // Checked after the renaming, so a names file can resolve a clash between two models.
    if (meshes.contains(mesh->name)) {
        log_.problemsReported = true;
        log_.logMessage("      ERROR: mesh %s in file \"%s\" has already been imported from another file. (skipping)\n",
                        mesh->name.c_str(), fileName.c_str());
        return;
    }
    if (log_.verbose)
        log_.logMessage("  Mesh: %s\n", mesh->name.c_str());
    for (Material& material : mesh->materials) {
        for (std::string* texture : {&material.colourMap, &material.opacityMap, &material.bumpMap}) {
            if (std::string renamed = names.findNewTextureName(*texture); !renamed.empty())
                *texture = std::move(renamed);
        }
    }
    const std::string name = mesh->name;
    meshes.emplace(name, std::move(mesh));
}

// Returns the mesh the instance was placed on, still owned by the registry, or null when the
// instance is refused and destroyed.
Mesh* ImportRegistry::registerInstance(std::unique_ptr<Instance> instance, const std::string& meshName,
                                       const std::string& fileName)
{
    announce(fileName);
    if (std::string renamed = names.findNewName(instance->name); !renamed.empty())
        instance->name = std::move(renamed);
    // The mesh name gets the same renaming as in registerMesh. If the names file turns "Box01"
    // into "crate", the mesh is stored as "crate" and an instance asking for "Box01" still finds
    // it.
    std::string wanted = meshName;
    if (std::string renamed = names.findNewName(wanted); !renamed.empty())
        wanted = std::move(renamed);
    const auto mesh = meshes.find(wanted);
    if (mesh == meshes.end()) {
        log_.problemsReported = true;
        log_.logMessage("      ERROR: missing mesh %s used by instance %s in file \"%s\". (skipping)\n", wanted.c_str(),
                        instance->name.c_str(), fileName.c_str());
        return nullptr;
    }
    if (instanceNames_.contains(instance->name)) {
        log_.problemsReported = true;
        log_.logMessage("      ERROR: instance %s in file \"%s\" has already been imported from another file. (skipping)\n",
                        instance->name.c_str(), fileName.c_str());
        return nullptr;
    }
    instance->mesh = mesh->second.get();
    instanceNames_.insert(instance->name);
    instances.push_back(std::move(instance));
    // The name is read from the stored instance, because `instance` is null after the move.
    if (log_.verbose)
        log_.logMessage("  Instance: %s\n", instances.back()->name.c_str());
    return mesh->second.get();
}

// Replaces whatever the scene held. Only ownership moves, the Mesh objects stay where they are, so
// the instances' mesh pointers remain valid.
void ImportRegistry::moveInto(SceneFile& scene)
{
    scene.clear();
    for (auto& [name, mesh] : meshes)
        scene.meshes.push_back(std::move(mesh));
    for (auto& instance : instances)
        scene.instances.push_back(std::move(instance));
    meshes.clear();
    instances.clear();
    instanceNames_.clear();
}

void ImportRegistry::clear()
{
    // Instances go before the meshes they point at, so none is left with a dangling pointer.
    instances.clear();
    instanceNames_.clear();
    meshes.clear();
    currentFile.clear();
    names.clear();
    embeddedTextures.clear();
}

}  // namespace pondrel
