#pragma once
// What the reader of a model file through Assimp hands back from its child process: the file's
// triangle meshes, materials, embedded textures and the placements of its meshes by its nodes,
// already in the level's axes and unit (LevelAxes.h). Everything here is untrusted until
// ModelStream.h's reader has checked it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "import/Placement.h"
#include "level/SceneFile.h"

namespace pondrel {

// A mesh as the file gives it after Assimp's triangulation: one position, normal and (when the
// mesh has them) texture coordinate per vertex, triangles of vertex indices, one material.
struct RawMesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;    // as many as positions
    std::vector<Vec2> texCoords;  // as many as positions, or none
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::uint32_t material = 0;  // index into ModelContent::materials
};

// A texture the file carries, under the name its materials use for it.
struct EmbeddedTexture {
    std::string name;
    std::vector<std::uint8_t> bytes;  // a whole image file (PNG, JPEG, TGA, ...)
};

// A node showing a mesh: the node's world transform, taken apart.
struct MeshPlacement {
    std::string nodeName;
    std::uint32_t mesh = 0;  // index into ModelContent::meshes
    Vec3 position;
    Quaternion rotation{0, 0, 0, 1};
    Vec3 scale{1, 1, 1};  // per axis; a negative scale mirrors
    // The level mesh the node shows, as a file that Pondrel wrote says in the node's extras
    // ("mesh"); "" when it says none.
    std::string levelMesh;
};

struct ModelContent {
    std::vector<Material> materials;  // the texture names of each material of the file
    std::vector<EmbeddedTexture> textures;
    std::vector<RawMesh> meshes;
    std::vector<MeshPlacement> placements;  // in the order of the file's node tree, depth first
    std::string error;  // when Assimp could not read the file: its words
};

}  // namespace pondrel
