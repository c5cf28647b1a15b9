// Texture sources beyond plain bitmaps: compressed BMPs decoded as ImageMagick decodes them, PNG,
// JPEG and TGA pictures through Qt's readers, their scaling and quantising, the acceptance check's
// messages, and how such textures are stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <set>

#include "faces/scripted/ScriptedUserInterface.h"
#include "support/CapturedLog.h"
#include "support/Files.h"
#include "support/TextureBytes.h"
#include "textures/BmpRle.h"
#include "textures/Quantiser.h"
#include "textures/TextureEncoding.h"
#include "textures/TextureImage.h"
#include "textures/TextureSource.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the case structs. A failing case is then printed by its label instead of as a dump
// of its raw bytes; the constraint leaves types without a `label` to GoogleTest's own printer.
template <class Case>
    requires requires(const Case& c) { c.label; }
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.label;
}

const fs::path kFixtures = fs::path(PONDREL_FIXTURES) / "textures";

Bytes fixture(const std::string& name) { return test::fileBytes(kFixtures / name); }

// Red, green, blue of every pixel, top row first, as ImageMagick's "rgb:" lists them.
Bytes rgbOf(const BmpImage& image)
{
    Bytes rgb;
    // The test comes before the decrement, so the unsigned y runs from height - 1 down to 0 and
    // stops without wrapping. For a height of 6 it reads rows 5 to 0, which turns the bottom-up
    // rows of a BmpImage top-down.
    for (std::uint32_t y = image.height; y-- > 0;)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Both lookups are checked: a short pixel array or an index past the palette throws
            // and fails the test, rather than comparing stray memory. A palette entry is
            // 0x00RRGGBB.
            const std::uint32_t c = image.palette.at(image.pixels.at(std::size_t{y} * image.width + x));
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                   static_cast<std::uint8_t>(c)});
        }
    return rgb;
}

