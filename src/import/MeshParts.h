#pragma once
// The level meshes made from one triangle mesh of a model file: the game's limits met by
// splitting it (or, when asked, by simplifying it into one mesh), a scale that instances cannot
// carry built into its points, its vertices joined, and each part normalised into a unit box as
// every converted mesh is (Placement.h).
//
// Simplifying uses meshoptimizer's simplifier: edges collapse where that moves the surface least,
// the mesh's open borders stay where they are, and a seam between texture coordinates (or normals)
// is kept as a seam. It may move the surface by at most kMaxSimplifyError of the mesh's size (its
// largest extent); a mesh that cannot get under the limits within that is split as before.
//
// A level mesh keeps positions, normals and texture coordinates in lists of their own, each face
// indexing into each, so equal positions are one vertex however their normals and texture
// coordinates differ: the game counts its vertices by position.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "import/ModelContent.h"
#include "level/SceneFile.h"

namespace pondrel {

// What one mesh of the game can hold.
inline constexpr std::size_t kMaxMeshVertices = 6144;
inline constexpr std::size_t kMaxMeshTriangles = 2048;
// A mesh that needs more parts than this (131,072 triangles and up) is refused: a model of that
// size is made for a renderer of today, and has to be reduced before a level can show it.
inline constexpr std::size_t kMaxMeshParts = 64;

// What becomes of a mesh over the game's limits.
enum class OverLimits { Split, Simplify };

// The most a simplified surface may move, as a share of the mesh's largest extent. Two percent
// is below what shows on a model at the size levels place them (a two-metre statue keeps its
// shape to four centimetres), and far above what a mesh made for a renderer of today loses when
// brought down to 2,048 triangles.
inline constexpr float kMaxSimplifyError = 0.02f;

struct MeshParts {
    enum class Problem { None, NotFinite, NoTriangles, TooLarge };
    Problem problem = Problem::None;
    std::size_t vertices = 0;   // the mesh's distinct positions, after the scale was built in
    std::size_t triangles = 0;  // its triangles that have an area
    // In order; one part named `name`, or several named NAME_1, NAME_2, ...
    std::vector<std::unique_ptr<Mesh>> parts;

    // With OverLimits::Simplify, for a mesh over the limits: Done (one part, of
    // `simplifiedTriangles`), or Refused (the simplifier could not get under the limits within
    // kMaxSimplifyError: split, and `simplifiedTriangles` is as far as it got).
    enum class Simplified { No, Done, Refused };
    Simplified simplified = Simplified::No;
    std::size_t simplifiedTriangles = 0;
    float simplifyError = 0;          // how far the surface moved, in the mesh's units after the scale
    float simplifyRelativeError = 0;  // the same as a share of the mesh's largest extent
};

// The parts of `raw` with `bake` multiplied into every point (normals follow, and a scale that
// mirrors turns the triangles' order back), all with `material` (none when its names are all
// empty). Triangles whose corners share a position after that are dropped. `name` names the
// parts; nothing is built when there is a problem. A mesh over the limits is split, or with
// OverLimits::Simplify first simplified.
MeshParts buildMeshParts(const RawMesh& raw, const Vec3& bake, const Material& material, const std::string& name,
                         OverLimits overLimits = OverLimits::Split);

// The same for the meshes one node of a file shows together, `materials[i]` that of `raws[i]`:
// a file holds a mesh of several materials as a mesh for each (glTF's primitives, OBJ's and
// FBX's material groups), and the level as one mesh whose faces name their materials. The level
// mesh has each different material once, in the order of `raws`; none when every one is empty.
MeshParts buildMeshParts(const std::vector<const RawMesh*>& raws, const Vec3& bake,
                         const std::vector<Material>& materials, const std::string& name,
                         OverLimits overLimits = OverLimits::Split);

}  // namespace pondrel
