#pragma once
// The one budget of pixels for every picture the program decodes from a file it did not make (a
// texture file, a picture a model carries, an image of a model's own): a header that declares
// more is refused before anything is allocated for it. A picture's header costs a few bytes and
// its pixels four bytes each, so without a budget a file of a few kilobytes could ask for
// gigabytes.
//
// 16 Mi pixels (4096 x 4096, 64 MiB as red, green, blue and alpha) is far beyond any texture the
// game shows (256 x 256; larger pictures are scaled down) and keeps a decoder, with the copy a
// scaling makes, within a few hundred MiB.

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace pondrel {

inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{4096} * 4096;

// Whether a picture of `width` x `height` pixels is within the budget, and if not, why: "its
// 8192 x 8192 pixels are more than the 16777216 a picture may have".
inline Result<> checkPixelBudget(std::uint64_t width, std::uint64_t height)
{
    if (width > kMaxPicturePixels || height > kMaxPicturePixels || width * height > kMaxPicturePixels)
        return Error("its " + std::to_string(width) + " x " + std::to_string(height) + " pixels are more than the " +
                     std::to_string(kMaxPicturePixels) + " a picture may have");
    return {};
}

}  // namespace pondrel
