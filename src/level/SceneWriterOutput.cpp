// The container around the sections: sections written one after another behind room for the
// header and the directory, then the name table, then the directory and the header filled in.

#include "level/SceneWriting.h"

#include <algorithm>

namespace pondrel::scenewriting {

// Keeps a pointer to the caller's map rather than a copy, so the map must outlive every later call
// of handle() and stay unchanged.
void Output::assignHandles(NameCounts& names)
{
    std::uint32_t handle = kFirstNameHandle;
    for (auto& [text, count] : names) {
        nameStore_.u32(handle);
        nameStore_.u32(static_cast<std::uint32_t>(text.size() + 1));
        nameStore_.u32(count);
        nameStore_.cstring(text);
        // The use count is already in the record above, so its slot can now hold the handle that
        // handle() looks up.
        count = handle++;
    }
    nameCount_ = static_cast<std::uint32_t>(names.size());
    handles_ = &names;
}

void Output::writePlaceholders(std::size_t sectionCount)
{
    // Fixes how many sections may follow: beginSection indexes with at(), which throws once
    // current_ reaches this size.
    directory_.assign(sectionCount, DirectoryEntry{});
    ByteWriter zeros;
    zeros.zeros(kFileHeaderSize + sectionCount * kDirectoryEntrySize);
    put(zeros);
}

std::uint32_t Output::beginSection(const std::string& name, std::uint32_t type)
{
    DirectoryEntry& entry = directory_.at(current_);
    entry.nameHandle = handle(name);
    // The content is not written yet, so position_ is where it will start, provided nothing is put
    // before endSection.
    entry.offset = static_cast<std::uint32_t>(position_);
    entry.type = type;
    entry.id = static_cast<std::uint32_t>(current_) | kSectionIdBit;
    return entry.id;
}

void Output::endSection(const ByteWriter& content)
{
    put(content);
    directory_.at(current_).size = static_cast<std::uint32_t>(content.size());
    // Advancing here, not in beginSection, keeps nextId() equal to the open section's id until it
    // ends.
    ++current_;
}

void Output::put(const ByteWriter& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The stream takes a signed 32-bit length, so 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        ok_ = ok_ && stream_.write(bytes.bytes().data() + done, static_cast<std::int32_t>(chunk));
        done += chunk;
    }
    position_ += bytes.size();
    // Rewriting earlier bytes leaves end_ alone; it grows when a write passes the old end.
    end_ = std::max(end_, position_);
}

void Output::overwriteAt(std::uint64_t offset, const ByteWriter& bytes)
{
    ok_ = ok_ && stream_.seek(static_cast<std::int32_t>(offset));
    position_ = offset;
    put(bytes);
    // Back to the end, so that the next put appends instead of running over what follows the
    // patch.
    ok_ = ok_ && stream_.seek(static_cast<std::int32_t>(end_));
    position_ = end_;
}

void Output::finish()
{
    const std::uint64_t nameTableOffset = end_;
    put(nameStore_);
    ByteWriter directory;
    for (const DirectoryEntry& e : directory_) {
        directory.u32(e.nameHandle);
        directory.u32(0);
        directory.u32(e.offset);
        directory.u32(e.size);
        directory.u32(0);
        directory.u32(0);
        directory.u32(e.type);
        directory.u32(e.id);
    }
    // Eight 32-bit fields make 32 bytes an entry, which must agree with the room reserved by
    // writePlaceholders.
    overwriteAt(kFileHeaderSize, directory);
    ByteWriter header;
    header.u32(kSceneMagic);
    // The name table is already appended, so end_ is the final file size.
    header.u32(static_cast<std::uint32_t>(end_));
    header.u32(static_cast<std::uint32_t>(directory_.size()));
    header.u32(nameCount_);
    header.u32(static_cast<std::uint32_t>(nameStore_.size()));
    header.u32(static_cast<std::uint32_t>(nameTableOffset));
    header.u32(0);
    header.u32(12);
    header.u32(10);
    header.zeros(12);
    overwriteAt(0, header);
}

}  // namespace pondrel::scenewriting
