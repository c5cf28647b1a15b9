#pragma once
// Run-length compressed bitmaps (RLE8, and RLE4 with 4-bit indices), as ImageMagick writes an
// 8-bit BMP unless told otherwise. They decode to exactly the pixels ImageMagick decodes from
// them, which is what a modder sees in the tools that made the file:
// - pixels that the runs leave out (an end of line or a jump before a row is full, an end of
//   bitmap before the last row) are index 0;
// - a run that is longer than what is left of its row goes on into the next row, and one longer
//   than what is left of the picture stops at its end; a full picture, like a jump to or past
//   its end, ends the decoding;
// - an index beyond the colour table is index 0.
// A stream that runs out of bytes before its end-of-bitmap mark, its last row or a full picture is
// refused: an image decoder shows what it got, but a texture cut short is not what its maker
// meant.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "textures/BmpImage.h"

namespace pondrel {

// Whether the file is a BMP with RLE8 (8 bits per pixel) or RLE4 (4 bits per pixel) pixel data.
bool isRleBmp(std::span<const std::uint8_t> bytes);

// The file as an 8-bit image: its colour table (the colours-used count of entries, or all 256 or
// 16 when that is 0, at most that many; from right after the info header) and one index per
// pixel, rows in the file's order. Nothing when the file is not such a bitmap or is malformed;
// `problem` then says why, with a byte offset.
std::optional<BmpImage> decodeRleBmp(std::span<const std::uint8_t> bytes, std::string* problem = nullptr);

}  // namespace pondrel