// An RgbaImage has its top row first already, so dropping the fourth byte of each pixel is enough
// to make it comparable with the overload above.
Bytes rgbOf(const RgbaImage& image)
{
    Bytes rgb;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        rgb.insert(rgb.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   image.rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    return rgb;
}

// ---- compressed bitmaps ----

struct RleCase {
    const char* label;
    const char* file;
    std::uint32_t width, height, paletteCount;
    // 0 can stand for "no patch" because byte 0 belongs to the BMP signature, which no case here
    // needs to change.
    std::size_t patchAt = 0;  // when not 0, the file's byte there is `patchTo`
    std::uint8_t patchTo = 0;
};

class CompressedBitmaps : public ::testing::TestWithParam<RleCase> {};

TEST_P(CompressedBitmaps, DecodeToThePixelsImageMagickDecodes)
{
    const RleCase& c = GetParam();
    // The .bmp and the .rgb with the expected pixels share one stem. A patch changes just the copy
    // in memory, so a patched case is still held to the .rgb of the unpatched file.
    Bytes bytes = fixture(std::string(c.file) + ".bmp");
    if (c.patchAt != 0)
        bytes.at(c.patchAt) = c.patchTo;
    const std::optional<BmpImage> image = decodeRleBmp(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->paletteCount, c.paletteCount);
    // An assertion, so that a bad index is reported as such before rgbOf looks it up and throws.
    for (const std::uint8_t index : image->pixels)
        ASSERT_LT(index, image->paletteCount);
    EXPECT_EQ(rgbOf(*image), fixture(std::string(c.file) + ".rgb"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CompressedBitmaps,
                         ::testing::Values(RleCase{"rle8FromImageMagick", "p3x6-rle8", 3, 6, 256},
                                           RleCase{"rle8RunsJumpsAndEnds", "rle8-edges", 6, 4, 16},
                                           RleCase{"rle4RunsJumpsAndEnds", "rle4-edges", 7, 3, 16},
                                           // rle8-edges with its index 200 (byte 147) made 16, the
                                           // first index past its 16 colours: as far beyond the table
                                           // as 200 is, it is entry 0 as well, and the pixels are
                                           // those ImageMagick gives for 200.
                                           RleCase{"rle8IndexOfTheColourCount", "rle8-edges", 6, 4, 16, 147, 16}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(CompressedBitmap, IsThePalettedImageOfItsUncompressedTwin)
{
    const std::optional<BmpImage> compressed = decodeRleBmp(fixture("p3x6-rle8.bmp"));
    const std::optional<BmpImage> plain = decodeBmp(fixture("p3x6.bmp"), true, nullptr);
    // Both must hold a value before the comparisons below dereference them.
    ASSERT_TRUE(compressed && plain);
    // Indices and palette are compared separately, which is stricter than comparing colours: a
    // decoder that reordered the palette would show the same picture and still fail here.
    EXPECT_EQ(compressed->pixels, plain->pixels);
    EXPECT_EQ(compressed->palette, plain->palette);
    EXPECT_EQ(compressed->bitsPerPixel, 8);
}

struct HostileRle {
    const char* label;
    // A function rather than the bytes themselves, so the fixture is read when the test runs and
    // not while the cases are being registered.
    std::function<Bytes()> bytes;
    const char* problem;
};

class HostileCompressedBitmaps : public ::testing::TestWithParam<HostileRle> {};

TEST_P(HostileCompressedBitmaps, AreRefusedWithTheirProblem)
{
    std::string problem;
    EXPECT_FALSE(decodeRleBmp(GetParam().bytes(), &problem));
    EXPECT_EQ(problem, GetParam().problem);
}

// Overwrites one 32-bit header field of a good file. In a BMP, byte 10 holds the offset of the
// pixel data, 14 the size of the info header, 18 the width and 22 the height.
Bytes edgesWith(std::size_t at, std::uint32_t value)
{
    Bytes bytes = fixture("rle8-edges.bmp");
    test::patchU32(bytes, at, value);
    return bytes;
}

// The offset in a message is where the faulty item starts, not always the patched byte: a height
// of -4 is written at 22 but reported at 18, where the size begins. A header size of 140 moves the
// colour table to 14 + 140 = 154, the offset that message gives.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileCompressedBitmaps,
    ::testing::Values(
        HostileRle{"cutInTheThirdRow", [] { return fixture("rle8-cut.bmp"); },
                   "the compressed pixel data ends before the picture does (at byte offset 136)"},
        HostileRle{"topDown", [] { return edgesWith(22, static_cast<std::uint32_t>(-4)); },
                   "the size 6 x -4 is not positive (a compressed bitmap cannot be top-down) (at byte offset 18)"},
        HostileRle{"hugeWidth", [] { return edgesWith(18, 100000); },
                   "the size 100000 x 4 is larger than 8192 on a side (at byte offset 18)"},
        HostileRle{"pixelsPastTheEnd", [] { return edgesWith(10, 5000); },
                   "the pixel data offset 5000 is past the end of the file (at byte offset 10)"},
        HostileRle{"colourTablePastTheEnd", [] { return edgesWith(14, 140); },
                   "the colour table of 16 entries reaches past the end of the file (at byte offset 154)"}),
    [](const auto& p) { return std::string(p.param.label); });

// ---- pictures ----

struct PictureCase {
    const char* label;
    const char* file;
    // False allows each channel to differ by up to 24, since JPEG does not give back the exact
    // pixels.
    bool lossless;
};

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, DecodeToTheirPixels)
{
    const PictureCase& c = GetParam();
    std::string problem;
    // The extension is passed with its dot, as in ".tga".
    const std::optional<RgbaImage> image = decodeTextureImage(fixture(c.file), fs::path(c.file).extension().string(), &problem);
    ASSERT_TRUE(image) << problem;
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 6u);
    const std::optional<BmpImage> p3x6 = decodeBmp(fixture("p3x6.bmp"), true, nullptr);
    const Bytes expected = rgbOf(*p3x6);
    const Bytes got = rgbOf(*image);
    // The loop indexes both arrays by the size of one, so the sizes have to agree first.
    ASSERT_EQ(got.size(), expected.size());
    // The index printed on failure counts channels: i / 3 is the pixel and i % 3 the channel. 10,
    // for instance, is the green of pixel 3, the first pixel of the second row.
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], c.lossless ? 0 : 24) << i;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Pictures,
                         ::testing::Values(PictureCase{"tga", "p3x6.tga", true},
                                           PictureCase{"tgaCompressed", "p3x6-rle.tga", true},
                                           PictureCase{"tgaColourMappedCompressed", "p3x6-mapped-rle.tga", true},
                                           PictureCase{"jpeg", "p3x6.jpg", false}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(Picture, KeepsItsAlphaAndRefusesKindsThatAreNoTexture)
{
    const std::optional<RgbaImage> png = decodeTextureImage(fixture("rgba4x2.png"), ".png");
    ASSERT_TRUE(png);
    // Alpha comes out of the decoder unchanged, 77 included; making it fully clear or opaque is
    // left to the quantising step. In this picture of 4 pixels a row, pixel (2, 1) has its alpha
    // at byte (4 + 2) * 4 + 3 = 27.
    EXPECT_EQ((Bytes(png->rgba.begin(), png->rgba.begin() + 4)), (Bytes{200, 30, 10, 255}));
    EXPECT_EQ(png->rgba[1 * 4 + 3], 0);
    EXPECT_EQ(png->rgba[(4 + 2) * 4 + 3], 77);

    std::string problem;
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                       ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
    // The message names the kind, so the GIF was recognised and turned down, which differs from
    // the bytes below that match no known format whatever their extension says.
    EXPECT_FALSE(decodeTextureImage(gif, ".gif", &problem));
    EXPECT_EQ(problem, "a GIF file is no texture");
    EXPECT_FALSE(decodeTextureImage(Bytes{1, 2, 3, 4, 5}, ".png", &problem));
    EXPECT_EQ(problem, "not a PNG, JPEG or TGA file");
}

// An uncompressed true-colour TGA of one row (bottom-left origin), its pixels stored as given
// (blue first), with `alphaBits` attribute bits in its descriptor.
Bytes tgaRow(std::uint8_t bitsPerPixel, std::uint8_t alphaBits, const Bytes& stored)
{
    // The width follows from the bytes given: 8 bytes at 32 bits a pixel make 2 pixels, and so do
    // 4 bytes at 16 bits. `stored` must hold whole pixels, as a remainder would be dropped from
    // the width.
    const auto width = static_cast<std::uint16_t>(stored.size() / (bitsPerPixel / 8u));
    // The 18-byte TGA header: type 2 in byte 2, width and height low byte first from byte 12, then
    // the depth and the descriptor. The low four bits of the descriptor count the attribute bits,
    // so alphaBits goes in as it is and leaves the origin bits clear.
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(width),
                 static_cast<std::uint8_t>(width >> 8), 1, 0, bitsPerPixel, alphaBits};
    tga.insert(tga.end(), stored.begin(), stored.end());
    return tga;
}

// Alpha is read only when the descriptor counts attribute bits: the fourth byte of a 32-bit pixel,
// the top bit of a 16-bit one (set: opaque).
struct TgaAlphaCase {
    const char* label;
    std::uint8_t bitsPerPixel, alphaBits;
    // `stored` is in file order, with blue first and 16-bit pixels low byte first; `rgba` is the
    // expected result, red first.
    Bytes stored, rgba;
};

class TgaAlpha : public ::testing::TestWithParam<TgaAlphaCase> {};

TEST_P(TgaAlpha, FollowsTheAttributeBits)
{
    const TgaAlphaCase& c = GetParam();
    std::string problem;
    const std::optional<RgbaImage> image =
        decodeTextureImage(tgaRow(c.bitsPerPixel, c.alphaBits, c.stored), ".tga", &problem);
    ASSERT_TRUE(image) << problem;
    EXPECT_EQ(image->rgba, c.rgba);
}

// The cases come in pairs with the same stored bytes, so the attribute count alone accounts for
// the different alpha. Without it, 0x40 is ignored and the pixel is opaque. A 5-bit channel of 31
// has to widen to the full 255.
INSTANTIATE_TEST_SUITE_P(
    Pixels, TgaAlpha,
    ::testing::Values(TgaAlphaCase{"ThirtyTwoBitsWithEightAlphaBits", 32, 8, {10, 20, 30, 0x40, 1, 2, 3, 0xFF},
                                   {30, 20, 10, 0x40, 3, 2, 1, 255}},
                      TgaAlphaCase{"ThirtyTwoBitsWithoutAlphaBits", 32, 0, {10, 20, 30, 0x40, 1, 2, 3, 0xFF},
                                   {30, 20, 10, 255, 3, 2, 1, 255}},
                      // 0xFC00: the attribute bit and red 31; 0x001F: blue 31 without it.
                      TgaAlphaCase{"SixteenBitsWithTheAttributeBit", 16, 1, {0x00, 0xFC, 0x1F, 0x00},
                                   {255, 0, 0, 255, 0, 0, 255, 0}},
                      TgaAlphaCase{"SixteenBitsWithoutAttributeBits", 16, 0, {0x00, 0xFC, 0x1F, 0x00},
                                   {255, 0, 0, 255, 0, 0, 255, 255}}),
    [](const auto& p) { return std::string(p.param.label); });

// The standard CRC-32 of PNG's chunks.
std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size)
{
    // The register starts as all ones and is inverted at the end, as the standard requires;
    // leaving out either step gives a checksum that PNG readers reject.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and 0 when it is not, so the
        // polynomial is applied just for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(Picture, LargerThanTheLimitIsRefusedBeforeItIsDecoded)
{
    // A PNG header that claims 9000 x 9000 pixels, and the start of its pixel data.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends one chunk: length, type, data, CRC, with both numbers high byte first. The argument
    // starts with the four letters of the type, so it must be at least 4 bytes long.
    const auto chunk = [&png](Bytes typeAndData) {
        // The length counts the data without the type, while the CRC below covers both. The 17
        // bytes passed for IHDR therefore give a length of 13.
        const auto size = static_cast<std::uint32_t>(typeAndData.size() - 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(size >> shift));
        const std::uint32_t crc = crc32Of(typeAndData.data(), typeAndData.size());
        png.insert(png.end(), typeAndData.begin(), typeAndData.end());
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(crc >> shift));
    };
    // 0x2328 is 9000, given as width and height. The CRC has to be right, or the reader could
    // refuse the header as damaged before the size is looked at.
    chunk({'I', 'H', 'D', 'R', 0, 0, 0x23, 0x28, 0, 0, 0x23, 0x28, 8, 6, 0, 0, 0});
    // Two bytes are far too few for the picture, so an attempt to decode it would end in another
    // message than the one about its size.
    chunk({'I', 'D', 'A', 'T', 0x78, 0x9C});
    std::string problem;
    EXPECT_FALSE(decodeTextureImage(png, ".png", &problem));
    EXPECT_EQ(problem, "its 9000 x 9000 pixels are more than 8192 on a side");
}

