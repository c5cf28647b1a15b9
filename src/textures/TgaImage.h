#pragma once
// TGA pictures as texture sources. Qt's TGA reader takes only uncompressed TGA 2.0 files and turns
// pictures stored bottom up (the default of the format) upside down, so TGA files, which game
// tools write in every variant, are read here: colour-mapped, true-colour and grey pictures, each
// uncompressed or run-length compressed (image types 1, 2, 3, 9, 10, 11), 8, 15, 16, 24 and 32
// bits per pixel, stored from any corner.
//
// Alpha: the descriptor's count of attribute bits says whether a pixel carries it (the top bit of
// a 16-bit pixel, the fourth byte of a 32-bit one); without them a pixel is opaque.
//
// Hostile files: every count is checked against the bytes that are there before it is used, a
// picture larger than kMaxImageSide on a side or without pixels is refused before anything is
// allocated for it, and compressed data that ends before the picture does is refused.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "textures/TextureImage.h"

namespace pondrel {

std::optional<RgbaImage> decodeTga(std::span<const std::uint8_t> bytes, std::string* problem = nullptr);

}  // namespace pondrel
