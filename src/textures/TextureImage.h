#pragma once
// Texture sources that are not bitmaps: PNG and JPEG files read with Qt's image readers (QtGui,
// no windows), and TGA files (TgaImage.h). Qt's readers allocate at most
// kImageAllocationLimitMiB, and a picture larger than kMaxImageSide on a side is refused before
// it is decoded.
//
// A texture larger than the game's 256 x 256 is scaled down to the nearest size the game takes
// that keeps its aspect: the longer side 256, the other in proportion (at least 1).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pondrel {

inline constexpr int kImageAllocationLimitMiB = 256;
inline constexpr std::uint32_t kMaxImageSide = 8192;
inline constexpr std::uint32_t kMaxTextureSide = 256;

// Pixels red, green, blue, alpha, one byte each, without padding, top row first.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The size `width` x `height` takes in the level: itself when it fits 256 x 256, else scaled down
// keeping its aspect.
std::pair<std::uint32_t, std::uint32_t> fittedTextureSize(std::uint32_t width, std::uint32_t height);

// Decodes a PNG or JPEG file (the kind told by its bytes) or, when `extension` is ".tga", a TGA
// file (which has no mark of its own). Nothing when it is of no such kind, broken or too large; `problem`
// then says why in a few words.
std::optional<RgbaImage> decodeTextureImage(std::span<const std::uint8_t> bytes, const std::string& extension,
                                            std::string* problem = nullptr);

// `image` scaled to `width` x `height`, smoothly.
RgbaImage scaledImage(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace pondrel