struct SizeCase {
    const char* label;
    std::uint32_t width, height, fittedWidth, fittedHeight;
};

class FittedSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FittedSizes, KeepTheAspectWithinTheGamesLimit)
{
    const SizeCase& c = GetParam();
    EXPECT_EQ(fittedTextureSize(c.width, c.height), std::make_pair(c.fittedWidth, c.fittedHeight));
}

// The longer side becomes 256 and the other is rounded to the nearest: 300 x 100 gives 100 * 256 /
// 300 = 85.3, so 85, and 100 x 1000 gives 25.6, so 26. For 4096 x 1 the result would be 0.06, and
// the side is held at 1.
INSTANTIATE_TEST_SUITE_P(Sizes, FittedSizes,
                         ::testing::Values(SizeCase{"fits", 256, 100, 256, 100}, SizeCase{"square", 1024, 1024, 256, 256},
                                           SizeCase{"wide", 300, 100, 256, 85}, SizeCase{"tall", 100, 1000, 26, 256},
                                           SizeCase{"thinLine", 4096, 1, 256, 1}),
                         [](const auto& p) { return std::string(p.param.label); });

// ---- quantising ----

TEST(Quantiser, KeepsAPictureOfFewColoursExactlyWithRowsBottomUp)
{
    const std::optional<RgbaImage> picture = decodeTextureImage(fixture("p3x6.tga"), ".tga");
    ASSERT_TRUE(picture);
    // False: no entry is set aside for transparency, so entry 0 may be an ordinary colour.
    const BmpImage image = quantiseTexture(*picture, false);
    EXPECT_EQ(image.bitsPerPixel, 8);
    EXPECT_LE(image.paletteCount, 256u);
    // rgbOf reads the image's rows bottom up, so equal colours mean the rows were turned.
    EXPECT_EQ(rgbOf(image), rgbOf(*decodeBmp(fixture("p3x6.bmp"), true, nullptr)));
}

