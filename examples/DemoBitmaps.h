#pragma once
// The textures of the demo level, drawn in code as BMP files: small 64 x 64 pictures with simple
// patterns (grass, stone blocks, wooden planks, cloth, a face, a sky gradient), all 8-bit
// paletted, the depth whose textures get mip levels. Everything is integer arithmetic, so the
// same program draws the same bytes on every machine.

#include <cstdint>
#include <string>
#include <vector>

namespace pondrel::demo {

struct DemoBitmap {
    std::string fileName;  // e.g. "grass.bmp"
    std::vector<std::uint8_t> bytes;  // the whole BMP file
};

std::vector<DemoBitmap> drawDemoBitmaps();

// A whole BMP file, bottom-up rows. `indices` holds width x height palette indices, top row
// first; `palette` up to 256 colours as 0x00RRGGBB.
std::vector<std::uint8_t> palettedBmp(std::uint32_t width, std::uint32_t height,
                                      const std::vector<std::uint32_t>& palette,
                                      const std::vector<std::uint8_t>& indices);

}  // namespace pondrel::demo
