#pragma once
// Vertex normals of a 3DS mesh from its smoothing groups, as lib3ds computes them.
//
// lib3ds_mesh_calculate_normals gives every face corner the sum of the distinct normals of the
// faces around the corner's point that share a smoothing group with the corner's face, normalised
// (or the face's own normal when the face has no group). It collects those normals in an array of
// 32 on its stack and writes past it when more differ around one point, as at the pole of a
// smooth sphere of more than 32 segments. This is the same computation, in the same order and
// with lib3ds' own vector operations, so its results are bit for bit those of lib3ds where lib3ds
// stays inside its array, without that limit.

#include <vector>

#include "level/SceneFile.h"

struct Lib3dsMesh;

namespace pondrel {

// One normal per point of `mesh`: for each face in order and each of its corners, the corner's
// normal is stored at the corner's point, so a point shared by several faces keeps the normal of
// the last face that uses it. Points that no face uses keep (0, 0, 0); corners that name a point
// beyond the mesh's points are passed over. The normals are those of the points as lib3ds holds
// them, untransformed.
std::vector<Vec3> pointNormals(Lib3dsMesh& mesh);

}  // namespace pondrel