TEST(Quantiser, GivesTransparentPixelsEntryZeroAndPureBlue)
{
    const std::optional<RgbaImage> picture = decodeTextureImage(fixture("rgba4x2.png"), ".png");
    ASSERT_TRUE(picture);
    const BmpImage image = quantiseTexture(*picture, true);
    ASSERT_EQ(image.pixels.size(), 8u);
    // The transparent entry has a fixed colour of its own, whatever colour the transparent pixels
    // had in the picture.
    EXPECT_EQ(image.palette[0], 0x000000FFu);
    // Bottom row first: (2, 1), alpha 77, is transparent; (1, 0) of the top row too.
    const Bytes transparentAt = {0, 0, 1, 0, 0, 1, 0, 0};
    // Checked in both directions: a transparent pixel must have index 0 and an opaque one must
    // not.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(image.pixels[i] == 0, transparentAt[i] == 1) << i;
    EXPECT_EQ(image.palette.at(image.pixels[0]), 0x00C81E0Au);  // rgb(200, 30, 10)
}

// Alpha below 128 is transparent, 128 is not: a picture is given its transparent entry 0 only for
// a pixel below it, and only such pixels take that entry. Three pixels, red, green and blue.
struct AlphaEdgeCase {
    const char* label;
    std::array<std::uint8_t, 3> alpha;
    bool transparent;
};

