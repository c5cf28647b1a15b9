#pragma once
// The scene container format shared by GRF and SCN files:
//   FileHeader (48 bytes) | directory: sectionCount x DirectoryEntry (32 bytes) | section data |
//   name table: NameEntry records (handle, length with the zero, use count, text)
// Sections refer to one another by id: the directory index with bit 31 set. Readers keep the low
// 28 bits of a reference; a reference of 0 means "none".

#include <cstdint>
#include <string>
#include <vector>

namespace pondrel {

constexpr std::uint32_t kSceneMagic = 0x0ACEBABE;
constexpr std::uint32_t kHeaderSectionWord = 0x8000000F;
constexpr std::size_t kFileHeaderSize = 48;
constexpr std::size_t kDirectoryEntrySize = 32;
constexpr std::size_t kInstanceRecordSize = 44;
constexpr std::uint32_t kFirstNameHandle = 0xA00000;
constexpr std::uint32_t kSectionIdBit = 0x80000000u;
constexpr std::uint32_t kSectionIndexMask = 0x0FFFFFFFu;
// The game keeps names in buffers of 256 bytes, the terminating zero included.
constexpr std::uint32_t kMaxNameLength = 256;

namespace SectionType {
constexpr std::uint32_t Header = 1;
constexpr std::uint32_t Region = 2;
constexpr std::uint32_t Mesh = 4;
constexpr std::uint32_t Geometry = 8;
constexpr std::uint32_t Mapping = 0x10;
constexpr std::uint32_t Material = 0x20;
constexpr std::uint32_t ValueTable = 0x2000;
constexpr std::uint32_t SceneHeader = 0x80000000u;
}  // namespace SectionType

struct FileHeader {
    std::uint32_t magic = 0;
    std::uint32_t fileSize = 0;
    std::uint32_t sectionCount = 0;
    std::uint32_t nameCount = 0;
    std::uint32_t nameTableSize = 0;
    std::uint32_t nameTableOffset = 0;
};

struct DirectoryEntry {
    std::uint32_t nameHandle = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t id = 0;
};

struct NameEntry {
    std::uint32_t handle = 0;
    std::string text;
    std::uint32_t useCount = 0;
};

// What a file holds besides the scene itself, for the tools that show a file as it is.
struct SceneFileLayout {
    FileHeader header;
    std::vector<DirectoryEntry> sections;
    std::vector<NameEntry> names;  // in file order, duplicates included
};

}  // namespace pondrel
