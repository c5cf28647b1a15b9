#pragma once
// Windows bitmap files (BMP), the only way textures enter a level: reading one into memory, and
// the acceptance check that every texture file passes before anything is written. Two depths
// are taken: 8 bits per pixel with a colour table, and 24 bits per pixel.
//
// Hostile files: every field is checked against the bytes the file really holds before it is
// used, and nothing is allocated beyond what those bytes justify. A file whose colour table or
// pixel rows would reach past its end, whose width or height is zero or negative (top-down
// bitmaps store a negative height), or whose pixel data is compressed is refused.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/MessageLog.h"

namespace pondrel {

struct BmpImage {
    std::uint32_t width = 0;         // pixels per row
    std::uint32_t height = 0;        // number of rows
    std::uint32_t paletteCount = 0;  // colour-table entries held: 8-bit images read with their palette only, at most 256
    std::uint16_t bitsPerPixel = 0;  // 8 or 24
    // Each entry as the file stores it, the bytes blue, green, red, reserved, taken as one
    // little-endian word (blue in bits 0-7). The texture database keeps palettes in this form.
    std::vector<std::uint32_t> palette;
    // Rows of exactly `width` pixels, without padding, in the order the file stores them (for an
    // ordinary bottom-up bitmap the bottom row comes first; rows are never flipped). 8-bit: one
    // palette index per pixel. 24-bit: 4 bytes per pixel, red, green, blue and a fourth byte that
    // carries nothing (0).
    std::vector<std::uint8_t> pixels;
};

// Reads a texture, opacity or bump map. Nothing when the file cannot be opened (silently), is
// not a BMP ("\nERROR! not a valid BMP file :P\n" on standard output), has another depth than 8
// or 24 bits ("\nERROR! Unrecognized BMP format (only support 24-bit RGB and 8-bit paletted\n",
// likewise), or is malformed (silently). Without `withPalette`, an 8-bit file's colour table is
// not read and paletteCount is 0. `problem`, when given, receives a short description of why a
// file was refused, with its byte offset.
std::optional<BmpImage> readBmp(const std::filesystem::path& path, bool withPalette, std::string* problem = nullptr);

// The same over bytes in memory; the two format lines go to `messages` (null prints none).
std::optional<BmpImage> decodeBmp(std::span<const std::uint8_t> bytes, bool withPalette, std::FILE* messages,
                                  std::string* problem = nullptr);

// The acceptance check of a texture file: true when the file can be stored as a texture (a
// 24-bit one with a NOTE). Its findings go through `log.logMessage` and set
// `log.problemsReported`; the ERROR lines end without a line break, and the caller completes
// them. A file that cannot be opened gives false without a message (the caller has reported a
// missing file in its own words). A file that passes can be read by `readBmp`.
bool checkTextureBmp(MessageLog& log, const std::filesystem::path& path);

// The check over a file's bytes already in memory; `path` is the name that the messages show.
bool checkTextureBmpBytes(MessageLog& log, std::span<const std::uint8_t> bytes, const std::string& path);

}  // namespace pondrel