class AlphaEdge : public ::testing::TestWithParam<AlphaEdgeCase> {};

TEST_P(AlphaEdge, HalfOpacityShows)
{
    const AlphaEdgeCase& c = GetParam();
    const auto& a = c.alpha;
    // Blue is stored first, so {0, 0, 255, a[0]} is the red pixel. With a single row, the
    // bottom-up order of the result does not matter and pixel x is simply image.pixels[x].
    const Bytes tga = tgaRow(32, 8, {0, 0, 255, a[0], 0, 255, 0, a[1], 255, 0, 0, a[2]});
    // Goes through the whole conversion, which decides from the alpha values whether the picture
    // is transparent; quantiseTexture is told so by its caller.
    const std::optional<ConvertedTexture> converted = convertTextureSource(tga, "edge.tga", {});
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->transparent, c.transparent);
    const BmpImage& image = converted->image;
    ASSERT_EQ(image.pixels.size(), 3u);
    const std::uint32_t colours[] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
    for (std::size_t x = 0; x < 3; ++x) {
        if (a[x] < 128) {
            EXPECT_EQ(image.pixels[x], 0) << x;
        } else {
            // Entry 0 is barred to an opaque pixel just when the picture is transparent; otherwise
            // one of the three colours may well sit there.
            EXPECT_TRUE(!c.transparent || image.pixels[x] != 0) << x;
            EXPECT_EQ(image.palette.at(image.pixels[x]), colours[x]) << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, AlphaEdge,
                         ::testing::Values(AlphaEdgeCase{"JustBelowHalf", {127, 255, 255}, true},
                                           AlphaEdgeCase{"Half", {128, 255, 255}, false},
                                           AlphaEdgeCase{"HalfBesideJustBelow", {128, 127, 255}, true}),
                         [](const auto& p) { return std::string(p.param.label); });

// Pictures of close colours, which a quantiser that chooses its own palette merges or moves: a
// picture of at most the palette's colours must come back with every pixel as it was, and one
// transparent pixel (alpha 0) takes one entry away. One colour more than fits goes to
// libimagequant, which still gives a texture of the picture's size that the palette covers.
struct ExactCase {
    const char* label;
    std::uint32_t colours;  // distinct opaque colours, each a step of a close gradient
    bool transparent;
    // Whether all colours fit: 256 entries, or 255 when entry 0 is kept for transparency.
    bool exact;
    bool clearPixel = true;  // with `transparent`: the last pixel is transparent
};

class QuantiserExactness : public ::testing::TestWithParam<ExactCase> {};

TEST_P(QuantiserExactness, KeepsEveryPixelOfAPictureThatFitsThePalette)
{
    const ExactCase& c = GetParam();
    RgbaImage picture;
    // 32 x 16 is 512 pixels, as many as the largest colour count among the cases, so there is room
    // for each colour to appear at least once.
    picture.width = 32;
    picture.height = 16;
    // Steps of 7 reach every colour because 7 shares no factor with any of the counts used (2,
    // 255, 256, 257 and 512). A new case with a multiple of 7 would contain fewer colours than it
    // states.
    for (std::uint32_t i = 0; i < picture.width * picture.height; ++i) {
        // Colours one step apart in red and blue, repeated, and the last pixel transparent.
        const std::uint32_t k = (i * 7) % c.colours;
        const bool clear = c.transparent && c.clearPixel && i == picture.width * picture.height - 1;
        // Red wraps at 256, but blue keeps the upper bits, so colours stay distinct up to 512: k =
        // 0 gives (0, 90, 0) and k = 256 gives (0, 90, 128).
        picture.rgba.insert(picture.rgba.end(), {static_cast<std::uint8_t>(k), 90, static_cast<std::uint8_t>(k >> 1),
                                                 static_cast<std::uint8_t>(clear ? 0 : 255)});
    }
    const BmpImage image = quantiseTexture(picture, c.transparent);
    ASSERT_EQ(image.pixels.size(), std::size_t{512});
    EXPECT_LE(image.paletteCount, 256u);
    // The palette holds just the entries in use and is not padded to 256.
    EXPECT_EQ(image.palette.size(), image.paletteCount);
    // The palette is indexed without a check further down, so a bad index has to end the test
    // here.
    for (const std::uint8_t index : image.pixels)
        ASSERT_LT(index, image.paletteCount);
    // Bottom row first in the image, top row first in the picture.
    std::size_t moved = 0;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* want = &picture.rgba[(std::size_t{y} * picture.width + x) * 4];
            // The rows are turned: row 0 of the picture is row 15 of the image.
            const std::uint8_t index = image.pixels[std::size_t{picture.height - 1 - y} * picture.width + x];
            // A transparent pixel is judged by its index alone. Its colour is expected to be lost,
            // so it must not count as moved.
            if (want[3] == 0) {
                EXPECT_EQ(index, 0) << x << "," << y;
                continue;
            }
            const std::uint32_t got = image.palette[index];
            moved += got != (std::uint32_t{want[0]} << 16 | std::uint32_t{want[1]} << 8 | want[2]) ? 1 : 0;
            if (c.transparent) {
                EXPECT_NE(index, 0) << x << "," << y;
            }
        }
    if (c.exact) {
        EXPECT_EQ(moved, 0u);
    } else {
        // With more distinct colours than entries at least one pixel has to change. A count of 0
        // would mean that the case does not hold the colours it claims.
        EXPECT_GT(moved, 0u);
    }
}

