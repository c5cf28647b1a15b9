#pragma once
// The pixels of a stored texture level as the game shows them. The SWP holds raw rows: an 8-bit
// level is palette indices into its PID palette, a 16-bit level is either ARGB 4:4:4:4 or, for a
// paletted (bump-mapped) texture, a palette index in bits 10-15 over a bump value. A paletted
// texture with a transparency word other than 0 draws index 0 as transparent.
//
// Hostile records: a level whose rows reach past the end of the SWP, whose size is zero or
// larger than kMaxDecodedSide, whose pitch is shorter than a row or whose bits per pixel are
// neither 8 nor 16 is not decoded; a palette index out of range reads as grey.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "textures/TextureDatabase.h"

namespace pondrel {

struct Texel {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    friend bool operator==(const Texel&, const Texel&) = default;
};

// Colour `index` of palette `paletteIndex`; without such a palette or colour, the index as grey.
Texel paletteTexel(const TextureDatabase& db, std::uint32_t paletteIndex, std::uint32_t index);
// A 16-bit ARGB 4:4:4:4 pixel, each four bits widened to eight (15 becomes 255).
Texel argb4444Texel(std::uint16_t pixel);

// The game reads textures up to this many pixels a side; anything larger is a broken record.
inline constexpr std::uint32_t kMaxDecodedSide = 4096;

struct DecodedTexture {
    std::uint32_t width = 0, height = 0;
    // Red, green, blue, alpha bytes for each texel, rows in SWP order (row 0 first).
    std::vector<std::uint8_t> rgba;
    bool hasTransparency = false;  // some texel has alpha below 255
};

std::optional<DecodedTexture> decodeTextureLevel(const TextureDatabase& db, const TextureEntry& entry,
                                                 std::span<const std::uint8_t> swp);

// Whether decodeTextureLevel decodes `entry` (the checks above), without decoding it.
bool isDecodable(const TextureEntry& entry, std::span<const std::uint8_t> swp);
// The texel at column `x`, row `y` of a decodable level (both inside it).
Texel texelAt(const TextureDatabase& db, const TextureEntry& entry, std::span<const std::uint8_t> swp, std::uint32_t x,
              std::uint32_t y);

// The top level (mip word 0, 8 or 16 bits per pixel) of the texture `textureId`: the last such
// record in the index, as a later store of one identifier replaces the earlier. Null when none.
const TextureEntry* topTextureLevel(const TextureDatabase& db, std::uint32_t textureId);

}  // namespace pondrel
