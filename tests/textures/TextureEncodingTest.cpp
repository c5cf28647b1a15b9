#include <gtest/gtest.h>

#include <algorithm>

#include "faces/scripted/ScriptedUserInterface.h"
#include "support/TextureBytes.h"
#include "textures/TextureEncoding.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Palette words as BMP colour-table entries: blue lowest.
constexpr std::uint32_t bgr(std::uint8_t b, std::uint8_t g, std::uint8_t r) { return b | (g << 8) | (r << 16); }

using test::bmp24;
using test::bmp8;

class TextureEncoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(dir / "level-130.pid", test::emptyPid());
        test::writeFile(dir / "level-130.swp", {});
    }

    void begin() { ASSERT_EQ(db.BeginPidUpdate(dir / "level-130.pid", dir / "level-130.swp").message(), ""); }
    fs::path file(const std::string& name, const Bytes& bytes)
    {
        test::writeFile(dir / name, bytes);
        return dir / name;
    }
    bool add(const fs::path& bmp, std::uint32_t id, const fs::path& opacity = {}, bool mipmapped = false)
    {
        return static_cast<bool>(addTexture(db, ui, bmp, id, opacity, mipmapped, false));
    }

    test::TemporaryFolder folder;
    const fs::path dir = folder.path();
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
    ASSERT_EQ(db.EndPidUpdate({}).message(), "");

    // Every row alike: the dark left half became index 0; on the right, index 0 moved to its
    // nearest colour, entry 2 (distance 12 against 36300 and 60225 from entry 0).
    const Bytes topRow = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          2, 1, 2, 3, 2, 1, 2, 3, 2, 1, 2, 3, 2, 1, 2, 3};
    // 16 x 8 by point sampling: the even columns of the even rows.
    const Bytes lowerRow = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2};
    const Bytes swp = test::fileBytes(dir / "level-130.swp");
    ASSERT_EQ(swp.size(), 0x620000u);  // rounded up to whole pages, last byte 0xFF
    EXPECT_EQ(swp.back(), 0xFF);
    for (std::uint32_t row = 0; row < 16; ++row)  // the top level: secondPacker, above the primary space
        EXPECT_EQ(Bytes(swp.begin() + 0x600000 + row * 512, swp.begin() + 0x600000 + row * 512 + 32), topRow) << row;
    for (std::uint32_t row = 0; row < 8; ++row)  // the lower level: firstPacker, page 0
        EXPECT_EQ(Bytes(swp.begin() + row * 512, swp.begin() + row * 512 + 16), lowerRow) << row;

    TextureDatabase read;
    ASSERT_EQ(read.readPid(dir / "level-130.pid").message(), "");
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
    // The 256 pixels that show: 128 of entry 2 (12, 12, 12), 64 of entry 1 (red 0, green 0,
    // blue 200), 64 of entry 3 (green 255). Red 1536 / 256 = 6, green (1536 + 16320) / 256 = 69
    // (rounded down), blue (1536 + 12800) / 256 = 56.
    EXPECT_EQ(top.averageColour, 0x00064538u);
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
    ASSERT_EQ(db.EndPidUpdate({}).message(), "");
    const Bytes swp = test::fileBytes(dir / "level-130.swp");
    TextureDatabase read;
    ASSERT_EQ(read.readPid(dir / "level-130.pid").message(), "");
    // Under the black map all transparent; under the white one index 0 moved to entry 2, the
    // nearer of the other two to entry 0.
    const Bytes kept = {2, 1, 2, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1};
    for (std::uint32_t row = 0; row < 4; ++row) {
        const auto transparent = swp.begin() + read.entries[0].swpOffset + row * 512;
        const auto opaque = swp.begin() + read.entries[1].swpOffset + row * 512;
        EXPECT_EQ(Bytes(transparent, transparent + 4), Bytes(4, 0)) << row;
        EXPECT_EQ(Bytes(opaque, opaque + 4), Bytes(kept.begin() + row * 4, kept.begin() + row * 4 + 4)) << row;
    }
    EXPECT_EQ(read.entries[0].averageColour, 0u);
}

