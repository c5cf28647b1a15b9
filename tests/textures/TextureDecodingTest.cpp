// The pixels of stored texture levels as the game shows them, and records that cannot be decoded.

#include <gtest/gtest.h>

#include "support/TextureBytes.h"
#include "textures/TextureDecoding.h"

namespace pondrel {
namespace {

using test::entryOf;
using test::level;

// Palette 0: black, red, green; palette 1 is not there.
void addPalette(TextureDatabase& db) { db.palettes.push_back({{0x000000, 0xFF0000, 0x00FF00}}); }

// Groups the decoder's flat bytes by four, in the order red, green, blue, alpha, so that a failed
// comparison shows whole pixels.
std::vector<Texel> texelsOf(const DecodedTexture& texture)
{
    std::vector<Texel> texels;
    for (std::size_t i = 0; i + 3 < texture.rgba.size(); i += 4)
        texels.push_back({texture.rgba[i], texture.rgba[i + 1], texture.rgba[i + 2], texture.rgba[i + 3]});
    return texels;
}

// An index past the palette's three colours is shown as a grey of its own value, so 7 becomes (7,
// 7, 7). Index 0 is opaque black until the record's transparency is set, and then it is fully
// clear.
TEST(TextureDecoding, EightBitsGoThroughThePaletteAndColourZeroIsClearOnlyWithTransparency)
{
    TextureDatabase db;
    addPalette(db);
    // Two rows of three, 512 bytes apart; the last index is past the palette's colours.
    std::vector<std::uint8_t> swp(1024 + 3, 0);
    // The second row starts at byte 512, the record's pitch, and not right after the three pixels
    // of the first.
    swp[0] = 0, swp[1] = 1, swp[2] = 2, swp[512] = 2, swp[513] = 1, swp[514] = 7;
    TextureEntry entry = entryOf(level(0, 3, 2, 8, 0, 1, 0));
    const std::optional<DecodedTexture> opaque = decodeTextureLevel(db, entry, swp);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(texelsOf(*opaque), (std::vector<Texel>{{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255},
                                                      {0, 255, 0, 255}, {255, 0, 0, 255}, {7, 7, 7, 255}}));
    EXPECT_FALSE(opaque->hasTransparency);
    entry.transparency = 8;
    const std::optional<DecodedTexture> clear = decodeTextureLevel(db, entry, swp);
    ASSERT_TRUE(clear);
    EXPECT_EQ(texelsOf(*clear)[0], (Texel{0, 0, 0, 0}));
    EXPECT_TRUE(clear->hasTransparency);
}

// Without paletted16 each nibble is scaled by 17: 0x9F30 has alpha 9, red 15, green 3 and blue 0,
// which gives 153, 255, 51 and 0. With it, the top six bits are the palette index and the lower
// ten do not affect the colour.
TEST(TextureDecoding, SixteenBitsAreArgb4444OrAPaletteIndexAboveABumpValue)
{
    TextureDatabase db;
    addPalette(db);
    std::vector<std::uint8_t> swp{0x30, 0x9F, 0x00, 0x08};  // 0x9F30, 0x0800
    TextureEntry entry = entryOf(level(0, 2, 1, 16, 0, 1, 0));
    std::optional<DecodedTexture> texture = decodeTextureLevel(db, entry, swp);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texelsOf(*texture), (std::vector<Texel>{{255, 51, 0, 153}, {136, 0, 0, 0}}));
    entry.paletted16 = 16;  // 0x9F30 >> 10 is 39 (grey, past the palette), 0x0800 >> 10 is 2
    texture = decodeTextureLevel(db, entry, swp);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texelsOf(*texture), (std::vector<Texel>{{39, 39, 39, 255}, {0, 255, 0, 255}}));
}

struct BrokenRecord {
    std::string label;
    test::RecordWords words;
};

void PrintTo(const BrokenRecord& c, std::ostream* os) { *os << c.label; }

class BrokenRecords : public ::testing::TestWithParam<BrokenRecord> {};

// Against an SWP of one page.
TEST_P(BrokenRecords, AreNotDecoded)
{
    TextureDatabase db;
    addPalette(db);
    // Exactly 0x20000 bytes, all holding the valid palette index 1, so a refusal comes from the
    // record and not from the pixels.
    const std::vector<std::uint8_t> swp(0x20000, 1);
    EXPECT_FALSE(decodeTextureLevel(db, entryOf(GetParam().words), swp).has_value());
}

test::RecordWords withPitch(test::RecordWords words, std::uint32_t pitch)
{
    words[4] = pitch;
    return words;
}

// RowsOverlap needs 300 x 2 = 600 bytes a row with a pitch of 512. LastRowPastTheEnd has its first
// row inside the page and its second starting at the end. The last two cases are meant for 32-bit
// sums: 0xFFFFFFF0 + 7 x 512 + 8 wraps to 3576, and 7 x 0xFFFFFFFF + 8 wraps to 1, both of which
// would seem to lie inside the page.
const BrokenRecord kBrokenRecords[] = {
    {"TwentyFourBits", level(0, 4, 4, 24, 0, 1, 0)},
    {"PackerMarker", test::markerRecord(0, 2)},
    {"NoWidth", level(0, 0, 4, 8, 0, 1, 0)},
    {"NoHeight", level(0, 4, 0, 8, 0, 1, 0)},
    {"WiderThanAnyTexture", level(0, 5000, 1, 8, 0, 1, 0)},
    {"TallerThanAnyTexture", level(0, 1, 5000, 8, 0, 1, 0)},
    {"RowsOverlap", withPitch(level(0, 300, 2, 16, 0, 1, 0), 512)},
    {"LastRowPastTheEnd", level(0x20000 - 512, 8, 2, 8, 0, 1, 0)},
    {"LastPixelPastTheEnd", level(0x20000 - 2, 2, 1, 16, 0, 1, 1)},
    {"OffsetPastTheEnd", level(0xFFFFFFF0, 8, 8, 8, 0, 1, 0)},
    {"PitchPastFourGigabytes", withPitch(level(0, 8, 8, 8, 0, 1, 0), 0xFFFFFFFF)},
};

// The labels become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(TextureDecoding, BrokenRecords, ::testing::ValuesIn(kBrokenRecords),
                         [](const auto& testCase) { return testCase.param.label; });

// For identifier 7 the second record is passed over because it has a mip word, and the third wins
// over the first because it comes later. The result points into db.entries, so the addresses are
// compared.
TEST(TextureDecoding, TheTopLevelIsTheLastRecordOfTheIdentifierWithoutMipWord)
{
    TextureDatabase db;
    db.entries = {entryOf(level(0, 8, 8, 8, 0, 7, 0)), entryOf(level(64, 4, 4, 8, 0, 7, 0x401004)),
                  entryOf(level(128, 8, 8, 16, 0, 7, 0)), entryOf(level(256, 8, 8, 8, 0, 9, 0)),
                  entryOf(test::markerRecord(0, 2))};
    EXPECT_EQ(topTextureLevel(db, 7), &db.entries[2]);
    EXPECT_EQ(topTextureLevel(db, 9), &db.entries[3]);
    EXPECT_EQ(topTextureLevel(db, 12345), nullptr);  // the packer's marker holds no pixels
    EXPECT_EQ(topTextureLevel(db, 8), nullptr);
}

}  // namespace
}  // namespace pondrel
