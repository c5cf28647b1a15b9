#pragma once
// A mesh compared with one just constructed, field by field: what "a new mesh" means is the
// constructor's business, and these tests only hold the other ways of making one to it.

#include <gtest/gtest.h>

#include "level/SceneFile.h"

namespace pondrel::test {

// Every field of `mesh` is that of a new mesh, apart from its name and from importCentre (which
// only the 3DS converter sets, and which a reset leaves alone).
inline void expectNewMeshButItsName(const Mesh& mesh)
{
    const Mesh fresh;
    EXPECT_EQ(mesh.values, nullptr);
    EXPECT_EQ(mesh.faces, fresh.faces);
    EXPECT_EQ(mesh.positions, fresh.positions);
    EXPECT_EQ(mesh.texCoords, fresh.texCoords);
    EXPECT_EQ(mesh.normals, fresh.normals);
    EXPECT_EQ(mesh.materials, fresh.materials);
    EXPECT_EQ(mesh.geometryPrefix, fresh.geometryPrefix);
    EXPECT_EQ(mesh.colour, fresh.colour);
    EXPECT_EQ(mesh.defaultInstanceScale, fresh.defaultInstanceScale);
    EXPECT_EQ(mesh.rawGeometry, fresh.rawGeometry);
    EXPECT_EQ(mesh.rawMapping, fresh.rawMapping);
    EXPECT_EQ(mesh.materialTail, fresh.materialTail);
    EXPECT_EQ(mesh.sectionId, fresh.sectionId);
    EXPECT_EQ(mesh.geometryKind, fresh.geometryKind);
}

}  // namespace pondrel::test
