#pragma once
// The allocator of space in the texture pages (the SWP). The SWP is divided into pages of 128 KB,
// each 256 rows of 512 bytes, managed as two regions (the left and right 256-byte halves, whose
// rows interleave). A region is tracked in cells of 8 bytes x 8 rows: a 32 x 32 grid.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pondrel {

inline constexpr std::uint32_t kSwpPageSize = 0x20000;
inline constexpr std::uint32_t kSwpPitch = 512;
inline constexpr std::uint32_t kRegionBytes = 256;
inline constexpr std::uint32_t kRegionRows = 256;
inline constexpr std::uint32_t kCellShift = 3;
inline constexpr std::uint32_t kGridSize = 32;

struct PackerRegion {
    std::uint32_t base = 0;  // SWP offset of the region's top-left byte
    std::uint32_t pitch = kSwpPitch;
    std::uint32_t cellShift = kCellShift;
    std::uint32_t gridWidth = kGridSize;
    std::uint32_t gridHeight = kGridSize;
    std::array<std::uint8_t, kGridSize * kGridSize> occupied{};  // row-major, 0 = free
    std::uint32_t kind = 0;  // bits per pixel of its textures; 0 = not yet assigned
    std::uint32_t freeCells = kGridSize * kGridSize;
};

// One state for a whole update, owned by the texture database: while a texture's mip levels are
// stored, the page of the first level placed is not used for the others.
struct MipChainExclusion {
    bool chainActive = false;
    std::optional<std::size_t> chainPage;  // region index of a left region
};

class TexturePacker {
public:
    virtual ~TexturePacker() = default;
    virtual std::uint32_t nextPageOffset() const = 0;
    // Room for `rows` rows of `rowBytes` bytes of levels of depth `kind`: the SWP offset of the
    // block's first byte and its pitch. False when there is no room.
    virtual bool allocate(std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t kind, std::uint32_t& offset,
                          std::uint32_t& pitch) = 0;
};

}  // namespace pondrel
