#pragma once
// The conversion of a 3DS file into the program's meshes and instances.
//
// lib3ds reads the file. Each 3DS mesh becomes a Mesh in object coordinates (the inverse of the
// mesh's matrix applied to its points), normalised into a box of half-size 1 around the origin:
// the scale taken out is kept as the mesh's `defaultInstanceScale` and the box's centre, in scaled
// units, as its `importCentre`. Faces keep their point indices for positions, texture coordinates
// and normals; their materials are numbered per mesh in the order first used. Each object node of
// the keyframer's top level (children are not visited) becomes an Instance placed from its
// position, rotation and scale at frame 0.
//
// Safety: a file is checked before lib3ds sees it (ThreeDsCheck.h), and lib3ds and the conversion
// run in a child process with limits (ThreeDsChild.h). The child hands back plain meshes and node
// placements (ThreeDsStream.h); the callbacks then run here, in the file's order. Nothing is
// logged in the child.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "import/Placement.h"
#include "import/ThreeDsChild.h"
#include "level/SceneFile.h"
#include "platform/MessageLog.h"

struct Lib3dsFile;

namespace pondrel {

// Everything a 3DS file gives, in the file's order (lib3ds' lists): its meshes, and the object
// nodes of the keyframer's top level as evaluated at frame 0 (the instance name, or the node's
// name when it has none; the node's name as the mesh it shows; position, rotation, scale, pivot).
struct ThreeDsContent {
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<NodePlacement> nodes;
};

// Test hooks and limits of one conversion.
struct ThreeDsReadOptions {
    ChildLimits limits = threeDsReaderLimits();
    // Runs in the child before lib3ds is called, with the file's path (tests make the child crash
    // or hang with it, or leave a mark beside the file). A plain function: the child may be forked
    // from the reading host, where nothing but the program's code is shared.
    void (*inChild)(const std::string& path) = nullptr;
};

// Checks the file, reads it with lib3ds in a child process, then calls `meshCallback` for every
// mesh and `instanceCallback` for every object node, in the file's order, with `path` as the
// file name. A file that is refused by the check, cannot be read by lib3ds, or whose reader
// crashes, runs out of a limit or hands back something malformed gives an ERROR line naming it
// (and sets `log.problemsReported`); then no callback is called and the result is false.
bool convert3dsFile(const std::string& path, const MeshCallback& meshCallback,
                    const InstanceCallback& instanceCallback, MessageLog& log, const ThreeDsReadOptions& options = {});

// The file as a scene, for tools that show a 3DS file without importing it: its meshes in order,
// and an instance for each object node whose mesh is in the file (the first mesh of that name).
// Null when the file cannot be read (the ERROR line is logged).
std::unique_ptr<SceneFile> load3dsScene(const std::string& path, MessageLog& log,
                                        const ThreeDsReadOptions& options = {});

// ---- the steps, for the child process, the fuzzer and the tests ----

// lib3ds' reading of a file's bytes (which must have passed check3dsBytes); null when lib3ds
// refuses them.
struct Lib3dsFileDeleter {
    void operator()(Lib3dsFile* file) const;
};
using Lib3dsFilePtr = std::unique_ptr<Lib3dsFile, Lib3dsFileDeleter>;
Lib3dsFilePtr load3dsBytes(std::span<const std::uint8_t> bytes);

// One Mesh per 3DS mesh, handed to `meshCallback` in the file's mesh order.
void convertMeshes(Lib3dsFile& file, const std::string& path, const MeshCallback& meshCallback);
// The object nodes of the top level, in order, except those named "$$$DUMMY", evaluated at frame 0.
std::vector<NodePlacement> readNodePlacements(Lib3dsFile& file);
// readNodePlacements, then placeInstances.
void convertNodes(Lib3dsFile& file, const std::string& path, const InstanceCallback& instanceCallback);
// lib3ds and the conversion over checked bytes, in this process.
std::optional<ThreeDsContent> read3dsContent(std::span<const std::uint8_t> bytes);
// Hands the content to the callbacks: every mesh, then every node.
void deliver3dsContent(ThreeDsContent& content, const std::string& path, const MeshCallback& meshCallback,
                       const InstanceCallback& instanceCallback);

}  // namespace pondrel
