#pragma once
// The texture identifier: the 32-bit number by which a material's texture is found in the
// level's texture index (the PID). Every mip level of one texture carries it.

#include <cstdint>
#include <string_view>

namespace pondrel {

// The standard CRC-32 (zlib's, IEEE 802.3) over the texture name followed by the bump-map name,
// lower-cased (ASCII A-Z only) with every backslash made a forward slash, followed by the 4
// bytes of `diffuse` as a little-endian IEEE-754 single. `diffuse` is the mesh's "Diffuse"
// value taken as a float, 1.0 when it has none. So "abc" and "ABC" with 1.0 give 0xA6E68E95.
std::uint32_t textureIdOf(float diffuse, std::string_view name, std::string_view bumpName);

}  // namespace pondrel
