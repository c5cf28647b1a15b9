/*
 * Decides once, in the constructor, which texture slots get a picture, and decodes pixels later on
 * request. Each slot is looked up by identifier among the top-level records, joined to an earlier
 * slot when both describe the same pixels, and otherwise charged against the budget. The outcome
 * is pictureOf_, which leads decode and meanColour to the copied record in entryOf_, or to no
 * picture when it is -1. Both take a slot below named() and do not check it.
 */
#include "view/ViewTextures.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <unordered_map>

namespace pondrel {
namespace {

// The top level of every texture of the index by its identifier: the last such record, as a later
// store of one identifier replaces the earlier (topTextureLevel, for all of them at once).
std::unordered_map<std::uint32_t, const TextureEntry*> topLevels(const TextureDatabase& db)
{
    std::unordered_map<std::uint32_t, const TextureEntry*> top;
    // The map points into db.entries, so it holds only while `db` is unchanged; the constructor
    // copies the records it needs before returning.
    for (const TextureEntry& entry : db.entries)
        if (entry.mipWord == 0 && (entry.bitsPerPixel == 8 || entry.bitsPerPixel == 16))
            top[entry.textureId] = &entry;
    return top;
}

// What makes the pixels of a record: two records that agree in all of it decode alike.
using PixelsKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                             std::uint32_t, std::uint32_t>;

PixelsKey pixelsKey(const TextureEntry& e)
{
    // Transparency enters as yes or no, so records with different nonzero values still share a
    // picture.
    return {e.swpOffset, e.width, e.height, e.pitch, e.bitsPerPixel, e.paletteIndex, e.paletted16, e.transparency != 0};
}

std::string mebibytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

}  // namespace

ViewTextures::ViewTextures(const std::vector<std::uint32_t>& textureIds, const TextureDatabase& db,
                           std::vector<std::uint8_t> swp, std::uint64_t budget)
    : swp_(std::move(swp))
{
    // `db` need not outlive the constructor: the palettes are copied here and the records by value
    // into entryOf_.
    palettes_.palettes = db.palettes;
    const auto top = topLevels(db);
    std::map<PixelsKey, std::int32_t> pictures;
    std::uint64_t wanted = 0;
    std::size_t leftOut = 0;
    entryOf_.assign(textureIds.size(), TextureEntry{});
    pictureOf_.assign(textureIds.size(), -1);
    for (std::size_t slot = 0; slot < textureIds.size(); ++slot) {
        const auto found = top.find(textureIds[slot]);
        if (found == top.end() || !isDecodable(*found->second, swp_))
            continue;
        const TextureEntry& entry = *found->second;
        entryOf_[slot] = entry;
        // Counted before the budget is applied, so found() includes textures that are then left
        // out.
        ++found_;
        const auto [picture, added] = pictures.try_emplace(pixelsKey(entry), static_cast<std::int32_t>(slot));
        if (!added) {
            pictureOf_[slot] = picture->second;
            continue;
        }
        // Four bytes a texel, and a third more for the smaller levels the graphics card makes.
        const std::uint64_t bytes = std::uint64_t{entry.width} * entry.height * 4 * 4 / 3;
        // A 4096 x 4096 picture counts as 89478485 bytes, so three of them fit the default budget
        // of 268435456 with one byte to spare.
        wanted += bytes;
        if (bytesKept_ + bytes > budget) {
            // Stored in the map so that later slots with the same pixels also get -1, without
            // being counted again. The loop goes on, as a smaller picture further along may still
            // fit.
            picture->second = -1;
            ++leftOut;
            continue;
        }
        bytesKept_ += bytes;
        pictureOf_[slot] = static_cast<std::int32_t>(slot);
    }
    if (leftOut > 0)
        note_ = "the level's textures take " + mebibytes(wanted) + " decoded, more than the view's budget of " +
                mebibytes(budget) + ": " + std::to_string(leftOut) + " of them are drawn in their meshes' colours";
}

// Nothing is cached: each call decodes the picture again, so the caller should keep the result
// while it needs it.
std::optional<DecodedTexture> ViewTextures::decode(std::size_t slot) const
{
    const std::int32_t picture = pictureOf_[slot];
    if (picture < 0)
        return std::nullopt;
    return decodeTextureLevel(palettes_, entryOf_[static_cast<std::size_t>(picture)], swp_);
}

std::optional<std::array<std::uint8_t, 3>> ViewTextures::meanColour(std::size_t slot) const
{
    const std::int32_t picture = pictureOf_[slot];
    if (picture < 0)
        return std::nullopt;
    const TextureEntry& entry = entryOf_[static_cast<std::size_t>(picture)];
    // Samples the middles of an even grid. A width of 64 gives 32 columns at 1, 3, 5 up to 63; a
    // width of 8 reads each of its columns once. A zero size runs no loop and so divides by
    // nothing.
    const std::uint32_t across = std::min<std::uint32_t>(entry.width, 32), down = std::min<std::uint32_t>(entry.height, 32);
    std::uint64_t sum[3] = {}, count = 0;
    for (std::uint32_t j = 0; j < down; ++j) {
        for (std::uint32_t i = 0; i < across; ++i) {
            const Texel texel = texelAt(palettes_, entry, swp_, (2 * i + 1) * entry.width / (2 * across),
                                        (2 * j + 1) * entry.height / (2 * down));
            if (texel.alpha < 128)
                continue;  // not drawn
            sum[0] += texel.red;
            sum[1] += texel.green;
            sum[2] += texel.blue;
            ++count;
        }
    }
    // A picture whose sampled texels are all mostly transparent has no mean, and this also avoids
    // dividing by zero.
    if (count == 0)
        return std::nullopt;
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(sum[0] / count), static_cast<std::uint8_t>(sum[1] / count),
                                       static_cast<std::uint8_t>(sum[2] / count)};
}

}  // namespace pondrel
