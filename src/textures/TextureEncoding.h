#pragma once
// Storing a texture in the SWP: a BMP or another texture source (with an optional opacity map)
// becomes the pixel formats the game reads, its palette joins the PID's palettes, records with the
// same texture identifier are replaced, and the texture and its mip levels are placed by the
// packers of the update.
//
// Pixel formats written:
//   8 bits   a palette index (from an 8-bit BMP); with an opacity map, index 0 is transparent
//   16 bits  ARGB 4:4:4:4, little-endian: alpha bits 12-15, red 8-11, green 4-7, blue 0-3
//            (from a 24-bit BMP; such textures get no mip levels)

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/UserInterface.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureSource.h"

namespace pondrel {

// One texture level to store.
struct TextureLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> pixels;  // rows of width x bitsPerPixel / 8 bytes, no padding
    std::uint32_t bitsPerPixel = 8;
    std::uint32_t paletteIndex = kNoPalette;
    std::uint32_t mipWord = 0;
    std::uint32_t textureId = 0;
    std::uint32_t averageColour = 0;
    bool hasOpacity = false;
    bool mipmapped = false;
    bool occluding = false;
};

// Whether a texture (or one level of it) was stored, and if not, why.
struct TextureStored {
    enum class Failure {
        None,
        Refused,     // the texture cannot be read or is too large: the database is unchanged
        NotWritten,  // its rows could not be written to the SWP
        OutOfSpace,  // no room is left in the texture pages ("Ran out of texture space")
    };
    Failure failure = Failure::None;
    std::optional<Error> notWritten;  // why, when the rows could not be written
    explicit operator bool() const { return failure == Failure::None; }
};

// Appends the level's record, finds room for its rows with the packer that suits it and writes
// them. When no room is left, tells the user ("Ran out of texture space", and that Pondrel ends
// with exit status 3) and fails with OutOfSpace: the caller abandons the update, so that nothing
// is saved, and ends the program with status 3. When the rows cannot be written, the record is
// taken out again.
TextureStored placeTextureLevel(TextureDatabase& db, UserInterface& ui, const TextureLevel& level);

// Stores the texture of `texture` under `textureId`, with its opacity map when `opacity` is not
// empty. A plain BMP is stored as it always was; a compressed BMP that fits 256 x 256 as the
// paletted bitmap it is; any other source converted (TextureSource.h). Runs inside an update.
// Refused when the texture cannot be read or is too large; the database is then unchanged. An
// unreadable opacity map is no error.
TextureStored addTexture(TextureDatabase& db, UserInterface& ui, const TextureSource& texture,
                         std::uint32_t textureId, const TextureSource& opacity, bool mipmapped, bool occluding);
// The same for files (an empty `opacityPath`: no opacity map).
TextureStored addTexture(TextureDatabase& db, UserInterface& ui, const std::filesystem::path& bmpPath,
                         std::uint32_t textureId, const std::filesystem::path& opacityPath, bool mipmapped,
                         bool occluding);

}  // namespace pondrel
