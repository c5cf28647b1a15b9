/*
 * Turns the bytes of a TGA picture into an RGBA image whose rows run from the top and whose
 * columns run from the left. One reader walks the input once, so header, image id, colour map and
 * pixels must be consumed in that order. The header's fields are checked before the map and pixel
 * buffers are reserved from them. Pixels are first gathered in stored order, raw or unpacked, and
 * a last pass puts each in its place. A refusal hands back an empty optional and, where asked, a
 * reason with its byte offset.
 */
#include "textures/TgaImage.h"

#include <array>
#include <vector>

#include "platform/ByteIO.h"

namespace pondrel {
namespace {

constexpr std::size_t kHeaderBytes = 18;

// Returns nullopt so that a refusal is a single return statement; a null `problem` just drops the
// text. A successful decode never writes to `problem`.
std::nullopt_t fail(std::string* problem, std::uint64_t offset, const std::string& what)
{
    if (problem != nullptr)
        *problem = what + " (at byte offset " + std::to_string(offset) + ")";
    return std::nullopt;
}

struct Header {
    std::uint8_t idLength, mapType, imageType;
    std::uint16_t mapFirst, mapLength;
    std::uint8_t mapEntryBits;
    std::uint16_t width, height;
    std::uint8_t pixelBits, descriptor;
};

// Reads the fields in file order and checks nothing itself: the caller asks the reader once for an
// overrun before it uses any of them.
Header headerOf(ByteReader& in)
{
    Header h{};
    h.idLength = in.u8();
    h.mapType = in.u8();
    h.imageType = in.u8();
    h.mapFirst = in.u16();
    h.mapLength = in.u16();
    h.mapEntryBits = in.u8();
    in.skip(4);  // the origin on a screen, of no use to a texture
    h.width = in.u16();
    h.height = in.u16();
    h.pixelBits = in.u8();
    h.descriptor = in.u8();
    return h;
}

using Rgba = std::array<std::uint8_t, 4>;

// Repeats the top three bits below the five, so that the ends of the range stay exact: 31 gives
// 248 | 7 = 255 and 0 gives 0. `v` must be at most 31.
std::uint8_t fiveToEight(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// A stored colour of `bits` bits (blue first, as TGA stores colours); `withAlpha` when its
// attribute bits are alpha.
Rgba colourOf(std::span<const std::uint8_t> stored, unsigned bits, bool withAlpha)
{
    switch (bits) {
    case 8: return {stored[0], stored[0], stored[0], 255};
    case 15:
    case 16: {
        // Low byte first, then five bits each for red, green and blue from the top down: bytes 00
        // 7C make 0x7C00, whose red is 31, so the pixel is pure red.
        const unsigned v = stored[0] | stored[1] << 8;
        const bool opaque = bits == 15 || !withAlpha || (v & 0x8000) != 0;
        return {fiveToEight((v >> 10) & 0x1F), fiveToEight((v >> 5) & 0x1F), fiveToEight(v & 0x1F),
                static_cast<std::uint8_t>(opaque ? 255 : 0)};
    }
    case 24: return {stored[2], stored[1], stored[0], 255};
    default: return {stored[2], stored[1], stored[0], withAlpha ? stored[3] : std::uint8_t{255}};
    }
}

unsigned bytesOf(unsigned bits) { return (bits + 7) / 8; }

}  // namespace

std::optional<RgbaImage> decodeTga(std::span<const std::uint8_t> bytes, std::string* problem)
{
    ByteReader in(bytes);
    const Header h = headerOf(in);
    if (in.overrun())
        return fail(problem, bytes.size(), "the file ends inside its header");
    const unsigned kind = h.imageType & 7;  // 1 colour-mapped, 2 true-colour, 3 grey; +8 compressed
    const bool compressed = (h.imageType & 8) != 0;
    // The mask catches bits that neither part uses: 18 has kind 2 but bit 16 set, so it is
    // refused.
    if (kind < 1 || kind > 3 || (h.imageType & ~0xBu) != 0)
        return fail(problem, 2, "the image type " + std::to_string(h.imageType) + " is no picture TGA holds");
    // A colour-mapped picture must have a map and one-byte indexes; pixelOf relies on both.
    const bool depthFits = kind == 1   ? h.pixelBits == 8 && h.mapType == 1
                           : kind == 2 ? h.pixelBits == 15 || h.pixelBits == 16 || h.pixelBits == 24 || h.pixelBits == 32
                                       : h.pixelBits == 8;
    if (!depthFits)
        return fail(problem, 16, std::to_string(h.pixelBits) + " bits per pixel do not go with image type " +
                                     std::to_string(h.imageType));
    if (h.width == 0 || h.height == 0 || h.width > kMaxImageSide || h.height > kMaxImageSide)
        return fail(problem, 12, "the size " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                                     " is none a texture can have");
    const bool withAlpha = (h.descriptor & 0x0F) != 0;
    if (!in.skip(h.idLength))
        return fail(problem, kHeaderBytes, "the image id reaches past the end of the file");

    // The colour map, also when a true-colour picture carries one it does not use.
    std::vector<Rgba> map;
    // Reading the map, used or not, also brings the reader to the first pixel.
    if (h.mapType == 1) {
        const unsigned entryBits = h.mapEntryBits;
        if (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32)
            return fail(problem, 7, "colour map entries of " + std::to_string(entryBits) + " bits");
        if (!in.fits(h.mapLength, bytesOf(entryBits)))
            return fail(problem, in.fileOffset(), "the colour map reaches past the end of the file");
        map.reserve(h.mapLength);
        for (unsigned i = 0; i < h.mapLength; ++i)
            map.push_back(colourOf(in.take(bytesOf(entryBits)), entryBits, withAlpha));
    } else if (h.mapType != 0) {
        return fail(problem, 1, "the colour map type " + std::to_string(h.mapType) + " is none TGA knows");
    }

    const unsigned pixelBytes = bytesOf(h.pixelBits);
    const std::size_t count = std::size_t{h.width} * h.height;
    // Uncompressed, the pixels must all be there; compressed, each packet's are checked as it comes.
    if (!compressed && !in.fits(count, pixelBytes))
        return fail(problem, in.fileOffset(), "the pixels reach past the end of the file");
    // Map indexes count from mapFirst: with mapFirst 16 and four entries, index 17 gives map[1],
    // while 15 and 20 give nullopt.
    const auto pixelOf = [&](std::span<const std::uint8_t> stored) -> std::optional<Rgba> {
        if (kind != 1)
            return colourOf(stored, h.pixelBits, withAlpha);
        const unsigned index = stored[0];
        if (index < h.mapFirst || index - h.mapFirst >= map.size())
            return std::nullopt;
        return map[index - h.mapFirst];
    };

    std::vector<Rgba> pixels;
    pixels.reserve(count);
    // Each turn adds exactly `run` pixels, at least one and no more than are missing, so the loop
    // ends with precisely `count`.
    while (pixels.size() < count) {
        std::size_t run = 1;
        bool repeated = false;
        if (compressed) {
            if (in.remaining() < 1)
                return fail(problem, in.fileOffset(), "the compressed pixels end before the picture does");
            const std::uint8_t packet = in.u8();
            repeated = (packet & 0x80) != 0;
            // The low seven bits hold the length less one: 0x83 repeats a pixel four times. A
            // packet that runs past the picture is cut, so with two pixels missing it adds two.
            run = std::min<std::size_t>((packet & 0x7Fu) + 1u, count - pixels.size());
            if (!in.fits(repeated ? 1 : run, pixelBytes))
                return fail(problem, in.fileOffset(), "the compressed pixels end before the picture does");
        }
        for (std::size_t i = 0; i < run; ++i) {
            const std::optional<Rgba> pixel = pixelOf(in.take(pixelBytes));
            if (!pixel)
                return fail(problem, in.fileOffset() - pixelBytes, "a colour index beyond the colour map");
            if (!repeated) {
                pixels.push_back(*pixel);
                continue;
            }
            // The one stored pixel fills the whole run, so the loop must stop before it takes
            // another.
            pixels.insert(pixels.end(), run, *pixel);
            break;
        }
    }

    // Stored from the bottom unless the descriptor says top, from the left unless it says right.
    const bool topFirst = (h.descriptor & 0x20) != 0;
    const bool rightFirst = (h.descriptor & 0x10) != 0;
    RgbaImage image;
    image.width = h.width;
    image.height = h.height;
    image.rgba.resize(count * 4);
    for (std::uint32_t row = 0; row < h.height; ++row) {
        const std::uint32_t y = topFirst ? row : h.height - 1 - row;
        for (std::uint32_t column = 0; column < h.width; ++column) {
            const std::uint32_t x = rightFirst ? h.width - 1 - column : column;
            const Rgba& p = pixels[std::size_t{row} * h.width + column];
            // Four bytes per pixel: x = 1, y = 2 at width 10 starts at byte 84.
            std::copy(p.begin(), p.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * h.width + x) * 4));
        }
    }
    return image;
}

}  // namespace pondrel
