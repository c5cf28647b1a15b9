#pragma once
// What the view draws for an instance of a few pixels: the box around its mesh, in the mesh's mean
// colour (its parts' texture or mesh colours, weighed by their triangles). All such boxes of a
// frame are one instanced draw of one cube, each instance's rows turning the cube into its box.

#include <array>
#include <cstdint>
#include <vector>

#include "view/ViewScene.h"
#include "view/ViewTextures.h"

namespace pondrel {

// A cube from -1 to 1, each face with its own four corners and outward normal, wound
// counter-clockwise seen from outside.
struct BoxShape {
    std::vector<ViewVertex> vertices;
    std::vector<std::uint32_t> indices;
};

const BoxShape& theBox();

// The mean colour of `mesh` as `textures` show its parts.
std::array<std::uint8_t, 3> meanColourOf(const ViewMesh& mesh, const ViewTextures& textures);

// The placement rows of `instance` times the box of its `mesh`, into rows[12].
void boxRows(const ViewInstance& instance, const ViewMesh& mesh, float* rows);

}  // namespace pondrel
