// Value tables: the .valuetable section holds a list of value names, then value records in which
// groups list their children by record id. The records are linked into trees, whose roots the
// instances name by id (SceneReaderInstances.cpp).

#include "level/SceneReading.h"

#include <algorithm>

namespace pondrel::scenereading {

bool Reading::readValues(const DirectoryEntry& section)
{
    std::vector<std::uint8_t> bytes;
    if (!sectionBytes(section, bytes))
        return false;
    ByteReader in(bytes, section.offset);
    ValueNames names;
    ValueRecords records;
    std::vector<std::int64_t> parent;
    std::vector<int> depth;
    if (!readValueNames(in, section.offset, names) || !readValueRecords(in, names, records) ||
        !findParents(records, parent) || !measureDepths(records, parent, section.offset, depth))
        return false;

    // Tree sizes, children before their groups: a value's parent always has a smaller depth.
    std::vector<std::uint32_t> byDepth(records.size());
    for (std::uint32_t r = 0; r < records.size(); ++r)
        byDepth[r] = r;
    std::sort(byDepth.begin(), byDepth.end(), [&](std::uint32_t a, std::uint32_t b) { return depth[a] > depth[b]; });
    std::vector<std::size_t> treeSize(records.size(), 1);
    for (std::uint32_t r : byDepth) {
        if (parent[r] != -1)
            treeSize[static_cast<std::size_t>(parent[r])] += treeSize[r];
    }
    valueRecords_ = records.size();
    keepTrees(records, parent, treeSize);
    return true;
}

bool Reading::readValueNames(ByteReader& in, std::uint64_t sectionOffset, ValueNames& names)
{
    in.skip(6);
    const std::uint32_t nameCount = in.u32();
    in.skip(10);
    // Each name entry is at least a zero byte and two words.
    if (!in.fits(nameCount, 9))
        return fail(sectionOffset + 6, "the value section's name count " + std::to_string(nameCount) +
                                           " is more than the section can hold");
    for (std::uint32_t k = 0; k < nameCount; ++k) {
        const std::uint64_t at = in.fileOffset();
        std::string name = in.cstring();
        const std::uint32_t index = in.u32();
        in.skip(4);
        if (in.overrun())
            return fail(at, "value name " + std::to_string(k) + " runs past the end of its section");
        names[index] = std::move(name);
    }
    return true;
}

bool Reading::readValueRecords(ByteReader& in, const ValueNames& names, ValueRecords& records)
{
    in.skip(5);
    const std::uint32_t recordCount = in.u32();
    in.skip(9);
    if (in.overrun())
        return fail(in.fileOffset(), "the value section ends before its value count");
    // The smallest record (a value without payload) is 35 bytes.
    if (!in.fits(recordCount, 35))
        return fail(in.fileOffset(), "the value section's value count " + std::to_string(recordCount) +
                                         " is more than the section can hold");
    records.values.resize(recordCount);
    records.childIds.resize(recordCount);
    records.offsets.resize(recordCount);
    for (std::uint32_t r = 0; r < recordCount; ++r) {
        if (!readValueRecord(in, r, names, records))
            return false;
    }
    return true;
}

bool Reading::readValueRecord(ByteReader& in, std::uint32_t r, const ValueNames& names, ValueRecords& records)
{
    const std::uint64_t at = records.offsets[r] = in.fileOffset();
    const std::uint16_t kind = in.u16();
    in.skip(1);
    const std::uint32_t id = in.u32();
    in.skip(4);
    const std::uint32_t nameIndex = in.u32();
    in.skip(12);
    if (!isStoredValueType(kind))
        return fail(at, "value record " + std::to_string(r) + " has the unknown kind " + std::to_string(kind));
    auto value = std::make_unique<Value>(static_cast<ValueType>(kind), std::string());
    if (auto it = names.find(nameIndex); it != names.end())
        value->name = it->second;
    value->serialIndex = static_cast<std::int32_t>(id);
    switch (value->kind) {
    case ValueType::Bool:
        value->scalar = in.u8() != 0 ? 1 : 0;
        break;
    case ValueType::Int:
    case ValueType::Float:
        value->scalar = in.u32();
        break;
    case ValueType::String:
        value->text = in.cstring();
        break;
    case ValueType::Group: {
        const std::uint32_t children = in.u32();
        if (!in.fits(children, 8))
            return fail(at, "value group " + std::to_string(r) + " lists " + std::to_string(children) +
                                " children, more than its section holds");
        records.childIds[r].resize(children);
        for (std::uint32_t& child : records.childIds[r]) {
            child = in.u32();
            in.skip(4);
        }
        break;
    }
    default:
        break;
    }
    in.skip(8);
    if (in.overrun())
        return fail(at, "value record " + std::to_string(r) + " runs past the end of its section");
    records.values[r] = std::move(value);
    return true;
}

// Every value belongs to at most one group and never to itself or its own descendants: a value
// shared by two groups, or a loop of groups, is refused rather than copied or cut.
bool Reading::findParents(const ValueRecords& records, std::vector<std::int64_t>& parent)
{
    parent.assign(records.size(), -1);
    for (std::uint32_t g = 0; g < records.size(); ++g) {
        for (std::uint32_t child : records.childIds[g]) {
            if (child >= records.size())
                return fail(records.offsets[g], "value group " + std::to_string(g) + " lists child " +
                                                    std::to_string(child) + " of " + std::to_string(records.size()));
            if (parent[child] != -1 || child == g)
                return fail(records.offsets[g], "value " + std::to_string(child) +
                                                    " is listed as a child more than once or of itself");
            parent[child] = g;
        }
    }
    return true;
}

// Depth from the roots; a value that no root reaches is part of a loop.
bool Reading::measureDepths(const ValueRecords& records, const std::vector<std::int64_t>& parent,
                            std::uint64_t sectionOffset, std::vector<int>& depth)
{
    depth.assign(records.size(), 0);
    std::vector<std::uint32_t> pending;
    for (std::uint32_t r = 0; r < records.size(); ++r) {
        if (parent[r] == -1) {
            depth[r] = 1;
            pending.push_back(r);
        }
    }
    std::size_t reached = 0;
    while (!pending.empty()) {
        const std::uint32_t r = pending.back();
        pending.pop_back();
        ++reached;
        for (std::uint32_t child : records.childIds[r]) {
            depth[child] = depth[r] + 1;
            if (depth[child] > kMaxValueDepth)
                return fail(records.offsets[child], "values are nested more than " + std::to_string(kMaxValueDepth) +
                                                        " levels deep");
            pending.push_back(child);
        }
    }
    if (reached != records.size())
        return fail(sectionOffset, "value groups contain one another in a loop");
    return true;
}

void Reading::keepTrees(ValueRecords& records, const std::vector<std::int64_t>& parent,
                        const std::vector<std::size_t>& treeSize)
{
    // Groups are linked through plain pointers: a group may already sit inside its own parent.
    std::vector<Value*> valueAt(records.size());
    for (std::uint32_t r = 0; r < records.size(); ++r)
        valueAt[r] = records.values[r].get();
    for (std::uint32_t g = 0; g < records.size(); ++g) {
        for (std::uint32_t child : records.childIds[g])
            valueAt[g]->children.push_back(std::move(records.values[child]));
    }
    for (std::uint32_t r = 0; r < records.size(); ++r) {
        if (parent[r] != -1)
            continue;
        Value* root = records.values[r].get();
        // The first root with an id wins.
        rootById_.emplace(static_cast<std::uint32_t>(root->serialIndex), Root{root, rootOwners_.size(), treeSize[r]});
        rootOwners_.push_back(std::move(records.values[r]));
    }
}

}  // namespace pondrel::scenereading