// At the edge, 255 colours and the transparent entry make 256 and fit, while 256 colours and that
// entry make 257 and do not.
INSTANTIATE_TEST_SUITE_P(Pictures, QuantiserExactness,
                         ::testing::Values(ExactCase{"twoColours", 2, false, true},
                                           ExactCase{"fullPalette", 256, false, true},
                                           ExactCase{"fullPaletteBesideTransparency", 255, true, true},
                                           ExactCase{"oneColourTooManyBesideTransparency", 256, true, false},
                                           ExactCase{"oneColourTooMany", 257, false, false},
                                           // Transparent without a transparent pixel, as under an
                                           // opacity map that is white all over: entry 0 is still
                                           // kept from the colours.
                                           ExactCase{"manyColoursNoneTransparent", 512, true, false, false}),
                         [](const auto& p) { return std::string(p.param.label); });

// ---- the acceptance check ----

struct CheckCase {
    const char* label;
    const char* name;
    std::function<Bytes()> bytes;
    bool accepted;
    // The complete expected output, compared exactly; an empty string means that nothing may be
    // logged.
    const char* lines;
};

class SourceChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SourceChecks, AcceptOrRefuseWithTheirLines)
{
    const CheckCase& c = GetParam();
    test::CapturedLog captured;
    // The bytes travel with the name, so no file called "t.bmp" or "a.png" has to exist.
    const TextureSource source{c.name, std::make_shared<const Bytes>(c.bytes())};
    EXPECT_EQ(checkTextureSource(captured.log, source), c.accepted);
    EXPECT_EQ(captured.lines(), c.lines);
    // A NOTE sets this flag as well as an ERROR, even though the source is accepted.
    EXPECT_EQ(captured.log.problemsReported, std::string(c.lines).size() > 0);
}