// A 2 x 1 texture of the colours (0xF0, 0x80, 0x10) and (0x12, 0x34, 0x56): red, green and
// blue nibbles 0xF81 and 0x135, under the alpha its opacity map gives.
struct RgbCase {
    const char* label;
    Bytes map;                   // the opacity map's file; empty: no map is given
    bool mapExists;              // false: the map is named but not there
    std::uint32_t transparency;  // of the stored record
    std::uint16_t first, second;  // the two stored pixels
};

void PrintTo(const RgbCase& c, std::ostream* os) { *os << c.label; }

class RgbTexture : public TextureEncoding, public ::testing::WithParamInterface<RgbCase> {};

TEST_P(RgbTexture, BecomesArgb4444WithTheAlphaOfItsMap)
{
    const fs::path texture = file("rgb.bmp", bmp24(2, 1, {0xF0, 0x80, 0x10, 0x12, 0x34, 0x56}));
    fs::path map;
    if (!GetParam().map.empty() || !GetParam().mapExists)
        map = GetParam().mapExists ? file("map.bmp", GetParam().map) : dir / "missing-map.bmp";
    begin();
    ASSERT_TRUE(add(texture, 5, map));
    ASSERT_EQ(db.entries.size(), 1u);
    const TextureEntry e = db.entries[0];  // the update's end resets the database
    EXPECT_EQ(e.bitsPerPixel, 16u);
    EXPECT_EQ(e.paletteIndex, kNoPalette);
    EXPECT_EQ(e.transparency, GetParam().transparency);
    EXPECT_EQ(e.averageColour, 0u);
    ASSERT_EQ(db.EndPidUpdate({}).message(), "");
    const Bytes swp = test::fileBytes(dir / "level-130.swp");
    const std::size_t at = e.swpOffset;
    EXPECT_EQ(Bytes(swp.begin() + at, swp.begin() + at + 4),
              (Bytes{static_cast<std::uint8_t>(GetParam().first), static_cast<std::uint8_t>(GetParam().first >> 8),
                     static_cast<std::uint8_t>(GetParam().second), static_cast<std::uint8_t>(GetParam().second >> 8)}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RgbTexture,
    ::testing::Values(
        RgbCase{"WithoutAMapOpaque", {}, true, 0, 0xFF81, 0xF135},
        RgbCase{"MissingMapOpaque", {}, false, 0, 0xFF81, 0xF135},
        // The map's byte 0x9C is taken as a grey level: alpha 9; the second pixel lies outside
        // the 1 x 1 map: alpha 15.
        RgbCase{"EightBitMapGreyLevels", bmp8(1, 1, {}, {0x9C}), true, 8, 0x9F81, 0xF135},
        // Means of the map's pixels: (0x90 + 0x90 + 0x90) / 3 = 0x90, alpha 9; (0x30 + 0x60 + 0x90)
        // / 3 = 0x60, alpha 6.
        RgbCase{"TwentyFourBitMapMeans", bmp24(2, 1, {0x90, 0x90, 0x90, 0x30, 0x60, 0x90}), true, 8, 0x9F81, 0x6135}),
    test::ByLabel{});

// A paletted texture whose named opacity map cannot be read (missing, not an 8-bit bitmap, not a
// picture) still has entry 0 as its transparent colour, as the game takes it: a bitmap keeps its
// pixels and palette, its index-0 pixels the transparent ones; a picture has pure blue in entry 0,
// and none of its pixels, all opaque, there.
struct UnreadMapCase {
    const char* label;
    const char* texture;  // a file of the texture fixtures
    Bytes map;            // empty: the map is missing
};

void PrintTo(const UnreadMapCase& c, std::ostream* os) { *os << c.label; }

class UnreadOpacityMap : public TextureEncoding, public ::testing::WithParamInterface<UnreadMapCase> {};

TEST_P(UnreadOpacityMap, LeavesEntryZeroTransparent)
{
    const UnreadMapCase& c = GetParam();
    const fs::path texture = file(c.texture, test::fileBytes(fs::path(PONDREL_FIXTURES) / "textures" / c.texture));
    const fs::path map = c.map.empty() ? dir / "missing.bmp" : file("map.bmp", c.map);
    begin();
    ASSERT_TRUE(add(texture, 1, map));
    ASSERT_TRUE(add(texture, 2));  // the same without a map
    ASSERT_EQ(db.entries.size(), 2u);
    const TextureEntry with = db.entries[0], without = db.entries[1];
    const std::vector<std::uint32_t> palette = db.palettes.at(with.paletteIndex).colours;
    const std::vector<std::uint32_t> ownPalette = db.palettes.at(without.paletteIndex).colours;
    ASSERT_EQ(db.EndPidUpdate({}).message(), "");
    EXPECT_EQ(with.transparency, 8u);
    EXPECT_EQ(without.transparency, 0u);
    const Bytes swp = test::fileBytes(dir / "level-130.swp");
    const auto rowsOf = [&swp](const TextureEntry& e) {
        Bytes rows;
        for (std::uint32_t r = 0; r < e.height; ++r) {
            const auto row = swp.begin() + e.swpOffset + r * e.pitch;
            rows.insert(rows.end(), row, row + e.width);
        }
        return rows;
    };
    const Bytes rows = rowsOf(with);
    if (fs::path(c.texture).extension() == ".bmp") {
        EXPECT_EQ(rows, rowsOf(without));
        EXPECT_EQ(palette, ownPalette);
    } else {
        EXPECT_EQ(palette.at(0), bgr(255, 0, 0));
        EXPECT_EQ(std::count(rows.begin(), rows.end(), 0), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, UnreadOpacityMap,
                         ::testing::Values(UnreadMapCase{"BitmapMissingMap", "p3x6.bmp", {}},
                                           UnreadMapCase{"BitmapTwentyFourBitMap", "p3x6.bmp", bmp24(1, 1, {0, 0, 0})},
                                           UnreadMapCase{"BitmapMapNotABitmap", "p3x6.bmp", {'n', 'o'}},
                                           UnreadMapCase{"PictureMissingMap", "p3x6.tga", {}},
                                           UnreadMapCase{"PictureMapNotAPicture", "p3x6.tga", {'n', 'o'}}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST_F(TextureEncoding, RgbTextureWiderThan256OrUnreadableIsNotStored)
{
    begin();
    const fs::path tooWide = file("wide.bmp", bmp24(257, 1, Bytes(257 * 3, 0)));
    EXPECT_FALSE(add(tooWide, 6));
    EXPECT_TRUE(db.entries.empty());
    EXPECT_FALSE(add(dir / "missing.bmp", 6));
    EXPECT_TRUE(db.entries.empty());
}

// The textures layer tells the user and fails; the action abandons the update and ends the
// program with status 3, so that nothing is left half saved.
TEST_F(TextureEncoding, RunningOutOfSpaceIsAFailureThatSaysStatus3)
{
    test::writeFile(dir / "level-130.pid", test::emptyPid(0, 0));  // no primary texture space
    const fs::path texture = file("t.bmp", bmp8(8, 8, {bgr(1, 1, 1)}, Bytes(64, 0)));
    begin();
    ui.expectMessageBox(QuestionId::OutOfTextureSpace);
    EXPECT_EQ(addTexture(db, ui, texture, 9, {}, false, false).failure, TextureStored::Failure::OutOfSpace);
    EXPECT_TRUE(db.entries.empty());
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].request.text,
              "Ran out of texture space (firstPacker).\nPlease start again with original copies of swp and pid,\n"
              "and run the SWP Update option\n\nNothing was saved: the level's files are as they were. Pondrel now "
              "ends (exit status 3).");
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
        ASSERT_EQ(before.readPid(dir / "level-130.pid").message(), "");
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
    ASSERT_EQ(db.EndPidUpdate({}).message(), "");

    begin();
    ASSERT_TRUE(add(other, 2));
    ASSERT_TRUE(add(paletted, 3));
    const TextureEntry first = db.entries[0], second = db.entries[1], eight = db.entries[2];
    ASSERT_EQ(first.textureId, 1u);
    EXPECT_EQ(first.swpOffset, 0u);
    EXPECT_EQ(second.swpOffset, 128u);  // right after the first's 128 bytes a row, not over them
    EXPECT_EQ(eight.swpOffset / 0x20000, 1u);  // an 8-bit level in a page of its own depth
    ASSERT_EQ(db.EndPidUpdate({}).message(), "");
}

}  // namespace
}  // namespace pondrel
