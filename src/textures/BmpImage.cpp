#include "textures/BmpImage.h"

#include <algorithm>

#include "platform/ByteIO.h"
#include "platform/FileBytes.h"

namespace pondrel {
namespace {

// Where the fields live: a 14-byte file header, then the 40-byte info header. The colour table is
// taken from right after the two, whatever size the info header gives itself.
constexpr std::size_t kPixelOffsetField = 10;
constexpr std::size_t kWidthField = 18;
constexpr std::size_t kHeightField = 22;
constexpr std::size_t kBitCountField = 28;
constexpr std::size_t kCompressionField = 30;
constexpr std::size_t kColoursUsedField = 46;
constexpr std::size_t kColourTableOffset = 54;
constexpr std::uint32_t kMaxPaletteEntries = 256;
constexpr std::uint32_t kMaxTextureSide = 256;

bool fail(std::string* problem, std::uint64_t offset, const std::string& what)
{
    if (problem != nullptr)
        *problem = what + " (at byte offset " + std::to_string(offset) + ")";
    return false;
}

bool hasBmpMagic(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::uint32_t u32At(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    ByteReader in(bytes);
    in.seek(offset);
    return in.u32();
}

std::uint16_t u16At(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    ByteReader in(bytes);
    in.seek(offset);
    return in.u16();
}

// Width and height are signed in the format. Rows of a negative height run top-down, which the
// program does not handle; zero gives no picture at all.
bool checkDimensions(std::uint32_t width, std::uint32_t height, std::string* problem)
{
    if (static_cast<std::int32_t>(width) <= 0)
        return fail(problem, kWidthField,
                    "the width " + std::to_string(static_cast<std::int32_t>(width)) + " is not a positive number");
    if (static_cast<std::int32_t>(height) <= 0)
        return fail(problem, kHeightField,
                    "the height " + std::to_string(static_cast<std::int32_t>(height)) +
                        " is not a positive number (top-down bitmaps are not handled)");
    return true;
}

// The colour table of an 8-bit file: the colours-used count (0 means 256, more is cut to 256)
// entries from right after the headers.
bool readColourTable(std::span<const std::uint8_t> bytes, BmpImage& image, std::string* problem)
{
    std::uint32_t count = u32At(bytes, kColoursUsedField);
    if (count == 0 || count > kMaxPaletteEntries)
        count = kMaxPaletteEntries;
    ByteReader in(bytes);
    in.seek(kColourTableOffset);
    if (!in.fits(count, 4))
        return fail(problem, kColourTableOffset,
                    "the colour table of " + std::to_string(count) + " entries reaches past the end of the file (" +
                        std::to_string(bytes.size()) + " bytes)");
    image.paletteCount = count;
    image.palette.resize(count);
    for (std::uint32_t& colour : image.palette)
        colour = in.u32();
    return true;
}

// Stored rows are padded to a multiple of 4 bytes; the image keeps `width` pixels of each. A
// stored 24-bit pixel is blue, green, red; the image's is red, green, blue and an empty byte.
bool readPixelRows(std::span<const std::uint8_t> bytes, std::uint32_t pixelOffset, BmpImage& image,
                   std::string* problem)
{
    const std::uint64_t storedPixelBytes = image.bitsPerPixel / 8;
    const std::uint64_t pixelBytes = image.bitsPerPixel == 8 ? 1 : 4;
    const std::uint64_t storedRowBytes = (image.width * storedPixelBytes + 3) / 4 * 4;
    ByteReader in(bytes);
    if (!in.seek(pixelOffset))
        return fail(problem, kPixelOffsetField,
                    "the pixel data offset " + std::to_string(pixelOffset) + " is past the end of the file (" +
                        std::to_string(bytes.size()) + " bytes)");
    if (!in.fits(image.height, storedRowBytes))
        return fail(problem, pixelOffset,
                    "the " + std::to_string(image.height) + " rows of " + std::to_string(storedRowBytes) +
                        " bytes reach past the end of the file (" + std::to_string(bytes.size()) + " bytes)");

    // Bounded by the check above: at most 4/3 of the file's own bytes.
    image.pixels.resize(static_cast<std::size_t>(image.width * pixelBytes * image.height));
    std::uint8_t* out = image.pixels.data();
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const std::span<const std::uint8_t> stored = in.take(static_cast<std::size_t>(storedRowBytes));
        if (image.bitsPerPixel == 8) {
            std::copy_n(stored.begin(), image.width, out);
            out += image.width;
            continue;
        }
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* pixel = stored.data() + 3 * static_cast<std::size_t>(x);
            *out++ = pixel[2];
            *out++ = pixel[1];
            *out++ = pixel[0];
            *out++ = 0;
        }
    }
    return true;
}

}  // namespace

