#pragma once
// A level's textures live in three files that the game reads: the PID (the texture index: the
// palettes and one record per stored texture level), the SWP (the texture pages: raw pixel rows
// at byte offsets) and, for levels that have one, the SPZ (a compressed copy of the SWP whose
// first four bytes hold the size of the uncompressed SWP; nothing else of it is read or
// written). TextureDatabase is a PID in memory, and the update that brackets every change of the
// SWP: BeginPidUpdate ... EndPidUpdate.
//
// PID layout (little-endian): a 32-byte header, the palette records from offset 32, then the
// texture table of 56-byte records at the offset the header gives.
//
// Hostile files: a PID whose format number is not 304, whose header is cut short, or whose
// counts or offsets reach past the end of the file is refused as a whole, with an error naming
// the byte offset; the database is then empty with the default header words. Records are kept
// byte for byte, whatever they hold; a palette index out of range is never followed.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Result.h"
#include "textures/PagePacker.h"

namespace pondrel {

inline constexpr std::uint32_t kPidFormat = 304;
inline constexpr std::size_t kPidHeaderSize = 32;
inline constexpr std::size_t kTextureRecordSize = 56;
inline constexpr std::uint32_t kNoPalette = 0xFFFFFFFF;        // paletteIndex of a texture without one
inline constexpr std::uint32_t kNoPaletteHandle = 0xFFFFFFFF;  // handle of a palette that nothing has set
inline constexpr std::uint32_t kDefaultAvailablePrimary = 0x600000;

// Palette record: size word (16 + 4 x count, ignored when read), count, slotWord, the colours,
// tail word.
struct TexturePalette {
    // Each the 4 bytes of a BMP colour-table entry (blue, green, red, reserved) as a little-endian
    // word; their number is the record's count.
    std::vector<std::uint32_t> colours;
    std::uint32_t slotWord = 0;  // the second word of the palette's slot
    std::uint32_t tailWord = 0;  // kept as read; zero once the slots are stamped
    // Not in the record: the slot handle (top 12 bits) lives in the mip word of the records that
    // use the palette.
    std::uint32_t handle = kNoPaletteHandle;

    friend bool operator==(const TexturePalette&, const TexturePalette&) = default;
};

// Texture record: fourteen little-endian words, in this order.
struct TextureEntry {
    std::uint32_t size = kTextureRecordSize;
    std::uint32_t swpOffset = 0;      // SWP offset of the first pixel of the first row
    std::uint32_t width = 0;          // pixels per row
    std::uint32_t height = 0;         // rows
    std::uint32_t pitch = 0;          // bytes from one row to the next in the SWP (512 when we write it)
    std::uint32_t bitsPerPixel = 0;   // 8 or 16
    std::uint32_t averageColour = 0;  // 0x00RRGGBB of the opaque pixels
    std::uint32_t transparency = 0;   // 0 without an opacity map; 1 for a 16-bit paletted texture, else 8
    std::uint32_t paletted16 = 0;     // 16 for a 16-bit paletted (bump-mapped) texture
    std::uint32_t occlusion = 0;      // 0x2000000 when the texture occludes
    std::uint32_t paletteIndex = 0;   // index into the palettes, kNoPalette for none
    std::uint32_t reserved = 0;
    std::uint32_t textureId = 0;  // textureIdOf (TextureId.h); all mip levels of a texture carry the same
    // 0 for a texture's top level; for a lower mip level the palette handle (bits 20-31) OR
    // ((height x 1024) AND 0xFFF00) OR (width AND 0xFF).
    std::uint32_t mipWord = 0;

    friend bool operator==(const TextureEntry&, const TextureEntry&) = default;
};

// The packer marker record carries the state of firstPacker from one update to the next: the
// base of its first page and the number of regions (page halves) it holds.
TextureEntry packerMarkerRecord(std::uint32_t firstPageBase, std::uint32_t regionCount);
// Recognised only by width 123, pitch 123 and textureId 12345 together, and only as the last
// record of the table (see TextureDatabase::packerMarker).
bool hasPackerMarkerFields(const TextureEntry& entry);

class TextureDatabase {
public:
    // `makePacker` makes the two SWP allocators of an update (the page allocator unless a test
    // gives another); without one, BeginPidUpdate fails.
    explicit TextureDatabase(UpdatePackerFactory makePacker = makePagePacker);
    ~TextureDatabase();  // closes the SWP of an unfinished update; writes nothing
    TextureDatabase(const TextureDatabase&) = delete;
    TextureDatabase& operator=(const TextureDatabase&) = delete;

