#pragma once
// The form in which the child process that reads a 3DS file hands back what it found: a sequence
// of records, each a kind byte, a 32-bit length and that many bytes, little-endian:
//   1 mesh:  name, positions, texture coordinates, normals, faces, materials, colour, default
//            instance scale, import centre
//   2 node:  instance name, mesh name, position, rotation quaternion, scale, pivot
//   3 end:   no bytes; nothing may follow it
// Names are a 16-bit length and their bytes; lists a 32-bit count and their elements.
//
// The reader treats the bytes as untrusted, as if they came from a file: every count is checked
// against the bytes left and against the limits of a 3DS mesh (16-bit counts), every face index
// against the list it indexes, and a stream without its end record is refused whole.

#include <cstdint>
#include <optional>
#include <span>

#include "import/ThreeDsConversion.h"
#include "platform/ByteIO.h"

namespace pondrel {

void writeMeshRecord(ByteWriter& out, const Mesh& mesh);
void writeNodeRecord(ByteWriter& out, const NodePlacement& node);
void writeEndRecord(ByteWriter& out);
// Every mesh, every node, then the end.
void writeContentStream(ByteWriter& out, const ThreeDsContent& content);

// The content of a whole stream; nothing when anything in it is malformed.
std::optional<ThreeDsContent> readContentStream(std::span<const std::uint8_t> bytes);

}  // namespace pondrel
