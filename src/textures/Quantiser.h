#pragma once
// An RGBA picture made an 8-bit paletted texture, the form the game handles best. A picture of at
// most 256 colours (255 when it has transparency) keeps exactly its colours and pixels, so that a
// texture taken out of a level as a picture comes back unchanged; any other gets 256 colours
// chosen for it by libimagequant, and is dithered.
//
// Transparency: a pixel whose alpha is below 128 is transparent. When the texture is to have
// transparency, palette entry 0 is its transparent colour, as in the paletted textures the game
// takes from bitmaps with an opacity map: the picture's colours get entries 1 to 255, entry 0 is
// pure blue, and the transparent pixels are index 0.

#include "textures/BmpImage.h"
#include "textures/TextureImage.h"

namespace pondrel {

// `image` as an 8-bit image (rows in the order bitmaps store them, bottom row first, as every
// texture is stored). With `transparent`, entry 0 is kept for the transparent pixels.
BmpImage quantiseTexture(const RgbaImage& image, bool transparent);

}  // namespace pondrel
