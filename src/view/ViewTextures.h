#pragma once
// The pictures of the textures a view draws, taken from the level's texture index (PID) and
// texture pages (SWP) when they are first needed, not before: a view that shows a corner of a
// level decodes that corner's textures only, and a decoded picture goes once it is on the
// graphics card.
//
// A budget bounds what the pictures take: a texture level is at most 4096 x 4096 (64 MiB
// decoded), and a hostile or careless index can name thousands of them. Records that point at
// the same pixels (the same place in the pages, the same size and palette) are one picture, decoded
// and uploaded once. Pictures past the budget, in the order the meshes name them, are not drawn
// (their parts keep their meshes' colours), and `note()` says so.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "textures/TextureDatabase.h"
#include "textures/TextureDecoding.h"

namespace pondrel {

// What the decoded pictures of one view may take, with their smaller levels on the graphics card.
inline constexpr std::uint64_t kViewTextureBudget = std::uint64_t{256} << 20;

class ViewTextures {
public:
    // The pictures of `textureIds` (a view's texture slots, ViewScene::textureIds). Keeps `swp`,
    // and what it needs of `db` (the records of these textures and the palettes), to decode from.
    ViewTextures(const std::vector<std::uint32_t>& textureIds, const TextureDatabase& db, std::vector<std::uint8_t> swp,
                 std::uint64_t budget = kViewTextureBudget);
    ViewTextures(const ViewTextures&) = delete;
    ViewTextures& operator=(const ViewTextures&) = delete;

    std::size_t named() const { return pictureOf_.size(); }
    // The slots whose texture the level holds in a form that can be decoded.
    std::size_t found() const { return found_; }
    // The slot whose picture slot `slot` shows (itself, or an earlier slot of the same pixels);
    // -1 when it has none to show (not in the level, or past the budget).
    std::int32_t pictureOf(std::size_t slot) const { return pictureOf_[slot]; }
    // Decodes the picture of `slot` now; none when pictureOf(slot) is -1.
    std::optional<DecodedTexture> decode(std::size_t slot) const;
    // The mean colour of the picture of `slot` (red, green, blue), from at most 32 x 32 of its
    // texels; the colour of a slot without a picture is none.
    std::optional<std::array<std::uint8_t, 3>> meanColour(std::size_t slot) const;
    // Empty, or what the budget left out.
    const std::string& note() const { return note_; }
    // The bytes that the pictures that are drawn take decoded, smaller levels included.
    std::uint64_t bytesNeeded() const { return bytesKept_; }

private:
    TextureDatabase palettes_;  // the level's palettes only
    std::vector<std::uint8_t> swp_;
    std::vector<TextureEntry> entryOf_;  // by slot; a zero record where none can be decoded
    std::vector<std::int32_t> pictureOf_;
    std::size_t found_ = 0;
    std::uint64_t bytesKept_ = 0;
    std::string note_;
};

}  // namespace pondrel
