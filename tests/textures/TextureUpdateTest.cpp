/*
 * Runs the begin, write and end (or abandon) steps of a TextureDatabase update on real files in a
 * temporary folder and checks what is left on disk. UpdateFixture hands the database a factory
 * that makes fake packers, and these record into one PackerCalls how they were started and which
 * levels they were told of. A usual test writes a PID and an SWP, calls BeginPidUpdate, perhaps
 * adds pages or pixels, then calls EndPidUpdate. Results are mostly judged from the files, with
 * saved PIDs read by a second database so that nothing left in memory can pass for saved data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/FileSystem.h"
#include "support/ByLabel.h"
#include "support/TextureBytes.h"
#include "textures/TextureDatabase.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::level;

using test::PrintTo;  // the cases of the tables below print as their label

// Both packers of an update write into the same record, so marked does not tell which of them was
// asked. It grows over successive updates until a test assigns an empty one.
struct PackerCalls {
    std::vector<PackerStart> starts;  // in the order made: firstPacker, then secondPacker
    std::vector<std::array<std::uint32_t, 4>> marked;  // offset, row bytes, rows, bits per pixel
};

// Stands in for the page allocator: pages of two regions, a page limit, and a record of what the
// update asked.
class FakePacker final : public UpdatePacker {
public:
    // A packer begins without pages even when start names an offset above zero; regions_ grows
    // only through addPage.
    FakePacker(const PackerStart& start, PackerCalls& calls) : start_(start), next_(start.nextPage), calls_(calls) {}

    std::uint32_t nextPageOffset() const override { return next_; }
    // Refuses every request and leaves the two output arguments untouched. Tests that need pages
    // call addPage themselves.
    bool allocate(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t&, std::uint32_t&) override { return false; }
    bool addPage() override
    {
        // Two regions make a page, so regions_ / 2 is the number of pages held. With a limit of 5
        // and 10 regions, 5 + 1 exceeds 5 and the page is refused. A limit of 0 refuses the first
        // page, while an empty limit refuses none.
        if (start_.pageLimit && regions_ / 2 + 1 > *start_.pageLimit)
            return false;
        regions_ += 2;
        next_ += 0x20000;
        return true;
    }
    std::size_t regionCount() const override { return regions_; }
    std::uint32_t regionBase(std::size_t index) const override
    {
        // Works from the start page and not from next_, which moves with each page added. The
        // division comes first and drops the remainder: index 3 gives 1 * 0x20000 + 1 * 256, the
        // second region of the second page.
        return start_.nextPage + static_cast<std::uint32_t>(index / 2 * 0x20000 + index % 2 * 256);
    }
    void markStoredLevel(std::uint32_t offset, std::uint32_t rowBytes, std::uint32_t rows,
                         std::uint32_t bitsPerPixel) override
    {
        calls_.marked.push_back({offset, rowBytes, rows, bitsPerPixel});
    }
    void keepClearOf(std::vector<StoredLevel>) override {}

private:
    PackerStart start_;
    std::uint32_t next_;
    std::size_t regions_ = 0;
    PackerCalls& calls_;
};

class UpdateFixture : public ::testing::Test {
protected:
    // The lambda keeps this, so the fixture must outlive the database that holds the factory. Each
    // start is recorded before the packer exists, which keeps starts in the order of the factory
    // calls.
    UpdatePackerFactory factory()
    {
        return [this](const PackerStart& start, MipChainExclusion&) {
            calls.starts.push_back(start);
            return std::make_unique<FakePacker>(start, calls);
        };
    }
    // An SWP of `length` bytes that are not zero.
    Bytes makeSwp(std::size_t length)
    {
        Bytes bytes(length);
        // The values run 1, 8, 15 and so on, and repeat after 256 bytes. Neighbouring bytes
        // differ, so content that was shifted or overwritten shows up in a comparison.
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        test::writeFile(swp, bytes);
        return bytes;
    }
    // Gives the SWP a length without writing megabytes of data: the file is made empty and then
    // extended, and the added bytes read as zero. It suits tests where only the length counts.
    void sparseSwp(std::uintmax_t length)
    {
        test::writeFile(swp, {});
        fs::resize_file(swp, length);
    }
    std::unique_ptr<TextureDatabase> readBack()
    {
        auto back = std::make_unique<TextureDatabase>();
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a pointer does not allow.
        EXPECT_EQ(back->readPid(pid).message(), "");
        return back;
    }

    // The order of these members matters. The paths are built from dir, and dir from folder, so
    // each must follow what it uses.
    test::TemporaryFolder folder;
    const fs::path dir = folder.path();
    const fs::path pid = dir / "level-130.pid";
    const fs::path swp = dir / "level-130.swp";
    const fs::path spz = dir / "level-130.spz";
    PackerCalls calls;
    // Declared last and so destroyed first, while calls, which its packers refer to, and the
    // folder still exist.
    TextureDatabase db{factory()};
};

struct RoundCase {
    const char* label;
    std::size_t length;
    // The length rounded up to a multiple of 131072 (0x20000) bytes, the page size.
    std::size_t rounded;
};

class SwpRounding : public UpdateFixture, public ::testing::WithParamInterface<RoundCase> {};

TEST_P(SwpRounding, GrowsToWholePagesWithZerosAndALastByteOfFF)
{
    test::writeFile(pid, test::emptyPid());
    const Bytes before = makeSwp(GetParam().length);
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    ASSERT_EQ(db.EndPidUpdate("").message(), "");
    const Bytes after = test::fileBytes(swp);
    ASSERT_EQ(after.size(), GetParam().rounded);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    // The filler is checked only if the file grew. A length that is already a multiple ends in its
    // own data, and for the empty file end() - 1 and back() would not be valid.
    if (GetParam().rounded > GetParam().length) {
        EXPECT_TRUE(std::all_of(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end() - 1,
                                [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(after.back(), 0xFF);
    }
    EXPECT_FALSE(fs::exists(spz));
}

// 300000 bytes need three pages, 3 * 131072 = 393216, so bytes 300000 to 393214 become zero and
// the last one 0xFF. 131073 is one byte over a page and takes two. 262144 is exactly two pages and
// gets no filler, and zero bytes stay zero pages.
INSTANTIATE_TEST_SUITE_P(Lengths, SwpRounding,
                         ::testing::Values(RoundCase{"notAMultiple", 300000, 393216},
                                           RoundCase{"aMultipleStays", 262144, 262144},
                                           RoundCase{"oneByteOver", 131073, 262144}, RoundCase{"empty", 0, 0}),
                         test::ByLabel{});

TEST_F(UpdateFixture, SpzGetsTheSwpLengthInItsFirstWordAndGivesTheSwpItsTime)
{
    test::writeFile(pid, test::emptyPid());
    makeSwp(300000);
    test::writeFile(spz, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'});
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    ASSERT_EQ(db.EndPidUpdate(spz).message(), "");
    // 393216 is 0x00060000, stored low byte first as 00 00 06 00. It is the rounded length, not
    // the 300000 the SWP began with. Only A to D are replaced; the rest of the SPZ stays.
    EXPECT_EQ(test::fileBytes(spz), (Bytes{0x00, 0x00, 0x06, 0x00, 'E', 'F', 'G', 'H', 'I', 'J'}));  // 393216
    EXPECT_EQ(lastWriteTime(swp), lastWriteTime(spz));
    EXPECT_FALSE(db.updating());
}

// The index is written last: stopped before it, the old index describes the level.
TEST_F(UpdateFixture, SpzThatCannotBeOpenedFailsBeforeTheNewPidIsSaved)
{
    test::writeFile(pid, test::emptyPid());
    makeSwp(300000);
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    // With a page in firstPacker, a saved PID would carry a marker record. The empty entry list
    // read back below therefore shows that the old PID is still in place.
    ASSERT_TRUE(db.firstPacker->addPage());
    const Result<> ended = db.EndPidUpdate(dir / "missing.spz");
    EXPECT_EQ(ended.message(), "cannot open the compressed texture pages " + (dir / "missing.spz").string() +
                                   " to write their size: No such file or directory");
    EXPECT_FALSE(db.updating());
    EXPECT_TRUE(db.entries.empty());
    EXPECT_EQ(db.firstPacker, nullptr);
    EXPECT_TRUE(readBack()->entries.empty());
    // Cut back to the length the SPZ's size word still names: a mismatch would make the game
    // expand its compressed copy over the pages.
    EXPECT_EQ(fs::file_size(swp), 300000u);
}

// An update abandoned after pixels were written leaves the index unwritten and the pages as
// long as they were.
TEST_F(UpdateFixture, AnAbandonedUpdateWritesNoIndexAndCutsThePagesBack)
{
    test::writeFile(pid, test::emptyPid());
    makeSwp(300000);
    const std::string pidBefore = test::fileText(pid);
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    // The 100 bytes end at 500100, well past the 300000 the file had, so the update has really
    // made the SWP longer before it is abandoned.
    ASSERT_TRUE(db.writeSwp(500000, std::vector<std::uint8_t>(100, 7)));
    // An extra entry makes the list in memory differ from the PID on disk, so writing the index by
    // mistake would change the text compared below.
    db.entries.push_back(TextureEntry{});
    EXPECT_EQ(db.abandonUpdate().message(), "");
    EXPECT_FALSE(db.updating());
    EXPECT_EQ(fs::file_size(swp), 300000u);
    EXPECT_EQ(test::fileText(pid), pidBefore);
}

// Saving the PID is the last step, so its failure finds the SWP rounded and the SPZ's size word
// written. Both stay as they are: the word names 393216 and the SWP has that length, so the two
// still agree. This differs from an SPZ that cannot be opened, where the SWP is cut back.
TEST_F(UpdateFixture, PidThatCannotBeWrittenFailsAfterThePagesAndTheirSizeAreComplete)
{
    test::writeFile(pid, test::emptyPid());
    makeSwp(300000);
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    // BeginPidUpdate has already read the PID, so swapping it for a directory now affects only the
    // save.
    fs::remove(pid);
    fs::create_directory(pid);  // the new file cannot replace a directory
    test::writeFile(spz, {0, 0, 0, 0, 'Z'});
    EXPECT_FALSE(db.EndPidUpdate(spz));
    EXPECT_FALSE(db.updating());
    EXPECT_EQ(fs::file_size(swp), 393216u);
    EXPECT_EQ(test::fileBytes(spz), (Bytes{0x00, 0x00, 0x06, 0x00, 'Z'}));
}

TEST_F(UpdateFixture, EndWithoutBeginFails)
{
    EXPECT_FALSE(db.EndPidUpdate(""));
    EXPECT_FALSE(db.updating());
}

TEST_F(UpdateFixture, PaletteSlotsAreStampedByIndexModulo98)
{
    // There are 100 palettes for 98 slots, so the last two wrap round to slots 0 and 1. The 0x99
    // and 5 are leftovers that none of the checks below expects to find again.
    TextureDatabase before;
    for (std::uint32_t i = 0; i < 100; ++i)
        before.palettes.push_back({{i}, 0x99, 5, 0});
    // The fifth argument is the palette index and the last one the mipWord. The six levels cover a
    // plain index, two wrapped ones, a mipWord of 0, the no-palette value 0xFFFFFFFF, and index
    // 150, which lies past the 100 palettes.
    for (const test::RecordWords& words :
         {level(0, 8, 8, 8, 0, 1, 0xABC02008), level(0, 8, 8, 8, 98, 2, 0xFFF01010), level(0, 8, 8, 8, 99, 3, 0x00000404),
          level(0, 8, 8, 8, 99, 4, 0), level(0, 8, 8, 8, 0xFFFFFFFF, 5, 0x55500001),
          level(0, 8, 8, 8, 150, 6, 0x77700001)})
        before.entries.push_back(test::entryOf(words));
    ASSERT_EQ(before.writePid(pid).message(), "");
    makeSwp(0);
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    ASSERT_EQ(db.EndPidUpdate("").message(), "");

    const std::unique_ptr<TextureDatabase> back = readBack();
    const TextureDatabase& after = *back;
    ASSERT_EQ(after.palettes.size(), 100u);
    // The second words of the game's slots: 0, 1, 2, the two that share a handle (74, 75), the
    // last (97), then palettes 98 and 99 back on slots 0 and 1.
    const std::pair<std::size_t, std::uint32_t> slotWords[] = {
        {0, 0x0000D0A7},  {1, 0x00DD311F},  {2, 0x03D7372F},  {74, 0x02EB093B},
        {75, 0x03B15BDF}, {97, 0x00083FFB}, {98, 0x0000D0A7}, {99, 0x00DD311F},
    };
    for (const auto& [palette, word] : slotWords)
        EXPECT_EQ(after.palettes[palette].slotWord, word) << palette;
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_EQ(after.palettes[i].tailWord, 0u) << i;
    ASSERT_EQ(after.entries.size(), 6u);
    // The top 12 bits come from the handle and the low 20 from the old word: 0x07600000 with
    // 0x02008 out of 0xABC02008 gives 0x07602008.
    EXPECT_EQ(after.entries[0].mipWord, 0x07602008u);  // slot 0's handle, low 20 bits kept
    EXPECT_EQ(after.entries[1].mipWord, 0x07601010u);  // palette 98 takes slot 0
    EXPECT_EQ(after.entries[2].mipWord, 0x09500404u);  // palette 99 takes slot 1
    EXPECT_EQ(after.entries[3].mipWord, 0u);           // a top level keeps 0
    EXPECT_EQ(after.entries[4].mipWord, 0x55500001u);  // no palette
    EXPECT_EQ(after.entries[5].mipWord, 0x77700001u);  // no such palette
    EXPECT_EQ(after.palettes[98].handle, 0x07600000u);
}

// Follows one marker through two updates. The first starts without a marker, adds two pages and
// saves them as a marker record. The second must take that record out of the entries, start again
// at the marker's offset rather than at the used space, and have the same pages back.
TEST_F(UpdateFixture, MarkerCarriesFirstPackersPagesToTheNextUpdate)
{
    // A level stored above the primary space by an earlier update's secondPacker.
    test::writeFile(pid, test::pidOf({level(0x100000, 256, 256, 8, 0xFFFFFFFF, 1, 0)}, 0x100000, 0x40001));
    sparseSwp(0x120000);
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    ASSERT_EQ(calls.starts.size(), 2u);
    // 0x40001 rounds up to 0x60000, and (0x100000 - 0x60000) / 0x20000 leaves 5 pages.
    EXPECT_EQ(calls.starts[0], (PackerStart{0x60000, 5u}));  // used space rounded up to a page; 5 pages left
    // The level takes 256 * 256 = 0x10000 bytes and ends at 0x110000, which rounds up to the page
    // at 0x120000.
    EXPECT_EQ(calls.starts[1], (PackerStart{0x120000, std::nullopt}));
    // Without a marker there are no earlier pages to fill in, and the stored level is not
    // reported. The second update, which has one, does report it.
    EXPECT_TRUE(calls.marked.empty());
    ASSERT_TRUE(db.firstPacker->addPage());
    ASSERT_TRUE(db.firstPacker->addPage());
    ASSERT_EQ(db.EndPidUpdate("").message(), "");
    {
        const std::unique_ptr<TextureDatabase> back = readBack();
        const TextureDatabase& saved = *back;
        ASSERT_EQ(saved.entries.size(), 2u);
        // Two pages are four regions, counted from the first page at 0x60000. The used space then
        // ends at 0x60000 + 2 * 0x20000 = 0xA0000.
        EXPECT_EQ(saved.entries.back(), packerMarkerRecord(0x60000, 4));
        EXPECT_EQ(saved.usedPrimary, 0xA0000u);
    }

    // Clears the record of the first update, so that starts[0] below belongs to the second.
    calls = {};
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    ASSERT_EQ(db.entries.size(), 1u);  // the marker is taken out
    // Although the saved used space is now 0xA0000, the packer starts at the marker's 0x60000, and
    // its two old pages count towards the limit of 5 again.
    EXPECT_EQ(calls.starts[0], (PackerStart{0x60000, 5u}));
    EXPECT_EQ(db.firstPacker->regionCount(), 4u);
    EXPECT_EQ(calls.marked, (std::vector<std::array<std::uint32_t, 4>>{{0x100000, 256, 256, 8}}));
    ASSERT_EQ(db.EndPidUpdate("").message(), "");
    // No page was added this time, yet the marker is written again with the pages that came back.
    // Otherwise an update that stores nothing would lose them.
    EXPECT_EQ(readBack()->entries.back(), packerMarkerRecord(0x60000, 4));
}

TEST_F(UpdateFixture, WithoutPagesNoMarkerIsLeftAndUsedPrimaryIsTheNextPage)
{
    test::writeFile(pid, test::pidOf({level(0, 64, 64, 8, 0xFFFFFFFF, 1, 0)}, 0x600000, 0x40001));
    makeSwp(0x20000);
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    ASSERT_EQ(db.EndPidUpdate("").message(), "");
    const std::unique_ptr<TextureDatabase> back = readBack();
    const TextureDatabase& saved = *back;
    EXPECT_EQ(saved.entries.size(), 1u);
    // The used space of 0x40001 is saved rounded up to the next page even though no page was
    // taken.
    EXPECT_EQ(saved.usedPrimary, 0x60000u);
}

TEST_F(UpdateFixture, MarkerPagesComeBackOnlyWithinTheSwpAndThePageLimit)
{
    // Six regions stand for three pages, 0 to 0x60000, but an SWP of 0x40000 bytes holds only two
    // of them.
    test::writeFile(pid, test::pidOf({test::markerRecord(0, 6)}));
    sparseSwp(0x40000);
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    EXPECT_EQ(db.firstPacker->regionCount(), 4u);  // the third page is past the SWP's end

    // Three pages from 0x5C0000 would end at 0x620000. The SWP is long enough for them here, so
    // only the end of the primary space at 0x600000 cuts them to two.
    test::writeFile(pid, test::pidOf({test::markerRecord(0x5C0000, 6)}));
    sparseSwp(0x700000);
    // Begins again without ending the first update. The count of 4 below comes from the new packer
    // alone and does not add to the earlier pages.
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    EXPECT_EQ(db.firstPacker->regionCount(), 4u);  // two pages left before 0x600000
    db.reset();
}

TEST_F(UpdateFixture, PixelsWrittenDuringTheUpdateStayAndTheSwpIsRoundedAfterThem)
{
    test::writeFile(pid, test::emptyPid());
    makeSwp(0x20000);
    EXPECT_FALSE(db.writeSwp(0, Bytes{1}));  // no update yet
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    // Starts 0x10000 bytes past the end of the SWP, leaving a gap. The data ends at 0x30003, so
    // rounding goes up to 0x40000 and the filler begins right after the third byte.
    ASSERT_TRUE(db.writeSwp(0x30000, Bytes{1, 2, 3}));
    ASSERT_EQ(db.EndPidUpdate("").message(), "");
    const Bytes after = test::fileBytes(swp);
    ASSERT_EQ(after.size(), 0x40000u);
    EXPECT_EQ(Bytes(after.begin() + 0x30000, after.begin() + 0x30003), (Bytes{1, 2, 3}));
    EXPECT_EQ(after[0x30003], 0);
    EXPECT_EQ(after.back(), 0xFF);
}

struct StartCase {
    const char* label;
    Bytes pid;
    // The start expected of firstPacker: its next page and the number of whole pages left in the
    // primary space.
    PackerStart first;
    // The start expected of secondPacker, at the first page boundary above both the primary space
    // and the stored levels.
    PackerStart second;
};

class PackerStarts : public UpdateFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PackerStarts, FollowTheUsedSpaceTheMarkerAndTheStoredLevels)
{
    test::writeFile(pid, GetParam().pid);
    // An empty SWP lets no marker page come back, yet the marker must still decide where
    // firstPacker starts.
    makeSwp(0);
    ASSERT_EQ(db.BeginPidUpdate(pid, swp).message(), "");
    ASSERT_EQ(calls.starts.size(), 2u);
    EXPECT_EQ(calls.starts[0], GetParam().first);
    EXPECT_EQ(calls.starts[1], GetParam().second);
    db.reset();
}

// No limit and a limit of 0 are opposites: the first lets a packer grow freely, the second refuses
// its first page.
constexpr std::nullopt_t kNoLimit = std::nullopt;

// The default primary space of 0x600000 holds 48 pages of 0x20000. With 0x20001 used, the start
// rounds up to 0x40000 and 46 are left. A space of 0x5F0000 holds 47.5 pages, so firstPacker gets
// 47 and secondPacker starts at the next boundary, 0x600000. A level at 0x640000 ends at 0x650000
// and moves that start to 0x660000. If the whole SWP is primary, or a level's size is beyond
// reason, secondPacker gets no room at all.
INSTANTIATE_TEST_SUITE_P(
    Levels, PackerStarts,
    ::testing::Values(
        StartCase{"defaults", test::emptyPid(), {0, 48u}, {0x600000, kNoLimit}},
        StartCase{"usedSpaceRoundsUpToAPage", test::emptyPid(0x600000, 0x20001), {0x40000, 46u}, {0x600000, kNoLimit}},
        StartCase{"limitRoundsDown", test::emptyPid(0x5F0000, 0), {0, 47u}, {0x600000, kNoLimit}},
        StartCase{"markerDecidesTheStart", test::pidOf({test::markerRecord(0x400000, 2)}, 0x600000, 0x500000),
                  {0x400000, 16u}, {0x600000, kNoLimit}},
        StartCase{"wholeSwpIsPrimary", test::emptyPid(0xFFFFFFFF, 0), {0, kNoLimit}, {0, 0u}},
        // No whole page left in the primary space: no room, rather than no limit.
        StartCase{"primarySpaceFull", test::emptyPid(0x600000, 0x600000), {0x600000, 0u}, {0x600000, kNoLimit}},
        StartCase{"markerPastThePrimarySpace", test::pidOf({test::markerRecord(0x700000, 2)}), {0x700000, 0u},
                  {0x600000, kNoLimit}},
        StartCase{"levelAboveThePrimarySpace", test::pidOf({level(0x640000, 256, 256, 8, 0xFFFFFFFF, 1, 0)}),
                  {0, 48u}, {0x660000, kNoLimit}},
        StartCase{"levelEndingInsideAPage", test::pidOf({level(0x600000, 64, 64, 8, 0xFFFFFFFF, 1, 0)}), {0, 48u},
                  {0x620000, kNoLimit}},
        StartCase{"absurdLevel",
                  test::pidOf({{56, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 16, 0, 0, 0, 0, 0, 0, 1, 0}}),
                  {0, 48u}, {0, 0u}}),
    test::ByLabel{});

struct BeginFailure {
    const char* label;
    // Puts the files of the case in place. The paths are passed in because the fixture's own
    // members are protected and out of reach for a lambda outside the class.
    std::function<void(UpdateFixture&, const fs::path& pid, const fs::path& swp)> prepare;
    bool withPackers;
};

class BeginFails : public UpdateFixture, public ::testing::WithParamInterface<BeginFailure> {};

// Except for the missing PID, the cases put one level in the PID, so an empty entry list
// afterwards shows that nothing of the failed start was kept.
TEST_P(BeginFails, AndLeavesTheDatabaseResetAndTheFilesAlone)
{
    GetParam().prepare(*this, pid, swp);
    TextureDatabase withoutPackers{UpdatePackerFactory{}};
    TextureDatabase& target = GetParam().withPackers ? db : withoutPackers;
    // Read after prepare and before the call, so the comparison at the end covers only what
    // BeginPidUpdate did.
    const Bytes pidBefore = test::fileBytes(pid);
    EXPECT_FALSE(target.BeginPidUpdate(pid, swp));
    EXPECT_FALSE(target.updating());
    EXPECT_TRUE(target.entries.empty());
    EXPECT_EQ(target.firstPacker, nullptr);
    EXPECT_EQ(test::fileBytes(pid), pidBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BeginFails,
    ::testing::Values(
        BeginFailure{"missingPid", [](UpdateFixture&, const fs::path&, const fs::path& s) { test::writeFile(s, {}); },
                     true},
        BeginFailure{"refusedPid",
                     [](UpdateFixture&, const fs::path& p, const fs::path& s) {
                         Bytes bytes = test::pidOf({level(0, 8, 8, 8, 0xFFFFFFFF, 1, 0)});
                         // Changes the first word of bytes that are otherwise well formed, so that
                         // word alone causes the refusal.
                         test::patchU32(bytes, 0, 303);
                         test::writeFile(p, bytes);
                         test::writeFile(s, {});
                     },
                     true},
        BeginFailure{"missingSwp",
                     [](UpdateFixture&, const fs::path& p, const fs::path&) {
                         test::writeFile(p, test::pidOf({level(0, 8, 8, 8, 0xFFFFFFFF, 1, 0)}));
                     },
                     true},
        BeginFailure{"noPackers",
                     [](UpdateFixture&, const fs::path& p, const fs::path& s) {
                         // Both files are in order here; the start fails only because the database
                         // was given no packer factory.
                         test::writeFile(p, test::pidOf({level(0, 8, 8, 8, 0xFFFFFFFF, 1, 0)}));
                         test::writeFile(s, {});
                     },
                     false}),
    test::ByLabel{});

}  // namespace
}  // namespace pondrel