// The extension in the name decides how the bytes are read, so a sound PNG called p.bmp is refused
// as a BMP. The broken PNG is cut at 60 bytes, past its signature and header, so it fails on its
// pixel data and not as an unknown format.
INSTANTIATE_TEST_SUITE_P(
    Sources, SourceChecks,
    ::testing::Values(
        CheckCase{"plainBmpAsAlways", "t.bmp", [] { return fixture("t5x2.bmp"); }, true,
                  "      NOTE: 24bit RGB textures are experimental and may not work (\"t.bmp\")\n"},
        CheckCase{"compressedBmp", "c.bmp", [] { return fixture("rle4-edges.bmp"); }, true, ""},
        CheckCase{"compressedBmpCut", "c.bmp", [] { return fixture("rle8-cut.bmp"); }, false,
                  "      ERROR: \"c.bmp\" is not a valid BMP file"},
        CheckCase{"pngThatFits", "a.png", [] { return fixture("rgba4x2.png"); }, true, ""},
        CheckCase{"pngTooLarge", "w.png", [] { return fixture("wide300x100.png"); }, true,
                  "      NOTE: \"w.png\" is 300x100, larger than the game's 256x256: it is scaled to 256x85.\n"},
        CheckCase{"brokenPng", "b.png", [] { Bytes png = fixture("rgba4x2.png"); png.resize(60); return png; }, false, "      ERROR: \"b.png\" is not a texture Pondrel can read (Unable to read image data)"},
        CheckCase{"pngNamedBmp", "p.bmp", [] { return fixture("rgba4x2.png"); }, false,
                  "      ERROR: \"p.bmp\" is not a valid BMP file"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(SourceChecks, APictureThatPassedIsNotReadAgainInOneRun)
{
    test::CapturedLog captured;
    // This object carries the memory of pictures that passed from one call to the next;
    // checkTextureSource is a free function and is given no such state.
    TextureSourceChecks checks;
    const TextureSource wide{"w.png", std::make_shared<const Bytes>(fixture("wide300x100.png"))};
    const TextureSource plain{"t.bmp", std::make_shared<const Bytes>(fixture("t5x2.bmp"))};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(checks.check(captured.log, wide));
        EXPECT_TRUE(checks.check(captured.log, plain));
    }
    const std::string lines = captured.lines();
    // Each NOTE is one line: the PNG's scaling note appears in the first round alone and the BMP's
    // in both, which makes 1 + 2 = 3.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << lines;  // the BMP's NOTE twice, as always
}

TEST(TextureFiles, AreFoundUnderTheNameOfTheirSource)
{
    const test::TemporaryFolder folder;
    // The folder is passed as text and joined to the name directly, so it needs its closing slash.
    const std::string dir = folder.path().string() + "/";
    test::writeFile(folder.path() / "wall.png", fixture("rgba4x2.png"));
    test::writeFile(folder.path() / "both.bmp", fixture("p3x6.bmp"));
    test::writeFile(folder.path() / "both.png", fixture("rgba4x2.png"));
    test::writeFile(folder.path() / "notes.png", fixture("rgba4x2.png"));
    // A missing .bmp is looked for as a picture of the same stem, but a .bmp that exists wins over
    // its .png. A .txt name is returned as it is although notes.png is there, and so is a name for
    // which nothing is found.
    EXPECT_EQ(findTextureFile(dir, "wall.bmp"), dir + "wall.png");
    EXPECT_EQ(findTextureFile(dir, "both.bmp"), dir + "both.bmp");
    EXPECT_EQ(findTextureFile(dir, "notes.txt"), dir + "notes.txt");
    EXPECT_EQ(findTextureFile(dir, "gone.bmp"), dir + "gone.bmp");
    EXPECT_TRUE(isPictureName("C:\\art\\Wall.PNG"));
    EXPECT_FALSE(isPictureName("wall.bmp"));
}

// ---- storing ----

class StoredSources : public ::testing::Test {
protected:
    // Each test starts from an empty .pid and .swp, and the update has to be open before textures
    // are added. A failed assertion here keeps GoogleTest from running the test body.
    void SetUp() override
    {
        test::writeFile(dir / "level-130.pid", test::emptyPid());
        test::writeFile(dir / "level-130.swp", {});
        ASSERT_EQ(db.BeginPidUpdate(dir / "level-130.pid", dir / "level-130.swp").message(), "");
    }
    // Writes the bytes to the folder first and passes a path without bytes, so the texture is
    // loaded from disk. The default `opacity` means that there is no map.
    bool add(const std::string& name, const Bytes& bytes, std::uint32_t id, const TextureSource& opacity = {},
             bool mipmapped = false)
    {
        test::writeFile(dir / name, bytes);
        return static_cast<bool>(
            addTexture(db, ui, TextureSource{(dir / name).string(), nullptr}, id, opacity, mipmapped, false));
    }
    // Reads the level back from the .swp on disk, so it shows what was really stored. Rows lie
    // `pitch` bytes apart but just width * bitsPerPixel / 8 of them belong to the level, so the
    // gaps are left out and two levels compare equal wherever they were placed.
    Bytes rows(const TextureEntry& e) const
    {
        const Bytes swp = test::fileBytes(dir / "level-130.swp");
        Bytes out;
        for (std::uint32_t r = 0; r < e.height; ++r)
            out.insert(out.end(), swp.begin() + e.swpOffset + r * e.pitch,
                       swp.begin() + e.swpOffset + r * e.pitch + e.width * e.bitsPerPixel / 8);
        return out;
    }

    test::TemporaryFolder folder;
    // Initialised from `folder`, so it has to be declared after it. `db` comes later still and is
    // therefore destroyed before the folder.
    const fs::path dir = folder.path();
    TextureDatabase db;
    ScriptedUserInterface ui;
};

TEST_F(StoredSources, ACompressedBitmapIsStoredAsItsUncompressedTwin)
{
    ASSERT_TRUE(add("plain.bmp", fixture("p3x6.bmp"), 1));
    ASSERT_TRUE(add("rle.bmp", fixture("p3x6-rle8.bmp"), 2));
    ASSERT_EQ(db.entries.size(), 2u);
    EXPECT_EQ(rows(db.entries[0]), rows(db.entries[1]));
    // The second texture has to find the palette stored for the first rather than add an equal
    // one.
    EXPECT_EQ(db.entries[0].paletteIndex, db.entries[1].paletteIndex);  // one palette, shared
    EXPECT_EQ(db.entries[0].averageColour, db.entries[1].averageColour);
}

TEST_F(StoredSources, AnAlphaChannelBecomesTheTransparency)
{
    ASSERT_TRUE(add("a.png", fixture("rgba4x2.png"), 7));
    ASSERT_EQ(db.entries.size(), 1u);
    const TextureEntry& e = db.entries[0];
    EXPECT_EQ(e.bitsPerPixel, 8u);
    EXPECT_EQ(e.transparency, 8u);
    const Bytes pixels = rows(e);
    EXPECT_EQ(pixels[2], 0);  // (2, 1), bottom row first
    EXPECT_EQ(pixels[4 + 1], 0);
    // Together with the two checks above, this shows that no opaque pixel was given the
    // transparent index.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), 2);
}

TEST_F(StoredSources, ALargePictureIsScaledAndGetsItsMipLevels)
{
    ASSERT_TRUE(add("w.png", fixture("wide300x100.png"), 9, {}, true));
    // The full-size level and at least two smaller ones; entry 1 is the first of these, at half
    // the width.
    ASSERT_GE(db.entries.size(), 3u);
    EXPECT_EQ(db.entries[0].width, 256u);
    EXPECT_EQ(db.entries[0].height, 85u);
    EXPECT_EQ(db.entries[0].transparency, 0u);
    EXPECT_EQ(db.entries[1].width, 128u);
    // Red at the top of the picture, so at the end of the rows stored bottom up.
    const Bytes pixels = rows(db.entries[0]);
    // The last byte is the right end of the top row. The limits below are loose because scaling
    // and quantising may shift the red a little.
    const std::uint32_t top = db.palettes.at(db.entries[0].paletteIndex).colours.at(pixels.back());
    EXPECT_GT((top >> 16) & 0xFF, 200u);
    EXPECT_LT(top & 0xFF, 50u);
}

TEST_F(StoredSources, APictureServesAsTheOpacityMapOfAPlainBitmap)
{
    // p3x6's pixels with a map whose left column is dark: those pixels become index 0. The map is
    // a 3 x 6 TGA 2.0 picture (uncompressed, top-left origin), black in column 0, white elsewhere.
    Bytes greyMap = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 6, 0, 24, 0x20};
    // All rows are alike, so the map does not depend on its origin. Three equal bytes a pixel give
    // pure black or white.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x)
            greyMap.insert(greyMap.end(), 3, x == 0 ? 0 : 255);
    // The footer that marks a TGA as version 2.0 is 26 bytes long: two 4-byte offsets, both 0 for
    // areas that are absent, then this signature and a zero byte. The zero is added on its own
    // because the string's range does not include its terminator.
    const std::string footer = "TRUEVISION-XFILE.";
    greyMap.insert(greyMap.end(), 8, 0);
    greyMap.insert(greyMap.end(), footer.begin(), footer.end());
    greyMap.push_back(0);
    test::writeFile(dir / "map.tga", greyMap);
    ASSERT_TRUE(add("p.bmp", fixture("p3x6.bmp"), 3, TextureSource{(dir / "map.tga").string(), nullptr}));
    const Bytes pixels = rows(db.entries[0]);
    // Both directions count: column 0 must be index 0, and no other pixel may be, even if its
    // colour had index 0 in the bitmap's own palette. rows() has removed the pitch, so a row is 3
    // bytes.
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(pixels[y * 3 + x] == 0, x == 0) << x << "," << y;
    EXPECT_EQ(db.entries[0].transparency, 8u);
}

}  // namespace
}  // namespace pondrel
