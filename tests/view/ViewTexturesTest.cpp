// The view's textures: taken from the level's index and pages when first drawn, one picture for
// records that show the same pixels, and a budget that leaves the rest in their meshes' colours
// with a note.

#include <gtest/gtest.h>

#include "view/ViewTextures.h"

namespace pondrel {
namespace {

TextureEntry record(std::uint32_t id, std::uint32_t offset, std::uint32_t side, std::uint32_t height = 0)
{
    TextureEntry entry;
    entry.textureId = id;
    entry.swpOffset = offset;
    entry.width = side;
    entry.height = height == 0 ? side : height;
    entry.pitch = 512;
    entry.bitsPerPixel = 8;
    entry.paletteIndex = 0;
    return entry;
}

class ViewTexturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TexturePalette greys;
        for (std::uint32_t i = 0; i < 256; ++i)
            greys.colours.push_back(i * 0x010101);
        db.palettes.push_back(greys);
        for (std::size_t i = 0; i < pages.size(); ++i)
            pages[i] = static_cast<std::uint8_t>(i % 512 < 256 ? 40 : 200);
    }

    TextureDatabase db;
    std::vector<std::uint8_t> pages = std::vector<std::uint8_t>(512 * 1024);
};

// Hostile indexes name the same large pixels under many identifiers: each is decoded once.
TEST_F(ViewTexturesTest, RecordsOfTheSamePixelsAreOnePicture)
{
    db.entries = {record(1, 0, 128), record(2, 0, 128), record(3, 0, 128), record(4, 256, 128)};
    const ViewTextures textures({1, 2, 3, 4, 99}, db, pages);
    EXPECT_EQ(textures.named(), 5u);
    EXPECT_EQ(textures.found(), 4u);
    EXPECT_EQ(textures.pictureOf(0), 0);
    EXPECT_EQ(textures.pictureOf(1), 0);
    EXPECT_EQ(textures.pictureOf(2), 0);
    EXPECT_EQ(textures.pictureOf(3), 3);
    EXPECT_EQ(textures.pictureOf(4), -1);  // not in the index
    EXPECT_EQ(textures.bytesNeeded(), 2u * 128 * 128 * 4 * 4 / 3);
    EXPECT_EQ(textures.note(), "");
    const std::optional<DecodedTexture> decoded = textures.decode(2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 128u);
    EXPECT_EQ(decoded->rgba[0], 40);
    EXPECT_EQ(textures.meanColour(3), (std::array<std::uint8_t, 3>{200, 200, 200}));
}

TEST_F(ViewTexturesTest, PicturesPastTheBudgetAreLeftOutWithANote)
{
    // Three pictures of 512 x 256, and a fourth record of the third's pixels.
    db.entries = {record(1, 0, 512, 256), record(2, 512 * 256, 512, 256), record(3, 512 * 512, 512, 256),
                  record(4, 512 * 512, 512, 256)};
    const std::uint64_t one = 512 * 256 * 4 * 4 / 3;
    const ViewTextures textures({1, 2, 3, 4}, db, pages, 2 * one);
    EXPECT_EQ(textures.found(), 4u);
    EXPECT_EQ(textures.pictureOf(0), 0);
    EXPECT_EQ(textures.pictureOf(1), 1);
    EXPECT_EQ(textures.pictureOf(2), -1);
    EXPECT_EQ(textures.pictureOf(3), -1);  // the same pixels as the one left out
    EXPECT_FALSE(textures.decode(2));
    EXPECT_EQ(textures.bytesNeeded(), 2 * one);
    EXPECT_EQ(textures.note(), "the level's textures take 2.0 MiB decoded, more than the view's budget of 1.3 MiB: 1 of "
                               "them are drawn in their meshes' colours");
}

}  // namespace
}  // namespace pondrel
