#pragma once
// The geometry and mapping words that the scene writer makes for a mesh from its parsed data
// (positions, faces, normals, texture coordinates), and the check that a mesh read from a file
// holds exactly those words. Private to level/: the writer makes its sections with these, and the
// reader keeps no copy of a section the writer would make again word for word (a level Pondrel
// saved reads back without its geometry twice in memory).

#include <cstdint>
#include <span>

#include "level/SceneFile.h"
#include "platform/ByteIO.h"

namespace pondrel {

// The first geometry encoding: prefix, counts, colour, positions, faces, face planes, corner
// normals, bounding box.
void putKind1Geometry(ByteWriter& out, const Mesh& mesh);
// The mapping section of the first encoding after its leading reference: texture coordinates,
// the faces' corners into them, the faces' materials.
void putKind1Mapping(ByteWriter& out, const Mesh& mesh);
// The second encoding, every face with three vertices of its own; `first` and `second` are its
// first two words (the material reference and the untextured flag, which the writer decides).
void putKind2Geometry(ByteWriter& out, const Mesh& mesh, std::uint32_t first, std::uint32_t second);

// Whether `geometry`, the words of the mesh's geometry section (and for the first encoding its
// rawMapping), is exactly what the functions above make from its parsed data, apart from the words
// the writer sets anew on every save (the references to other sections, the untextured flag).
bool rawWordsAreMade(const Mesh& mesh, std::span<const std::uint32_t> geometry);

}  // namespace pondrel
