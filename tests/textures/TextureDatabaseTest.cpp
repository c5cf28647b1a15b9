/*
 * Tests reading and writing the .pid texture index, the lookup of palettes, and the computing of
 * texture identifiers. Most tests build a file image from the support helpers, give it to
 * readPidBytes or readPid, check the decoded tables, and in several cases compare what pidBytes or
 * writePid gives back with the input. The image is a 32-byte header, then the palettes, then a
 * table of 56-byte texture records at the offset the header gives. Palette handles are not stored
 * with the palettes: reading recovers them from the mip words of the records. Refused files must
 * clear a database that already held data.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/ByLabel.h"
#include "support/TextureBytes.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureId.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::level;

using test::PrintTo;  // the cases of the tables below print as their label

// Two palettes, then six records: a top level and two lower mip levels using palette 1 (the
// first of those decides its handle), a level without a palette, one whose palette index is out
// of range, and the packer marker last.
Bytes palettesAndRecords()
{
    test::Bytes b;
    // 32 header bytes, then 16 bytes and 4 more for each colour: 24 for the first palette, 20 for
    // the second. The table thus starts at byte 76. The header needs this before the palettes are
    // appended, so a change to the colours below must be made here too.
    const std::uint32_t tableOffset = 32 + (16 + 8) + (16 + 4);
    test::pidHeader(b, tableOffset, 6, 2, 0x800000, 0x140000);
    test::paletteRecord(b, 0x0000D0A7, {0x00112233, 0x00445566});
    test::paletteRecord(b, 0x00DD311F, {0x00FFFFFF}, 9);  // a tail word other than 0 is kept
    test::textureRecord(b, level(0x40000, 64, 64, 8, 1, 0xA6E68E95, 0));
    test::textureRecord(b, level(0x40040, 32, 32, 8, 1, 0xA6E68E95, 0x5B100000 | 0x8000 | 32));
    // This handle differs from the one in the record before it, so the test can tell that the
    // first lower mip level wins.
    test::textureRecord(b, level(0x40060, 16, 16, 8, 1, 0xA6E68E95, 0x07600000 | 0x4000 | 16));
    // 0xFFFFFFFF means no palette, so the handle bits of this mip word must not reach either
    // palette.
    test::textureRecord(b, level(0x60000, 16, 8, 16, 0xFFFFFFFF, 0x9D6516DE, 0x12300000));
    // Index 7 with two palettes must neither fail the read nor be used to look up a palette; the
    // record is kept as it stands.
    test::textureRecord(b, level(0x60020, 8, 8, 8, 7, 0x11111111, 0xABC00000));
    test::textureRecord(b, test::markerRecord(0x40000, 4));
    return b.data;
}

TEST(TextureDatabase, EmptyPidKeepsItsHeaderWordsAndWritesBackAs32Bytes)
{
    TextureDatabase db;
    // Header values that differ from the defaults, so that a reader that skipped them would be
    // noticed.
    const Bytes bytes = test::emptyPid(0x123456, 0x40000);
    ASSERT_EQ(db.readPidBytes(bytes).message(), "");
    EXPECT_TRUE(db.entries.empty());
    EXPECT_TRUE(db.palettes.empty());
    EXPECT_EQ(db.availablePrimary, 0x123456u);
    EXPECT_EQ(db.usedPrimary, 0x40000u);
    EXPECT_EQ(db.pidBytes(), bytes);  // texture table offset 32
}

TEST(TextureDatabase, ReadsPalettesAndRecordsAndWritesThemBackByteForByte)
{
    TextureDatabase db;
    const Bytes bytes = palettesAndRecords();
    ASSERT_EQ(db.readPidBytes(bytes).message(), "");
    EXPECT_EQ(db.availablePrimary, 0x800000u);
    EXPECT_EQ(db.usedPrimary, 0x140000u);
    ASSERT_EQ(db.palettes.size(), 2u);
    // No record uses palette 0, so its handle stays at 0xFFFFFFFF, the value for unknown.
    EXPECT_EQ(db.palettes[0], (TexturePalette{{0x00112233, 0x00445566}, 0x0000D0A7, 0, 0xFFFFFFFF}));
    EXPECT_EQ(db.palettes[1], (TexturePalette{{0x00FFFFFF}, 0x00DD311F, 9, 0x5B100000}));
    ASSERT_EQ(db.entries.size(), 6u);
    const TextureEntry& mip = db.entries[1];
    EXPECT_EQ(mip.size, 56u);
    EXPECT_EQ(mip.swpOffset, 0x40040u);
    EXPECT_EQ(mip.width, 32u);
    EXPECT_EQ(mip.height, 32u);
    EXPECT_EQ(mip.pitch, 512u);
    EXPECT_EQ(mip.bitsPerPixel, 8u);
    EXPECT_EQ(mip.averageColour, 0x00102030u);
    EXPECT_EQ(mip.paletteIndex, 1u);
    EXPECT_EQ(mip.textureId, 0xA6E68E95u);
    // The handle 0x5B100000, the height 32 x 1024 = 0x8000 and the width 32, joined by OR.
    EXPECT_EQ(mip.mipWord, 0x5B108020u);
    // readPid alone keeps the marker as an ordinary record.
    ASSERT_NE(db.packerMarker(), nullptr);
    EXPECT_EQ(*db.packerMarker(), packerMarkerRecord(0x40000, 4));
    EXPECT_EQ(db.pidBytes(), bytes);
}

// The reader must go to the header's table offset instead of carrying on from the last palette,
// and must get a palette's length from its colour count. With the size word 999 believed, the
// palette would run past the end of this 116-byte file.
TEST(TextureDatabase, TextureTableIsFoundAtItsOffsetAndPaletteSizeWordsAreNotTrusted)
{
    test::Bytes b;
    test::pidHeader(b, 32 + 20 + 8, 1, 1, 0x600000, 0);
    b.u32(999).u32(1).u32(5).u32(0x00ABCDEF).u32(0);  // size word 999: ignored
    b.zeros(8);                                         // bytes between the tables
    test::textureRecord(b, level(0x20000, 8, 8, 8, 0, 42, 0));
    TextureDatabase db;
    ASSERT_EQ(db.readPidBytes(b.data).message(), "");
    ASSERT_EQ(db.palettes.size(), 1u);
    EXPECT_EQ(db.palettes[0].colours, std::vector<std::uint32_t>{0x00ABCDEF});
    ASSERT_EQ(db.entries.size(), 1u);
    EXPECT_EQ(db.entries[0].textureId, 42u);

    // Written back, the palette gets its true size and the table follows it at once.
    const Bytes written = db.pidBytes();
    // The 8 bytes between the tables are dropped: the table moves from offset 60 to 32 + 20 = 52,
    // and the size word 999 becomes 16 + 4 = 20.
    ASSERT_EQ(written.size(), 32u + 20 + 56);
    EXPECT_EQ(written[8], 52);
    EXPECT_EQ(written[32], 20);
}

struct MarkerCase {
    const char* label;
    std::vector<test::RecordWords> records;
    bool found;
};

class PackerMarker : public ::testing::TestWithParam<MarkerCase> {};

// Three fields have to match together, and the record has to be the last one. A marker followed by
// another record counts as an ordinary record, and an empty table gives a null pointer.
TEST_P(PackerMarker, IsOnlyTheLastRecordWithAllThreeFields)
{
    TextureDatabase db;
    ASSERT_EQ(db.readPidBytes(test::pidOf(GetParam().records)).message(), "");
    EXPECT_EQ(db.packerMarker() != nullptr, GetParam().found);
}

// Takes the record by value, so the shared constants below stay unchanged and calls can be nested
// to alter two words.
test::RecordWords withWord(test::RecordWords words, std::size_t index, std::uint32_t value)
{
    words[index] = value;
    return words;
}

const test::RecordWords kMarker = test::markerRecord(0x20000, 2);
const test::RecordWords kLevel = level(0, 64, 64, 8, 0xFFFFFFFF, 7, 0);

// Word 2 is the width, 4 the pitch and 12 the texture identifier; each is spoilt alone to show
// that it is needed. The last case changes words 3 and 13, the height and the mip word, and the
// marker must still be found.
INSTANTIATE_TEST_SUITE_P(
    Records, PackerMarker,
    ::testing::Values(MarkerCase{"last", {kLevel, kMarker}, true}, MarkerCase{"alone", {kMarker}, true},
                      MarkerCase{"notLast", {kMarker, kLevel}, false}, MarkerCase{"noRecords", {}, false},
                      MarkerCase{"otherWidth", {withWord(kMarker, 2, 124)}, false},
                      MarkerCase{"otherPitch", {withWord(kMarker, 4, 512)}, false},
                      MarkerCase{"otherTextureId", {withWord(kMarker, 12, 12346)}, false},
                      MarkerCase{"otherFieldsDoNotMatter", {withWord(withWord(kMarker, 3, 0), 13, 77)}, true}),
    test::ByLabel{});

// Broken and hostile files are refused as a whole: the error names the byte offset of the field
// at fault, and the database is left empty with the default header words.
struct RefusedCase {
    const char* label;
    // A function and not the bytes themselves, so each file is built when its test runs.
    std::function<Bytes()> make;
    // Text that must occur in the error message, with the byte offset of the faulty field.
    const char* where;
};

class RefusedPid : public ::testing::TestWithParam<RefusedCase> {};

// A good file is read first, so that there is something to clear: its 0x800000 and 0x140000 differ
// from the defaults 0x600000 and 0. On a fresh database the checks below would pass even if a
// failed read cleared nothing.
TEST_P(RefusedPid, LeavesTheDatabaseEmpty)
{
    TextureDatabase db;
    ASSERT_EQ(db.readPidBytes(palettesAndRecords()).message(), "");
    const Result<> read = db.readPidBytes(GetParam().make());
    EXPECT_NE(read.message().find(GetParam().where), std::string::npos) << read.message();
    EXPECT_TRUE(db.entries.empty());
    EXPECT_TRUE(db.palettes.empty());
    EXPECT_EQ(db.availablePrimary, 0x600000u);
    EXPECT_EQ(db.usedPrimary, 0u);
}

Bytes patched(Bytes bytes, std::size_t at, std::uint32_t value)
{
    test::patchU32(bytes, at, value);
    return bytes;
}

// The huge counts are chosen so that their sizes come to 0 in 32 bits: 0x10000000 palettes of 16
// bytes and 0x40000000 colours of 4 bytes both make 2^32 bytes, and 0x40000000 records of 56 bytes
// make 14 times as much. A length check done in 32 bits would let them through.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedPid,
    ::testing::Values(
        RefusedCase{"formatNot304", [] { return patched(test::emptyPid(), 0, 303); }, "not 304 (at byte offset 0)"},
        RefusedCase{"headerCutShort",
                    [] {
                        Bytes bytes = test::emptyPid();
                        bytes.resize(28);
                        return bytes;
                    },
                    "(at byte offset 0)"},
        RefusedCase{"paletteCountPastTheEnd", [] { return patched(palettesAndRecords(), 20, 0x10000000); },
                    "(at byte offset 20)"},
        RefusedCase{"paletteColoursPastTheEnd", [] { return patched(palettesAndRecords(), 36, 0x40000000); },
                    "(at byte offset 36)"},
        RefusedCase{"secondPaletteCutShort",
                    [] {
                        // The first palette takes 16 + 12 = 28 bytes and ends at offset 60,
                        // leaving 8 bytes for the second. The palette count alone looks possible,
                        // so the fault shows when the second palette is reached.
                        test::Bytes b;
                        test::pidHeader(b, 32, 0, 2, 0x600000, 0);
                        test::paletteRecord(b, 0, {1, 2, 3});
                        return b.u32(28).u32(1).data;  // 36 bytes after the header hold two records of 16
                    },
                    "palette 1 is cut short by the end of the file (at byte offset 60)"},
        RefusedCase{"tableOffsetPastTheEnd", [] { return patched(test::emptyPid(), 8, 33); }, "(at byte offset 8)"},
        RefusedCase{"textureCountPastTheEnd", [] { return patched(palettesAndRecords(), 12, 0x40000000); },
                    "(at byte offset 12)"},
        RefusedCase{"lastRecordCutShort",
                    [] {
                        Bytes bytes = palettesAndRecords();
                        // Six records need 336 bytes and 335 are left, so the error points at the
                        // record count in the header, not at the last record.
                        bytes.resize(bytes.size() - 1);
                        return bytes;
                    },
                    "(at byte offset 12)"}),
    test::ByLabel{});

class PidFileTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    // Must stay below folder: members are initialised in the order of declaration, and this one
    // reads the folder's path.
    const fs::path dir = folder.path();
};

TEST_F(PidFileTest, WrittenThenReadBackGivesTheSameTables)
{
    TextureDatabase db;
    db.availablePrimary = 0x400000;
    db.usedPrimary = 0xE0000;
    // The second palette has no colours at all, which must survive the round trip as a record of
    // 16 bytes.
    db.palettes = {{{0x00010203, 0x00040506, 0x00070809}, 0x0000D0A7, 0, 0x07600000},
                   {{}, 0x00DD311F, 0, 0x09500000},
                   {{0x00FFFFFF}, 0x03D7372F, 0, 0x0B100000}};
    TextureEntry entry;
    for (std::uint32_t i = 0; i < 3; ++i) {
        entry.swpOffset = 0x20000 + 64 * i;
        entry.width = entry.height = 64u >> i;
        entry.pitch = 512;
        entry.bitsPerPixel = 8;
        entry.paletteIndex = i;
        entry.textureId = 0xCAFE0000 + i;
        // Level 0 is a top level and has no mip word. For i = 1 the height 32 gives 0x8000, so the
        // word is 0x09500000 | 0x8000 | 32 = 0x09508020, from which the reader can take palette
        // 1's handle again.
        entry.mipWord = i == 0 ? 0 : (db.palettes[i].handle | ((entry.height * 1024) & 0xFFF00) | entry.width);
        db.entries.push_back(entry);
    }
    db.entries.push_back(packerMarkerRecord(0x20000, 2));
    const fs::path pid = dir / "level-130.pid";
    ASSERT_EQ(db.writePid(pid).message(), "");

    TextureDatabase back;
    ASSERT_EQ(back.readPid(pid).message(), "");
    EXPECT_EQ(back.entries, db.entries);
    EXPECT_EQ(back.availablePrimary, db.availablePrimary);
    EXPECT_EQ(back.usedPrimary, db.usedPrimary);
    ASSERT_EQ(back.palettes.size(), 3u);
    // Colours and slot words are compared one by one, because whole palettes would differ: the
    // handle of palette 0 is lost on the way.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.palettes[i].colours, db.palettes[i].colours);
        EXPECT_EQ(back.palettes[i].slotWord, db.palettes[i].slotWord);
    }
    // Handles come back from the mip words; palette 0 has no lower mip level in this table.
    EXPECT_EQ(back.palettes[0].handle, 0xFFFFFFFFu);
    EXPECT_EQ(back.palettes[1].handle, 0x09500000u);
    EXPECT_EQ(test::fileBytes(pid), db.pidBytes());
}

TEST_F(PidFileTest, MissingFilesAreNotReadAndUnwritablePlacesAreNotWritten)
{
    TextureDatabase db;
    EXPECT_EQ(db.readPid(dir / "none.pid").message(),
              "cannot open " + (dir / "none.pid").string() + ": No such file or directory");
    const std::string unwritten = db.writePid(dir / "no-such-dir" / "level-130.pid").message();
    EXPECT_NE(unwritten.find(": No such file or directory"), std::string::npos) << unwritten;
}

// Palettes match when they have the same colours in the same order; a shorter, longer or reordered
// list gets a new entry at the end. Asking again for a known list returns its first index and adds
// nothing.
TEST(TextureDatabase, FindOrAddPaletteMatchesCountAndColours)
{
    TextureDatabase db;
    const std::vector<std::uint32_t> ab{0x00AA0000, 0x0000BB00};
    EXPECT_EQ(db.findOrAddPalette(ab), 0u);
    EXPECT_EQ(db.palettes[0], (TexturePalette{ab, 0, 0, 0}));
    EXPECT_EQ(db.findOrAddPalette(ab), 0u);
    EXPECT_EQ(db.findOrAddPalette(std::vector<std::uint32_t>{0x00AA0000}), 1u);  // a prefix is another palette
    EXPECT_EQ(db.findOrAddPalette(std::vector<std::uint32_t>{0x00AA0000, 0x0000BB00, 0}), 2u);
    EXPECT_EQ(db.findOrAddPalette(std::vector<std::uint32_t>{0x0000BB00, 0x00AA0000}), 3u);
    EXPECT_EQ(db.findOrAddPalette(ab), 0u);
    EXPECT_EQ(db.palettes.size(), 4u);
}

struct IdCase {
    const char* label;
    float diffuse;
    const char* name;
    const char* bumpName;
    std::uint32_t id;
};

class TextureIdentifier : public ::testing::TestWithParam<IdCase> {};

TEST_P(TextureIdentifier, IsTheCrcOfTheLowerCasedNamesAndTheDiffuseFactor)
{
    EXPECT_EQ(textureIdOf(GetParam().diffuse, GetParam().name, GetParam().bumpName), GetParam().id);
}

// The name and the bump name are joined without a separator, so "ab" with "C" gives the identifier
// of "abc". Another diffuse factor changes the result for the same name.
INSTANTIATE_TEST_SUITE_P(
    Examples, TextureIdentifier,
    ::testing::Values(IdCase{"abc", 1.0f, "abc", "", 0xA6E68E95}, IdCase{"upperCase", 1.0f, "ABC", "", 0xA6E68E95},
                      IdCase{"halfDiffuse", 0.5f, "abc", "", 0x9D6516DE},
                      IdCase{"bumpNameFollowsTheName", 1.0f, "ab", "C", 0xA6E68E95}),
    test::ByLabel{});

TEST(TextureIdentifier, BackslashesCountAsForwardSlashes)
{
    EXPECT_EQ(textureIdOf(1.0f, "Map\\Lab\\Wall.bmp", "Map\\Lab\\Bump.bmp"),
              textureIdOf(1.0f, "map/lab/wall.bmp", "map/lab/bump.bmp"));
    // Separators do count towards the identifier: leaving them out gives another one.
    EXPECT_NE(textureIdOf(1.0f, "map/lab/wall.bmp", ""), textureIdOf(1.0f, "maplabwall.bmp", ""));
}

}  // namespace
}  // namespace pondrel
