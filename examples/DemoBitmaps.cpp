#include "DemoBitmaps.h"

#include <algorithm>

namespace pondrel::demo {
namespace {

constexpr std::uint32_t kSize = 64;

void put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// File header and info header (40 bytes, uncompressed) of a bottom-up bitmap.
std::vector<std::uint8_t> bmpHeaders(std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                                     std::uint32_t colours, std::uint32_t stride)
{
    const std::uint32_t pixelOffset = 54 + 4 * colours;
    std::vector<std::uint8_t> out{'B', 'M'};
    put32(out, pixelOffset + stride * height);  // file size
    put32(out, 0);
    put32(out, pixelOffset);
    put32(out, 40);
    put32(out, width);
    put32(out, height);
    put16(out, 1);  // planes
    put16(out, bits);
    put32(out, 0);  // no compression
    put32(out, stride * height);
    put32(out, 2835);  // 72 dots per inch
    put32(out, 2835);
    put32(out, colours);
    put32(out, 0);
    return out;
}

// A small integer hash: a different, even-looking value for every (x, y, seed).
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h & 0xFF;
}

std::uint32_t mix(std::uint32_t from, std::uint32_t to, std::uint32_t step, std::uint32_t steps)
{
    std::uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        const std::uint32_t c = (a * (steps - step) + b * step) / steps;
        result |= c << shift;
    }
    return result;
}

// 256 colours running from `dark` to `light`.
std::vector<std::uint32_t> ramp(std::uint32_t dark, std::uint32_t light)
{
    std::vector<std::uint32_t> palette(256);
    for (std::uint32_t i = 0; i < 256; ++i)
        palette[i] = mix(dark, light, i, 255);
    return palette;
}

std::uint8_t level(std::uint32_t value) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 255)); }

// The palette indices of a size x size picture, top row first.
template <typename Shade>
std::vector<std::uint8_t> paint(Shade shade, std::uint32_t size = kSize)
{
    std::vector<std::uint8_t> indices;
    indices.reserve(size * size);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x)
            indices.push_back(level(shade(x, y)));
    return indices;
}

// Blades: streaks that run down a few pixels, over a fine speckle.
DemoBitmap grass()
{
    const auto indices = paint([](std::uint32_t x, std::uint32_t y) {
        return 40 + hash(x, y / 4, 1) / 2 + hash(x, y, 2) / 3;
    });
    return {"grass.bmp", palettedBmp(kSize, kSize, ramp(0x1E4A12, 0x8CCB48), indices)};
}

// Blocks of 32 x 16 in staggered courses, each a little lighter or darker, with dark mortar.
DemoBitmap stone()
{
    const auto indices = paint([](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        const std::uint32_t course = y / 16;
        const std::uint32_t shifted = (x + (course % 2) * 16) % kSize;
        if (y % 16 == 0 || shifted % 32 == 0)
            return 20 + hash(x, y, 3) / 8;
        const std::uint32_t block = course * 2 + shifted / 32;
        return 110 + hash(block, 0, 4) / 3 + hash(x, y, 5) / 5;
    });
    return {"stone.bmp", palettedBmp(kSize, kSize, ramp(0x2A2826, 0xC8C2B8), indices)};
}

// Planks 16 pixels high with a dark gap, and grain lines that wander along each plank.
DemoBitmap wood()
{
    const auto indices = paint([](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        const std::uint32_t plank = y / 16;
        if (y % 16 == 0)
            return 10;
        const std::uint32_t wander = (x / 8 + hash(plank, x / 16, 6) % 3) % 4;
        const bool grainLine = (y + wander + hash(plank, 0, 7) % 5) % 5 == 0;
        return (grainLine ? 90 : 150) + hash(plank, 1, 8) / 6 + hash(x, y, 9) / 10;
    });
    return {"wood.bmp", palettedBmp(kSize, kSize, ramp(0x3B2210, 0xC08850), indices)};
}

// A woven check: light and dark squares of 8 pixels with threads across them.
DemoBitmap cloth()
{
    const auto indices = paint([](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        const bool dark = ((x / 8) + (y / 8)) % 2 == 1;
        const bool thread = x % 4 == 0 || y % 4 == 0;
        return (dark ? 70 : 170) + (thread ? 30 : 0) + hash(x, y, 10) / 8;
    });
    return {"cloth.bmp", palettedBmp(kSize, kSize, ramp(0x14285A, 0x7AA8E6), indices)};
}

// A round face, two eyes and a smile on skin, dark outside the circle. It is the animated
// texture, which needs mip levels: at 16 x 16 those stay in the first pages of the SWP.
DemoBitmap face()
{
    constexpr std::uint32_t kFaceSize = 16;
    const auto indices = paint(
        [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
            const int dx = 2 * static_cast<int>(x) - 15, dy = 2 * static_cast<int>(y) - 15;  // half pixels
            const int distance = dx * dx + dy * dy;
            if (distance > 15 * 15)
                return 0;
            const bool eye = (y == 5 || y == 6) && (x == 5 || x == 10);
            const bool mouth = (y == 10 && x >= 5 && x <= 10) || (y == 9 && (x == 4 || x == 11));
            if (eye || mouth)
                return 30;
            return 200 + static_cast<std::uint32_t>(distance) / 8 + hash(x, y, 11) / 16;
        },
        kFaceSize);
    return {"face.bmp", palettedBmp(kFaceSize, kFaceSize, ramp(0x201814, 0xF4C8A0), indices)};
}

// From deep blue at the top row to a pale haze at the bottom: the palette is the gradient.
DemoBitmap sky()
{
    const auto indices = paint([](std::uint32_t, std::uint32_t y) { return y * 255 / (kSize - 1); });
    return {"sky.bmp", palettedBmp(kSize, kSize, ramp(0x1C4C9C, 0xC8DCF0), indices)};
}

}  // namespace

std::vector<std::uint8_t> palettedBmp(std::uint32_t width, std::uint32_t height,
                                      const std::vector<std::uint32_t>& palette,
                                      const std::vector<std::uint8_t>& indices)
{
    const std::uint32_t stride = (width + 3) / 4 * 4;
    const auto colours = static_cast<std::uint32_t>(palette.size());
    std::vector<std::uint8_t> out = bmpHeaders(width, height, 8, colours, stride);
    for (std::uint32_t colour : palette)
        put32(out, colour & 0xFFFFFF);  // blue, green, red, reserved
    for (std::uint32_t row = height; row-- > 0;) {
        const auto first = indices.begin() + static_cast<std::ptrdiff_t>(row * width);
        out.insert(out.end(), first, first + width);
        out.resize(out.size() + (stride - width), 0);
    }
    return out;
}

std::vector<DemoBitmap> drawDemoBitmaps() { return {grass(), stone(), wood(), cloth(), face(), sky()}; }

}  // namespace pondrel::demo
