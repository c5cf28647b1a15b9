#pragma once
// A picture of a level's texture pages, to answer "where did my texture space go?": one
// 512 x 256 tile per 128 KB page of the SWP (one image pixel per byte of a row), each stored
// texture level drawn with its real pixels and outlined, free space plain.

#include <cstdint>
#include <span>
#include <string>

#include "textures/TextureDatabase.h"

namespace pondrel {

struct PagesPictureInfo {
    std::size_t pages = 0;       // pages drawn
    std::size_t pagesInSwp = 0;  // pages the SWP and the records reach
    std::size_t levels = 0;      // texture levels drawn
};

// Draws the pages of `swp` as `db` describes them and saves the picture as PNG at `pngPath`.
// An error when the picture cannot be made or saved.
Result<> drawTexturePages(const TextureDatabase& db, std::span<const std::uint8_t> swp, const std::string& pngPath,
                          PagesPictureInfo& info);

// At most this many pages are drawn, so that a hostile index cannot ask for a picture of
// gigabytes; the rest is left out and said so.
constexpr std::size_t kMaxPagesDrawn = 512;

}  // namespace pondrel
