/*
 * Turns stored texture levels into RGBA bytes. isDecodable checks a record against the length of
 * the SWP, and only then does decodeTextureLevel visit each texel through texelAt, which picks the
 * pixel format and looks up colours in the database's palettes. Nothing here changes the database
 * or the pixel data.
 */
#include "textures/TextureDecoding.h"

namespace pondrel {

Texel paletteTexel(const TextureDatabase& db, std::uint32_t paletteIndex, std::uint32_t index)
{
    if (paletteIndex < db.palettes.size() && index < db.palettes[paletteIndex].colours.size()) {
        // A BMP colour-table entry: blue, green, red, reserved.
        const std::uint32_t c = db.palettes[paletteIndex].colours[index];
        // The word 0x00112233 gives red 0x11, green 0x22 and blue 0x33. The reserved byte is
        // ignored; transparency is decided in texelAt.
        return {static_cast<std::uint8_t>((c >> 16) & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                static_cast<std::uint8_t>(c & 0xFF), 255};
    }
    const auto grey = static_cast<std::uint8_t>(index & 0xFF);
    return {grey, grey, grey, 255};
}

Texel argb4444Texel(std::uint16_t pixel)
{
    // Multiplying by 17 repeats the four bits in both halves of the byte: 8 (0x8) becomes 136
    // (0x88), and 0 stays 0.
    const auto widen = [](int nibble) { return static_cast<std::uint8_t>(nibble * 17); };
    return {widen((pixel >> 8) & 15), widen((pixel >> 4) & 15), widen(pixel & 15), widen((pixel >> 12) & 15)};
}

bool isDecodable(const TextureEntry& entry, std::span<const std::uint8_t> swp)
{
    if (entry.bitsPerPixel != 8 && entry.bitsPerPixel != 16)
        return false;
    // Zero must be ruled out before the height - 1 below, which would wrap around.
    if (entry.width == 0 || entry.height == 0 || entry.width > kMaxDecodedSide || entry.height > kMaxDecodedSide)
        return false;
    const std::uint64_t rowBytes = std::uint64_t{entry.width} * entry.bitsPerPixel / 8;
    if (entry.pitch < rowBytes)
        return false;
    // The last row needs only its own pixels, not a full pitch: a 64 x 64 level of 8 bits with
    // pitch 512 at offset 0 ends at 63 x 512 + 64 = 32320. The sum is in 64 bits, so a large
    // offset cannot wrap.
    const std::uint64_t end = std::uint64_t{entry.swpOffset} + std::uint64_t{entry.height - 1} * entry.pitch + rowBytes;
    return end <= swp.size();
}

// Checks no bounds itself; the caller must have had isDecodable accept this entry with this same
// SWP.
Texel texelAt(const TextureDatabase& db, const TextureEntry& entry, std::span<const std::uint8_t> swp, std::uint32_t x,
              std::uint32_t y)
{
    const std::uint8_t* from = swp.data() + entry.swpOffset + std::uint64_t{y} * entry.pitch;
    const bool paletted = entry.bitsPerPixel == 8 || entry.paletted16 != 0;
    const bool indexZeroClear = paletted && entry.transparency != 0;
    Texel texel;
    if (entry.bitsPerPixel == 8) {
        texel = paletteTexel(db, entry.paletteIndex, from[x]);
        if (indexZeroClear && from[x] == 0)
            texel.alpha = 0;
        return texel;
    }
    // Pixels are stored low byte first.
    const auto pixel = static_cast<std::uint16_t>(from[2 * x] | (from[2 * x + 1] << 8));
    if (entry.paletted16 == 0)
        return argb4444Texel(pixel);
    // The top six bits are the palette index: 0x0C07 gives 3, and the low ten bits do not affect
    // the colour.
    const std::uint32_t index = pixel >> 10u;
    texel = paletteTexel(db, entry.paletteIndex, index);
    if (indexZeroClear && index == 0)
        texel.alpha = 0;
    return texel;
}

std::optional<DecodedTexture> decodeTextureLevel(const TextureDatabase& db, const TextureEntry& entry,
                                                 std::span<const std::uint8_t> swp)
{
    if (!isDecodable(entry, swp))
        return std::nullopt;
    DecodedTexture out;
    out.width = entry.width;
    out.height = entry.height;
    // With the side limit already checked, this is at most 4096 x 4096 x 4 bytes, 64 MiB.
    out.rgba.resize(std::size_t{entry.width} * entry.height * 4);
    std::uint8_t* to = out.rgba.data();
    for (std::uint32_t row = 0; row < entry.height; ++row) {
        for (std::uint32_t x = 0; x < entry.width; ++x, to += 4) {
            const Texel texel = texelAt(db, entry, swp, x, row);
            to[0] = texel.red;
            to[1] = texel.green;
            to[2] = texel.blue;
            to[3] = texel.alpha;
            out.hasTransparency = out.hasTransparency || texel.alpha != 255;
        }
    }
    return out;
}

const TextureEntry* topTextureLevel(const TextureDatabase& db, std::uint32_t textureId)
{
    const TextureEntry* found = nullptr;
    // Runs to the end without stopping, so the last match wins. The bit-depth test also passes
    // over the packer marker, whose mip word is 0 too. The result points into db.entries and lasts
    // only while that table is unchanged.
    for (const TextureEntry& entry : db.entries)
        if (entry.textureId == textureId && entry.mipWord == 0 && (entry.bitsPerPixel == 8 || entry.bitsPerPixel == 16))
            found = &entry;
    return found;
}

}  // namespace pondrel
