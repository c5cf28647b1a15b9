#pragma once
// Texture index (PID) and bitmap (BMP) files written out field by field, so that the readers are
// checked against the formats themselves and not against our own writer.

#include <array>
#include <cstdint>
#include <vector>

#include "support/ByLabel.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "textures/TextureDatabase.h"

namespace pondrel::test {

// ---- PID ----

// Header: format, constant 16, texture table offset, texture count, palette table offset 32,
// palette count, availablePrimary, usedPrimary.
inline Bytes& pidHeader(Bytes& b, std::uint32_t tableOffset, std::uint32_t textureCount, std::uint32_t paletteCount,
                        std::uint32_t availablePrimary, std::uint32_t usedPrimary, std::uint32_t format = 304)
{
    return b.u32(format).u32(16).u32(tableOffset).u32(textureCount).u32(32).u32(paletteCount).u32(availablePrimary).u32(
        usedPrimary);
}

// Palette record: size 16 + 4 x count, count, slot word, colours, tail word.
inline Bytes& paletteRecord(Bytes& b, std::uint32_t slotWord, const std::vector<std::uint32_t>& colours,
                            std::uint32_t tailWord = 0)
{
    const auto count = static_cast<std::uint32_t>(colours.size());
    b.u32(16 + 4 * count).u32(count).u32(slotWord);
    for (std::uint32_t colour : colours)
        b.u32(colour);
    return b.u32(tailWord);
}

// Texture record, its fourteen words in file order: size, swpOffset, width, height, pitch,
// bitsPerPixel, averageColour, transparency, paletted16, occlusion, paletteIndex, reserved,
// textureId, mipWord.
using RecordWords = std::array<std::uint32_t, 14>;

inline Bytes& textureRecord(Bytes& b, const RecordWords& words)
{
    for (std::uint32_t word : words)
        b.u32(word);
    return b;
}

inline TextureEntry entryOf(const RecordWords& w)
{
    return {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13]};
}

inline RecordWords level(std::uint32_t swpOffset, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                         std::uint32_t paletteIndex, std::uint32_t textureId, std::uint32_t mipWord)
{
    return {56, swpOffset, width, height, 512, bitsPerPixel, 0x00102030, 0, 0, 0, paletteIndex, 0, textureId, mipWord};
}

inline RecordWords markerRecord(std::uint32_t firstPageBase, std::uint32_t regions)
{
    return {56, firstPageBase, 123, regions, 123, 0, 0, 0, 0, 0, 0, 0, 12345, 0};
}

inline std::vector<std::uint8_t> emptyPid(std::uint32_t availablePrimary = 0x600000, std::uint32_t usedPrimary = 0)
{
    Bytes b;
    return pidHeader(b, 32, 0, 0, availablePrimary, usedPrimary).data;
}

// A PID of the given records and no palettes.
inline std::vector<std::uint8_t> pidOf(const std::vector<RecordWords>& records, std::uint32_t availablePrimary = 0x600000,
                                       std::uint32_t usedPrimary = 0)
{
    Bytes b;
    pidHeader(b, 32, static_cast<std::uint32_t>(records.size()), 0, availablePrimary, usedPrimary);
    for (const RecordWords& record : records)
        textureRecord(b, record);
    return b.data;
}

// ---- BMP ----

// Byte offsets of the fields the tests change.
enum BmpField : std::size_t {
    kBmpPixelOffset = 10,
    kBmpWidth = 18,
    kBmpHeight = 22,
    kBmpBitCount = 28,
    kBmpCompression = 30,
    kBmpColoursUsed = 46,
};

// The file header and the 40-byte info header of an uncompressed bitmap whose colour table of
// `colours` entries (the colours-used field) follows, then `rows` rows of `rowBytes` bytes each.
inline Bytes& bmpHeaders(Bytes& b, std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                         std::uint32_t colours, std::uint32_t rowBytes, std::uint32_t rows)
{
    const std::uint32_t pixelOffset = 54 + 4 * colours;
    b.text("BM").u32(pixelOffset + rowBytes * rows).u32(0).u32(pixelOffset);
    b.u32(40).u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(height)).u16(1).u16(bitCount);
    return b.u32(0).u32(rowBytes * rows).u32(2835).u32(2835).u32(colours).u32(0);
}

// Rows of a bitmap are padded to a multiple of 4 bytes.
constexpr std::uint32_t bmpRowBytes(std::uint32_t width, std::uint32_t bitCount)
{
    return (width * bitCount / 8 + 3) / 4 * 4;
}

// An uncompressed bitmap with `paletteEntries` grey colour-table entries and rows whose bytes
// count up from 1.
inline std::vector<std::uint8_t> bmpFile(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                         std::uint32_t paletteEntries = 0)
{
    const auto magnitude = [](std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? -v : v); };
    const std::uint32_t rowBytes = bmpRowBytes(magnitude(width), bitCount);
    const std::uint32_t rows = magnitude(height);
    Bytes b;
    bmpHeaders(b, width, height, bitCount, paletteEntries, rowBytes, rows);
    for (std::uint32_t i = 0; i < paletteEntries; ++i)
        b.u8(static_cast<std::uint8_t>(i)).u8(static_cast<std::uint8_t>(i)).u8(static_cast<std::uint8_t>(i)).u8(0);
    for (std::uint32_t i = 0; i < rowBytes * rows; ++i)
        b.u8(static_cast<std::uint8_t>(i + 1));
    return b.data;
}

// An 8-bit bitmap with the given colour table (each word as the file stores it: blue in bits
// 0-7, green 8-15, red 16-23) and pixel indices, `width` a row, rows in file order.
inline std::vector<std::uint8_t> bmp8(std::uint32_t width, std::uint32_t height,
                                      const std::vector<std::uint32_t>& palette, const std::vector<std::uint8_t>& pixels)
{
    const std::uint32_t rowBytes = bmpRowBytes(width, 8);
    Bytes b;
    bmpHeaders(b, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 8,
               static_cast<std::uint32_t>(palette.size()), rowBytes, height);
    for (std::uint32_t colour : palette)
        b.u32(colour);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            b.u8(pixels.at(std::size_t{y} * width + x));
        b.zeros(rowBytes - width);
    }
    return b.data;
}

// A 24-bit bitmap whose pixels are given as red, green, blue triples, rows in file order (the
// file stores each pixel blue first).
inline std::vector<std::uint8_t> bmp24(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb)
{
    const std::uint32_t rowBytes = bmpRowBytes(width, 24);
    Bytes b;
    bmpHeaders(b, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 24, 0, rowBytes, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = 3 * (std::size_t{y} * width + x);
            b.u8(rgb.at(at + 2)).u8(rgb.at(at + 1)).u8(rgb.at(at));
        }
        b.zeros(rowBytes - width * 3);
    }
    return b.data;
}

}  // namespace pondrel::test
