#pragma once
// The texture identifier: the 32-bit number by which a material's texture is found in the
// level's texture index (the PID). Every mip level of one texture carries it.

#include <cstdint>
#include <string_view>

#include "level/SceneFile.h"

namespace pondrel {

// The standard CRC-32 (zlib's, IEEE 802.3) over the texture name followed by the bump-map name,
// lower-cased (ASCII A-Z only) with every backslash made a forward slash, followed by the 4
// bytes of `diffuse` as a little-endian IEEE-754 single. `diffuse` is the mesh's "Diffuse"
// value taken as a float, 1.0 when it has none. So "abc" and "ABC" with 1.0 give 0xA6E68E95.
std::uint32_t textureIdOf(float diffuse, std::string_view name, std::string_view bumpName);

// The identifier under which the game finds a material's texture in the level's index: its
// texture and bump-map names with the payload of the mesh's first "Diffuse" value read as a
// float, whatever its kind (the game computes it from those four bytes).
std::uint32_t materialTextureId(const Mesh& mesh, const Material& material);

}  // namespace pondrel
