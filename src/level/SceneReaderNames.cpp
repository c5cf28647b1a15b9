// The container around the sections: the file header, the name table, the directory, and the
// checks that every section and every reference to one stays inside the file.

#include "level/SceneReading.h"

#include <algorithm>
#include <cstring>

namespace pondrel::scenereading {

std::string hex(std::uint32_t v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", v);
    return buffer;
}

bool Reading::readHeader()
{
    std::uint8_t bytes[kFileHeaderSize];
    if (source_.length() < kFileHeaderSize || !source_.readAt(0, bytes))
        return fail(0, "the file is shorter than its 48-byte header");
    ByteReader in(bytes);
    header_.magic = in.u32();
    header_.fileSize = in.u32();
    header_.sectionCount = in.u32();
    header_.nameCount = in.u32();
    header_.nameTableSize = in.u32();
    header_.nameTableOffset = in.u32();
    if (header_.magic != kSceneMagic)
        return fail(0, "not a scene file: the first word is " + hex(header_.magic) + ", not 0xACEBABE");
    return true;
}

bool Reading::readNameTable()
{
    progress("Reading name table\n");
    const std::uint64_t offset = header_.nameTableOffset;
    if (offset > source_.length())
        return fail(20, "the name table offset " + std::to_string(offset) + " is past the end of the file");
    // The name table's own size word is not trusted; the table runs at most to the end of the
    // file, and its entries are at most 12 + 256 bytes each.
    const std::uint64_t most = std::uint64_t{header_.nameCount} * (12 + kMaxNameLength);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(source_.length() - offset, most)));
    if (!source_.readAt(offset, bytes))
        return fail(offset, "cannot read the name table");
    ByteReader in(bytes, offset);
    if (!in.fits(header_.nameCount, 12))
        return fail(12, "the header's name count " + std::to_string(header_.nameCount) +
                            " is more than the name table can hold");
    // Reserved for what a file of ordinary size holds; a larger count grows the table as the
    // entries are actually read.
    nameEntries_.reserve(std::min<std::uint32_t>(header_.nameCount, 1u << 16));
    for (std::uint32_t i = 0; i < header_.nameCount; ++i) {
        const std::uint64_t at = in.fileOffset();
        NameEntry entry;
        entry.handle = in.u32();
        const std::uint32_t length = in.u32();
        entry.useCount = in.u32();
        if (in.overrun())
            return fail(at, "name entry " + std::to_string(i) + " runs past the end of the file");
        // Longer names than the game's 256-byte buffers are refused: no writer that follows
        // the format makes them, and the game could not hold them.
        if (length > kMaxNameLength)
            return fail(at, "name entry " + std::to_string(i) + " is " + std::to_string(length) +
                                " bytes long, more than 256");
        const std::span<const std::uint8_t> text = in.take(length);
        if (in.overrun())
            return fail(at, "name entry " + std::to_string(i) + " runs past the end of the file");
        const void* zero = std::memchr(text.data(), 0, text.size());
        const std::size_t textLength =
            zero == nullptr ? text.size() : static_cast<const std::uint8_t*>(zero) - text.data();
        // 256 bytes without a zero among them leave no room for the end of the name.
        if (textLength >= kMaxNameLength)
            return fail(at, "name entry " + std::to_string(i) + " holds a name of 256 bytes with no end");
        entry.text.assign(reinterpret_cast<const char*>(text.data()), textLength);
        nameEntries_.push_back(std::move(entry));
    }
    indexNames();
    return true;
}

void Reading::indexNames()
{
    if (nameEntries_.empty())
        return;
    std::uint32_t low = UINT32_MAX, high = 0;
    for (const NameEntry& e : nameEntries_) {
        low = std::min(low, e.handle);
        high = std::max(high, e.handle);
    }
    const bool dense = std::uint64_t{high} - low < 2 * std::uint64_t{nameEntries_.size()} + 64;
    firstHandle_ = low;
    if (dense)
        denseNames_.assign(std::size_t{high} - low + 1, -1);
    // A later entry with the same handle replaces the text of an earlier one.
    for (std::size_t i = 0; i < nameEntries_.size(); ++i) {
        if (dense)
            denseNames_[nameEntries_[i].handle - low] = static_cast<std::int32_t>(i);
        else
            sparseNames_[nameEntries_[i].handle] = static_cast<std::uint32_t>(i);
    }
}

