#pragma once
// A level mesh's geometry as a model file holds it: one vertex for each corner that differs in
// position, texture coordinate or normal (a level face names the three separately), triangles
// indexed into them, in a run for each material, turned into the file's axes and unit.
//
// A level read from a file is not trusted: a face whose corner names no position, or a position
// that is no number, is left out (and counted); a texture coordinate that is missing reads as
// (0, 0); a normal that is missing or has no length is the face's own.

#include <cstddef>

#include "export/ExportScene.h"
#include "import/LevelAxes.h"

namespace pondrel {

struct MeshGeometry {
    // The primitives' `material` is the slot of the level mesh's faces: an index into its
    // materials, or materials.size() for faces whose material the mesh does not have, which show
    // the mesh's colour. The mesh has no primitive when no face could be kept.
    ExportMesh mesh;
    std::size_t facesLeftOut = 0;
};

MeshGeometry meshGeometry(const Mesh& mesh, const AxisChange& change);

}  // namespace pondrel
