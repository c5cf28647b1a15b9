#pragma once
// Models read through Assimp: glTF 2.0 (.gltf, .glb), OBJ (with its .mtl), FBX and Collada
// (.dae), loaded into the import registry as 3DS models are (names file, value file, the same
// duplicate checks and placement).
//
// Each triangle mesh of the file becomes a level mesh named after the node that shows it (the
// first, in the order of the node tree), or after itself when no node shows it; names that the
// file uses twice get ".2", ".3", ... A mesh over the game's limits is split into NAME_1, NAME_2,
// ... (MeshParts.h), with a NOTE. Each node that shows a mesh becomes an instance at its world
// transform, named after the node; an uneven or mirroring scale, which an instance cannot carry,
// is built into a mesh of its own for that scale, with a NOTE. A material's base colour (or
// diffuse) texture becomes the mesh's `colourMap`, its opacity texture the `opacityMap`, its
// normal or height texture the `bumpMap`; textures the file carries inside it are handed on by
// name, for the texture phase to take before any file.
//
// Safety: Assimp has a long record of faults on malformed files. It reads each file in a child
// process with limits of its own (ReaderChild.h), in a sandbox that lets it open files to read
// them and nothing more, and what the child hands back is checked as a file would be
// (ModelStream.h). Nothing is logged in the child.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "import/ModelContent.h"
#include "import/Placement.h"
#include "import/ReaderChild.h"
#include "platform/MessageLog.h"

namespace pondrel {

class ImportRegistry;

// Receives each texture the file carries, with the name its materials give it.
using TextureCallback = std::function<void(const std::string& name, std::vector<std::uint8_t> bytes)>;

// The child's limits. Assimp holds a whole file and the scene it builds from it, and its
// post-processing (joining vertices, computing normals) takes a few times that again: an FBX file
// of 100 MiB stays below the 3 GiB of address space allowed. It may open files to read them,
// since a model names files beside it (an OBJ's material library, a glTF's buffers).
ChildLimits assimpReaderLimits();

// The limits of one reading, and the tests' job in the reader's place.
struct AssimpReadOptions : ReaderChildOptions {
    AssimpReadOptions() : ReaderChildOptions(assimpReaderLimits()) {}
};

// The reading child's job: its arguments are the reader's start (the path of the file as it is
// on disk); it sends the file's ModelContent (ModelStream.h). Assimp running out of memory ends
// the child as any allocation that fails in it does. Tests call it from a job of their own.
bool readAssimpInChild(std::span<const std::uint8_t> arguments, ChildPipe& pipe);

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
                         MessageLog& log);

}  // namespace pondrel
