#pragma once
// A scene as the model files Pondrel writes hold it (glTF 2.0, OBJ): meshes of indexed
// triangles, materials, pictures and a tree of nodes that place the meshes. Everything is in the
// file's axes and unit already (LevelAxes.h's fileFromLevel); the writers only lay it out.
//
// Texture coordinates are the level's: (0, 0) is the bottom left of the picture. Pictures are
// PNG files, rows top first as PNG has them. `extras` are JSON objects of what the level knows
// beyond the file's own words (a mesh's values, a material's texture names), written as they are;
// empty for none.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "level/SceneFile.h"

namespace pondrel {

using ExportRotation = std::array<float, 4>;  // a unit quaternion: x, y, z, w

struct ExportImage {
    std::string name;  // a plain file name ending in ".png"
    std::vector<std::uint8_t> png;
};

struct ExportMaterial {
    std::string name;
    std::array<float, 4> colour{1, 1, 1, 1};  // base colour, linear red, green, blue, alpha
    int image = -1;                           // index into ExportScene::images, or -1
    bool cutout = false;                      // alpha below one half is a hole
    std::string extras;
};

// A run of a mesh's triangles that share a material.
struct ExportPrimitive {
    std::uint32_t firstIndex = 0;  // into ExportMesh::indices
    std::uint32_t indexCount = 0;  // three a triangle
    int material = -1;             // index into ExportScene::materials, or -1 for none
};

struct ExportMesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;      // as many as positions, of length 1
    std::vector<Vec2> texCoords;    // as many as positions
    std::vector<std::uint32_t> indices;
    std::vector<ExportPrimitive> primitives;
    std::string extras;
};

struct ExportNode {
    std::string name;
    int mesh = -1;  // index into ExportScene::meshes, or -1 for a node that only groups
    Vec3 translation;
    ExportRotation rotation{0, 0, 0, 1};
    float scale = 1.0f;  // the same on every axis
    std::vector<std::uint32_t> children;  // indices into ExportScene::nodes
    std::string extras;
};

struct ExportScene {
    std::vector<ExportMesh> meshes;
    std::vector<ExportMaterial> materials;
    std::vector<ExportImage> images;
    std::vector<ExportNode> nodes;
    std::vector<std::uint32_t> roots;  // the nodes at the top of the tree
};

}  // namespace pondrel
