// Value tables, each written as its records, children before their groups, and the instances
// that name them.

#include "level/SceneWriting.h"

namespace pondrel::scenewriting {

namespace {

// A value that was never given a kind is written as a value without payload, so the file stays
// readable.
std::uint16_t storedKind(const Value& v)
{
    return isStoredValueType(static_cast<std::uint32_t>(v.kind)) ? static_cast<std::uint16_t>(v.kind)
                                                                 : static_cast<std::uint16_t>(ValueType::NoPayload);
}

// Adds one per value to its name's count and to the total: a group with two children both named
// "a" gives "a" 2 and the total 3.
void countValueNames(const Value& v, NameCounts& counts, std::uint32_t& total)
{
    ++counts[v.name];
    ++total;
    for (const auto& child : v.children)
        countValueNames(*child, counts, total);
}

// Post-order: every child, with its own subtree, before its group; ids in writing order.
void writeValueRecords(ByteWriter& s, Value& v, const NameCounts& nameIndex, std::int32_t& nextId)
{
    const bool group = storedKind(v) == static_cast<std::uint16_t>(ValueType::Group);
    if (group) {
        for (const auto& child : v.children)
            writeValueRecords(s, *child, nameIndex, nextId);
    }
    // Taken after the recursion, so a group with two plain children gets id 2 and they get 0 and
    // 1. The counter is shared by all tables, which keeps ids unique in the section.
    v.serialIndex = nextId++;
    s.u16(storedKind(v));
    s.u8(0);
    s.i32(v.serialIndex);
    s.u32(1);
    // By now the map holds each name's index, no longer its count; at() throws for a name that was
    // not counted.
    s.u32(nameIndex.at(v.name));
    s.zeros(12);
    switch (static_cast<ValueType>(storedKind(v))) {
    case ValueType::Bool:
        // The low byte alone decides: 0x02 is written as 1, 0x100 as 0.
        s.u8((v.scalar & 0xFF) != 0 ? 1 : 0);
        break;
    case ValueType::Int:
    case ValueType::Float:
        // Both kinds go out as the 32 bits held in scalar, with no conversion.
        s.u32(v.scalar);
        break;
    case ValueType::String:
        s.cstring(v.text);
        break;
    case ValueType::Group:
        s.u32(static_cast<std::uint32_t>(v.children.size()));
        for (const auto& child : v.children) {
            // Valid because the children were written, and so numbered, before this group.
            s.i32(child->serialIndex);
            s.u32(1);
        }
        break;
    default:
        break;
    }
    s.i32(v.serialIndex);
    s.u32(0);
}

}  // namespace

// Runs before writeInstances, which reads the ids collected in tableIds_. The section is written
// even when no mesh has a table.
void GrfWriting::writeValues(Output& out)
{
    out.beginSection(".valuetable", SectionType::ValueTable);
    std::vector<Mesh*> tables;
    for (const auto& mesh : scene_.meshes) {
        if (mesh->values && mesh->values->kind == ValueType::Group)
            tables.push_back(mesh.get());
    }
    // Names private to this section, indexed from 0 and separate from the file's name handles.
    // They are counted in a pass of their own because the name list and the total precede the
    // records.
    NameCounts valueNames;
    std::uint32_t total = 0;
    for (const Mesh* mesh : tables)
        countValueNames(*mesh->values, valueNames, total);

    ByteWriter s;
    s.zeros(6);
    s.u32(static_cast<std::uint32_t>(valueNames.size()));
    s.zeros(6);
    s.u32(static_cast<std::uint32_t>(valueNames.size()));
    std::uint32_t k = 0;
    for (auto& [name, count] : valueNames) {
        s.cstring(name);
        s.u32(k);
        s.u32(count);
        // The count has been written, so the entry is reused for the index that writeValueRecords
        // looks up.
        count = k++;
    }
    s.zeros(5);
    s.u32(total);
    s.zeros(5);
    s.u32(total);
    std::int32_t nextId = 0;
    for (Mesh* mesh : tables) {
        writeValueRecords(s, *mesh->values, valueNames, nextId);
        // The root is written last in its tree, so its id is the highest there: trees of 3 and 2
        // values have roots 2 and 4.
        tableIds_[mesh] = static_cast<std::uint32_t>(mesh->values->serialIndex);
    }
    out.endSection(s);
}

// Fills a region that must already have been reserved at regionOffset with exactly this size, and
// needs the meshes' section ids to be set.
void GrfWriting::writeInstances(Output& out, std::uint64_t regionOffset, std::uint32_t valueSectionId)
{
    ByteWriter r;
    r.u32(static_cast<std::uint32_t>(instances_.size()));
    for (const Instance* instance : instances_) {
        r.i32(instance->mesh->sectionId);
        r.u32(out.handle(instance->name));
        putVec3(r, instance->position);
        putVec3(r, instance->rotation);
        r.f32(instance->scale);
        const auto id = tableIds_.find(instance->mesh);
        r.u32(id != tableIds_.end() ? id->second : 0);
        // Id 0 can belong to a real table, so this flag tells it from a mesh without one.
        r.u32(id != tableIds_.end() ? 1 : 0);
    }
    r.u32(valueSectionId);
    out.overwriteAt(regionOffset, r);
}

}  // namespace pondrel::scenewriting