std::optional<BmpImage> decodeBmp(std::span<const std::uint8_t> bytes, bool withPalette, std::FILE* messages,
                                  std::string* problem)
{
    if (!hasBmpMagic(bytes)) {
        if (messages != nullptr)
            std::fputs("\nERROR! not a valid BMP file :P\n", messages);
        fail(problem, 0, "not a BMP file: it does not start with \"BM\"");
        return std::nullopt;
    }
    if (bytes.size() < kBitCountField + 2) {
        fail(problem, bytes.size(), "the file ends inside its headers");
        return std::nullopt;
    }
    BmpImage image;
    const std::uint32_t pixelOffset = u32At(bytes, kPixelOffsetField);
    image.width = u32At(bytes, kWidthField);
    image.height = u32At(bytes, kHeightField);
    image.bitsPerPixel = u16At(bytes, kBitCountField);
    if (image.bitsPerPixel != 8 && image.bitsPerPixel != 24) {
        if (messages != nullptr)
            std::fputs("\nERROR! Unrecognized BMP format (only support 24-bit RGB and 8-bit paletted\n", messages);
        fail(problem, kBitCountField, "the bit count " + std::to_string(image.bitsPerPixel) + " is neither 8 nor 24");
        return std::nullopt;
    }
    if (bytes.size() < kColourTableOffset) {
        fail(problem, bytes.size(), "the file ends inside its headers");
        return std::nullopt;
    }
    if (!checkDimensions(image.width, image.height, problem))
        return std::nullopt;
    // Compressed (RLE) pixel data read as rows of indices would be a picture of noise.
    if (const std::uint32_t compression = u32At(bytes, kCompressionField); compression != 0) {
        fail(problem, kCompressionField,
             "the pixel data is compressed (compression " + std::to_string(compression) + "), which is not handled");
        return std::nullopt;
    }
    if (image.bitsPerPixel == 8 && withPalette && !readColourTable(bytes, image, problem))
        return std::nullopt;
    if (!readPixelRows(bytes, pixelOffset, image, problem))
        return std::nullopt;
    return image;
}

std::optional<BmpImage> readBmp(const std::filesystem::path& path, bool withPalette, std::string* problem)
{
    const std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    if (!bytes) {
        if (problem != nullptr)
            *problem = "the file cannot be opened";
        return std::nullopt;
    }
    return decodeBmp(*bytes, withPalette, stdout, problem);
}

namespace {

bool reportNotValidBmp(MessageLog& log, const std::string& path)
{
    log.logMessage("      ERROR: \"%s\" is not a valid BMP file", path.c_str());
    log.problemsReported = true;
    return false;
}

bool reportTooBig(MessageLog& log, const std::string& path)
{
    log.logMessage("      ERROR: \"%s\" is too big. Max texture size is 256x256", path.c_str());
    log.problemsReported = true;
    return false;
}

}  // namespace

// The order of the rules is the check's contract: not a BMP, then the depth, then the sizes, so
// that each file gets the message of the first rule it breaks. Sizes are compared as unsigned
// numbers, and the 24-bit width limit is 256 although its message names 128.
//
// Beyond those rules, a file that the reader would refuse must not pass, or the texture would
// fail only once the level's texture files are being rewritten. Such files are refused with the
// "is not a valid BMP file" message: one too short to hold its size and depth fields at once; a
// zero or negative width or height (a top-down bitmap stores a negative height) before the size
// rules, since such a file is not too big but of a kind the program does not handle; headers cut
// short, compressed pixel data, and a colour table or pixel rows that reach past the end of the
// file after the size rules (a file both too big and broken is reported as too big) and before
// the 24-bit NOTE, so that a refused file gets no NOTE.
bool checkTextureBmpBytes(MessageLog& log, std::span<const std::uint8_t> bytes, const std::string& path)
{
    if (!hasBmpMagic(bytes) || bytes.size() < kBitCountField + 2)
        return reportNotValidBmp(log, path);
    const std::uint32_t width = u32At(bytes, kWidthField);
    const std::uint32_t height = u32At(bytes, kHeightField);
    const std::uint16_t bitCount = u16At(bytes, kBitCountField);
    if (bitCount != 8 && bitCount != 24) {
        log.logMessage("      ERROR: \"%s\" is not a valid 8bit palette or 24bit RGB BMP file", path.c_str());
        log.problemsReported = true;
        return false;
    }
    if (!checkDimensions(width, height, nullptr))
        return reportNotValidBmp(log, path);
    const auto readable = [&] { return decodeBmp(bytes, true, nullptr).has_value(); };

    if (bitCount == 8) {
        if (width > kMaxTextureSide || height > kMaxTextureSide)
            return reportTooBig(log, path);
        return readable() || reportNotValidBmp(log, path);
    }
    if (height > kMaxTextureSide)
        return reportTooBig(log, path);
    if (width > kMaxTextureSide) {
        log.logMessage("      ERROR: \"%s\" is too big. Max 24bit texture size is 128x256", path.c_str());
        log.problemsReported = true;
        return false;
    }
    if (!readable())
        return reportNotValidBmp(log, path);
    log.logMessage("      NOTE: 24bit RGB textures are experimental and may not work (\"%s\")\n", path.c_str());
    log.problemsReported = true;
    return true;
}

bool checkTextureBmp(MessageLog& log, const std::filesystem::path& path)
{
    const std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    if (!bytes)
        return false;
    return checkTextureBmpBytes(log, *bytes, path.string());
}

}  // namespace pondrel
