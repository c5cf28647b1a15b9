#include "export/PngFile.h"

#include <zlib.h>

namespace pondrel {
namespace {

void bigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: length, type, data, and the CRC-32 of type and data.
void addChunk(std::vector<std::uint8_t>& png, const char (&type)[5], const std::vector<std::uint8_t>& data)
{
    bigEndian32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    bigEndian32(png, static_cast<std::uint32_t>(crc32(0, png.data() + typeAt, static_cast<uInt>(png.size() - typeAt))));
}

}  // namespace

std::vector<std::uint8_t> pngFile(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
                                  bool withAlpha)
{
    const std::size_t channels = withAlpha ? 4 : 3;
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    bigEndian32(header, width);
    bigEndian32(header, height);
    // 8 bits a channel, colour type 6 (RGBA) or 2 (RGB), deflate, adaptive filters, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(withAlpha ? 6 : 2), 0, 0, 0});
    addChunk(png, "IHDR", header);

    // Each row is filtered by "Up" (the difference to the row above), which textures of few colours
    // and smooth gradients alike compress well after; the first row has nothing above it.
    const std::size_t rowBytes = std::size_t{width} * channels;
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * height);
    std::vector<std::uint8_t> above(rowBytes, 0), row(rowBytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = rgba.data() + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < channels; ++c)
                row[x * channels + c] = from[std::size_t{x} * 4 + c];
        raw.push_back(2);  // Up
        for (std::size_t i = 0; i < rowBytes; ++i)
            raw.push_back(static_cast<std::uint8_t>(row[i] - above[i]));
        above.swap(row);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return {};
    packed.resize(size);
    addChunk(png, "IDAT", packed);
    addChunk(png, "IEND", {});
    return png;
}

}  // namespace pondrel
