#include <gtest/gtest.h>

#include "platform/scripted/ScriptedUserInterface.h"
#include "textures/TextureBytes.h"
#include "textures/TextureEncoding.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Palette words as BMP colour-table entries: blue lowest.
constexpr std::uint32_t bgr(std::uint8_t b, std::uint8_t g, std::uint8_t r) { return b | (g << 8) | (r << 16); }

// An uncompressed 8-bit bitmap with the given palette and pixels (rows in file order).
Bytes bmp8(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& palette, const Bytes& pixels)
{
    const std::uint32_t stride = (width + 3) / 4 * 4;
    const auto offset = static_cast<std::uint32_t>(54 + 4 * palette.size());
    test::Bytes b;
    b.text("BM").u32(offset + stride * height).u32(0).u32(offset);
    b.u32(40).u32(width).u32(height).u16(1).u16(8).u32(0).u32(stride * height).u32(0).u32(0);
    b.u32(static_cast<std::uint32_t>(palette.size())).u32(0);
    for (std::uint32_t c : palette)
        b.u32(c);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            b.u8(pixels[y * width + x]);
        b.zeros(stride - width);
    }
    return b.data;
}

// A 24-bit bitmap whose pixels are given as red, green, blue triples.
Bytes bmp24(std::uint32_t width, std::uint32_t height, const Bytes& rgb)
{
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    test::Bytes b;
    b.text("BM").u32(54 + stride * height).u32(0).u32(54);
    b.u32(40).u32(width).u32(height).u16(1).u16(24).u32(0).u32(stride * height).u32(0).u32(0).u32(0).u32(0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = 3 * (std::size_t{y} * width + x);
            b.u8(rgb[at + 2]).u8(rgb[at + 1]).u8(rgb[at]);
        }
        b.zeros(stride - width * 3);
    }
    return b.data;
}

class TextureEncoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("pondrel-encoding-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        test::writeFile(dir / "level-130.pid", test::emptyPid());
        test::writeFile(dir / "level-130.swp", {});
    }
    void TearDown() override { fs::remove_all(dir); }

    void begin() { ASSERT_TRUE(db.BeginPidUpdate(dir / "level-130.pid", dir / "level-130.swp")) << db.error(); }
    fs::path file(const std::string& name, const Bytes& bytes)
    {
        test::writeFile(dir / name, bytes);
        return dir / name;
    }
    bool add(const fs::path& bmp, std::uint32_t id, const fs::path& opacity = {}, bool mipmapped = false)
    {
        return addTexture(db, ui, bmp, id, opacity, mipmapped, false);
    }

    fs::path dir;
    TextureDatabase db;
    ScriptedUserInterface ui;
};

