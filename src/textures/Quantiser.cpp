#include "textures/Quantiser.h"

#include <memory>
#include <optional>
#include <unordered_map>

#include <libimagequant.h>

// OpenMP's runtime (GCC's libgomp, which libimagequant is built with), declared here rather than
// through <omp.h>, which not every compiler of the project finds.
extern "C" void omp_set_num_threads(int threads);

namespace pondrel {
namespace {

constexpr std::uint8_t kOpaqueFrom = 128;

struct LiqAttrFree {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct LiqImageFree {
    void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct LiqResultFree {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

std::uint32_t wordOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return std::uint32_t{blue} | std::uint32_t{green} << 8 | std::uint32_t{red} << 16;
}

// The palette index nearest to (r, g, b) among the opaque entries, for a pixel that dithering gave
// a transparent one although it shows.
std::uint8_t nearestOpaque(const liq_palette& palette, const std::uint8_t* rgba)
{
    std::uint8_t best = 0;
    long bestDistance = -1;
    for (unsigned i = 0; i < palette.count; ++i) {
        const liq_color& c = palette.entries[i];
        if (c.a < kOpaqueFrom)
            continue;
        const long dr = c.r - rgba[0], dg = c.g - rgba[1], db = c.b - rgba[2];
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = static_cast<std::uint8_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// Every pixel is fully opaque or fully transparent before quantising: the game has no partial
// transparency, and libimagequant then keeps a single entry for all transparent pixels.
std::vector<std::uint8_t> hardAlpha(const RgbaImage& image, bool transparent)
{
    std::vector<std::uint8_t> rgba = image.rgba;
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (transparent && rgba[i] < kOpaqueFrom)
            rgba[i - 3] = rgba[i - 2] = rgba[i - 1] = rgba[i] = 0;
        else
            rgba[i] = 255;
    }
    return rgba;
}

// A picture that already fits the palette is taken over as it is: each of its colours gets an
// entry of its own, in the order the rows (top down) first show them, and no pixel is moved or
// dithered. A texture that left the level as a picture thus comes back with exactly its pixels.
// Nothing when it has more colours than the palette has entries for.
std::optional<BmpImage> exactPalette(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
                                     bool transparent)
{
    BmpImage out;
    out.width = width;
    out.height = height;
    out.bitsPerPixel = 8;
    if (transparent)
        out.palette.push_back(0x000000FFu);  // pure blue
    std::unordered_map<std::uint32_t, std::uint8_t> entryOf;
    out.pixels.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &rgba[(std::size_t{y} * width + x) * 4];
            std::uint8_t index = 0;
            if (!transparent || pixel[3] != 0) {
                const std::uint32_t colour = wordOf(pixel[0], pixel[1], pixel[2]);
                auto [known, added] = entryOf.try_emplace(colour, static_cast<std::uint8_t>(out.palette.size()));
                if (added) {
                    if (out.palette.size() == 256)
                        return std::nullopt;
                    out.palette.push_back(colour);
                }
                index = known->second;
            }
            out.pixels[std::size_t{height - 1 - y} * width + x] = index;
        }
    }
    out.paletteCount = static_cast<std::uint32_t>(out.palette.size());
    return out;
}

}  // namespace

BmpImage quantiseTexture(const RgbaImage& image, bool transparent)
{
    const std::vector<std::uint8_t> rgba = hardAlpha(image, transparent);
    if (std::optional<BmpImage> exact = exactPalette(rgba, image.width, image.height, transparent))
        return std::move(*exact);
    BmpImage out;
    out.width = image.width;
    out.height = image.height;
    out.bitsPerPixel = 8;
    // libimagequant works in OpenMP's threads: for a texture of at most 256 x 256 their start and
    // their waiting (they spin) cost more than they share, and the spinning takes a core from
    // everything else. Its work runs in this thread alone.
    omp_set_num_threads(1);
    const std::unique_ptr<liq_attr, LiqAttrFree> attr(liq_attr_create());
    liq_set_max_colors(attr.get(), transparent ? 255 : 256);
    // Speed 7 of 10: about three times the default's pace for a few per cent of its quality,
    // which a texture of at most 256 x 256 in 256 colours does not show, so that an import of
    // hundreds of textures is not spent choosing palettes. From 8 on, colours lose their lowest
    // bit, and a picture of few colours would no longer keep them exactly.
    liq_set_speed(attr.get(), 7);
    const std::unique_ptr<liq_image, LiqImageFree> input(liq_image_create_rgba(
        attr.get(), rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0));
    liq_result* made = nullptr;
    if (!input || liq_image_quantize(input.get(), attr.get(), &made) != LIQ_OK)
        return {};
    const std::unique_ptr<liq_result, LiqResultFree> result(made);
    liq_set_dithering_level(result.get(), 1.0f);
    std::vector<std::uint8_t> indices(std::size_t{image.width} * image.height);
    if (liq_write_remapped_image(result.get(), input.get(), indices.data(), indices.size()) != LIQ_OK)
        return {};
    const liq_palette& palette = *liq_get_palette(result.get());

    // Entry 0 is the transparent colour when there is one; the picture's colours follow it.
    const std::uint32_t first = transparent ? 1 : 0;
    out.palette.assign(first, 0x000000FFu);  // pure blue
    std::vector<std::uint8_t> entryOf(palette.count, 0);
    for (unsigned i = 0; i < palette.count; ++i) {
        const liq_color& c = palette.entries[i];
        if (transparent && c.a < kOpaqueFrom)
            continue;
        entryOf[i] = static_cast<std::uint8_t>(out.palette.size());
        out.palette.push_back(wordOf(c.r, c.g, c.b));
    }
    out.paletteCount = static_cast<std::uint32_t>(out.palette.size());

    // Rows top down in the picture, bottom up in the texture.
    out.pixels.resize(indices.size());
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::size_t at = std::size_t{y} * image.width + x;
            const std::uint8_t* pixel = &rgba[at * 4];
            std::uint8_t index = indices[at];
            if (transparent && pixel[3] == 0)
                index = 0;
            else if (transparent && palette.entries[index].a < kOpaqueFrom)
                index = entryOf[nearestOpaque(palette, pixel)];
            else
                index = entryOf[index];
            out.pixels[std::size_t{image.height - 1 - y} * image.width + x] = index;
        }
    }
    return out;
}

}  // namespace pondrel
