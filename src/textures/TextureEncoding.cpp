#include "textures/TextureEncoding.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/Questions.h"
#include "textures/BmpImage.h"
#include "textures/BmpRle.h"
#include "textures/TextureImage.h"

namespace pondrel {
namespace {

// Palette words hold the BMP colour-table bytes blue, green, red, reserved (blue lowest).
int blueOf(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
int greenOf(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int redOf(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }

int distanceSquared(std::uint32_t a, std::uint32_t b)
{
    const int db = blueOf(a) - blueOf(b), dg = greenOf(a) - greenOf(b), dr = redOf(a) - redOf(b);
    return db * db + dg * dg + dr * dr;
}

void removeRecordsOf(TextureDatabase& db, std::uint32_t textureId)
{
    std::erase_if(db.entries, [&](const TextureEntry& e) { return e.textureId == textureId; });
}

// The alpha of texture pixel (x, y) from the opacity map: the map's byte taken as a grey level
// (8-bit) or the mean of its red, green and blue (24-bit), top four bits; 15 outside the map.
std::uint16_t alphaAt(const BmpImage* map, std::uint32_t x, std::uint32_t y)
{
    if (map == nullptr || x >= map->width || y >= map->height)
        return 15;
    const std::size_t at = std::size_t{y} * map->width + x;
    if (map->bitsPerPixel == 8)
        return static_cast<std::uint16_t>(map->pixels[at] >> 4);
    const std::uint8_t* p = &map->pixels[at * 4];
    return static_cast<std::uint16_t>(((p[0] + p[1] + p[2]) / 3) >> 4);
}

using Failure = TextureStored::Failure;

TextureStored addRgbTexture(TextureDatabase& db, UserInterface& ui, const BmpImage& image, std::uint32_t textureId,
                            const TextureSource& opacity, bool occluding)
{
    std::optional<BmpImage> map = readOpacityMap(opacity, false);
    const bool hasOpacity = map.has_value();
    // The width limit is the game's; the height is bounded too, since a page holds 256 rows.
    if (image.width > kMaxTextureSide || image.height > kMaxTextureSide)
        return {Failure::Refused, std::nullopt};

    ByteWriter pixels;
    pixels.reserve(std::size_t{image.width} * image.height * 2);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::size_t at = std::size_t{y} * image.width + x;
            const std::uint8_t* p = &image.pixels[at * 4];
            pixels.u16(static_cast<std::uint16_t>((alphaAt(map ? &*map : nullptr, x, y) << 12) | ((p[0] >> 4) << 8) |
                                                  ((p[1] >> 4) << 4) | (p[2] >> 4)));
        }
    }
    removeRecordsOf(db, textureId);
    db.mipChain = {true, std::nullopt};
    TextureLevel level;
    level.width = image.width;
    level.height = image.height;
    level.pixels = pixels.bytes();
    level.bitsPerPixel = 16;
    level.textureId = textureId;
    level.hasOpacity = hasOpacity;  // an unreadable map leaves the texture opaque
    level.occluding = occluding;
    const TextureStored stored = placeTextureLevel(db, ui, level);
    db.mipChain.chainActive = false;
    return stored;
}

// With an opacity map, index 0 becomes the transparent colour: its pixels move to the nearest
// other colour, entry 0 is set to pure blue, and the pixels where the map is dark take index 0.
void applyOpacityMap(BmpImage& image, const BmpImage& map)
{
    if (image.paletteCount == 0)
        return;
    std::uint8_t best = 1;
    for (std::uint32_t i = 2; i < image.paletteCount; ++i) {
        if (distanceSquared(image.palette[i], image.palette[0]) < distanceSquared(image.palette[best], image.palette[0]))
            best = static_cast<std::uint8_t>(i);
    }
    std::replace(image.pixels.begin(), image.pixels.end(), std::uint8_t{0}, best);
    image.palette[0] = (image.palette[0] & 0xFF000000u) | 0x000000FFu;
    const std::uint32_t width = std::min(image.width, map.width);
    const std::uint32_t height = std::min(image.height, map.height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t index = map.pixels[std::size_t{y} * map.width + x];
            // An index beyond the map's palette has no colour: that pixel stays opaque.
            if (index >= map.paletteCount)
                continue;
            const std::uint32_t c = map.palette[index];
            if (blueOf(c) < 128 && greenOf(c) < 128 && redOf(c) < 128)
                image.pixels[std::size_t{y} * image.width + x] = 0;
        }
    }
}

// 0x00RRGGBB of the pixels that show (index 0 is left out when it is the transparent one).
// Indices beyond the palette have no colour and are not counted.
std::uint32_t averageColourOf(const BmpImage& image, bool hasOpacity)
{
    std::uint64_t red = 0, green = 0, blue = 0, n = 0;
    for (std::uint8_t index : image.pixels) {
        if ((hasOpacity && index == 0) || index >= image.paletteCount)
            continue;
        const std::uint32_t c = image.palette[index];
        red += static_cast<std::uint64_t>(redOf(c));
        green += static_cast<std::uint64_t>(greenOf(c));
        blue += static_cast<std::uint64_t>(blueOf(c));
        ++n;
    }
    if (n == 0)
        return 0;
    return static_cast<std::uint32_t>((red / n) << 16 | (green / n) << 8 | (blue / n));
}

// Point sampling: new pixel (i, r) is old pixel (2i, 2r).
void halve(std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t newWidth = width / 2, newHeight = height / 2;
    for (std::uint32_t r = 0; r < newHeight; ++r)
        for (std::uint32_t i = 0; i < newWidth; ++i)
            pixels[std::size_t{r} * newWidth + i] = pixels[std::size_t{2 * r} * width + 2 * i];
    pixels.resize(std::size_t{newWidth} * newHeight);
}

// Stores an 8-bit texture whose transparency is decided: with `hasOpacity`, index 0 is the
// transparent colour.
TextureStored storePalettedTexture(TextureDatabase& db, UserInterface& ui, BmpImage image, std::uint32_t textureId,
                                   bool hasOpacity, bool mipmapped, bool occluding)
{
    if (image.width > kMaxTextureSide || image.height > kMaxTextureSide)
        return {Failure::Refused, std::nullopt};
    const std::uint32_t averageColour = averageColourOf(image, hasOpacity);
    removeRecordsOf(db, textureId);
    const std::uint32_t paletteIndex =
        image.paletteCount > 0 ? db.findOrAddPalette(std::span(image.palette.data(), image.paletteCount)) : kNoPalette;

    db.mipChain = {true, std::nullopt};
    std::uint32_t w = image.width, h = image.height, mipWord = 0;
    TextureStored stored;
    for (;;) {
        TextureLevel level;
        level.width = w;
        level.height = h;
        level.pixels = image.pixels;
        level.bitsPerPixel = 8;
        level.paletteIndex = paletteIndex;
        level.mipWord = mipWord;
        level.textureId = textureId;
        level.averageColour = averageColour;
        level.hasOpacity = hasOpacity;
        level.mipmapped = mipmapped;
        level.occluding = occluding;
        stored = placeTextureLevel(db, ui, level);
        if (!stored || w < 16 || h < 16 || !mipmapped)
            break;
        halve(image.pixels, w, h);
        w /= 2;
        h /= 2;
        const std::uint32_t handle = paletteIndex == kNoPalette ? 0 : db.palettes[paletteIndex].handle & 0xFFF00000u;
        mipWord = handle | ((h * 1024) & 0xFFF00u) | (w & 0xFFu);
    }
    db.mipChain.chainActive = false;
    return stored;
}

// An 8-bit bitmap with its opacity map, when it names one: index 0 becomes the transparent colour
// (applyOpacityMap), whether the map can be read or not.
TextureStored addPalettedTexture(TextureDatabase& db, UserInterface& ui, BmpImage image, std::uint32_t textureId,
                                 const TextureSource& opacity, bool mipmapped, bool occluding)
{
    if (image.width > kMaxTextureSide || image.height > kMaxTextureSide)
        return {Failure::Refused, std::nullopt};
    const bool hasOpacity = !opacity.empty();
    if (hasOpacity) {
        const std::optional<BmpImage> map = readOpacityMap(opacity, true);
        if (map && map->bitsPerPixel == 8)
            applyOpacityMap(image, *map);
    }
    return storePalettedTexture(db, ui, std::move(image), textureId, hasOpacity, mipmapped, occluding);
}

}  // namespace

