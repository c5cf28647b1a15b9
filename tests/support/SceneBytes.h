/*
 * Collects names and sections in memory, and build() lays them out in one pass once their sizes
 * are known. Sections refer to each other by directory index, so the order of the section() calls
 * fixes the ids, and a section may name one that is added later. The value helpers append to a
 * Bytes whose result is handed to section() as data.
 */
#pragma once
// Scene container bytes (GRF, SCN) built section by section with the test byte builder.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/Bytes.h"

namespace pondrel::test {

// The id is the directory index with the top bit set: index 3 gives 0x80000003.
constexpr std::uint32_t sectionId(std::uint32_t index) { return index | 0x80000000u; }

// A container: sections in directory order, data right after the directory, names at the end.
class SceneBytes {
public:
    void name(std::uint32_t handle, const std::string& text, std::uint32_t useCount = 1)
    {
        names.push_back({handle, text, useCount});
    }
    // Returns the section's directory index.
    std::uint32_t section(std::uint32_t nameHandle, std::uint32_t type, std::vector<std::uint8_t> data)
    {
        sections.push_back({nameHandle, type, std::move(data)});
        return static_cast<std::uint32_t>(sections.size() - 1);
    }

    std::vector<std::uint8_t> build() const
    {
        Bytes body;
        std::vector<std::uint32_t> offsets;
        // The header takes 48 bytes and each directory entry 32. With two sections of 8 and 20
        // bytes, data starts at 112, the offsets are 112 and 120, and the names begin at 140.
        const std::size_t dataStart = 48 + 32 * sections.size();
        for (const auto& s : sections) {
            offsets.push_back(static_cast<std::uint32_t>(dataStart + body.data.size()));
            body.data.insert(body.data.end(), s.data.begin(), s.data.end());
        }
        // The stored length counts the closing zero, so "Crate" has length 6 and its entry fills
        // 18 bytes.
        Bytes table;
        for (const auto& n : names)
            table.u32(n.handle).u32(static_cast<std::uint32_t>(n.text.size() + 1)).u32(n.useCount).cstring(n.text);
        const auto nameTableOffset = static_cast<std::uint32_t>(dataStart + body.data.size());

        Bytes out;
        // Nine words and 12 zero bytes make up the 48 that dataStart counts on; a field added here
        // must change that sum too.
        out.u32(0x0ACEBABE)
            .u32(static_cast<std::uint32_t>(nameTableOffset + table.data.size()))
            .u32(static_cast<std::uint32_t>(sections.size()))
            .u32(static_cast<std::uint32_t>(names.size()))
            .u32(static_cast<std::uint32_t>(table.data.size()))
            .u32(nameTableOffset)
            .u32(0)
            .u32(12)
            .u32(10)
            .zeros(12);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            out.u32(sections[i].nameHandle).u32(0).u32(offsets[i]).u32(static_cast<std::uint32_t>(sections[i].data.size()));
            out.u32(0).u32(0).u32(sections[i].type).u32(sectionId(static_cast<std::uint32_t>(i)));
        }
        out.data.insert(out.data.end(), body.data.begin(), body.data.end());
        out.data.insert(out.data.end(), table.data.begin(), table.data.end());
        return out.data;
    }

    struct Name {
        std::uint32_t handle;
        std::string text;
        std::uint32_t useCount;
    };
    struct Section {
        std::uint32_t nameHandle;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };
    std::vector<Name> names;
    std::vector<Section> sections;
};

// Value records of the .valuetable section.
inline Bytes valueSectionHeader(const std::vector<std::pair<std::string, std::uint32_t>>& names, std::uint32_t records)
{
    // Both counts are written twice. The record count is taken from the caller and not checked
    // against the records appended afterwards.
    Bytes b;
    b.zeros(6).u32(static_cast<std::uint32_t>(names.size())).zeros(6).u32(static_cast<std::uint32_t>(names.size()));
    for (const auto& [text, index] : names)
        b.cstring(text).u32(index).u32(1);
    b.zeros(5).u32(records).zeros(5).u32(records);
    return b;
}

// The payload for the kind goes between this head and valueRecordTail, which must repeat the same
// id.
inline void valueRecordHead(Bytes& b, std::uint16_t kind, std::uint32_t id, std::uint32_t nameIndex)
{
    b.u16(kind).u8(0).u32(id).u32(1).u32(nameIndex).zeros(12);
}

inline void valueRecordTail(Bytes& b, std::uint32_t id) { b.u32(id).u32(0); }

}  // namespace pondrel::test
