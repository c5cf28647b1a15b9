#pragma once
// Pictures written as PNG files: 8 bits a channel, rows top first, red, green, blue and, for a
// picture with transparency, alpha. Every pixel is kept exactly (PNG compresses without loss).

#include <cstdint>
#include <vector>

namespace pondrel {

// `rgba`: red, green, blue, alpha of each pixel, rows top first. With `withAlpha` false the alpha
// bytes are left out of the file (every pixel opaque).
std::vector<std::uint8_t> pngFile(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
                                  bool withAlpha);

}  // namespace pondrel