TextureStored placeTextureLevel(TextureDatabase& db, UserInterface& ui, const TextureLevel& level)
{
    const std::uint32_t rowBytes = level.width * level.bitsPerPixel / 8;
    const bool second = level.width >= 16 && level.height >= 16 && !(level.width == 16 && level.height == 16) &&
                        level.mipmapped;
    if (!second)
        db.mipChain.chainActive = false;
    TexturePacker& packer = second ? static_cast<TexturePacker&>(*db.secondPacker)
                                   : static_cast<TexturePacker&>(*db.firstPacker);
    std::uint32_t offset = 0, pitch = 0;
    if (!packer.allocate(rowBytes, level.height, level.bitsPerPixel, offset, pitch)) {
        ui.showMessageBox(questionBox(QuestionId::OutOfTextureSpace, {second ? "secondPacker" : "firstPacker"}));
        return {Failure::OutOfSpace, std::nullopt};
    }
    db.entries.emplace_back();
    const bool palettedSixteen = level.bitsPerPixel == 16 && level.paletteIndex != kNoPalette;
    TextureEntry& e = db.entries.back();
    e.size = kTextureRecordSize;
    e.swpOffset = offset;
    e.width = level.width;
    e.height = level.height;
    e.pitch = pitch;
    e.bitsPerPixel = level.bitsPerPixel;
    e.averageColour = level.averageColour;
    e.transparency = !level.hasOpacity ? 0 : (palettedSixteen ? 1 : 8);
    e.paletted16 = palettedSixteen ? 16 : 0;
    e.occlusion = level.occluding ? 0x2000000u : 0;
    e.paletteIndex = level.paletteIndex;
    e.reserved = 0;
    e.textureId = level.textureId;
    e.mipWord = level.mipWord;
    if (Result<> written = db.writeSwpRows(offset, pitch, rowBytes, level.height, level.pixels); !written) {
        db.entries.pop_back();
        return {Failure::NotWritten, written.error()};
    }
    return {};
}

