/*
 * Turns the bytes of a PID into tables and back, and hands out palettes by their colours. Reading
 * runs from the header to the palettes and then the texture records, all into a temporary that is
 * moved into the database only once everything has parsed; the palette handles are then worked out
 * from the records. Writing builds the whole file in memory and fills in the texture table's
 * offset once the palettes are laid down. The palette search keeps its own hash index beside the
 * public tables, so clearing the tables also drops that index.
 */
#include "textures/TextureDatabase.h"

#include <unordered_map>

#include <algorithm>

#include "platform/ByteIO.h"
#include "platform/FileBytes.h"
#include "platform/SafeSave.h"

namespace pondrel {
namespace {

// Header words, by offset.
constexpr std::size_t kTableOffsetField = 8;
// The two count offsets serve only to say in an error where the bad number stands; the table
// offset above is also patched when writing.
constexpr std::size_t kTextureCountField = 12;
constexpr std::size_t kPaletteCountField = 20;
constexpr std::uint32_t kHeaderConstant = 16;  // written as the game's files have it; never read
// A palette record without colours: size, count, slot word and tail word.
constexpr std::size_t kEmptyPaletteRecordSize = 16;

// These three values together are the marker's signature: packerMarkerRecord writes them and
// hasPackerMarkerFields tests them, so both must use the same ones.
constexpr std::uint32_t kMarkerWidth = 123;
constexpr std::uint32_t kMarkerPitch = 123;
constexpr std::uint32_t kMarkerTextureId = 12345;

// The 12 bits of a mip word that hold the palette handle; the 20 below them describe the level's
// size.
constexpr std::uint32_t kHandleBits = 0xFFF00000;

// The result is false in every case, so that a parser can fill in the error and leave in one
// return statement.
bool fail(std::string& error, std::uint64_t offset, const std::string& what)
{
    error = what + " (at byte offset " + std::to_string(offset) + ")";
    return false;
}

// What parsePid fills while it reads. A file refused halfway leaves its partial tables here and
// not in the database.
struct PidContents {
    std::vector<TexturePalette> palettes;
    std::vector<TextureEntry> entries;
    std::uint32_t availablePrimary = 0;
    std::uint32_t usedPrimary = 0;
};

// Palette records follow one another from the end of the header; each is as long as its own
// count says (its size word is not trusted).
bool readPalettes(std::span<const std::uint8_t> bytes, std::uint32_t count, std::vector<TexturePalette>& palettes,
                  std::string& error)
{
    ByteReader in(bytes);
    in.seek(kPidHeaderSize);
    // Tested before the resize below, so that a nonsense count cannot ask for a huge table. It
    // assumes records without colours, the smallest there can be, so each record still needs its
    // own checks in the loop.
    if (!in.fits(count, kEmptyPaletteRecordSize))
        return fail(error, kPaletteCountField,
                    "the " + std::to_string(count) + " palette records do not fit in the " +
                        std::to_string(in.remaining()) + " bytes after the header");
    palettes.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        TexturePalette& palette = palettes[i];
        const std::size_t at = in.position();
        in.u32();  // record size
        const std::uint32_t colours = in.u32();
        palette.slotWord = in.u32();
        // Can still happen after the check above, when the colours of earlier palettes have used
        // up the bytes counted on for this one.
        if (in.overrun())
            return fail(error, at, "palette " + std::to_string(i) + " is cut short by the end of the file");
        // Worked out in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
        // pass. The extra 4 bytes are the tail word, so the reads below need no check of their
        // own.
        if (std::uint64_t{colours} * 4 + 4 > in.remaining())
            return fail(error, at + 4,
                        "palette " + std::to_string(i) + " holds " + std::to_string(colours) + " colours, more than the " +
                            std::to_string(in.remaining()) + " bytes left in the file");
        palette.colours.resize(colours);
        for (std::uint32_t& colour : palette.colours)
            colour = in.u32();
        palette.tailWord = in.u32();
    }
    return true;
}

bool readTextures(std::span<const std::uint8_t> bytes, std::uint32_t tableOffset, std::uint32_t count,
                  std::vector<TextureEntry>& entries, std::string& error)
{
    ByteReader in(bytes);
    // The table is found by the header's offset alone; it need not start where the palettes end.
    if (!in.seek(tableOffset))
        return fail(error, kTableOffsetField,
                    "the texture table offset " + std::to_string(tableOffset) + " is past the end of the file (" +
                        std::to_string(bytes.size()) + " bytes)");
    // Once this holds, every record lies within the file, and the words below are read without
    // further checks.
    if (!in.fits(count, kTextureRecordSize))
        return fail(error, kTextureCountField,
                    "the " + std::to_string(count) + " texture records from byte offset " + std::to_string(tableOffset) +
                        " reach past the end of the file (" + std::to_string(bytes.size()) + " bytes)");
    entries.resize(count);
    for (TextureEntry& e : entries) {
        // The order of these reads is the file's layout, and writeEntry must list the same fields
        // in the same order.
        e.size = in.u32();
        e.swpOffset = in.u32();
        e.width = in.u32();
        e.height = in.u32();
        e.pitch = in.u32();
        e.bitsPerPixel = in.u32();
        e.averageColour = in.u32();
        e.transparency = in.u32();
        e.paletted16 = in.u32();
        e.occlusion = in.u32();
        e.paletteIndex = in.u32();
        e.reserved = in.u32();
        e.textureId = in.u32();
        e.mipWord = in.u32();
    }
    return true;
}

bool parsePid(std::span<const std::uint8_t> bytes, PidContents& out, std::string& error)
{
    if (bytes.size() < kPidHeaderSize)
        return fail(error, 0,
                    "the file is shorter than the 32-byte header of a texture index (" + std::to_string(bytes.size()) +
                        " bytes)");
    ByteReader header(bytes);
    const std::uint32_t format = header.u32();
    if (format != kPidFormat)
        return fail(error, 0, "not a texture index: the format number is " + std::to_string(format) + ", not 304");
    header.u32();  // the constant 16
    const std::uint32_t tableOffset = header.u32();
    const std::uint32_t textureCount = header.u32();
    header.u32();  // the palette table offset: palettes are always read from the end of the header
    const std::uint32_t paletteCount = header.u32();
    out.availablePrimary = header.u32();
    out.usedPrimary = header.u32();
    // The palettes are read first, and a failure there skips the texture table, so the error names
    // the first problem met.
    return readPalettes(bytes, paletteCount, out.palettes, error) &&
           readTextures(bytes, tableOffset, textureCount, out.entries, error);
}

// The handle of a palette is not in its record: the first record in file order that uses the
// palette at a lower mip level (a non-zero mip word) carries it in its top 12 bits.
void assignPaletteHandles(std::vector<TexturePalette>& palettes, const std::vector<TextureEntry>& entries)
{
    // The handles start out unset, so that the loop below can tell the first record that supplies
    // one from later ones.
    for (TexturePalette& palette : palettes)
        palette.handle = kNoPaletteHandle;
    for (const TextureEntry& e : entries) {
        // Top levels have a mip word of 0 and so carry no handle. The range test keeps the
        // records' unchecked palette indices from reaching outside the table.
        if (e.paletteIndex == kNoPalette || e.mipWord == 0 || e.paletteIndex >= palettes.size())
            continue;
        TexturePalette& palette = palettes[e.paletteIndex];
        // For example, the 64 x 64 level with mip word 0x00310040 gives the handle 0x00300000:
        // 0x10000 is 64 x 1024 and 0x40 is the width.
        if (palette.handle == kNoPaletteHandle)
            palette.handle = e.mipWord & kHandleBits;
    }
}

void writeEntry(ByteWriter& out, const TextureEntry& e)
{
    for (std::uint32_t word : {e.size, e.swpOffset, e.width, e.height, e.pitch, e.bitsPerPixel, e.averageColour,
                               e.transparency, e.paletted16, e.occlusion, e.paletteIndex, e.reserved, e.textureId,
                               e.mipWord})
        out.u32(word);
}

}  // namespace

