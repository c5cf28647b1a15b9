#pragma once
// Where a texture comes from, and the sources beyond plain bitmaps: a file in the texture folder
// or a texture a model carries inside it; an uncompressed 8-bit or 24-bit BMP (read exactly as
// it always was, BmpImage.h), a run-length compressed BMP (BmpRle.h), or a PNG, JPEG or TGA
// picture (TextureImage.h), these last decoded in a child process (TexturePictures.h).
//
// A compressed BMP of at most 256 x 256 is a paletted texture like an uncompressed one. Any other
// picture is scaled down to fit 256 x 256 when it is larger (with a NOTE at the check), made
// 8-bit paletted (Quantiser.h), and its alpha channel becomes its transparency.
//
// Texture files come with model packs from strangers. A file is read only when, its symbolic
// links followed, it lies inside the folder it was looked up in (a link `wall.png ->
// ../private/photo.png` would carry a picture from elsewhere into a level the modder then
// shares), only when it is a regular file, and only up to kMaxTextureFileBytes: nothing outside
// the folder is opened, and a huge file is refused by its size before a byte of it is read.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/MessageLog.h"
#include "platform/Result.h"
#include "textures/BmpImage.h"
#include "textures/TexturePictures.h"

namespace pondrel {

// The largest texture file read: the largest picture within the pixel budget
// (platform/PixelBudget.h), stored uncompressed at four bytes a pixel, with room to spare.
inline constexpr std::uint64_t kMaxTextureFileBytes = std::uint64_t{96} << 20;

struct TextureSource {
    TextureSource(std::string file = {}, std::shared_ptr<const std::vector<std::uint8_t>> carried = nullptr,
                  std::string inFolder = {}, std::shared_ptr<const PreparedPicture> decoded = nullptr)
        : path(std::move(file)), bytes(std::move(carried)), folder(std::move(inFolder)), prepared(std::move(decoded))
    {
    }

    // The file; for a texture a model carries, its name, as messages show it.
    std::string path;
    // The bytes of a texture a model carries; null for a file.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // For a file: the folder it must lie in, its links followed; empty for none.
    std::string folder;
    // A picture that the check decoded already: the save stores it as it is.
    std::shared_ptr<const PreparedPicture> prepared;

    bool empty() const { return path.empty() && bytes == nullptr; }
};

// The file of a texture named `fileName` in `directory` (which ends with a separator), as it is on
// disk: that file when it is there, else a file of the same name with the extension of another
// kind of texture source (.bmp, .png, .tga, .jpg, .jpeg; letter case ignored), so that a texture
// the import named "wall.bmp" after its source "wall.png" is found again; else the file as named.
// Files are looked for by their names alone: none is opened.
std::string findTextureFile(const std::string& directory, const std::string& fileName);

// Whether the extension of `name` is that of a picture that is no BMP (.png, .jpg, .jpeg, .tga):
// the import names such a texture FILE.bmp, as the game's own textures are named.
bool isPictureName(const std::string& name);

// Whether the source's file may be read, and if not, why, in the words a line continues with:
// "it leads to \"...\", outside the folder \"...\"". Nothing is opened to tell. A texture a model
// carries, and a file without a folder, may always be read.
Result<> checkSourcePlace(const TextureSource& source);

// A source's bytes: a model's texture as it is; a file, once checkSourcePlace lets it, read whole
// as a regular file of at most kMaxTextureFileBytes. Why not, in the words a line continues with.
Result<PictureBytes> readTextureSource(const TextureSource& source);

// The acceptance check of a texture source, as checkTextureBmp (BmpImage.h) is for a plain BMP,
// which it runs for one: true when the source can be stored. A source too large for the game gets
// "      NOTE: \"%s\" is WxH, larger than the game's 256x256: it is scaled to WxH.\n". A source that
// cannot be read gives the start of an ERROR line that the caller completes; one that cannot be
// opened gives false without a message.
bool checkTextureSource(MessageLog& log, const TextureSource& source);

// The checks of one run over many materials. A source that is no plain BMP is decoded once, in a
// child, with its opacity map, and what it became is handed on to be stored (`prepared`): the
// next material that names the same source and map is neither decoded nor noted again. Plain BMPs
// are checked every time, as they always were.
class TextureSourceChecks {
public:
    bool check(MessageLog& log, const TextureSource& source, const TextureSource& opacity = {},
               std::shared_ptr<const PreparedPicture>* prepared = nullptr);

private:
    std::unordered_map<std::string, std::shared_ptr<const PreparedPicture>> passed_;
};

// The opacity map of a texture as its conversion is given it: named when `map` is not empty, its
// bytes when they can be read.
OpacityPicture opacityPictureOf(const TextureSource& map);

// An opacity map as the encoding of a texture from a plain BMP reads it: a plain BMP file exactly
// as it always was (readBmp), any other source as an 8-bit grey bitmap of its own size (index =
// grey level, the mean of red, green and blue with its own transparency counting as dark; a grey
// palette when `withPalette`), decoded in a child. Nothing when it cannot be read.
std::optional<BmpImage> readOpacityMap(const TextureSource& map, bool withPalette);

}  // namespace pondrel
