#pragma once
// Scenes written as glTF 2.0, the format every modelling tool and viewer opens: a binary .glb, or
// a .gltf of JSON text. Either is one file: the .glb carries its buffer in its binary chunk, the
// .gltf as a data: URI (base64), and the pictures are in the buffer, each under its file name.
//
// What goes where: each mesh is a glTF mesh with a primitive per material (POSITION, NORMAL,
// TEXCOORD_0 shared by its primitives; 16-bit indices where they fit), each material a metallic-
// roughness material with the picture as its base colour texture (not metallic, fully rough, as
// the game lights its textures) and alpha mode MASK where the picture has holes; nodes keep their
// names, translation, rotation and uniform scale; extras are written on the nodes, meshes and
// materials that have them. glTF's texture coordinates start at the top left of the picture, so
// v is turned (1 - v) on the way out, as every reader turns it back.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "export/ExportScene.h"
#include "platform/Result.h"

namespace pondrel {

// A .glb handed to `put` piece by piece, in the file's order: a level's buffer of hundreds of
// megabytes is written mesh by mesh, never put together in memory. An error when a piece could
// not be put (the caller knows why) or the file would be larger than the 4 GB a .glb can say.
Result<> writeGlb(const ExportScene& scene, const std::function<bool(std::span<const std::uint8_t>)>& put);
std::vector<std::uint8_t> glbFile(const ExportScene& scene);
std::string gltfFile(const ExportScene& scene);

// Base64 (RFC 4648, with padding), for the data: URI of a .gltf.
std::string base64Of(const std::vector<std::uint8_t>& bytes);

}  // namespace pondrel