// A mipmapped 32 x 16 paletted texture with an opacity map, through a whole update.
TEST_F(TextureEncoding, MipmappedPalettedTextureWithOpacityMapByteForByte)
{
    const std::vector<std::uint32_t> palette = {bgr(10, 10, 10), bgr(200, 0, 0), bgr(12, 12, 12), bgr(0, 255, 0)};
    Bytes pixels(32 * 16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 4);
    Bytes mapPixels(32 * 16);
    for (std::size_t i = 0; i < mapPixels.size(); ++i)
        mapPixels[i] = (i % 32) < 16 ? 0 : 1;  // left half black, right half white
    const fs::path texture = file("wall.bmp", bmp8(32, 16, palette, pixels));
    const fs::path map = file("wall_o.bmp", bmp8(32, 16, {bgr(0, 0, 0), bgr(255, 255, 255)}, mapPixels));

    begin();
    ASSERT_TRUE(add(texture, 0xABCD, map, true));
    ASSERT_TRUE(db.EndPidUpdate({})) << db.error();

    // Index 0 moved to its nearest colour (entry 2), then the dark half of the map became index 0.
    Bytes expected(32 * 16);
    std::uint64_t r = 0, g = 0, b = 0, n = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = (i % 32) < 16 ? 0 : (pixels[i] == 0 ? 2 : pixels[i]);
        if (expected[i] != 0) {
            r += (palette[expected[i]] >> 16) & 0xFF;
            g += (palette[expected[i]] >> 8) & 0xFF;
            b += palette[expected[i]] & 0xFF;
            ++n;
        }
    }
    const Bytes swp = test::fileBytes(dir / "level-130.swp");
    ASSERT_EQ(swp.size(), 0x620000u);  // rounded up to whole pages, last byte 0xFF
    EXPECT_EQ(swp.back(), 0xFF);
    for (std::uint32_t row = 0; row < 16; ++row)  // the top level: secondPacker, above the primary space
        for (std::uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(swp[0x600000 + row * 512 + x], expected[row * 32 + x]) << row << "," << x;
    for (std::uint32_t row = 0; row < 8; ++row)  // 16 x 8 by point sampling: firstPacker, page 0
        for (std::uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(swp[row * 512 + x], expected[2 * row * 32 + 2 * x]) << row << "," << x;

    TextureDatabase read;
    ASSERT_TRUE(read.readPid(dir / "level-130.pid"));
    ASSERT_EQ(read.entries.size(), 3u);  // two levels and the packer marker
    const TextureEntry& top = read.entries[0];
    EXPECT_EQ(top.swpOffset, 0x600000u);
    EXPECT_EQ(top.width, 32u);
    EXPECT_EQ(top.height, 16u);
    EXPECT_EQ(top.pitch, 512u);
    EXPECT_EQ(top.transparency, 8u);
    EXPECT_EQ(top.paletteIndex, 0u);
    EXPECT_EQ(top.textureId, 0xABCDu);
    EXPECT_EQ(top.mipWord, 0u);
    EXPECT_EQ(top.averageColour, static_cast<std::uint32_t>((r / n) << 16 | (g / n) << 8 | (b / n)));
    const TextureEntry& lower = read.entries[1];
    EXPECT_EQ(lower.swpOffset, 0u);
    EXPECT_EQ(lower.width, 16u);
    EXPECT_EQ(lower.height, 8u);
    EXPECT_EQ(lower.mipWord, 0x07600000u | 0x2000u | 16u);  // slot 0's handle, height x 1024, width
    ASSERT_EQ(read.palettes.size(), 1u);
    EXPECT_EQ(read.palettes[0].colours[0], bgr(255, 0, 0));  // the transparent colour: pure blue
    EXPECT_EQ(read.palettes[0].colours[3], palette[3]);
    EXPECT_EQ(read.usedPrimary, 0x20000u);
}

TEST_F(TextureEncoding, MipChainsAndTheirPackers)
{
    const fs::path wide = file("wide.bmp", bmp8(64, 32, {bgr(1, 2, 3)}, Bytes(64 * 32, 0)));
    const fs::path square = file("square.bmp", bmp8(16, 16, {bgr(1, 2, 3)}, Bytes(16 * 16, 0)));
    begin();
    ASSERT_TRUE(add(wide, 1, {}, true));
    ASSERT_TRUE(add(square, 2, {}, true));
    ASSERT_TRUE(add(wide, 3, {}, false));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    for (const TextureEntry& e : db.entries)
        sizes.emplace_back(e.width, e.height);
    EXPECT_EQ(sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                         {64, 32}, {32, 16}, {16, 8}, {16, 16}, {8, 8}, {64, 32}}));
    EXPECT_GE(db.entries[0].swpOffset, 0x600000u);  // secondPacker
    EXPECT_GE(db.entries[1].swpOffset, 0x600000u);
    EXPECT_NE(db.entries[1].swpOffset / 0x20000, db.entries[0].swpOffset / 0x20000);  // never the top's page
    EXPECT_LT(db.entries[3].swpOffset, 0x600000u);  // 16 x 16 and 8 x 8: firstPacker
    EXPECT_LT(db.entries[4].swpOffset, 0x600000u);
    EXPECT_EQ(db.palettes.size(), 1u);  // one palette for all three
}

