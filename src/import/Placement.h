#pragma once
// What the converters of model files (3DS through lib3ds, glTF, OBJ, FBX and Collada through
// Assimp) hand to the import registry, and the steps they share: the normalising of a mesh into a
// unit box, and the placing of an instance from a node of the file.
//
// Every converted mesh is normalised into a box of half-size 1 around the origin; the scale taken
// out is kept as its `defaultInstanceScale` and the box's centre, in scaled units, as its
// `importCentre`. A node that shows a mesh becomes an instance whose position, rotation (three
// angles) and uniform scale put the mesh's points where the node put them.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "level/SceneFile.h"

namespace pondrel {

// Receives each mesh built from a model file and takes it over; `path` is the model file's path.
using MeshCallback = std::function<void(std::unique_ptr<Mesh> mesh, const std::string& path)>;
// Receives each instance built, with the name of the mesh it shows; takes it over and returns the
// mesh the instance now refers to, or null when it rejected (and destroyed) the instance.
using InstanceCallback =
    std::function<Mesh*(std::unique_ptr<Instance> instance, const std::string& meshName, const std::string& path)>;

using Quaternion = std::array<float, 4>;  // x, y, z, w

// A node of a model file: what placing its instance needs once the mesh it shows is known.
struct NodePlacement {
    std::string instanceName;
    std::string meshName;  // the mesh it shows
    Vec3 position;
    Quaternion rotation{0, 0, 0, 1};
    Vec3 scale;  // only x is used: instances scale uniformly
    Vec3 pivot;  // the point of the mesh's own coordinates that the node turns about
};

// Moves the mesh's positions into a box of half-size 1 around the origin and keeps what was taken
// out: `defaultInstanceScale` = half the largest extent (1 when that is below 1e-6, as for a mesh
// of one point), `importCentre` = the box's centre divided by it. A mesh without positions gets
// scale 1 and centre 0.
void normaliseIntoUnitBox(Mesh& mesh);

// An instance per node: handed to `instanceCallback`, then, when accepted, placed on the mesh the
// callback returned (with that mesh's own `defaultInstanceScale` and `importCentre`): for every
// point p of the mesh in the node's coordinates, stored as v, instance position + R·(S·v) =
// position + scale.x·R·(p − pivot), with R the node's rotation.
void placeInstances(const std::vector<NodePlacement>& nodes, const std::string& path,
                    const InstanceCallback& instanceCallback);

// Three angles (radians, about x, y and z) from a rotation quaternion; near a quarter turn about
// the second axis the first angle is 0 and the third takes the whole turn about the vertical.
Vec3 quaternionToEuler(const Quaternion& q);

}  // namespace pondrel
