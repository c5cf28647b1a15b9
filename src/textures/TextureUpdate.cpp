// The update that brackets every change of a level's texture pages: BeginPidUpdate reads the
// index, opens the SWP and sets up the two allocators; EndPidUpdate saves everything.

#include <algorithm>
#include <limits>

#include "platform/ByteIO.h"
#include "platform/FileSystem.h"
#include "platform/SafeSave.h"
#include "textures/PaletteSlots.h"
#include "textures/TextureDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace pondrel {
namespace {

constexpr std::uint64_t kPage = kSwpPageSize;
constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << 32;  // SWP offsets are 32-bit words
constexpr std::uint32_t kNoPrimaryLimit = 0xFFFFFFFF;         // availablePrimary of "all of it"
constexpr std::uint32_t kHandleBits = 0xFFF00000;
constexpr std::uint32_t kPageWidth = 512;

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t roundUpToPage(std::uint64_t length) { return saturatingAdd(length, kPage - 1) / kPage * kPage; }

std::uint64_t rowBytesOf(const TextureEntry& e) { return std::uint64_t{e.width} * e.bitsPerPixel / 8; }

// One past the last byte of a record's pixels: swpOffset + (height - 1) x pitch + row bytes. A
// record without rows takes no space. Saturates instead of wrapping for absurd records.
std::uint64_t recordEnd(const TextureEntry& e)
{
    if (e.height == 0)
        return e.swpOffset;
    const std::uint64_t rows = std::uint64_t{e.height - 1} * e.pitch;
    return saturatingAdd(saturatingAdd(e.swpOffset, rows), rowBytesOf(e));
}

// The pages that fit between `start` and the end of the primary space: (availablePrimary -
// start) / 128 KB, rounded toward zero; no limit when the primary space is all of the SWP.
//
// Where no whole page fits, the count is zero or less, and a page limit of zero or less would
// mean "no limit": firstPacker would grow past the primary space into the pages of secondPacker
// (this update's or a previous one's) and write over their pixels. Such a packer gets a limit of
// zero pages instead: it has no room, and a texture that needs it ends in "Ran out of texture
// space" rather than over another texture.
std::optional<std::uint32_t> primaryPageLimit(std::uint32_t availablePrimary, std::uint64_t start)
{
    if (availablePrimary == kNoPrimaryLimit)
        return std::nullopt;
    const std::int64_t pages =
        (static_cast<std::int64_t>(availablePrimary) - static_cast<std::int64_t>(start)) / static_cast<std::int64_t>(kPage);
    return pages > 0 ? static_cast<std::uint32_t>(pages) : 0u;
}

std::uint64_t fileLength(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long length = std::ftell(file);
    return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

}  // namespace

Result<> TextureDatabase::BeginPidUpdate(const std::filesystem::path& pid, const std::filesystem::path& swp,
                                         std::span<const TextureEntry> keepClear)
{
    reset();
    if (const Result<> read = readPid(pid); !read)
        return fail("cannot read the texture index " + pid.string() + ": " + read.message());
    const Result<int> fd = openRegularFile(swp, O_RDWR);
    std::string why = fd.message();
    swp_ = fd ? ::fdopen(*fd, "r+b") : nullptr;
    if (swp_ == nullptr) {
        if (fd) {
            why = std::strerror(errno);
            ::close(*fd);
        }
        return fail("cannot open the texture pages " + swp.string() + " for reading and writing: " + why);
    }
    swpLengthAtBegin_ = fileLength(swp_);
    pidPath = pid.string();
    swpPath = swp.string();
    return setUpPackers(keepClear);
}

// firstPacker continues where the previous update left it (the packer marker record, which is
// taken out of the table) or starts at the first whole page after the used primary space;
// secondPacker starts at the first whole page after every stored level and the primary space.
Result<> TextureDatabase::setUpPackers(std::span<const TextureEntry> keepClear)
{
    if (!makePacker_)
        return fail("no allocator of texture space has been given to the texture database");
    std::uint64_t start = roundUpToPage(usedPrimary);
    std::optional<std::uint32_t> markerRegions;
    if (const TextureEntry* marker = packerMarker()) {
        start = marker->swpOffset;
        markerRegions = marker->height;
        entries.pop_back();
    }
    if (start >= kOffsetLimit)
        return fail("the used primary texture space (" + std::to_string(usedPrimary) +
                    " bytes) leaves no page within the 32-bit offsets of the texture pages");
    firstPacker = makePacker_({static_cast<std::uint32_t>(start), primaryPageLimit(availablePrimary, start)}, mipChain);
    if (firstPacker == nullptr)
        return fail("the allocators of texture space could not be made");

    // The levels this index stores and those of kept older indexes are both kept clear of.
    std::vector<TextureEntry> occupied = entries;
    occupied.insert(occupied.end(), keepClear.begin(), keepClear.end());
    std::vector<StoredLevel> stored;
    stored.reserve(occupied.size());
    for (const TextureEntry& e : occupied) {
        if (e.height > 0 && rowBytesOf(e) > 0 && !hasPackerMarkerFields(e))
            stored.push_back({e.swpOffset, static_cast<std::uint32_t>(std::min<std::uint64_t>(rowBytesOf(e), kPageWidth)),
                              e.height, e.bitsPerPixel});
    }
    firstPacker->keepClearOf(stored);

    if (markerRegions) {
        // The pages of the previous update come back as far as the SWP or a stored level reaches:
        // a page beyond both holds nothing yet, and is added again at the same offset when it is
        // needed. (The page limit bounds how many a hostile marker can ask for.)
        std::uint64_t reached = fileLength(swp_);
        for (const TextureEntry& e : entries)
            reached = std::max(reached, recordEnd(e));
        const std::uint64_t swpEnd = roundUpToPage(reached);
        while (firstPacker->regionCount() < *markerRegions && firstPacker->nextPageOffset() < swpEnd &&
               firstPacker->addPage()) {
        }
        // A row longer than a page is wide is nothing any tool writes; only a page's width of
        // each such row is marked.
        for (const StoredLevel& level : stored)
            firstPacker->markStoredLevel(level.offset, level.rowBytes, level.rows, level.bitsPerPixel);
    }

    std::uint64_t top = availablePrimary;
    for (const TextureEntry& e : occupied)
        if (!hasPackerMarkerFields(e))
            top = std::max(top, recordEnd(e));
    top = roundUpToPage(top);
    // Above the last 32-bit page there is no room: secondPacker then refuses every page.
    const PackerStart second = top <= kOffsetLimit - kPage ? PackerStart{static_cast<std::uint32_t>(top), std::nullopt}
                                                           : PackerStart{0, 0u};
    secondPacker = makePacker_(second, mipChain);
    if (secondPacker == nullptr)
        return fail("the allocators of texture space could not be made");
    return {};
}

// Palette i takes slot i mod 98; every lower mip level of a paletted texture carries its
// palette's handle in the top 12 bits of its mip word.
void TextureDatabase::stampPaletteSlots()
{
    for (std::size_t i = 0; i < palettes.size(); ++i) {
        const PaletteSlot& slot = PaletteSlots[i % PaletteSlots.size()];
        palettes[i].handle = slot.handle;
        palettes[i].slotWord = slot.secondWord;
        palettes[i].tailWord = 0;
    }
    for (TextureEntry& e : entries) {
        if (e.paletteIndex == kNoPalette || e.mipWord == 0 || e.paletteIndex >= palettes.size())
            continue;
        e.mipWord = (e.mipWord & ~kHandleBits) | palettes[e.paletteIndex].handle;
    }
}

// The SWP's length is kept a multiple of a page. Its byte at R - 1 (R the length rounded up) is
// read and written back; where the file was shorter the read finds nothing, the file grows to R
// bytes, the added bytes read as zero and the last one is 0xFF.
bool TextureDatabase::roundSwpUp()
{
    if (std::fflush(swp_) != 0)
        return false;
    const std::uint64_t length = fileLength(swp_);
    const std::uint64_t rounded = roundUpToPage(length);
    if (rounded == 0)
        return true;
    const auto last = static_cast<long>(rounded - 1);
    std::uint8_t byte = 0xFF;
    if (rounded == length && (std::fseek(swp_, last, SEEK_SET) != 0 || std::fread(&byte, 1, 1, swp_) != 1))
        return false;
    return std::fseek(swp_, last, SEEK_SET) == 0 && std::fwrite(&byte, 1, 1, swp_) == 1 && std::fflush(swp_) == 0;
}

// Only the SPZ's first word, the length of the uncompressed SWP, is ours; the rest is the game's
// compressed copy and stays as it is.
Result<> TextureDatabase::writeSpzSize(const std::filesystem::path& spz)
{
    const std::uint64_t length = fileLength(swp_);
    const Result<int> fd = openRegularFile(spz, O_RDWR);
    if (!fd)
        return fd.error();
    std::FILE* file = ::fdopen(*fd, "r+b");
    if (file == nullptr) {
        const int cause = errno;
        ::close(*fd);
        return Error::system(cause, spz);
    }
    ByteWriter word;
    word.u32(static_cast<std::uint32_t>(length));
    Result<> done = std::fwrite(word.bytes().data(), 1, word.size(), file) == word.size()
                        ? flushToDisk(file)
                        : Result<>(Error::system(errno, spz));
    if (std::fclose(file) != 0 && done)
        done = Error::system(errno, spz);
    return done;
}

Result<> TextureDatabase::EndPidUpdate(const std::filesystem::path& spz)
{
    if (!updating() || firstPacker == nullptr)
        return fail("no texture update is in progress");
    stampPaletteSlots();
    if (const std::size_t regions = firstPacker->regionCount(); regions > 0)
        entries.push_back(packerMarkerRecord(firstPacker->regionBase(0), static_cast<std::uint32_t>(regions)));
    usedPrimary = firstPacker->nextPageOffset();

    // The order of the writes keeps the level loadable wherever they stop. First the pages are
    // complete, whole pages long and on the disk; then the compressed pages' size word names
    // that length (a size word that disagrees with the pages would make the game expand its
    // compressed copy over them); only then does the index, replaced whole, refer to the new
    // pixels. Stopped before the index, the old index still describes every texture it names,
    // since new pixels only ever go to space it does not use.
    // A failure before the size word is written cuts the pages back to the length that word names.
    if (const Result<> flushed = roundSwpUp() ? flushToDisk(swp_) : Result<>(Error::system(errno)); !flushed) {
        cutSwpBack();
        return fail("cannot write the texture pages " + swpPath + ": " + flushed.message());
    }
    const bool withSpz = !spz.empty();
    if (withSpz) {
        if (const Result<> sized = writeSpzSize(spz); !sized) {
            cutSwpBack();
            return fail("cannot open the compressed texture pages " + spz.string() + " to write their size: " +
                        sized.message());
        }
    }
    const bool closed = std::fclose(swp_) == 0;
    swp_ = nullptr;
    if (!closed)
        return fail("cannot write the texture pages " + swpPath);
    // The pair leaves the update with one last-write time, the SPZ's.
    if (withSpz) {
        if (const auto time = lastWriteTime(spz))
            (void)setLastWriteTime(swpPath, *time);
    }
    if (const Result<> written = writePid(pidPath); !written)
        return fail("cannot write the texture index " + pidPath + ": " + written.message());
    reset();
    return {};
}

bool TextureDatabase::cutSwpBack()
{
    if (swp_ == nullptr)
        return true;
    std::fflush(swp_);
    return ::ftruncate(::fileno(swp_), static_cast<off_t>(swpLengthAtBegin_)) == 0 && ::fsync(::fileno(swp_)) == 0;
}

Result<> TextureDatabase::abandonUpdate()
{
    const bool cut = cutSwpBack();
    const int why = cut ? 0 : errno;
    const std::string swp = swpPath;
    reset();
    if (!cut)
        return Error("cannot cut the texture pages " + swp + " back to their length", why, swp);
    return {};
}

// A level's rows interleave with other pixels at the pitch; they are written as one block: the
// bytes between the rows are read and written back unchanged, so one read and one write serve
// the whole level instead of a seek and a write per row.
Result<> TextureDatabase::writeSwpRows(std::uint64_t offset, std::uint32_t pitch, std::uint32_t rowBytes,
                                       std::uint32_t rows, std::span<const std::uint8_t> pixels)
{
    if (swp_ == nullptr)
        return Error("no texture update is in progress");
    if (pixels.size() < std::uint64_t{rows} * rowBytes || rowBytes > pitch)
        return Error("the rows do not fit their pitch");
    if (rows == 0)
        return {};
    const std::uint64_t span = std::uint64_t{rows - 1} * pitch + rowBytes;
    if (offset + span > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return Error("the rows lie beyond the largest offset of a file", 0, swpPath);
    if (std::fflush(swp_) != 0)
        return Error::system(errno, swpPath);
    const int fd = ::fileno(swp_);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(span));
    for (std::size_t done = 0; done < block.size();) {
        const ssize_t n = ::pread(fd, block.data() + done, block.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Error::system(errno, swpPath);
        if (n == 0)
            break;  // past the end of the SWP: the block grows it, zero between the rows
        done += static_cast<std::size_t>(n);
    }
    for (std::uint32_t r = 0; r < rows; ++r)
        std::copy_n(pixels.data() + std::size_t{r} * rowBytes, rowBytes, block.data() + std::size_t{r} * pitch);
    for (std::size_t done = 0; done < block.size();) {
        const ssize_t n = ::pwrite(fd, block.data() + done, block.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Error::system(n < 0 ? errno : ENOSPC, swpPath);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

bool TextureDatabase::writeSwp(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (swp_ == nullptr || offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()))
        return false;
    return std::fseek(swp_, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fwrite(bytes.data(), 1, bytes.size(), swp_) == bytes.size();
}

}  // namespace pondrel
