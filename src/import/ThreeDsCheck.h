#pragma once
// The check that a 3DS file is sound, made before any of its bytes reach lib3ds.
//
// A 3DS file is a tree of chunks. Each chunk starts with a 6-byte header, a 16-bit id and a
// 32-bit length that counts the header, the chunk's own data and its sub-chunks. lib3ds 1.3
// trusts every length, count and index it reads: a face-material group naming a face beyond the
// face count writes past a heap array, a face naming a point beyond the point count is read out
// of bounds, a sub-chunk of length 0 makes it walk the same bytes forever, keyframer nodes whose
// parent ids form a cycle make it recurse until the stack runs out, and more than three colours in
// a background gradient overflow an array on its stack.
//
// The check walks the chunk tree exactly where lib3ds walks it (which chunks hold sub-chunks, and
// after how many bytes of their own data, was learned from lib3ds' own walk of the tree) and
// refuses the file at the first fault:
// - every chunk is at least 6 bytes long and lies inside its parent and the file;
// - the point, point-flag, texel and face arrays and the smoothing groups fit their chunks, every
//   face names points below the mesh's point count, and every face-material group fits its chunk
//   and names faces below the count of its face array;
// - the keys of every animation track fit the track's chunk, and a node has at most one morph
//   track (lib3ds writes through a stray pointer when a second one adds keys);
// - keyframer node ids are unique, and following parent ids from any node ends within
//   kMax3dsNodeDepth steps (no cycles); there is one keyframer section;
// - names that decide where sub-chunks begin end inside their chunk and fit lib3ds' 64-byte
//   buffers; a background gradient holds at most three colours of each kind.
// A file that passes can be read by lib3ds without reading or writing outside its arrays and
// without an endless walk.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pondrel {

// Larger files are refused unread. Every count of a 3DS mesh is 16-bit, so the largest possible
// mesh (65535 points, texels and faces) takes under 2.5 MB of a file: 64 MiB holds more than
// twenty of them, far beyond any model of the game (its meshes have at most 2048 triangles). lib3ds
// keeps about twelve bytes of memory for each byte of a face array, so the cap also keeps the
// reader of the largest accepted file well below its memory limit (see ThreeDsChild.h).
inline constexpr std::size_t kMax3dsFileBytes = 64u * 1024 * 1024;

// lib3ds walks the node tree recursively (to find a parent, to evaluate and to free nodes), so
// the depth of the tree bounds its stack. Real scenes are a few tens of levels deep.
inline constexpr int kMax3dsNodeDepth = 256;

struct ThreeDsFault {
    std::string what;         // e.g. "chunk 0x4110 is 0 bytes long, shorter than its 6-byte header"
    std::size_t offset = 0;   // byte of the file where the fault is
};

// Nothing when lib3ds may be given the bytes; otherwise the first fault found.
std::optional<ThreeDsFault> check3dsBytes(std::span<const std::uint8_t> bytes);

// Reads a whole 3DS file (its path resolved without regard to letter case) and checks it. The
// bytes when the file passes. Otherwise nothing, with `fault` set when the file was refused (too
// large, or malformed) and left empty when it could not be opened or read.
std::optional<std::vector<std::uint8_t>> readChecked3dsFile(const std::filesystem::path& path,
                                                            std::optional<ThreeDsFault>& fault);

}  // namespace pondrel
