// Fuzzes the texture sources beyond plain bitmaps: run-length compressed BMPs, and PNG, JPEG and
// TGA pictures through Qt's readers, then their conversion into an 8-bit texture (scaling and
// libimagequant). Any file may be refused; a file that the acceptance check passes must convert,
// within the game's 256 x 256 and with every index inside its palette.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "FuzzUserInterface.h"
#include "platform/MessageLog.h"
#include "textures/BmpRle.h"
#include "textures/TextureSource.h"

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
        pondrel::fuzz::FuzzUserInterface ui;
        pondrel::MessageLog log(ui);
        const pondrel::TextureSource source{name, bytes};
        if (!pondrel::checkTextureSource(log, source) || pondrel::isPlainBmpSource(*bytes, name))
            continue;
        const auto converted = pondrel::convertTextureSource(*bytes, name, {});
        if (!converted)
            fault("the check passes a source that cannot be converted");
        const pondrel::BmpImage& image = converted->image;
        if (image.width == 0 || image.width > 256 || image.height == 0 || image.height > 256 ||
            image.pixels.size() != std::size_t{image.width} * image.height || image.paletteCount > 256)
            fault("a converted texture is beyond the game's limits");
        for (const std::uint8_t index : image.pixels)
            if (index >= image.paletteCount)
                fault("a converted texture has an index beyond its palette");
    }
    return 0;
}