// The changing values travel in ordinary fields, the page base in swpOffset and the region count
// in height. The fields not set here keep the defaults of TextureEntry.
TextureEntry packerMarkerRecord(std::uint32_t firstPageBase, std::uint32_t regionCount)
{
    TextureEntry marker;
    marker.swpOffset = firstPageBase;
    marker.width = kMarkerWidth;
    marker.height = regionCount;
    marker.pitch = kMarkerPitch;
    marker.textureId = kMarkerTextureId;
    return marker;
}

bool hasPackerMarkerFields(const TextureEntry& entry)
{
    return entry.width == kMarkerWidth && entry.pitch == kMarkerPitch && entry.textureId == kMarkerTextureId;
}

TextureDatabase::TextureDatabase(UpdatePackerFactory makePacker) : makePacker_(std::move(makePacker)) {}

TextureDatabase::~TextureDatabase()
{
    if (swp_ != nullptr)
        std::fclose(swp_);
}

// Touches neither the open SWP nor the packers, so a PID can be read without disturbing them;
// reset does the full job.
void TextureDatabase::clearTables()
{
    entries.clear();
    palettes.clear();
    paletteIndexFor_ = nullptr;  // the palette index is made anew for the next table
    availablePrimary = kDefaultAvailablePrimary;
    usedPrimary = 0;
}