    std::string pidPath, swpPath;         // as given to BeginPidUpdate
    std::vector<TextureEntry> entries;    // the texture table in file order
    std::vector<TexturePalette> palettes; // the palette table in file order
    std::uint32_t availablePrimary = kDefaultAvailablePrimary;  // bytes of primary texture space in the SWP
    std::uint32_t usedPrimary = 0;                               // end of its used part
    // Present only during an update.
    std::unique_ptr<UpdatePacker> firstPacker, secondPacker;
    // The page of the texture whose mip levels are being stored, kept clear of its other levels.
    MipChainExclusion mipChain;

    // Clears the tables and header words, then reads the PID. An error when it cannot be opened
    // or is refused (see the file comment), saying why, with the byte offset.
    Result<> readPid(const std::filesystem::path& path);
    Result<> readPidBytes(std::span<const std::uint8_t> bytes);
    // Writes the whole index as a new file that replaces the old one only once it is complete on
    // disk. When it cannot be written, the old file is untouched.
    Result<> writePid(const std::filesystem::path& path);
    std::vector<std::uint8_t> pidBytes() const;  // what writePid writes

    // Index of the first palette with exactly these colours, appending one (slotWord 0, tail
    // word 0, handle 0) when there is none.
    std::uint32_t findOrAddPalette(std::span<const std::uint32_t> colours);

    // The last record, when it is the packer marker; null otherwise.
    const TextureEntry* packerMarker() const;

    // Starts an update: reads the PID, opens the SWP for reading and writing and sets up the two
    // allocators. An error when the PID cannot be read, the SWP cannot be opened or the allocators
    // cannot be set up; the database is then reset and nothing has been written.
    // `keepClear` are texture levels of older indexes that are kept (the level's backups): new
    // pixels are never written over them, so that such an index, put back, still describes
    // its textures.
    Result<> BeginPidUpdate(const std::filesystem::path& pid, const std::filesystem::path& swp,
                        std::span<const TextureEntry> keepClear = {});
    // Ends it: stamps the palette slots, leaves the packer marker, writes the PID, rounds the SWP
    // up to whole pages and, when `spz` is not empty, writes the SWP's length into the SPZ and
    // gives the SWP the SPZ's last-write time. Always ends in the reset state; an error when the PID
    // cannot be written (the old one stays) or the SWP or SPZ cannot be updated.
    Result<> EndPidUpdate(const std::filesystem::path& spz);
    bool updating() const { return swp_ != nullptr; }
    // Ends an update without saving it: the PID is not written, and the SWP is cut back to the
    // length it had when the update began, so that it matches the SPZ's size word again (a
    // mismatch makes the game expand the compressed copy over the pages). What was written
    // meanwhile inside that length lies where no index points. Ends in the reset state; an error
    // when the SWP could not be cut back.
    Result<> abandonUpdate();

    // Writes pixel rows into the SWP during an update (the page allocator's texture levels).
    bool writeSwp(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Writes `rows` rows of `rowBytes` bytes (taken one after another from `pixels`) at `offset`,
    // one row every `pitch` bytes, leaving the bytes between them as they are.
    Result<> writeSwpRows(std::uint64_t offset, std::uint32_t pitch, std::uint32_t rowBytes, std::uint32_t rows,
                      std::span<const std::uint8_t> pixels);

    // Closes the SWP if open, clears the tables, restores the default header words and discards
    // both allocators.
    void reset();

private:
    void clearTables();
    Error fail(const std::string& what);  // resets, and gives `what` as the error
    Result<> setUpPackers(std::span<const TextureEntry> keepClear);
    void stampPaletteSlots();
    bool roundSwpUp();
    Result<> writeSpzSize(const std::filesystem::path& spz);
    bool cutSwpBack();

    UpdatePackerFactory makePacker_;
    // Palettes by the hash of their colours, for findOrAddPalette.
    std::unordered_multimap<std::size_t, std::uint32_t> paletteIndex_;
    const std::vector<TexturePalette>* paletteIndexFor_ = nullptr;
    std::size_t paletteIndexSize_ = 0;
    std::FILE* swp_ = nullptr;
    std::uint64_t swpLengthAtBegin_ = 0;
};

}  // namespace pondrel
