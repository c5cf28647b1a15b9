#pragma once
// One read of one scene container, shared by the sources of the scene reader: SceneReader.cpp
// (where the bytes come from, and the order of the steps), SceneReaderNames.cpp (header, name
// table, directory and the checks of sections), SceneReaderMeshes.cpp (meshes with their
// geometry, mapping and materials), SceneReaderValues.cpp (value tables) and
// SceneReaderInstances.cpp (instances). Private to level/: the interface is SceneReader.h.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "level/SceneFile.h"
#include "level/SceneFormat.h"
#include "level/SceneReader.h"
#include "platform/ByteIO.h"

namespace pondrel::scenereading {

// Where the container's bytes come from: a file through the expanding reader, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t length() const = 0;
    // Reads exactly `out.size()` bytes at `offset`; the caller has checked that they exist.
    virtual bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// "0x" and the word in hexadecimal, for messages.
std::string hex(std::uint32_t v);

// Value names of the value section by their index.
using ValueNames = std::unordered_map<std::uint32_t, std::string>;

// The records of the value section before they are linked into trees.
struct ValueRecords {
    std::vector<std::unique_ptr<Value>> values;
    std::vector<std::vector<std::uint32_t>> childIds;  // of the groups, by record id
    std::vector<std::uint64_t> offsets;                // in the file, for messages
    std::uint32_t size() const { return static_cast<std::uint32_t>(values.size()); }
};

// One read of one file. Each parse step returns false after recording the first problem.
class Reading {
public:
    Reading(ByteSource& source, SceneFile& scene, std::FILE* progress)
        : source_(source), scene_(scene), progress_(progress)
    {
    }

    bool run(SceneFileLayout* layout);
    // A level's SCN: the container, then the GRF path its Header section names.
    bool runLevelScn(LevelScn& scn);
    const std::string& error() const { return error_; }

private:
    bool fail(std::uint64_t offset, const std::string& what)
    {
        if (error_.empty())
            error_ = what + " (at byte offset " + std::to_string(offset) + ")";
        return false;
    }
    void progress(const char* line)
    {
        if (progress_ != nullptr)
            std::fputs(line, progress_);
    }

    bool readHeader();
    bool readNameTable();
    bool readDirectory();
    bool readMeshes();
    bool readMesh(std::size_t index);
    bool readKind1Geometry(Mesh& mesh, ByteReader in, const DirectoryEntry* mapping);
    bool readKind2Geometry(Mesh& mesh, ByteReader in, const DirectoryEntry* mapping);
    bool readKind1Mapping(Mesh& mesh, const DirectoryEntry& mapping);
    bool readMappingReference(Mesh& mesh, const DirectoryEntry& mapping);
    bool readMaterials(Mesh& mesh, std::uint32_t materialRef, std::uint64_t refOffset);
    bool readValues(const DirectoryEntry& section);
    bool readInstances(const DirectoryEntry& section);

    // The steps of readValues: the names, the records, then the links between them checked to
    // make trees, and the trees kept by the id of their roots.
    bool readValueNames(ByteReader& in, std::uint64_t sectionOffset, ValueNames& names);
    bool readValueRecords(ByteReader& in, const ValueNames& names, ValueRecords& records);
    bool readValueRecord(ByteReader& in, std::uint32_t r, const ValueNames& names, ValueRecords& records);
    bool findParents(const ValueRecords& records, std::vector<std::int64_t>& parent);
    bool measureDepths(const ValueRecords& records, const std::vector<std::int64_t>& parent,
                       std::uint64_t sectionOffset, std::vector<int>& depth);
    void keepTrees(ValueRecords& records, const std::vector<std::int64_t>& parent,
                   const std::vector<std::size_t>& treeSize);

    bool sectionBytes(const DirectoryEntry& entry, std::vector<std::uint8_t>& out);
    bool checkSection(const DirectoryEntry& entry);  // false (and the file refused) when it lies outside
    static std::vector<std::uint32_t> wordsOf(const std::vector<std::uint8_t>& bytes);
    // A section reference from inside a section: null for 0 (no section), a failure for an index
    // outside the directory.
    bool resolveReference(std::uint32_t reference, std::uint64_t at, const DirectoryEntry*& entry);
    // Counts a geometry, mapping or material section as read for a mesh. A section that another
    // mesh has read already is read again as a copy for this one; false (and the file refused)
    // once the copies hold more bytes than the file.
    bool useSection(const DirectoryEntry& section, std::uint64_t referenceAt);
    // The text of a handle; null when the name table has no such handle.
    const std::string* findName(std::uint32_t handle) const;
    std::string nameOf(std::uint32_t handle) const
    {
        const std::string* text = findName(handle);
        return text != nullptr ? *text : std::string();
    }
    void indexNames();

    ByteSource& source_;
    SceneFile& scene_;
    // Section buffers reused from mesh to mesh, one per kind of section, so that a section being
    // parsed is never overwritten by the read of the one it refers to.
    std::vector<std::uint8_t> meshScratch_, geometryScratch_, mappingScratch_, materialScratch_;
    std::vector<std::uint32_t> geometryWords_;
    std::FILE* progress_;
    std::string error_;

    FileHeader header_;
    std::vector<NameEntry> nameEntries_;
    // Handle to entry index. Writers number handles densely from a base, so a table by offset
    // from the smallest handle serves them; scattered handles go through a hash map.
    std::uint32_t firstHandle_ = 0;
    std::vector<std::int32_t> denseNames_;
    std::unordered_map<std::uint32_t, std::uint32_t> sparseNames_;
    std::vector<DirectoryEntry> directory_;
    std::vector<Mesh*> meshAtIndex_;
    std::vector<bool> sectionRead_;
    std::uint64_t copiedSectionBytes_ = 0;
    // Roots of the value section by record id, and what owns them until a mesh takes them.
    struct Root {
        Value* value;
        std::size_t owner;  // index in rootOwners_
        std::size_t values; // the values of its tree
    };
    std::size_t valueRecords_ = 0;
    std::size_t copiedValues_ = 0;
    std::unordered_map<std::uint32_t, Root> rootById_;
    std::vector<std::unique_ptr<Value>> rootOwners_;
};

}  // namespace pondrel::scenereading
