#include <gtest/gtest.h>

#include "textures/PagePacker.h"

namespace pondrel {
namespace {

struct Placed {
    bool ok;
    std::uint32_t offset;
};

Placed place(PagePacker& packer, std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t kind)
{
    std::uint32_t offset = 0, pitch = 0;
    const bool ok = packer.allocate(rowBytes, rows, kind, offset, pitch);
    if (ok) {
        EXPECT_EQ(pitch, 512u);
    }
    return {ok, offset};
}

TEST(PagePacker, FirstFitOnTheBlocksOwnGrid)
{
    PagePacker packer(0x40000, std::nullopt, nullptr);
    EXPECT_EQ(place(packer, 64, 64, 8).offset, 0x40000u);       // cell (0, 0)
    EXPECT_EQ(place(packer, 64, 64, 8).offset, 0x40000u + 64);  // cell (8, 0)
    EXPECT_EQ(place(packer, 64, 64, 8).offset, 0x40000u + 128);
    EXPECT_EQ(place(packer, 64, 64, 8).offset, 0x40000u + 192);
    EXPECT_EQ(place(packer, 64, 64, 8).offset, 0x40000u + 64 * 512);  // next row of blocks
    // A smaller block searches its own grid from the top: the first free 32 x 32 spot.
    EXPECT_EQ(place(packer, 32, 32, 8).offset, 0x40000u + 64 * 512 + 64);
    EXPECT_EQ(packer.regions().size(), 2u);
    EXPECT_EQ(packer.nextPageOffset(), 0x60000u);
}

TEST(PagePacker, FullLeftHalfSendsTheNextLevelRight)
{
    PagePacker packer(0, std::nullopt, nullptr);
    EXPECT_EQ(place(packer, 256, 256, 8).offset, 0u);
    EXPECT_EQ(place(packer, 128, 128, 8).offset, 256u);  // the right region of the same page
    EXPECT_EQ(packer.regions().size(), 2u);
}

TEST(PagePacker, SixteenBitLevelsNeverShareAPageWithEightBit)
{
    PagePacker packer(0, std::nullopt, nullptr);
    EXPECT_EQ(place(packer, 64, 64, 8).offset, 0u);
    // 32 pixels of 16 bits: a new page, though both halves of page 0 have room.
    EXPECT_EQ(place(packer, 64, 64, 16).offset, 0x20000u);
    EXPECT_EQ(place(packer, 64, 64, 8).offset, 64u);
    EXPECT_EQ(place(packer, 64, 64, 16).offset, 0x20000u + 64);
}

TEST(PagePacker, RowsOf512BytesTakeAPageOfTheirOwn)
{
    PagePacker packer(0, std::nullopt, nullptr);
    EXPECT_EQ(place(packer, 64, 8, 8).offset, 0u);
    EXPECT_EQ(place(packer, 512, 256, 16).offset, 0x20000u);
    // So do rows between 256 and 512 bytes (16-bit levels of 129 to 255 pixels), which fit no
    // region and would otherwise run into the next one.
    EXPECT_EQ(place(packer, 300, 16, 16).offset, 0x40000u);
    EXPECT_EQ(packer.regions()[5].occupied[0], 1);
    EXPECT_EQ(place(packer, 8, 8, 16).offset, 0x40000u + 16 * 512);  // below it, in the same page
    EXPECT_EQ(packer.regions().size(), 6u);
}

TEST(PagePacker, PageLimitCountsPages)
{
    PagePacker packer(0, 8u, nullptr);
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(packer.addPage());
    EXPECT_EQ(packer.regions().size(), 14u);
    EXPECT_TRUE(packer.addPage());
    EXPECT_FALSE(packer.addPage());
    EXPECT_FALSE(place(packer, 512, 8, 16).ok);
    EXPECT_TRUE(place(packer, 8, 8, 8).ok);  // the pages held still have room

    PagePacker none(0, 0u, nullptr);  // no page fits in the space it was given
    EXPECT_FALSE(place(none, 8, 8, 8).ok);
    PagePacker top(0xFFFE0000u, std::nullopt, nullptr);  // no page past the 32-bit offsets
    EXPECT_FALSE(place(top, 8, 8, 8).ok);
}

TEST(PagePacker, MipChainNeverUsesTheTopLevelsPage)
{
    MipChainExclusion chain;
    PagePacker packer(0, std::nullopt, &chain);
    chain.chainActive = true;
    EXPECT_EQ(place(packer, 64, 64, 8).offset, 0u);
    ASSERT_TRUE(chain.chainPage);
    EXPECT_EQ(*chain.chainPage, 0u);
    EXPECT_EQ(place(packer, 32, 32, 8).offset, 0x20000u);  // page 0 has room but is the chain's
    chain.chainActive = false;
    chain.chainPage.reset();
    EXPECT_EQ(place(packer, 32, 32, 8).offset, 64u);
}

TEST(PagePacker, RebuildMarksStoredLevelsWithTheirFullWidth)
{
    PagePacker packer(0, std::nullopt, nullptr);
    ASSERT_TRUE(packer.addPage());
    // A 16-bit level 32 pixels wide (64 bytes) at the page's start, and one of 512-byte rows.
    packer.markStoredLevel(0, 64, 16, 16);
    EXPECT_EQ(packer.regions()[0].kind, 16u);
    EXPECT_EQ(packer.regions()[1].kind, 0u);
    EXPECT_EQ(place(packer, 64, 16, 16).offset, 64u);  // right after it, not over it
    EXPECT_EQ(place(packer, 16, 8, 8).offset, 0x20000u);  // 8-bit goes elsewhere

    PagePacker wide(0, std::nullopt, nullptr);
    ASSERT_TRUE(wide.addPage());
    wide.markStoredLevel(0, 512, 8, 16);
    EXPECT_EQ(wide.regions()[0].occupied[31], 1);
    EXPECT_EQ(wide.regions()[1].occupied[31], 1);
    EXPECT_EQ(wide.regions()[1].kind, 16u);
    EXPECT_EQ(place(wide, 256, 8, 16).offset, 8u * 512);
}

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// Levels the index already holds are kept clear of in every page added later, wherever the
// packer was told to start.
TEST(PagePacker, PagesAddedLaterKeepClearOfStoredLevels)
{
    PagePacker packer(0x20000, std::nullopt, nullptr);
    packer.keepClearOf({{0x20000, 64, 16, 8}, {0x40000 + 256, 256, 256, 16}});
    EXPECT_EQ(place(packer, 64, 16, 8).offset, 0x20000u + 64);
    EXPECT_EQ(place(packer, 256, 256, 8).offset, 0x20000u + 256);
    // The next page's right half holds 16-bit pixels: 8-bit levels go past it, 16-bit ones into
    // its left half.
    EXPECT_EQ(place(packer, 256, 256, 8).offset, 0x60000u);
    EXPECT_EQ(place(packer, 256, 8, 16).offset, 0x40000u);
}

}  // namespace
}  // namespace pondrel

namespace pondrel {
namespace {

// A stored level that does not start on a cell boundary covers one more cell across (and down)
// than its size says; those cells are kept clear too.
TEST(PagePacker, LevelsOffTheCellGridKeepAllTheirCells)
{
    PagePacker packer(0, std::nullopt, nullptr);
    packer.keepClearOf({{6, 64, 10, 8}});  // bytes 6 to 69 of rows 0 to 9
    EXPECT_EQ(place(packer, 64, 8, 8).offset, 128u);
    EXPECT_EQ(place(packer, 8, 8, 8).offset, 72u);  // the first cell past its last byte
}

}  // namespace
}  // namespace pondrel