TEST_F(TextureEncoding, SameIdentifierTwiceKeepsOnlyTheSecond)
{
    const fs::path first = file("a.bmp", bmp8(8, 8, {bgr(1, 1, 1)}, Bytes(64, 0)));
    const fs::path second = file("b.bmp", bmp8(4, 4, {bgr(9, 9, 9)}, Bytes(16, 0)));
    begin();
    ASSERT_TRUE(add(first, 7));
    ASSERT_TRUE(add(second, 7));
    ASSERT_EQ(db.entries.size(), 1u);
    EXPECT_EQ(db.entries[0].width, 4u);
}

TEST_F(TextureEncoding, OpacityMapsMakeTransparentPixelsAndShareAPalette)
{
    const fs::path black = file("black.bmp", bmp8(4, 4, {bgr(0, 0, 0)}, Bytes(16, 0)));
    const fs::path white = file("white.bmp", bmp8(4, 4, {bgr(255, 255, 255)}, Bytes(16, 0)));
    Bytes pixels = {0, 1, 2, 1, 1, 1, 1, 1, 0, 0, 2, 2, 1, 1, 1, 1};
    const fs::path a = file("a.bmp", bmp8(4, 4, {bgr(5, 5, 5), bgr(90, 90, 90), bgr(60, 60, 60)}, pixels));
    const fs::path b = file("b.bmp", bmp8(4, 4, {bgr(7, 7, 7), bgr(90, 90, 90), bgr(60, 60, 60)}, pixels));
    begin();
    ASSERT_TRUE(add(a, 1, black));
    ASSERT_TRUE(add(b, 2, white));
    ASSERT_EQ(db.entries.size(), 2u);
    EXPECT_EQ(db.palettes.size(), 1u);  // the palettes differ only in entry 0
    ASSERT_TRUE(db.EndPidUpdate({}));
    const Bytes swp = test::fileBytes(dir / "level-130.swp");
    TextureDatabase read;
    ASSERT_TRUE(read.readPid(dir / "level-130.pid"));
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(swp[read.entries[0].swpOffset + row * 512 + x], 0);  // all transparent
            const std::uint8_t original = pixels[row * 4 + x];
            EXPECT_EQ(swp[read.entries[1].swpOffset + row * 512 + x], original == 0 ? 2 : original);
        }
    }
    EXPECT_EQ(read.entries[0].averageColour, 0u);
}

TEST_F(TextureEncoding, RgbTexturesBecomeArgb4444WithTheMapsAlpha)
{
    const fs::path texture = file("rgb.bmp", bmp24(2, 1, {0xF0, 0x80, 0x10, 0x12, 0x34, 0x56}));
    const fs::path map = file("map.bmp", bmp8(1, 1, {}, {0x9C}));
    begin();
    ASSERT_TRUE(add(texture, 5, map));
    ASSERT_EQ(db.entries.size(), 1u);
    const TextureEntry e = db.entries[0];  // the update's end resets the database
    EXPECT_EQ(e.bitsPerPixel, 16u);
    EXPECT_EQ(e.paletteIndex, kNoPalette);
    EXPECT_EQ(e.transparency, 8u);
    EXPECT_EQ(e.averageColour, 0u);
    ASSERT_TRUE(db.EndPidUpdate({}));
    const Bytes swp = test::fileBytes(dir / "level-130.swp");
    const std::size_t at = e.swpOffset;
    EXPECT_EQ(swp[at] | (swp[at + 1] << 8), 0x9F81);      // alpha 9 from the map's byte 0x9C
    EXPECT_EQ(swp[at + 2] | (swp[at + 3] << 8), 0xF135);  // outside the map: alpha 15

    begin();
    const fs::path tooWide = file("wide.bmp", bmp24(257, 1, Bytes(257 * 3, 0)));
    const std::size_t before = db.entries.size();
    EXPECT_FALSE(add(tooWide, 6));
    EXPECT_EQ(db.entries.size(), before);
    EXPECT_FALSE(add(dir / "missing.bmp", 6));
}

