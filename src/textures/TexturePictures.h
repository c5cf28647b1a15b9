#pragma once
// Pictures made textures: a run-length compressed BMP (BmpRle.h), or a PNG, JPEG or TGA picture
// (TextureImage.h), decoded, scaled to fit 256 x 256, given the transparency of its alpha channel
// and opacity map, and made 8-bit paletted (Quantiser.h).
//
// The decoding runs in a child process (platform/ChildProcess.h), as the reading of models does:
// Qt's image readers and libimagequant are given what strangers made, and a picture that crashes
// one of them, takes it over or makes it run out of memory or time then costs its texture, not
// the program, which holds the level's lock meanwhile. The child is given the picture's bytes, may
// open no file but the image readers' plugins, and sends back the texture as the game will hold
// it (at most 256 x 256 pixels of one byte): what comes back is checked before it is used.
//
// A plain 8-bit or 24-bit BMP is no picture here: it is read as it always was (BmpImage.h), in the
// program.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Result.h"
#include "textures/BmpImage.h"

namespace pondrel {

// A picture's bytes as they were read, or nothing when they could not be.
using PictureBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The opacity map of a texture as its conversion is given it: whether the material names one
// (a named map makes entry 0 the transparent colour, readable or not), and its bytes when they
// could be read.
struct OpacityPicture {
    bool named = false;
    std::string path;
    PictureBytes bytes;
};

// A picture as the texture that is stored.
struct PreparedPicture {
    std::uint32_t width = 0, height = 0;  // the source's own size, before any scaling
    BmpImage image;                       // 8-bit, at most 256 x 256, bottom row first
    // Converted: the picture's alpha and its opacity map are in the image, and `transparent` says
    // whether entry 0 is its transparent colour. Otherwise a compressed bitmap that fits as it is:
    // its opacity map is applied as to a plain 8-bit bitmap when it is stored.
    bool converted = true;
    bool transparent = false;
};

// Whether a source is read by the rules of plain BMPs, exactly as textures always were: it starts
// as a BMP that is not run-length compressed, or it is named ".bmp" (and is then refused by them
// when it is no BMP).
bool isPlainBmpSource(std::span<const std::uint8_t> bytes, const std::string& path);

// The limits of the child that decodes one picture: the pixel budget's picture, a copy of it and
// its scaled texture fit well within them.
ChildLimits pictureReaderLimits();

// ---- in a child ----

// The texture of the picture `bytes` (named `path`, whose extension tells a TGA file), with its
// opacity map. The error says why there is none, in the reader's words or how its child ended.
Result<PreparedPicture> preparePictureInChild(const PictureBytes& bytes, const std::string& path,
                                              const OpacityPicture& opacity,
                                              const ChildLimits& limits = pictureReaderLimits());

// A picture used as an opacity map, as an 8-bit grey bitmap of its own size (index = grey level:
// the mean of red, green and blue, its own transparency counting as dark; a grey palette when
// `withPalette`), bottom row first. Nothing when it cannot be read.
std::optional<BmpImage> greyMapInChild(const PictureBytes& bytes, const std::string& path, bool withPalette,
                                       const ChildLimits& limits = pictureReaderLimits());

// ---- the work of the child, in this process (for the child, the fuzzer and the tests) ----

std::optional<PreparedPicture> preparePicture(std::span<const std::uint8_t> bytes, const std::string& path,
                                              const OpacityPicture& opacity, std::string* problem = nullptr);
std::optional<BmpImage> greyMapOf(std::span<const std::uint8_t> bytes, const std::string& path, bool withPalette);

}  // namespace pondrel
