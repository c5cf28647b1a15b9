// Fuzzes the texture sources beyond plain bitmaps: run-length compressed BMPs, and PNG, JPEG and
// TGA pictures through Qt's readers, then their conversion into an 8-bit texture (scaling and
// libimagequant), the work that the program runs in a child process. Any file may be refused; a
// file that converts must be within the game's 256 x 256, with every index inside its palette.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "textures/BmpRle.h"
#include "textures/TexturePictures.h"

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    if (const auto rle = pondrel::decodeRleBmp(*bytes); rle && rle->pixels.size() != std::size_t{rle->width} * rle->height)
        fault("a compressed bitmap decoded to the wrong number of pixels");
    // TGA has no mark of its own: the name tells it, and every input is tried as both.
    for (const char* name : {"fuzz.png", "fuzz.tga"}) {
        if (pondrel::isPlainBmpSource(*bytes, name))
            continue;
        const auto converted = pondrel::preparePicture(*bytes, name, {});
        if (!converted)
            continue;
        const pondrel::BmpImage& image = converted->image;
        if (image.width == 0 || image.width > 256 || image.height == 0 || image.height > 256 ||
            image.pixels.size() != std::size_t{image.width} * image.height || image.paletteCount > 256)
            fault("a converted texture is beyond the game's limits");
        // A compressed bitmap kept as it is takes index 0 for what lies beyond its colour table.
        for (const std::uint8_t index : image.pixels)
            if (index >= image.paletteCount && (converted->converted || index != 0))
                fault("a converted texture has an index beyond its palette");
    }
    return 0;
}