TEST_F(TextureEncoding, RunningOutOfSpaceEndsTheProcessWithCode3)
{
    test::writeFile(dir / "level-130.pid", test::emptyPid(0, 0));  // no primary texture space
    const fs::path texture = file("t.bmp", bmp8(8, 8, {bgr(1, 1, 1)}, Bytes(64, 0)));
    begin();
    ui.expectMessageBox("ERROR");
    try {
        add(texture, 9);
        FAIL() << "the process did not end";
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.code, 3);
    }
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].request.text,
              "Ran out of texture space (firstPacker).\nPlease start again with original copies of swp and pid,\n"
              "and run the SWP Update option");
}

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// Indexes found by fuzzing: an update on them never places a new level over a stored one.
TEST_F(TextureEncoding, FuzzFindingsNeverGetLevelsOverStoredOnes)
{
    for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_FIXTURES) / "fuzz")) {
        if (entry.path().filename().string().rfind("pid-", 0) != 0)
            continue;
        fs::copy_file(entry.path(), dir / "level-130.pid", fs::copy_options::overwrite_existing);
        TextureDatabase before;
        ASSERT_TRUE(before.readPid(dir / "level-130.pid"));
        if (!db.BeginPidUpdate(dir / "level-130.pid", dir / "level-130.swp"))
            continue;
        const Bytes pixels(32 * 8, 7);
        TextureLevel level;
        level.width = 32;
        level.height = 8;
        level.pixels = pixels;
        ASSERT_TRUE(placeTextureLevel(db, ui, level));
        const TextureEntry placed = db.entries.back();
        for (const TextureEntry& e : before.entries) {
            // Levels as the game stores them; the packer keeps clear of at most a page's width
            // and height of anything else.
            const std::uint64_t row = std::uint64_t{e.width} * e.bitsPerPixel / 8;
            if (e.pitch != 512 || e.width == 123 || (e.bitsPerPixel != 8 && e.bitsPerPixel != 16) || row == 0 ||
                row > 512 || e.height > 256)
                continue;
            for (std::uint64_t r = 0; r < e.height; ++r)
                for (std::uint64_t s = 0; s < placed.height; ++s) {
                    const std::uint64_t a = e.swpOffset + r * 512, b = placed.swpOffset + s * 512;
                    EXPECT_FALSE(a < b + 32 && b < a + row) << entry.path();
                }
        }
        db.reset();
    }
}

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// The second update rebuilds firstPacker's pages from the marker: a 16-bit level of the first
// update keeps its full width of 2 bytes a pixel, and 8-bit levels stay out of its page.
TEST_F(TextureEncoding, SecondUpdateNeverPlacesOverALevelOfTheFirst)
{
    const fs::path rgb = file("rgb.bmp", bmp24(64, 16, Bytes(64 * 16 * 3, 0x55)));
    const fs::path other = file("other.bmp", bmp24(64, 16, Bytes(64 * 16 * 3, 0xAA)));
    const fs::path paletted = file("p.bmp", bmp8(32, 8, {bgr(1, 2, 3)}, Bytes(32 * 8, 0)));
    begin();
    ASSERT_TRUE(add(rgb, 1));
    ASSERT_TRUE(db.EndPidUpdate({}));

    begin();
    ASSERT_TRUE(add(other, 2));
    ASSERT_TRUE(add(paletted, 3));
    const TextureEntry first = db.entries[0], second = db.entries[1], eight = db.entries[2];
    ASSERT_EQ(first.textureId, 1u);
    EXPECT_EQ(first.swpOffset, 0u);
    EXPECT_EQ(second.swpOffset, 128u);  // right after the first's 128 bytes a row, not over them
    EXPECT_EQ(eight.swpOffset / 0x20000, 1u);  // an 8-bit level in a page of its own depth
    ASSERT_TRUE(db.EndPidUpdate({}));
}

}  // namespace
}  // namespace pondrel
