#pragma once
// Models read through Assimp: glTF 2.0 (.gltf, .glb), OBJ (with its .mtl), FBX and Collada
// (.dae), loaded into the import registry as 3DS models are (names file, value file, the same
// duplicate checks and placement).
//
// The triangle meshes that one node shows together become one level mesh, named after that node
// (the first, in the order of the node tree, that shows them; or, in a file Pondrel wrote, after
// the level mesh the node's extras name), or after the first of them when no node shows it; names
// that the file uses twice get ".2", ".3", ... A mesh of several materials is one mesh of the
// file for each material as Assimp reads it (glTF's primitives, OBJ's and FBX's material
// groups): the level mesh has them all, each face naming its own, as a 3DS mesh does. A mesh over
// the game's limits is split into NAME_1, NAME_2, ... (MeshParts.h), with a NOTE; or, when the
// import asks for it, simplified into one mesh, with a NOTE that gives its triangles before and
// after and the simplifier's error (a mesh that cannot be simplified within the error allowed is
// split, with a NOTE that says why). Each node that shows a mesh becomes an instance at its world
// transform, named after the node; an uneven or mirroring scale, which an instance cannot carry,
// is built into a mesh of its own for that scale, with a NOTE. A material's base colour (or
// diffuse) texture becomes the mesh's `colourMap`, its opacity texture the `opacityMap`, its
// normal or height texture the `bumpMap`; textures the file carries inside it are handed on by
// name, for the texture phase to take before any file.
//
// Safety: Assimp has a long record of faults on malformed files. It reads each file in a child
// process with the limits of the 3DS reader (platform/ChildProcess.h), and what the child hands
// back is checked as a file would be (ModelStream.h). Nothing is logged in the child.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "import/MeshParts.h"
#include "import/ModelContent.h"
#include "import/Placement.h"
#include "platform/ChildProcess.h"
#include "platform/MessageLog.h"

namespace pondrel {

class ImportRegistry;

// Receives each texture the file carries, with the name its materials give it.
using TextureCallback = std::function<void(const std::string& name, std::vector<std::uint8_t> bytes)>;

// The child's limits: those of the reader of 3DS files.
ChildLimits assimpReaderLimits();

struct AssimpReadOptions {
    ChildLimits limits = assimpReaderLimits();
    // Runs in the child before Assimp is called, with the file's path (tests make the child crash
    // or hang with it). A plain function: the child may be forked from the reading host, where a
    // closure's captures do not exist.
    void (*inChild)(const std::string& path) = nullptr;
    OverLimits overLimits = OverLimits::Split;
};

// Reads the file in a child process, then hands every texture it carries to `textureCallback`,
// every mesh to `meshCallback` and every instance to `instanceCallback`, with `path` as the file
// name. A file that cannot be read, whose reader crashes, runs out of a limit or hands back
// something malformed, or that holds no triangle, gives an ERROR line naming it (and sets
// `log.problemsReported`); then no callback is called and the result is false. A mesh that
// cannot be used is refused with an ERROR line naming it, and the rest of the file is loaded.
bool convertAssimpFile(const std::string& path, const MeshCallback& meshCallback,
                       const InstanceCallback& instanceCallback, const TextureCallback& textureCallback,
                       MessageLog& log, const AssimpReadOptions& options = {});

// The import's loader: convertAssimpFile into the registry, with the model's names and value
// files, as ImportRegistry::load3dsModel does for a 3DS file.
bool loadAssimpModel(ImportRegistry& registry, const std::string& path);

// ---- the steps, for the fuzzer and the tests ----

// Names, scale and split of the content's meshes, their NOTE and ERROR lines, and the callbacks,
// as convertAssimpFile runs them once the child's content has been read.
void deliverModelContent(ModelContent& content, const std::string& path, const MeshCallback& meshCallback,
                         const InstanceCallback& instanceCallback, const TextureCallback& textureCallback,
                         MessageLog& log, OverLimits overLimits = OverLimits::Split);

}  // namespace pondrel