TextureStored addTexture(TextureDatabase& db, UserInterface& ui, const TextureSource& texture,
                         std::uint32_t textureId, const TextureSource& opacity, bool mipmapped, bool occluding)
{
    const auto bytes = textureBytes(texture);
    if (bytes == nullptr)
        return {Failure::Refused, std::nullopt};
    if (isPlainBmpSource(*bytes, texture.path)) {
        // A plain BMP: read and stored as it always was.
        std::optional<BmpImage> image = decodeBmp(*bytes, true, stdout);
        if (!image)
            return {Failure::Refused, std::nullopt};
        if (image->bitsPerPixel == 24)
            return addRgbTexture(db, ui, *image, textureId, opacity, occluding);
        return addPalettedTexture(db, ui, std::move(*image), textureId, opacity, mipmapped, occluding);
    }
    // A compressed BMP that fits is the paletted texture its uncompressed twin would be.
    if (isRleBmp(*bytes)) {
        std::optional<BmpImage> image = decodeRleBmp(*bytes);
        if (image && image->width <= kMaxTextureSide && image->height <= kMaxTextureSide)
            return addPalettedTexture(db, ui, std::move(*image), textureId, opacity, mipmapped, occluding);
    }
    std::optional<ConvertedTexture> converted = convertTextureSource(*bytes, texture.path, opacity);
    if (!converted)
        return {Failure::Refused, std::nullopt};
    return storePalettedTexture(db, ui, std::move(converted->image), textureId, converted->transparent, mipmapped,
                                occluding);
}

TextureStored addTexture(TextureDatabase& db, UserInterface& ui, const std::filesystem::path& bmpPath,
                         std::uint32_t textureId, const std::filesystem::path& opacityPath, bool mipmapped,
                         bool occluding)
{
    return addTexture(db, ui, TextureSource{bmpPath.string(), nullptr}, textureId,
                      TextureSource{opacityPath.string(), nullptr}, mipmapped, occluding);
}

}  // namespace pondrel
