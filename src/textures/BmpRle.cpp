#include "textures/BmpRle.h"

#include "platform/ByteIO.h"

namespace pondrel {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
// A picture larger than this on a side is refused before anything is allocated for it: the
// largest texture source worth scaling down.
constexpr std::uint32_t kMaxSide = 8192;

std::nullopt_t fail(std::string* problem, std::uint64_t offset, const std::string& what)
{
    if (problem != nullptr)
        *problem = what + " (at byte offset " + std::to_string(offset) + ")";
    return std::nullopt;
}

struct Header {
    std::uint32_t pixelOffset = 0, headerBytes = 0, width = 0, height = 0, compression = 0, coloursUsed = 0;
    std::uint16_t bitCount = 0;
};

Header headerOf(std::span<const std::uint8_t> bytes)
{
    ByteReader in(bytes);
    Header h;
    in.seek(10);
    h.pixelOffset = in.u32();
    h.headerBytes = in.u32();
    h.width = in.u32();
    h.height = in.u32();
    in.skip(2);
    h.bitCount = in.u16();
    h.compression = in.u32();
    in.skip(12);
    h.coloursUsed = in.u32();
    return h;
}

// The runs, escapes and jumps of the pixel data, into `pixels` (width × height indices, rows in
// the file's order). False when the bytes run out first.
bool decodeRuns(ByteReader& in, bool rle4, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& pixels)
{
    const std::size_t end = pixels.size();
    std::size_t p = 0;
    std::int64_t x = 0, y = 0;
    const auto put = [&](std::size_t count, auto&& indexAt) {
        count = std::min(count, end - p);
        for (std::size_t i = 0; i < count; ++i)
            pixels[p++] = indexAt(i);
        x += static_cast<std::int64_t>(count);
    };
    while (y < height) {
        if (p >= end)
            return true;  // the picture is full
        if (in.remaining() < 2)
            return false;
        const std::uint8_t count = in.u8();
        const std::uint8_t second = in.u8();
        if (count > 0) {
            put(count, [&](std::size_t i) -> std::uint8_t {
                return !rle4 ? second : (i & 1) != 0 ? second & 0x0F : second >> 4;
            });
            continue;
        }
        switch (second) {
        case 0:  // end of line
            x = 0;
            ++y;
            p = static_cast<std::size_t>(y) * width;
            break;
        case 1:  // end of bitmap
            return true;
        case 2: {  // jump right and up; a jump to or past the picture's end ends it
            if (in.remaining() < 2)
                return false;
            x += in.u8();
            y += in.u8();
            const std::int64_t at = y * std::int64_t{width} + x;
            if (at >= static_cast<std::int64_t>(end))
                return true;
            p = static_cast<std::size_t>(at);
            break;
        }
        default: {  // a run of `second` indices as they are, padded to a 16-bit boundary
            // A run longer than what is left of the picture is read only as far as it is written,
            // and its padding follows what was read, as ImageMagick reads it.
            const std::size_t written = std::min<std::size_t>(second, end - p);
            const std::size_t stored = rle4 ? (written + 1) / 2 : written;
            if (!in.fits(stored, 1))
                return false;
            const std::span<const std::uint8_t> run = in.take(stored);
            put(written, [&](std::size_t i) -> std::uint8_t {
                return !rle4 ? run[i] : (i & 1) != 0 ? run[i / 2] & 0x0F : run[i / 2] >> 4;
            });
            const bool padded = rle4 ? (written & 3) == 1 || (written & 3) == 2 : (written & 1) != 0;
            if (padded && !in.skip(1))
                return false;
            break;
        }
        }
    }
    return true;
}

}  // namespace

bool isRleBmp(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 34 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const Header h = headerOf(bytes);
    return (h.compression == kRle8 && h.bitCount == 8) || (h.compression == kRle4 && h.bitCount == 4);
}

std::optional<BmpImage> decodeRleBmp(std::span<const std::uint8_t> bytes, std::string* problem)
{
    if (!isRleBmp(bytes))
        return fail(problem, 0, "not a run-length compressed BMP file");
    const Header h = headerOf(bytes);
    const bool rle4 = h.compression == kRle4;
    if (h.headerBytes < 40 || h.headerBytes > bytes.size())
        return fail(problem, kFileHeaderBytes, "the info header size " + std::to_string(h.headerBytes) + " is not one of a compressed bitmap");
    if (static_cast<std::int32_t>(h.width) <= 0 || static_cast<std::int32_t>(h.height) <= 0)
        return fail(problem, 18, "the size " + std::to_string(static_cast<std::int32_t>(h.width)) + " x " +
                                     std::to_string(static_cast<std::int32_t>(h.height)) +
                                     " is not positive (a compressed bitmap cannot be top-down)");
    if (h.width > kMaxSide || h.height > kMaxSide)
        return fail(problem, 18, "the size " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                                     " is larger than " + std::to_string(kMaxSide) + " on a side");

    BmpImage image;
    image.width = h.width;
    image.height = h.height;
    image.bitsPerPixel = 8;
    const std::uint32_t tableSize = rle4 ? 16 : 256;
    image.paletteCount = h.coloursUsed == 0 || h.coloursUsed > tableSize ? tableSize : h.coloursUsed;
    ByteReader table(bytes);
    if (!table.seek(kFileHeaderBytes + h.headerBytes) || !table.fits(image.paletteCount, 4))
        return fail(problem, kFileHeaderBytes + h.headerBytes,
                    "the colour table of " + std::to_string(image.paletteCount) + " entries reaches past the end of the file");
    image.palette.resize(image.paletteCount);
    for (std::uint32_t& colour : image.palette)
        colour = table.u32();

    ByteReader in(bytes);
    if (!in.seek(h.pixelOffset))
        return fail(problem, 10, "the pixel data offset " + std::to_string(h.pixelOffset) + " is past the end of the file");
    image.pixels.assign(std::size_t{h.width} * h.height, 0);
    if (!decodeRuns(in, rle4, h.width, h.height, image.pixels))
        return fail(problem, in.fileOffset(), "the compressed pixel data ends before the picture does");
    for (std::uint8_t& index : image.pixels)
        if (index >= image.paletteCount)
            index = 0;
    return image;
}

}  // namespace pondrel
