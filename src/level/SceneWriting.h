#pragma once
// One write of a scene container, shared by the sources of the scene writer: SceneWriter.cpp (the
// names of the file, the order of the sections, and the safe save around them),
// SceneWriterOutput.cpp (the container: name table, directory and header), SceneWriterMeshes.cpp
// (meshes with their geometry, mapping and materials) and SceneWriterValues.cpp (value tables and
// instances). Private to level/: the interface is SceneWriter.h.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "level/FileStream.h"
#include "level/SceneFile.h"
#include "level/SceneFormat.h"
#include "platform/ByteIO.h"
#include "platform/Result.h"

namespace pondrel::scenewriting {

// Names ordered by unsigned byte-wise comparison, a proper prefix first: std::string's ordering.
using NameCounts = std::map<std::string, std::uint32_t>;

void putVec3(ByteWriter& out, const Vec3& v);

// Whether a mesh is written with a mapping and a material section.
bool writesMapping(const Mesh& mesh);

// One GRF or SCN being written: the output, its name table and its directory.
class Output {
public:
    explicit Output(std::FILE* file) : stream_(file) {}
    ~Output() { stream_.release(); }  // the SafeSave closes the file

    // Numbers the names from the first handle in their order and keeps their table; each count
    // becomes the name's handle.
    void assignHandles(NameCounts& names);

    // Room for the header and a directory of `sectionCount` entries, filled in by `finish`.
    void writePlaceholders(std::size_t sectionCount);

    std::uint32_t handle(const std::string& name) const { return handles_->at(name); }

    // Starts the next section of the directory; its id.
    std::uint32_t beginSection(const std::string& name, std::uint32_t type);
    void endSection(const ByteWriter& content);
    std::uint32_t nextId() const { return static_cast<std::uint32_t>(current_) | kSectionIdBit; }
    std::uint64_t position() const { return position_; }

    void put(const ByteWriter& bytes);
    void overwriteAt(std::uint64_t offset, const ByteWriter& bytes);

    // Appends the name table, then fills in the directory and the header.
    void finish();

    // False once any write or seek failed, or once the file outgrew the 32-bit offsets of the
    // format.
    bool ok() const { return ok_ && end_ <= INT32_MAX; }

private:
    StdioFileStream stream_;
    ByteWriter nameStore_;
    std::uint32_t nameCount_ = 0;
    const NameCounts* handles_ = nullptr;
    std::vector<DirectoryEntry> directory_;
    std::size_t current_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t end_ = 0;
    bool ok_ = true;
};

class GrfWriting {
public:
    GrfWriting(SceneFile& scene, std::FILE* progress) : scene_(scene), progress_(progress) {}

    Result<> collectNames();
    bool write(std::FILE* file);

private:
    void progress(const char* line)
    {
        if (progress_ != nullptr)
            std::fputs(line, progress_);
    }
    void writeMesh(Output& out, Mesh& mesh);
    void writeKind1Geometry(Output& out, const Mesh& mesh, std::uint32_t m);
    void writeKind2Geometry(Output& out, const Mesh& mesh, std::uint32_t m);
    void writeKind1Mapping(Output& out, const Mesh& mesh, std::uint32_t m);
    void writeMaterials(Output& out, const Mesh& mesh);
    void writeValues(Output& out);
    void writeInstances(Output& out, std::uint64_t regionOffset, std::uint32_t valueSectionId);

    SceneFile& scene_;
    std::FILE* progress_;
    NameCounts names_;
    std::vector<const Instance*> instances_;
    std::unordered_map<const Mesh*, std::uint32_t> tableIds_;
};

}  // namespace pondrel::scenewriting
