/*
 * Holds BMP decoding and the texture acceptance check to exact pixels, byte offsets and message
 * texts. Small fixture pictures with known colours prove the layout of decoded images, while
 * damaged files are built or altered in memory and run through tables of cases. A decode has two
 * separate outputs, messages printed to a stream and a problem text, and the helper here gathers
 * both beside the image so that a test can require one without the other. The acceptance check
 * writes to a scripted messages window instead, and the files it accepts are decoded as well,
 * which keeps the check and the decoder in agreement.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/MessageLog.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "support/CapturedLog.h"
#include "support/ByLabel.h"
#include "support/TextureBytes.h"
#include "textures/BmpImage.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using test::PrintTo;  // the cases of the tables below print as their label

const fs::path kFixtures = fs::path(PONDREL_FIXTURES) / "textures";

// A colour-table entry as the image holds it: blue in the low byte, then green, then red.
constexpr std::uint32_t bgr(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    // Pixel (1, 1) of p3x6.bmp has red 128, green 51 and blue 73, which gives 0x803349. The top
    // byte stays 0, so a comparison with a palette entry also requires the entry's fourth byte to
    // be 0.
    return blue | (green << 8) | (red << 16);
}

// p3x6.bmp: pixel (x, y) of the picture is red {0, 128, 255}[x], green 51 y, blue
// round(255 (x + y) / 7), as ImageMagick lists it.
std::uint32_t p3x6Colour(std::uint32_t x, std::uint32_t y)
{
    static constexpr std::uint32_t reds[] = {0, 128, 255};
    // Indexed by x + y, which runs from 0 to 2 + 5 = 7, hence eight entries; for x + y = 2, 255 x
    // 2 / 7 = 72.9 rounds to 73. Callers must keep x below 3 and y below 6.
    static constexpr std::uint32_t blues[] = {0, 36, 73, 109, 146, 182, 219, 255};
    return bgr(reds[x], 51 * y, blues[x + y]);
}

// What a decode writes to its message stream.
struct Decoded {
    std::optional<BmpImage> image;
    std::string messages;
    // Kept apart from the messages because a refusal can be silent on the stream and still say
    // here what was at fault.
    std::string problem;
};

// Decodes from memory with a temporary file as the message stream, so printed text can be compared
// without capturing standard output.
Decoded decode(const Bytes& bytes, bool withPalette = true)
{
    Decoded result;
    std::FILE* out = std::tmpfile();
    result.image = decodeBmp(bytes, withPalette, out, &result.problem);
    // The stream was just written to, and C requires a repositioning or a flush before it is read;
    // without the rewind the read would also start behind the text.
    std::rewind(out);
    // Room for the short messages expected here; text beyond 512 bytes would be cut off without a
    // failure.
    char buffer[512];
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, out);
    result.messages.assign(buffer, got);
    std::fclose(out);
    return result;
}

TEST(BmpImage, PalettedRowsDropTheirPaddingAndKeepTheFilesOrder)
{
    const std::optional<BmpImage> image = readBmp(kFixtures / "p3x6.bmp", true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 6u);
    EXPECT_EQ(image->bitsPerPixel, 8u);
    EXPECT_EQ(image->paletteCount, 256u);  // the colours-used field
    ASSERT_EQ(image->palette.size(), 256u);
    // 3 x 6 pixels of one byte. With the padding byte of each stored row kept there would be 24,
    // and the row * 3 indexing below would drift by one pixel a row.
    ASSERT_EQ(image->pixels.size(), 18u);  // stored rows are 4 bytes
    // The first row in memory is the bottom row of the picture.
    for (std::uint32_t row = 0; row < 6; ++row) {
        // Memory row 0 is compared with picture row 5 and memory row 5 with picture row 0, since
        // the decoder does not flip the image.
        for (std::uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(image->palette[image->pixels[row * 3 + x]], p3x6Colour(x, 5 - row)) << row << "," << x;
    }

    const std::optional<BmpImage> indicesOnly = readBmp(kFixtures / "p3x6.bmp", false);
    ASSERT_TRUE(indicesOnly);
    EXPECT_EQ(indicesOnly->paletteCount, 0u);
    EXPECT_TRUE(indicesOnly->palette.empty());
    // Leaving the palette out must change nothing about the indices.
    EXPECT_EQ(indicesOnly->pixels, image->pixels);
}

TEST(BmpImage, TrueColourPixelsBecomeRedGreenBlueAndAnEmptyByte)
{
    const std::optional<BmpImage> image = readBmp(kFixtures / "t5x2.bmp", true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitsPerPixel, 24u);
    EXPECT_EQ(image->paletteCount, 0u);
    // Rows stored as 16 bytes; bottom row first: (10, 20, 30) at its left, (200, 100, 50) at its
    // right; the top row is white at its left.
    Bytes expected(5 * 2 * 4, 0);
    // Pixels count from 0 along the bottom row, then the top one: with five to a row, 4 is the
    // bottom right and 5 the top left. Bytes not set stay 0, both the black pixels and the fourth
    // byte of each pixel.
    const auto set = [&](std::size_t pixel, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        expected[pixel * 4] = r;
        expected[pixel * 4 + 1] = g;
        expected[pixel * 4 + 2] = b;
    };
    set(0, 10, 20, 30);
    set(4, 200, 100, 50);
    set(5, 255, 255, 255);
    // One comparison covers the swap from the file's blue-first order, the dropped padding byte
    // (15 bytes of pixels in a stored row of 16) and the zero fourth byte.
    EXPECT_EQ(image->pixels, expected);
}

struct PaletteCountCase {
    const char* label;
    std::uint32_t coloursUsed;
    std::uint32_t held;
};

class PaletteCount : public ::testing::TestWithParam<PaletteCountCase> {};

TEST_P(PaletteCount, ComesFromTheColoursUsedFieldCutTo256)
{
    Bytes bytes = test::fileBytes(kFixtures / "p3x6.bmp");
    // Only the count changes; the pixel offset and the indices stay. The picture has 18 different
    // colours and so at least 18 different indices, which means that the cases of 16 and 1 decode
    // to images with indices beyond their palette. Code that looks colours up must not assume that
    // every index has an entry.
    test::patchU32(bytes, test::kBmpColoursUsed, GetParam().coloursUsed);
    const Decoded result = decode(bytes);
    ASSERT_TRUE(result.image) << result.problem;
    EXPECT_EQ(result.image->paletteCount, GetParam().held);
    ASSERT_EQ(result.image->palette.size(), GetParam().held);
    // The entries as the file stores them, from right after the headers.
    for (std::uint32_t i = 0; i < GetParam().held; ++i) {
        const std::size_t at = 54 + 4 * i;
        const std::uint32_t stored = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
        ASSERT_EQ(result.image->palette[i], stored) << i;
    }
}

// The count is cut before the table is measured against the file: 300 entries are accepted as 256.
// The case colourTablePastTheEnd further down shows that a count within 256 is refused when its
// entries do not fit.
INSTANTIATE_TEST_SUITE_P(ColoursUsed, PaletteCount,
                         ::testing::Values(PaletteCountCase{"zeroMeans256", 0, 256}, PaletteCountCase{"sixteen", 16, 16},
                                           PaletteCountCase{"one", 1, 1}, PaletteCountCase{"threeHundredIsCut", 300, 256}),
                         test::ByLabel{});

TEST(BmpImage, ReaderWritesItsTwoFormatErrorsToStandardOutput)
{
    const test::TemporaryFolder folder;
    const fs::path& dir = folder.path();
    test::writeFile(dir / "zip.bmp", {'P', 'K', 3, 4, 0, 0, 0, 0});
    // 16 bits a pixel is a well-formed header with a depth the reader does not take, so it reaches
    // the second message and not the first.
    test::writeFile(dir / "sixteen.bmp", test::bmpFile(2, 2, 16));

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(readBmp(dir / "zip.bmp", true));
    EXPECT_FALSE(readBmp(dir / "sixteen.bmp", true));
    EXPECT_FALSE(readBmp(dir / "missing.bmp", true));                 // silently
    EXPECT_FALSE(readBmp(kFixtures / "p3x6-rle8.bmp", true));         // refused silently
    // The two messages appear once each and in the order of the calls; anything printed for the
    // missing or the compressed file would break this exact match.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nERROR! not a valid BMP file :P\n"
              "\nERROR! Unrecognized BMP format (only support 24-bit RGB and 8-bit paletted\n");
}

// Broken and hostile files: each is refused without a message and without reading or
// allocating beyond the file; the problem names the byte offset of the field at fault.
struct HostileCase {
    const char* label;
    // A function rather than the bytes, so that a file is built, or a fixture read, only when its
    // case runs.
    std::function<Bytes()> make;
    // Looked for as a part of the problem text, which leaves the rest of the wording free to
    // change.
    const char* where;
};

class HostileBmp : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileBmp, IsRefusedWithItsPlace)
{
    const Decoded result = decode(GetParam().make());
    EXPECT_FALSE(result.image);
    EXPECT_EQ(result.messages, "");
    EXPECT_NE(result.problem.find(GetParam().where), std::string::npos) << result.problem;
}

// Takes its own copy, so calls can be nested to change several fields, as absurdSize does for
// width and height. It overwrites four bytes, the size of the fields it is used on.
Bytes patched(Bytes bytes, std::size_t at, std::uint32_t value)
{
    test::patchU32(bytes, at, value);
    return bytes;
}

// The size must not exceed the file's, as resize would then append zeros instead of cutting.
Bytes cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Offsets name either a header field or the start of the data that does not fit. For
// rowsPastTheEnd, 54 header bytes and 16 of colour table put the pixels at 70; 16 bytes of rows
// need 86 and the file has 85. For colourTablePastTheEnd, 200 entries need 800 bytes from offset
// 54 in a file of 66. In absurdSize the pixel bytes come to about 3 x 2^62, so the size sum must
// not be done in 32 bits. Headers cut short are reported at the file's end, 40 or 2.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileBmp,
    ::testing::Values(
        HostileCase{"zeroWidth", [] { return test::bmpFile(0, 4, 8, 4); }, "(at byte offset 18)"},
        HostileCase{"negativeWidth", [] { return test::bmpFile(-4, 4, 24); }, "(at byte offset 18)"},
        HostileCase{"zeroHeight", [] { return test::bmpFile(4, 0, 24); }, "(at byte offset 22)"},
        HostileCase{"topDown", [] { return test::bmpFile(4, -4, 8, 4); }, "(at byte offset 22)"},
        HostileCase{"rle8FromImageMagick", [] { return test::fileBytes(kFixtures / "p3x6-rle8.bmp"); },
                    "(at byte offset 30)"},
        HostileCase{"rowsPastTheEnd", [] { return cut(test::bmpFile(4, 4, 8, 4), 54 + 16 + 15); },
                    "(at byte offset 70)"},
        HostileCase{"pixelOffsetPastTheEnd", [] { return patched(test::bmpFile(4, 4, 24), 10, 0xFFFFFF00); },
                    "(at byte offset 10)"},
        HostileCase{"colourTablePastTheEnd", [] { return patched(test::bmpFile(1, 1, 8, 2), 46, 200); },
                    "(at byte offset 54)"},
        HostileCase{"absurdSize", [] { return patched(patched(test::bmpFile(4, 4, 24), 18, 0x7FFFFFFF), 22, 0x7FFFFFFF); },
                    "(at byte offset 54)"},
        HostileCase{"headersCutShort", [] { return cut(test::bmpFile(4, 4, 24), 40); }, "(at byte offset 40)"},
        HostileCase{"onlyTheMagic", [] { return Bytes{'B', 'M'}; }, "(at byte offset 2)"}),
    test::ByLabel{});

// ---- the acceptance check ----

class CheckHarness {
public:
    CheckHarness() { ui.openMessagesWindow(window); }
    std::string text() const { return ui.lastWindowLines(); }

    // Declared before the log, which is built from it; members are constructed in the order of
    // declaration.
    ScriptedUserInterface ui;
    test::ClosableMessagesWindow window;
    MessageLog log{ui};
};

struct CheckCase {
    const char* label;
    std::function<Bytes()> make;
    bool accepted;
    // Empty when nothing may be written to the window.
    const char* message;  // %s stands for the file name
};

class TextureCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TextureCheck, AnswersWithItsExactMessage)
{
    CheckHarness harness;
    harness.log.problemsReported = false;
    const Bytes bytes = GetParam().make();
    EXPECT_EQ(checkTextureBmpBytes(harness.log, bytes, "Tex\\wall.bmp"), GetParam().accepted);
    std::string expected = GetParam().message;
    if (const std::size_t at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, "Tex\\wall.bmp");
    EXPECT_EQ(harness.text(), expected);
    // The flag follows any message, not just refusals: an accepted 24-bit file with its NOTE sets
    // it too.
    EXPECT_EQ(harness.log.problemsReported, !expected.empty());
    // A file that passes can be read.
    if (GetParam().accepted) {
        // Decodes without a message stream, so a null one has to be accepted.
        EXPECT_TRUE(decodeBmp(bytes, true, nullptr));
    }
}

constexpr const char* kNotBmp = "      ERROR: \"%s\" is not a valid BMP file";
constexpr const char* kTooBig = "      ERROR: \"%s\" is too big. Max texture size is 256x256";
// Meant for width alone: 257 x 100 gets this text, while 257 x 257 gets the general one, so excess
// height takes precedence. A picture 200 wide passes with the NOTE.
constexpr const char* kTooWide24 = "      ERROR: \"%s\" is too big. Max 24bit texture size is 128x256";
constexpr const char* kNote24 = "      NOTE: 24bit RGB textures are experimental and may not work (\"%s\")\n";
constexpr const char* kBadDepth = "      ERROR: \"%s\" is not a valid 8bit palette or 24bit RGB BMP file";

// The 256 and 257 cases sit on both sides of the limit, which is inclusive.
INSTANTIATE_TEST_SUITE_P(
    Rules, TextureCheck,
    ::testing::Values(
        CheckCase{"paletted256Square", [] { return test::bmpFile(256, 256, 8, 256); }, true, ""},
        CheckCase{"paletted257Wide", [] { return test::bmpFile(257, 10, 8, 16); }, false, kTooBig},
        CheckCase{"paletted257High", [] { return test::bmpFile(10, 257, 8, 16); }, false, kTooBig},
        CheckCase{"trueColour200x100", [] { return test::bmpFile(200, 100, 24); }, true, kNote24},
        CheckCase{"trueColour257Wide", [] { return test::bmpFile(257, 100, 24); }, false, kTooWide24},
        CheckCase{"trueColour257High", [] { return test::bmpFile(100, 257, 24); }, false, kTooBig},
        CheckCase{"trueColour257Square", [] { return test::bmpFile(257, 257, 24); }, false, kTooBig},
        CheckCase{"sixteenBit", [] { return test::bmpFile(4, 4, 16); }, false, kBadDepth},
        CheckCase{"thirtyTwoBit", [] { return test::bmpFile(4, 4, 32); }, false, kBadDepth},
        CheckCase{"notBm", [] { return Bytes{'P', 'K', 3, 4, 0, 0, 0, 0}; }, false, kNotBmp},
        CheckCase{"empty", [] { return Bytes{}; }, false, kNotBmp}),
    test::ByLabel{});

// Files the reader would refuse do not pass: "not a valid BMP file", with no NOTE; the size
// rules still come first.
INSTANTIATE_TEST_SUITE_P(
    Unreadable, TextureCheck,
    ::testing::Values(
        CheckCase{"topDown", [] { return test::bmpFile(4, -4, 8, 4); }, false, kNotBmp},
        CheckCase{"zeroWidth", [] { return test::bmpFile(0, 4, 24); }, false, kNotBmp},
        CheckCase{"rle8FromImageMagick", [] { return test::fileBytes(kFixtures / "p3x6-rle8.bmp"); }, false, kNotBmp},
        CheckCase{"palettedRowsCut", [] { return cut(test::bmpFile(4, 4, 8, 4), 80); }, false, kNotBmp},
        CheckCase{"trueColourRowsCut", [] { return cut(test::bmpFile(4, 4, 24), 80); }, false, kNotBmp},
        CheckCase{"colourTableCut", [] { return patched(test::bmpFile(1, 1, 8, 2), 46, 200); }, false, kNotBmp},
        CheckCase{"headersCut", [] { return Bytes{'B', 'M', 0, 0}; }, false, kNotBmp},
        CheckCase{"tooWideAndCut", [] { return cut(test::bmpFile(300, 4, 24), 100); }, false, kTooWide24}),
    test::ByLabel{});

TEST(TextureCheckFiles, ImageMagickFixturesPassAndMissingFilesAreSilent)
{
    // One harness serves all the calls, so the silent ones come first: once the NOTE is written,
    // the window and the flag no longer start empty.
    CheckHarness harness;
    harness.log.problemsReported = false;
    EXPECT_TRUE(checkTextureBmp(harness.log, kFixtures / "p3x6.bmp"));
    EXPECT_FALSE(checkTextureBmp(harness.log, kFixtures / "missing.bmp"));
    EXPECT_EQ(harness.text(), "");
    EXPECT_FALSE(harness.log.problemsReported);

    EXPECT_TRUE(checkTextureBmp(harness.log, kFixtures / "t5x2.bmp"));
    // The path overload names the file by its full path, where the bytes overload uses the name it
    // is handed.
    EXPECT_EQ(harness.text(), "      NOTE: 24bit RGB textures are experimental and may not work (\"" +
                                  (kFixtures / "t5x2.bmp").string() + "\")\n");
    EXPECT_TRUE(harness.log.problemsReported);
}

}  // namespace
}  // namespace pondrel
