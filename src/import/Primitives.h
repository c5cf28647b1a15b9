#pragma once
// The fixed shapes that the text model formats use for objects given by a kind rather than by
// their geometry: boxes (box objects, joints and bones), spheres and diamonds. Each shape is
// built into a mesh of its own with one vertex normal per position (the position's direction
// from the centre), a single texture coordinate (0, 0) that every face uses, and faces of
// material 0 and flags 4; the mesh gets no material.

#include <memory>
#include <string>

#include "level/SceneFile.h"

namespace pondrel {

struct InstanceWithMesh {
    std::unique_ptr<Instance> instance;
    std::unique_ptr<Mesh> mesh;  // the instance's mesh, in the reset state of a new mesh
};

// A new instance placed at `position` with `rotation` (radians) and `scale`, and a new mesh named
// `meshName` that the instance refers to. The caller takes both.
InstanceWithMesh makeInstanceWithMesh(std::string instanceName, std::string meshName, Vec3 position, Vec3 rotation,
                                      float scale);

// Appends the position and its direction from the origin as the normal; a position at the
// origin, which has no direction, gets the normal (0, 0, 0).
void addVertex(Mesh& mesh, float x, float y, float z);
// Appends the face (a, b, c) with the same normal indices, texture coordinate 0, material 0 and
// flags 4.
void addFace(Mesh& mesh, int a, int b, int c);

// Each replaces the mesh's positions, normals, texture coordinates and faces with the shape;
// name, materials and values stay.
// 8 corners (±hx, ±hy, ±hz), top (z = +hz) first, and 12 faces.
void makeBox(Mesh& mesh, float hx, float hy, float hz);
// 14 points on the unit sphere: the top, two rings of six at z = ±0.5, the bottom; 24 faces.
void makeSphere(Mesh& mesh);
// The octahedron with its 6 corners on the unit axes, top first; 8 faces.
void makeDiamond(Mesh& mesh);

}  // namespace pondrel
