#pragma once
// Where a texture comes from, and the sources beyond plain bitmaps: a file in the texture folder
// or a texture a model carries inside it; an uncompressed 8-bit or 24-bit BMP (read exactly as
// it always was, BmpImage.h), a run-length compressed BMP (BmpRle.h), or a PNG, JPEG or TGA
// picture (TextureImage.h).
//
// A compressed BMP of at most 256 x 256 is a paletted texture like an uncompressed one. Any other
// picture is scaled down to fit 256 x 256 when it is larger (with a NOTE at the check), made
// 8-bit paletted (Quantiser.h), and its alpha channel becomes its transparency.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/MessageLog.h"
#include "textures/BmpImage.h"

namespace pondrel {

struct TextureSource {
    // The file; for a texture a model carries, its name, as messages show it.
    std::string path;
    // The bytes of a texture a model carries; null for a file.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;

    bool empty() const { return path.empty() && bytes == nullptr; }
};

// The file of a texture named `fileName` in `directory` (which ends with a separator): that file
// when it is there, else a file of the same name with the extension of another kind of texture
// source (.bmp, .png, .tga, .jpg, .jpeg; letter case ignored), so that a texture the import named
// "wall.bmp" after its source "wall.png" is found again; else the file as named.
std::string findTextureFile(const std::string& directory, const std::string& fileName);

// Whether a source is read by the rules of plain BMPs, exactly as textures always were: it starts
// as a BMP that is not run-length compressed, or it is named ".bmp" (and is then refused by them
// when it is no BMP).
bool isPlainBmpSource(std::span<const std::uint8_t> bytes, const std::string& path);

// Whether the extension of `name` is that of a picture that is no BMP (.png, .jpg, .jpeg, .tga):
// the import names such a texture FILE.bmp, as the game's own textures are named.
bool isPictureName(const std::string& name);

// The acceptance check of a texture source, as checkTextureBmp (BmpImage.h) is for a plain BMP,
// which it runs for one: true when the source can be stored. A source too large for the game gets
// "      NOTE: \"%s\" is WxH, larger than the game's 256x256: it is scaled to WxH.\n". A source that
// cannot be read gives the start of an ERROR line that the caller completes; one that cannot be
// opened gives false without a message.
bool checkTextureSource(MessageLog& log, const TextureSource& source);

// The checks of one run over many materials: a source that is no plain BMP and passed once is
// neither decoded nor noted again for the next material that names it. Plain BMPs are checked
// every time, as they always were.
class TextureSourceChecks {
public:
    bool check(MessageLog& log, const TextureSource& source);

private:
    std::unordered_set<std::string> passed_;
};

// The texture as the game will hold it, for the sources that are no plain BMP: an 8-bit image;
// `transparent` says whether its entry 0 is its transparent colour. The opacity map, when there
// is one, makes transparent every pixel where it is dark (its red, green and blue below 128 on
// average, its own transparency counting as dark), scaled to the texture's size. Nothing when the
// source cannot be read.
struct ConvertedTexture {
    BmpImage image;
    bool transparent = false;
};
std::optional<ConvertedTexture> convertTextureSource(const std::vector<std::uint8_t>& bytes, const std::string& path,
                                                     const TextureSource& opacity);

// A source's bytes: a model's texture as it is, a file as read; nothing when it cannot be read.
std::shared_ptr<const std::vector<std::uint8_t>> textureBytes(const TextureSource& source);

// An opacity map as the encoding of a texture from a plain BMP reads it: a plain BMP file exactly
// as it always was (readBmp), any other source as an 8-bit grey bitmap of its own size (index =
// grey level, the mean of red, green and blue with its own transparency counting as dark; a grey
// palette when `withPalette`). Nothing when it cannot be read.
std::optional<BmpImage> readOpacityMap(const TextureSource& map, bool withPalette);

}  // namespace pondrel