void TextureDatabase::reset()
{
    if (swp_ != nullptr) {
        std::fclose(swp_);
        // updating() and the destructor go by this pointer, so it must not outlive the closed
        // file.
        swp_ = nullptr;
    }
    clearTables();
    firstPacker.reset();
    secondPacker.reset();
    mipChain = {};
}

// Discards the state of an update before giving the error, so that a caller can return the result
// directly.
Error TextureDatabase::fail(const std::string& what)
{
    reset();
    return Error(what);
}

Result<> TextureDatabase::readPid(const std::filesystem::path& path)
{
    const std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    if (!bytes) {
        // readPidBytes is not reached on this path, so the old tables have to be cleared here.
        clearTables();
        const Result<> readable = canReadFile(path);
        return Error("cannot open " + path.string() + ": " +
                         (readable ? std::string("it could not be read whole") : readable.message()),
                     0, path);
    }
    // The parser knows only bytes, so its message is wrapped again to attach the path.
    Result<> read = readPidBytes(*bytes);
    if (!read)
        return Error(read.error().message(), 0, path);
    return read;
}

Result<> TextureDatabase::readPidBytes(std::span<const std::uint8_t> bytes)
{
    // Cleared before parsing, so a refused file leaves empty tables and the default header words,
    // not the previous index.
    clearTables();
    PidContents contents;
    if (std::string problem; !parsePid(bytes, contents, problem))
        return Error(problem);
    entries = std::move(contents.entries);
    palettes = std::move(contents.palettes);
    availablePrimary = contents.availablePrimary;
    usedPrimary = contents.usedPrimary;
    // Needs both tables in place, since the handles come from the records' mip words.
    assignPaletteHandles(palettes, entries);
    return {};
}