const std::string* Reading::findName(std::uint32_t handle) const
{
    if (!denseNames_.empty()) {
        if (handle < firstHandle_ || handle - firstHandle_ >= denseNames_.size())
            return nullptr;
        const std::int32_t index = denseNames_[handle - firstHandle_];
        return index < 0 ? nullptr : &nameEntries_[static_cast<std::size_t>(index)].text;
    }
    const auto it = sparseNames_.find(handle);
    return it == sparseNames_.end() ? nullptr : &nameEntries_[it->second].text;
}

bool Reading::readDirectory()
{
    progress("Reading data dir\n");
    const std::uint64_t available = source_.length() - kFileHeaderSize;
    if (header_.sectionCount > available / kDirectoryEntrySize)
        return fail(8, "the header's section count " + std::to_string(header_.sectionCount) +
                           " is more than the file can hold");
    std::vector<std::uint8_t> bytes(header_.sectionCount * kDirectoryEntrySize);
    if (!source_.readAt(kFileHeaderSize, bytes))
        return fail(kFileHeaderSize, "cannot read the data directory");
    ByteReader in(bytes, kFileHeaderSize);
    directory_.resize(header_.sectionCount);
    for (DirectoryEntry& entry : directory_) {
        entry.nameHandle = in.u32();
        in.skip(4);
        entry.offset = in.u32();
        entry.size = in.u32();
        in.skip(8);
        entry.type = in.u32();
        entry.id = in.u32();
    }
    meshAtIndex_.assign(directory_.size(), nullptr);
    sectionRead_.assign(directory_.size(), false);
    return true;
}

bool Reading::checkSection(const DirectoryEntry& entry)
{
    const std::uint64_t index = static_cast<std::uint64_t>(&entry - directory_.data());
    const std::uint64_t at = kFileHeaderSize + index * kDirectoryEntrySize;
    if (entry.offset > source_.length() || entry.size > source_.length() - entry.offset)
        return fail(at, "section " + std::to_string(index) + " (offset " + std::to_string(entry.offset) +
                            ", size " + std::to_string(entry.size) + ") reaches past the end of the file");
    return true;
}

bool Reading::sectionBytes(const DirectoryEntry& entry, std::vector<std::uint8_t>& out)
{
    const std::uint64_t index = static_cast<std::uint64_t>(&entry - directory_.data());
    if (!checkSection(entry))
        return false;
    out.resize(entry.size);
    if (!source_.readAt(entry.offset, out))
        return fail(entry.offset, "cannot read section " + std::to_string(index));
    return true;
}

std::vector<std::uint32_t> Reading::wordsOf(const std::vector<std::uint8_t>& bytes)
{
    // Kept as whole words: bytes beyond the last whole word are not part of it.
    std::vector<std::uint32_t> words(bytes.size() / 4);
    if constexpr (std::endian::native == std::endian::little) {
        if (!words.empty())
            std::memcpy(words.data(), bytes.data(), words.size() * 4);
    } else {
        ByteReader in(bytes);
        for (std::uint32_t& word : words)
            word = in.u32();
    }
    return words;
}

bool Reading::resolveReference(std::uint32_t reference, std::uint64_t at, const DirectoryEntry*& entry)
{
    entry = nullptr;
    if (reference == 0)
        return true;
    const std::uint32_t index = reference & kSectionIndexMask;
    if (index >= directory_.size())
        return fail(at, "section reference " + hex(reference) + " names no section of the directory");
    entry = &directory_[index];
    return true;
}

// The format lets meshes share a geometry, mapping or material section; every mesh owns its data,
// so each further mesh gets a copy. The copies may together hold no more bytes than the file
// itself, so that a small file cannot ask for endless copies (a mesh's data in memory is at most a
// small multiple of its sections' bytes).
bool Reading::useSection(const DirectoryEntry& section, std::uint64_t referenceAt)
{
    const auto index = static_cast<std::size_t>(&section - directory_.data());
    if (!sectionRead_[index]) {
        sectionRead_[index] = true;
        return true;
    }
    copiedSectionBytes_ += section.size;
    if (copiedSectionBytes_ > source_.length())
        return fail(referenceAt, "sections are shared by more meshes than the file can hold");
    return true;
}

}  // namespace pondrel::scenereading
