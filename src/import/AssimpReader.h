#pragma once
// The reading of a model file with Assimp (glTF, OBJ with its material library, FBX, Collada):
// the work of the child process that AssimpModel.h starts for each file, and of the fuzzer.
//
// Assimp triangulates the meshes, joins their identical vertices, computes normals where the file
// has none, removes points, lines and degenerate triangles, and checks its own data structure.
// Then every mesh, material, embedded texture and placement of a mesh by a node is taken out into
// a ModelContent in the level's axes and unit (LevelAxes.h).
//
// Files that a model names beside itself (a glTF's buffers, an OBJ's material library) are opened
// only inside the model's own folder, as regular files, and never written: a hostile model cannot
// make the reader read a device or a file elsewhere.

#include <cstdint>
#include <span>
#include <string>

#include "import/ModelContent.h"

namespace Assimp {
class Importer;
}

namespace pondrel {

// The post-processing asked of Assimp, and the settings of an importer that go with it.
unsigned assimpReadFlags();
void configureAssimpImporter(Assimp::Importer& importer);

// Reads the file at `path`. When Assimp cannot read it, `error` holds its words and the rest is
// empty.
ModelContent readAssimpFile(const std::string& path);

// The same over a file's bytes in memory, for the fuzzer: nothing beside it can be opened;
// `modelName` names the embedded textures that have no name of their own.
ModelContent readAssimpBytes(std::span<const std::uint8_t> bytes, const std::string& modelName);

}  // namespace pondrel
