#pragma once
// The form in which the child process that reads a model file through Assimp hands back its
// ModelContent: a sequence of records, each a kind byte, a 32-bit length and that many bytes,
// little-endian:
//   1 material:   colour map, opacity map, bump map (names)
//   2 texture:    name, 32-bit length, the image file's bytes
//   3 mesh:       name, material, vertex count, positions, normals, a byte saying whether texture
//                 coordinates follow, texture coordinates, triangle count, triangles
//   4 placement:  node name, mesh, position, rotation quaternion, scale, level mesh name
//   5 error:      Assimp's words when it could not read the file; only the end may follow
//   6 end:        no bytes; nothing may follow it
// Records come in that order: materials, textures, meshes, placements. Names are a 16-bit length
// and their bytes; counts 32 bits.
//
// The reader treats the bytes as untrusted, as if they came from a file: every count is checked
// against the bytes left, every index against the list it indexes, every number against being
// finite where a level needs it, and a stream without its end record is refused whole.

#include <cstdint>
#include <optional>
#include <span>

#include "import/ModelContent.h"
#include "platform/ByteIO.h"

namespace pondrel {

void writeModelContent(ByteWriter& out, const ModelContent& content);

// The content of a whole stream; nothing when anything in it is malformed.
std::optional<ModelContent> readModelContent(std::span<const std::uint8_t> bytes);

}  // namespace pondrel
