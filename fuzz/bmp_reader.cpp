// Fuzzes the BMP reader and the texture acceptance check. Any file may be refused; none may
// crash, leak or hang, and a file that the check accepts must also be readable.

#include <cstdio>

#include "FuzzUserInterface.h"
#include "platform/MessageLog.h"
#include "textures/BmpImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    pondrel::fuzz::FuzzUserInterface ui;
    pondrel::MessageLog log(ui);
    const bool accepted = pondrel::checkTextureBmpBytes(log, bytes, "fuzz.bmp");
    const auto withPalette = pondrel::decodeBmp(bytes, true, nullptr);
    const auto withoutPalette = pondrel::decodeBmp(bytes, false, nullptr);
    if (accepted && !withPalette) {
        std::fprintf(stderr, "the check accepts a file the reader refuses\n");
        __builtin_trap();
    }
    if (withPalette && withPalette->pixels.size() !=
                           std::size_t{withPalette->width} * withPalette->height * (withPalette->bitsPerPixel == 8 ? 1 : 4))
        __builtin_trap();
    (void)withoutPalette;
    return 0;
}
