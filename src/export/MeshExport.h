#pragma once
// A level mesh's geometry as a model file holds it: one vertex for each corner that differs in
// position, texture coordinate or normal (a level face names the three separately), triangles
// indexed into them, in a run for each material, turned into the file's axes and unit.
//
// A level read from a file is not trusted: a face whose corner names no position, or a position
// that is no number, is left out (and counted); a texture coordinate that is missing reads as
// (0, 0); a normal that is missing or has no length is the face's own.

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Makes the geometry of one mesh after another, keeping its working lists from one to the next:
// a level holds tens of thousands of small meshes.
class MeshGeometryMaker {
public:
    explicit MeshGeometryMaker(const AxisChange& change) : change_(change) {}
    MeshGeometry make(const Mesh& mesh);

private:
    bool usable(const Mesh& mesh, const Face& face) const;
    bool sharesItsIndices(const Mesh& mesh) const;
    void takeVerticesAsTheyAre(const Mesh& mesh, ExportMesh& out) const;
    void prepareNormals(const Mesh& mesh);
    std::uint32_t vertexOf(const Mesh& mesh, const Face& face, std::size_t faceIndex, int k, ExportMesh& out);

    AxisChange change_;
    std::vector<Vec3> normalsOfLength1_;
    std::vector<char> normalUsable_;
    // The vertices made of each position, as a chain: the first, then each one's next.
    std::vector<std::uint32_t> firstOfPosition_, next_;
    std::vector<std::int32_t> texCoordOf_, normalOf_;
    std::vector<std::uint32_t> slotOfFace_, slotStart_;
};

MeshGeometry meshGeometry(const Mesh& mesh, const AxisChange& change);

}  // namespace pondrel
