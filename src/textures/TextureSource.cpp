/*
 * Sorts a texture's bytes into three kinds and decodes each to one common form, an RGBA picture
 * with its top row first. The check decodes a source that is no plain BMP in full and reports its
 * failure or scaling, while the conversion decodes it again, scales it, folds the opacity map into
 * its alpha and reduces it to a palette. Opacity maps for textures from plain bitmaps take a
 * separate way and come out as 8-bit grey. The functions share no state; only TextureSourceChecks
 * remembers anything between calls.
 */
#include "textures/TextureSource.h"

#include <algorithm>
#include <array>

#include "platform/FileBytes.h"
#include "platform/FileSystem.h"
#include "textures/BmpRle.h"
#include "textures/Quantiser.h"
#include "textures/TextureImage.h"

namespace pondrel {
namespace {

// The kind picks both the decoder and the wording of errors; kindOf is the one place that decides
// it.
enum class Kind { PlainBmp, RleBmp, Picture };

// The order is also the search order of findTextureFile. Entries are lower case with their dot,
// since they are compared with what extensionOf returns.
constexpr std::array<const char*, 5> kSourceExtensions = {".bmp", ".png", ".tga", ".jpg", ".jpeg"};
// Levels 0 to 127 count as transparent, 128 to 255 as opaque.
constexpr std::uint8_t kDark = 128;

std::string extensionOf(const std::string& name)
{
    // Without a separator npos + 1 wraps to 0 and the whole name is kept. Cutting the folders off
    // first stops a dot in "a.b/wall" from passing for an extension.
    const std::string file = name.substr(name.find_last_of("\\/") + 1);
    const auto dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : toLowerAscii(file.substr(dot));
}

// A file that starts as a BMP is read by the BMP rules; so is one named ".bmp" whatever it holds,
// which is refused as it always was. Everything else is a picture for Qt's readers.
Kind kindOf(std::span<const std::uint8_t> bytes, const std::string& path)
{
    // The content wins over the name: a "wall.png" that starts with "BM" is still read as a BMP.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return isRleBmp(bytes) ? Kind::RleBmp : Kind::PlainBmp;
    return extensionOf(path) == ".bmp" ? Kind::PlainBmp : Kind::Picture;
}

// An 8-bit or 24-bit bitmap as a picture: colours through its palette (an index beyond it is
// black), opaque, top row first.
RgbaImage rgbaOfBmp(const BmpImage& bmp)
{
    RgbaImage image;
    image.width = bmp.width;
    image.height = bmp.height;
    // Widening the first factor makes the whole product std::size_t, so it is not cut to 32 bits.
    image.rgba.resize(std::size_t{bmp.width} * bmp.height * 4);
    for (std::uint32_t y = 0; y < bmp.height; ++y) {
        for (std::uint32_t x = 0; x < bmp.width; ++x) {
            // The bitmap's bottom row comes first, so the rows are turned over: with a height of
            // 4, y = 0 reads row 3.
            const std::size_t from = std::size_t{bmp.height - 1 - y} * bmp.width + x;
            std::uint8_t* to = &image.rgba[(std::size_t{y} * bmp.width + x) * 4];
            if (bmp.bitsPerPixel == 24) {
                // A 24-bit bitmap is held at four bytes a pixel; the fourth is left behind.
                std::copy_n(&bmp.pixels[from * 4], 3, to);
            } else {
                const std::uint8_t index = bmp.pixels[from];
                const std::uint32_t c = index < bmp.paletteCount ? bmp.palette[index] : 0;
                // A palette entry has red in bits 16 to 23: 0xFF8000 becomes 255, 128, 0.
                to[0] = static_cast<std::uint8_t>(c >> 16);
                to[1] = static_cast<std::uint8_t>(c >> 8);
                to[2] = static_cast<std::uint8_t>(c);
            }
            to[3] = 255;
        }
    }
    return image;
}

// Any source as a picture, top row first.
std::optional<RgbaImage> pictureOf(std::span<const std::uint8_t> bytes, const std::string& path,
                                   std::string* problem = nullptr)
{
    switch (kindOf(bytes, path)) {
    case Kind::PlainBmp:
        // The palette is asked for because rgbaOfBmp looks up the colours of 8-bit pixels in it.
        if (std::optional<BmpImage> bmp = decodeBmp(bytes, true, nullptr, problem))
            return rgbaOfBmp(*bmp);
        return std::nullopt;
    case Kind::RleBmp:
        if (std::optional<BmpImage> bmp = decodeRleBmp(bytes, problem))
            return rgbaOfBmp(*bmp);
        return std::nullopt;
    case Kind::Picture: return decodeTextureImage(bytes, extensionOf(path), problem);
    }
    return std::nullopt;
}

// The grey level of an opacity map's pixel: the mean of its colours, its transparency dark.
std::uint8_t greyOf(const std::uint8_t* rgba)
{
    const unsigned mean = (unsigned{rgba[0]} + rgba[1] + rgba[2]) / 3;
    // A pixel of 200, 100, 60 has the mean 120 and is dark even when opaque; white with an alpha
    // of 127 gives 127 and is dark too.
    return static_cast<std::uint8_t>(mean * rgba[3] / 255);
}

void noteScaled(MessageLog& log, const std::string& path, std::uint32_t width, std::uint32_t height)
{
    const auto [newWidth, newHeight] = fittedTextureSize(width, height);
    if (newWidth == width && newHeight == height)
        return;
    // The flag is set although the source still passes the check.
    log.problemsReported = true;
    log.logMessage("      NOTE: \"%s\" is %ux%u, larger than the game's 256x256: it is scaled to %ux%u.\n", path.c_str(),
                   width, height, newWidth, newHeight);
}

bool checkSourceBytes(MessageLog& log, const std::vector<std::uint8_t>& bytes, const std::string& path)
{
    const Kind kind = kindOf(bytes, path);
    if (kind == Kind::PlainBmp)
        return checkTextureBmpBytes(log, bytes, path);
    std::string problem;
    const std::optional<RgbaImage> picture = pictureOf(bytes, path, &problem);
    if (!picture) {
        log.problemsReported = true;
        // For a compressed BMP the decoder's own reason is dropped; only pictures show it.
        if (kind == Kind::RleBmp)
            log.logMessage("      ERROR: \"%s\" is not a valid BMP file", path.c_str());
        else
            log.logMessage("      ERROR: \"%s\" is not a texture Pondrel can read (%s)", path.c_str(),
                           problem.c_str());
        return false;
    }
    noteScaled(log, path, picture->width, picture->height);
    return true;
}

}  // namespace

std::string findTextureFile(const std::string& directory, const std::string& fileName)
{
    const std::string named = directory + fileName;
    if (fileExists(named))
        return named;
    const std::string extension = extensionOf(fileName);
    if (std::find(kSourceExtensions.begin(), kSourceExtensions.end(), extension) == kSourceExtensions.end())
        return named;
    // The extension is cut by length, so the stem keeps its letter case: "Wall.BMP" gives "Wall".
    const std::string stem = fileName.substr(0, fileName.size() - extension.size());
    // The first hit wins: when "wall.png" is missing but "wall.bmp" and "wall.tga" exist, the BMP
    // is taken.
    for (const char* other : kSourceExtensions)
        if (extension != other && fileExists(directory + stem + other))
            return directory + stem + other;
    return named;
}

bool isPlainBmpSource(std::span<const std::uint8_t> bytes, const std::string& path)
{
    return kindOf(bytes, path) == Kind::PlainBmp;
}

bool isPictureName(const std::string& name)
{
    const std::string extension = extensionOf(name);
    return extension != ".bmp" &&
           std::find(kSourceExtensions.begin(), kSourceExtensions.end(), extension) != kSourceExtensions.end();
}

std::shared_ptr<const std::vector<std::uint8_t>> textureBytes(const TextureSource& source)
{
    // Carried bytes are shared with the source, not copied.
    if (source.bytes != nullptr)
        return source.bytes;
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(source.path);
    if (!bytes)
        return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

bool checkTextureSource(MessageLog& log, const TextureSource& source)
{
    const auto bytes = textureBytes(source);
    return bytes != nullptr && checkSourceBytes(log, *bytes, source.path);
}

bool TextureSourceChecks::check(MessageLog& log, const TextureSource& source)
{
    if (passed_.contains(source.path))
        return true;
    const auto bytes = textureBytes(source);
    // A failure is not remembered, so the next material naming the same source checks and reports
    // it again.
    if (bytes == nullptr || !checkSourceBytes(log, *bytes, source.path))
        return false;
    if (!isPlainBmpSource(*bytes, source.path))
        passed_.insert(source.path);
    return true;
}

std::optional<ConvertedTexture> convertTextureSource(const std::vector<std::uint8_t>& bytes, const std::string& path,
                                                     const TextureSource& opacity)
{
    std::optional<RgbaImage> picture = pictureOf(bytes, path);
    if (!picture)
        return std::nullopt;
    const auto [width, height] = fittedTextureSize(picture->width, picture->height);
    RgbaImage texture = scaledImage(*picture, width, height);
    // Frees the full-size picture before the opacity map is decoded, so that the two are not held
    // at once.
    picture.reset();
    // A named opacity map makes entry 0 the transparent colour, readable or not, as it does for
    // the textures from bitmaps.
    bool transparent = !opacity.empty();
    if (const auto mapBytes = opacity.empty() ? nullptr : textureBytes(opacity)) {
        if (const std::optional<RgbaImage> map = pictureOf(*mapBytes, opacity.path)) {
            // The map is brought to the texture's size, whatever its own shape, so that offset i
            // means the same pixel in both.
            const RgbaImage fitted = scaledImage(*map, width, height);
            for (std::size_t i = 0; i + 3 < texture.rgba.size(); i += 4)
                if (greyOf(&fitted.rgba[i]) < kDark)
                    texture.rgba[i + 3] = 0;
        }
    }
    // Without a named map, one dark alpha value is enough to make the texture transparent, and the
    // search stops there.
    for (std::size_t i = 3; i < texture.rgba.size() && !transparent; i += 4)
        transparent = texture.rgba[i] < kDark;
    // The flag must be final here, as the quantiser is given it along with the pixels.
    ConvertedTexture converted{quantiseTexture(texture, transparent), transparent};
    // An image without pixels counts as a failed conversion.
    if (converted.image.pixels.empty())
        return std::nullopt;
    return converted;
}

std::optional<BmpImage> readOpacityMap(const TextureSource& map, bool withPalette)
{
    if (map.empty())
        return std::nullopt;
    const auto bytes = textureBytes(map);
    if (bytes == nullptr)
        return std::nullopt;
    // A plain BMP is read as it always was (readBmp is this over the file's bytes).
    if (kindOf(*bytes, map.path) == Kind::PlainBmp)
        return decodeBmp(*bytes, withPalette, stdout);
    const std::optional<RgbaImage> picture = pictureOf(*bytes, map.path);
    if (!picture)
        return std::nullopt;
    BmpImage grey;
    grey.width = picture->width;
    grey.height = picture->height;
    grey.bitsPerPixel = 8;
    if (withPalette) {
        grey.paletteCount = 256;
        // Each entry repeats its level in all three colours: level 128 gives 0x808080.
        for (std::uint32_t level = 0; level < 256; ++level)
            grey.palette.push_back(level | level << 8 | level << 16);
    }
    grey.pixels.resize(std::size_t{grey.width} * grey.height);
    // The picture's top row goes to the last row of the grey bitmap, the reverse of the turn in
    // rgbaOfBmp.
    for (std::uint32_t y = 0; y < grey.height; ++y)
        for (std::uint32_t x = 0; x < grey.width; ++x)
            grey.pixels[std::size_t{grey.height - 1 - y} * grey.width + x] =
                greyOf(&picture->rgba[(std::size_t{y} * grey.width + x) * 4]);
    return grey;
}

}  // namespace pondrel