// Lays the file out without gaps whatever the layout it was read from, with the size words and
// offsets computed afresh. Palette handles are not written as such; they survive only in the
// records' mip words.
std::vector<std::uint8_t> TextureDatabase::pidBytes() const
{
    ByteWriter out;
    out.u32(kPidFormat);
    out.u32(kHeaderConstant);
    out.u32(0);  // the texture table offset, known once the palettes are written
    out.u32(static_cast<std::uint32_t>(entries.size()));
    out.u32(static_cast<std::uint32_t>(kPidHeaderSize));
    out.u32(static_cast<std::uint32_t>(palettes.size()));
    out.u32(availablePrimary);
    out.u32(usedPrimary);
    for (const TexturePalette& palette : palettes) {
        const auto count = static_cast<std::uint32_t>(palette.colours.size());
        // A palette of 256 colours gives 16 + 4 x 256 = 1040; if it is the only one, the texture
        // table starts at 32 + 1040 = 1072.
        out.u32(static_cast<std::uint32_t>(kEmptyPaletteRecordSize) + 4 * count);
        out.u32(count);
        out.u32(palette.slotWord);
        for (std::uint32_t colour : palette.colours)
            out.u32(colour);
        out.u32(palette.tailWord);
    }
    // Must come after the last palette and before the first record, while the size written so far
    // is exactly where the table starts.
    out.patchU32(kTableOffsetField, static_cast<std::uint32_t>(out.size()));
    out.reserve(out.size() + entries.size() * kTextureRecordSize);
    for (const TextureEntry& e : entries)
        writeEntry(out, e);
    return std::move(out.bytes());
}

Result<> TextureDatabase::writePid(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = pidBytes();
    return saveFileWhole(path, bytes.data(), bytes.size());
}

namespace {

// Depends on the order and number of the colours: the single colour 5 gives (1 x 1000003) XOR 5 =
// 1000006. Overflow merely wraps, and equal hashes are harmless because findOrAddPalette compares
// the colours themselves.
std::size_t hashColours(std::span<const std::uint32_t> colours)
{
    std::size_t h = colours.size();
    for (std::uint32_t c : colours)
        h = h * 1000003u ^ c;
    return h;
}

}  // namespace

// The first palette with these colours, found through an index by the colours' hash (a level
// with thousands of textures would otherwise compare every new palette with all the others).
// The index follows the table as long as palettes are only added here; when the table was
// changed otherwise (read, reset, replaced), it is made anew.
std::uint32_t TextureDatabase::findOrAddPalette(std::span<const std::uint32_t> colours)
{
    // The table counts as unchanged while both its address and its number of palettes are the ones
    // last indexed.
    if (paletteIndexFor_ != &palettes || paletteIndexSize_ != palettes.size()) {
        paletteIndex_.clear();
        for (std::size_t i = 0; i < palettes.size(); ++i)
            paletteIndex_.emplace(hashColours(palettes[i].colours), static_cast<std::uint32_t>(i));
        paletteIndexFor_ = &palettes;
        paletteIndexSize_ = palettes.size();
    }
    const std::size_t hash = hashColours(colours);
    // UINT32_MAX stands for no match yet. Entries with equal hashes come in no useful order, so
    // the whole range is searched for the lowest index: with equal palettes at 3 and 7, the answer
    // is 3.
    std::uint32_t first = UINT32_MAX;
    for (auto [it, end] = paletteIndex_.equal_range(hash); it != end; ++it) {
        if (it->second < palettes.size() && it->second < first && std::ranges::equal(palettes[it->second].colours, colours))
            first = it->second;
    }
    if (first != UINT32_MAX)
        return first;
    TexturePalette added;
    added.colours.assign(colours.begin(), colours.end());
    // Zero instead of the unset value, whose top bits would otherwise end up in the mip words
    // built from this handle.
    added.handle = 0;
    palettes.push_back(std::move(added));
    const auto index = static_cast<std::uint32_t>(palettes.size() - 1);
    paletteIndex_.emplace(hash, index);
    // Index and size move on together with the table, so that the next call does not rebuild
    // everything.
    paletteIndexSize_ = palettes.size();
    return index;
}

// The pointer refers into entries, so adding or removing records can invalidate it.
const TextureEntry* TextureDatabase::packerMarker() const
{
    if (entries.empty() || !hasPackerMarkerFields(entries.back()))
        return nullptr;
    return &entries.back();
}

}  // namespace pondrel
