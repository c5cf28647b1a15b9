#include "level/SceneWriter.h"

#include "level/SceneCheck.h"

#include <bit>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "level/FileStream.h"
#include "level/SceneFormat.h"
#include "platform/ByteIO.h"
#include "platform/SafeSave.h"

namespace pondrel {
namespace {

// Names ordered by unsigned byte-wise comparison, a proper prefix first: std::string's ordering.
using NameCounts = std::map<std::string, std::uint32_t>;

Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Meshes made in memory are not bound by a file's checks; an index outside its list reads as
// the zero vector rather than past the list.
template <typename T>
T at(const std::vector<T>& list, std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)] : T{};
}

void putVec3(ByteWriter& out, const Vec3& v)
{
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

// The unit normal of a face's plane. A face whose corners are collinear has no plane; it gets the
// zero vector (and so a plane distance of 0), which the readers ignore.
Vec3 planeNormal(const Mesh& mesh, const Face& face)
{
    const Vec3 p0 = at(mesh.positions, face.position[0]);
    const Vec3 n = cross(at(mesh.positions, face.position[1]) - p0, at(mesh.positions, face.position[2]) - p0);
    const float length = std::sqrt(dot(n, n));
    if (!(length > 0.0f) || !std::isfinite(length))
        return {};
    return {n.x / length, n.y / length, n.z / length};
}

void putBoundingBox(ByteWriter& out, const std::vector<Vec3>& positions)
{
    Vec3 lo, hi;
    if (!positions.empty())
        lo = hi = positions.front();
    for (const Vec3& p : positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Vec3 corners[8] = {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z},
                             {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}};
    for (const Vec3& c : corners)
        putVec3(out, c);
}

void putWords(ByteWriter& out, const std::vector<std::uint32_t>& words)
{
    for (std::uint32_t w : words)
        out.u32(w);
}

// A mesh with no materials, or with one whose colour map is empty, is drawn untextured.
bool hasNoMaterial(const Mesh& mesh)
{
    return mesh.materials.empty() || (mesh.materials.size() == 1 && mesh.materials[0].colourMap.empty());
}

// Without a mapping section, a reader takes a mesh for kind 2 when its geometry's second word is
// 1. A kind-1 mesh whose second word happens to be 1 (its prefix's y is that tiny float) keeps a
// mapping section, with an empty material section when it has no materials, so that it reads
// back as kind 1.
std::uint32_t secondGeometryWord(const Mesh& mesh)
{
    if (mesh.rawGeometry.size() > 1)
        return mesh.rawGeometry[1];
    return mesh.rawGeometry.empty() ? std::bit_cast<std::uint32_t>(mesh.geometryPrefix.y) : 0;
}

bool writesMapping(const Mesh& mesh)
{
    return !mesh.materials.empty() || (mesh.geometryKind == 1 && secondGeometryWord(mesh) == 1);
}

// One GRF or SCN being written: the output, its name table and its directory.
class Output {
public:
    explicit Output(std::FILE* file) : stream_(file) {}
    ~Output() { stream_.release(); }  // the SafeSave closes the file

    void assignHandles(NameCounts& names)
    {
        std::uint32_t handle = kFirstNameHandle;
        for (auto& [text, count] : names) {
            nameStore_.u32(handle);
            nameStore_.u32(static_cast<std::uint32_t>(text.size() + 1));
            nameStore_.u32(count);
            nameStore_.cstring(text);
            count = handle++;
        }
        nameCount_ = static_cast<std::uint32_t>(names.size());
        handles_ = &names;
    }

    void writePlaceholders(std::size_t sectionCount)
    {
        directory_.assign(sectionCount, DirectoryEntry{});
        ByteWriter zeros;
        zeros.zeros(kFileHeaderSize + sectionCount * kDirectoryEntrySize);
        put(zeros);
    }

    std::uint32_t handle(const std::string& name) const { return handles_->at(name); }

    std::uint32_t beginSection(const std::string& name, std::uint32_t type)
    {
        DirectoryEntry& entry = directory_.at(current_);
        entry.nameHandle = handle(name);
        entry.offset = static_cast<std::uint32_t>(position_);
        entry.type = type;
        entry.id = static_cast<std::uint32_t>(current_) | kSectionIdBit;
        return entry.id;
    }
    void endSection(const ByteWriter& content)
    {
        put(content);
        directory_.at(current_).size = static_cast<std::uint32_t>(content.size());
        ++current_;
    }
    std::uint32_t nextId() const { return static_cast<std::uint32_t>(current_) | kSectionIdBit; }
    std::uint64_t position() const { return position_; }

    void put(const ByteWriter& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
            ok_ = ok_ && stream_.write(bytes.bytes().data() + done, static_cast<std::int32_t>(chunk));
            done += chunk;
        }
        position_ += bytes.size();
        end_ = std::max(end_, position_);
    }
    void overwriteAt(std::uint64_t offset, const ByteWriter& bytes)
    {
        ok_ = ok_ && stream_.seek(static_cast<std::int32_t>(offset));
        position_ = offset;
        put(bytes);
        ok_ = ok_ && stream_.seek(static_cast<std::int32_t>(end_));
        position_ = end_;
    }

    // Appends the name table, then fills in the directory and the header.
    void finish()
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
        overwriteAt(kFileHeaderSize, directory);
        ByteWriter header;
        header.u32(kSceneMagic);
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

// Longest name a name-table entry holds: 256 bytes with its terminating zero.
bool nameFits(const std::string& name) { return name.size() + 1 <= kMaxNameLength; }

class GrfWriting {
public:
    GrfWriting(SceneFile& scene, std::FILE* progress) : scene_(scene), progress_(progress) {}

    std::string collectNames();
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

// Counts every use of every name, and picks the instances that can be written.
std::string GrfWriting::collectNames()
{
    if (std::string problem = findUnwritableData(scene_); !problem.empty())
        return problem;
    auto use = [this](const std::string& name) { ++names_[name]; };
    use(".header");
    use(".region");
    use(".valuetable");
    std::unordered_set<const Mesh*> written;
    for (const auto& mesh : scene_.meshes) {
        written.insert(mesh.get());
        use(".geometry");
        use(mesh->name);
        if (writesMapping(*mesh)) {
            use(".mapping");
            use(".material");
            for (const Material& m : mesh->materials) {
                use(m.colourMap);
                use(m.opacityMap);
                use(m.bumpMap);
            }
        }
    }
    // An instance can only name a mesh of this file.
    for (const auto& instance : scene_.instances) {
        if (instance->mesh != nullptr && written.count(instance->mesh) != 0) {
            instances_.push_back(instance.get());
            use(instance->name);
        }
    }
    // Longer names would make entries that neither the game nor the reader accepts.
    for (const auto& [name, count] : names_) {
        if (!nameFits(name))
            return "the name '" + name.substr(0, 40) + "...' is longer than 255 bytes";
    }
    return {};
}

bool GrfWriting::write(std::FILE* file)
{
    std::size_t sectionCount = 3;
    for (const auto& mesh : scene_.meshes)
        sectionCount += writesMapping(*mesh) ? 4 : 2;

    Output out(file);
    progress("Writing name table\n");
    out.assignHandles(names_);
    out.writePlaceholders(sectionCount);

    ByteWriter header;
    out.beginSection(".header", SectionType::Header);
    header.u32(kSceneMagic);
    header.u32(kHeaderSectionWord);
    out.endSection(header);

    const std::uint64_t regionOffset = out.position();
    out.beginSection(".region", SectionType::Region);
    ByteWriter region;
    region.zeros(4 + kInstanceRecordSize * instances_.size() + 4);
    out.endSection(region);

    progress("Writing meshes\n");
    for (const auto& mesh : scene_.meshes)
        writeMesh(out, *mesh);

    progress("Writing values\n");
    const std::uint32_t valueSectionId = out.nextId();
    writeValues(out);

    progress("Writing instances\n");
    writeInstances(out, regionOffset, valueSectionId);
    out.finish();
    return out.ok();
}

void GrfWriting::writeMesh(Output& out, Mesh& mesh)
{
    const std::uint32_t m = out.beginSection(mesh.name, SectionType::Mesh);
    mesh.sectionId = static_cast<std::int32_t>(m);
    ByteWriter section;
    section.u32(out.handle(mesh.name));
    section.u32(m + 1);
    section.u32(writesMapping(mesh) ? m + 2 : 0);
    section.zeros(16);
    out.endSection(section);

    if (mesh.geometryKind == 1)
        writeKind1Geometry(out, mesh, m);
    else
        writeKind2Geometry(out, mesh, m);
}

void GrfWriting::writeKind1Geometry(Output& out, const Mesh& mesh, std::uint32_t m)
{
    out.beginSection(".geometry", SectionType::Geometry);
    ByteWriter g;
    if (!mesh.rawGeometry.empty()) {
        putWords(g, mesh.rawGeometry);
    } else {
        const auto faceCount = static_cast<std::uint32_t>(mesh.faces.size());
        putVec3(g, mesh.geometryPrefix);
        g.u32(static_cast<std::uint32_t>(mesh.positions.size()));
        g.u32(faceCount);
        g.u32(3 * faceCount);
        g.u32(8);
        g.u32(mesh.colour.blue);
        g.u32(mesh.colour.green);
        g.u32(mesh.colour.red);
        for (const Vec3& p : mesh.positions)
            putVec3(g, p);
        for (const Face& f : mesh.faces)
            for (std::int32_t corner : f.position)
                g.i32(corner);
        for (const Face& f : mesh.faces)
            putVec3(g, planeNormal(mesh, f));
        for (const Face& f : mesh.faces)
            for (std::int32_t corner : f.normal)
                putVec3(g, at(mesh.normals, corner));
        putBoundingBox(g, mesh.positions);
    }
    out.endSection(g);
    if (writesMapping(mesh)) {
        writeKind1Mapping(out, mesh, m);
        writeMaterials(out, mesh);
    }
}

void GrfWriting::writeKind1Mapping(Output& out, const Mesh& mesh, std::uint32_t m)
{
    out.beginSection(".mapping", SectionType::Mapping);
    ByteWriter map;
    // A kept mapping shorter than its three leading words (reference, texture-coordinate count,
    // face count) is made anew: written back, it could be taken for a kind-2 mapping.
    if (!mesh.rawGeometry.empty() && mesh.rawMapping.size() >= 3) {
        map.u32(m + 3);
        for (std::size_t i = 1; i < mesh.rawMapping.size(); ++i)
            map.u32(mesh.rawMapping[i]);
    } else {
        const auto faceCount = static_cast<std::uint32_t>(mesh.faces.size());
        map.u32(m + 3);
        map.u32(static_cast<std::uint32_t>(mesh.texCoords.size()));
        map.u32(faceCount);
        if (!mesh.texCoords.empty()) {
            for (const Vec2& t : mesh.texCoords) {
                map.f32(t.u);
                map.f32(t.v);
            }
            for (const Face& f : mesh.faces)
                for (std::int32_t corner : f.texCoord)
                    map.i32(corner);
        } else {
            map.zeros(std::size_t{12} * faceCount);
        }
        for (const Face& f : mesh.faces)
            map.i32(f.material);
    }
    out.endSection(map);
}

void GrfWriting::writeKind2Geometry(Output& out, const Mesh& mesh, std::uint32_t m)
{
    const bool noMaterial = hasNoMaterial(mesh);
    out.beginSection(".geometry", SectionType::Geometry);
    ByteWriter g;
    if (!mesh.rawGeometry.empty()) {
        std::vector<std::uint32_t> words = mesh.rawGeometry;
        words[0] = noMaterial ? 0 : m + 3;
        if (words.size() > 1)
            words[1] = noMaterial ? 1 : 0;
        putWords(g, words);
    } else {
        const auto faceCount = static_cast<std::uint32_t>(mesh.faces.size());
        g.u32(noMaterial ? 0 : m + 3);
        g.u32(noMaterial ? 1 : 0);
        g.u32((std::uint32_t{mesh.colour.red} << 16) | (std::uint32_t{mesh.colour.green} << 8) | mesh.colour.blue);
        putVec3(g, mesh.geometryPrefix);
        g.u32(3 * faceCount);
        g.u32(3 * faceCount);
        g.u32(3 * faceCount);
        g.u32(8);
        g.u32(faceCount);
        // Every face gets three vertices of its own.
        for (const Face& f : mesh.faces)
            for (std::int32_t corner : f.position)
                putVec3(g, at(mesh.positions, corner));
        for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
            const Face& f = mesh.faces[i];
            for (int k = 0; k < 3; ++k) {
                g.u32(static_cast<std::uint32_t>(3 * i + k));
                putVec3(g, at(mesh.normals, f.normal[k]));
                const Vec2 t = mesh.texCoords.empty() ? Vec2{} : at(mesh.texCoords, f.texCoord[k]);
                g.f32(t.u);
                g.f32(t.v);
                g.u32(1);
                g.u32(0);
            }
        }
        for (std::uint32_t i = 0; i < 3 * faceCount; ++i)
            g.u32(i);
        for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
            const Face& f = mesh.faces[i];
            const Vec3 n = planeNormal(mesh, f);
            g.u32(3);
            g.u32(static_cast<std::uint32_t>(3 * i));
            putVec3(g, n);
            g.f32(-dot(n, at(mesh.positions, f.position[0])));
            g.i32(noMaterial ? 0 : f.material);
            g.i32(f.flags);
            g.u32(0);
            g.u32(0);
        }
        putBoundingBox(g, mesh.positions);
    }
    out.endSection(g);
    if (mesh.materials.empty())
        return;
    out.beginSection(".mapping", SectionType::Mapping);
    ByteWriter map;
    map.u32(m + 3);
    for (std::size_t i = 1; i < mesh.rawMapping.size(); ++i)
        map.u32(mesh.rawMapping[i]);
    out.endSection(map);
    writeMaterials(out, mesh);
}

void GrfWriting::writeMaterials(Output& out, const Mesh& mesh)
{
    out.beginSection(".material", SectionType::Material);
    ByteWriter s;
    s.u32(static_cast<std::uint32_t>(mesh.materials.size()));
    for (const Material& m : mesh.materials)
        s.u32(out.handle(m.colourMap));
    for (const Material& m : mesh.materials)
        s.u32(out.handle(m.opacityMap));
    for (const Material& m : mesh.materials)
        s.u32(out.handle(m.bumpMap));
    for (std::size_t i = 0; i < mesh.materials.size(); ++i) {
        s.u32(128);
        s.u32(128);
        s.u32(128);
    }
    for (std::uint32_t w : mesh.materialTail)
        s.u32(w);
    out.endSection(s);
}

// A value that was never given a kind is written as a value without payload, so the file stays
// readable.
std::uint16_t storedKind(const Value& v)
{
    return isStoredValueType(static_cast<std::uint32_t>(v.kind)) ? static_cast<std::uint16_t>(v.kind)
                                                                 : static_cast<std::uint16_t>(ValueType::NoPayload);
}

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
    v.serialIndex = nextId++;
    s.u16(storedKind(v));
    s.u8(0);
    s.i32(v.serialIndex);
    s.u32(1);
    s.u32(nameIndex.at(v.name));
    s.zeros(12);
    switch (static_cast<ValueType>(storedKind(v))) {
    case ValueType::Bool:
        s.u8((v.scalar & 0xFF) != 0 ? 1 : 0);
        break;
    case ValueType::Int:
    case ValueType::Float:
        s.u32(v.scalar);
        break;
    case ValueType::String:
        s.cstring(v.text);
        break;
    case ValueType::Group:
        s.u32(static_cast<std::uint32_t>(v.children.size()));
        for (const auto& child : v.children) {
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

void GrfWriting::writeValues(Output& out)
{
    out.beginSection(".valuetable", SectionType::ValueTable);
    std::vector<Mesh*> tables;
    for (const auto& mesh : scene_.meshes) {
        if (mesh->values && mesh->values->kind == ValueType::Group)
            tables.push_back(mesh.get());
    }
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
        count = k++;
    }
    s.zeros(5);
    s.u32(total);
    s.zeros(5);
    s.u32(total);
    std::int32_t nextId = 0;
    for (Mesh* mesh : tables) {
        writeValueRecords(s, *mesh->values, valueNames, nextId);
        tableIds_[mesh] = static_cast<std::uint32_t>(mesh->values->serialIndex);
    }
    out.endSection(s);
}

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
        r.u32(id != tableIds_.end() ? 1 : 0);
    }
    r.u32(valueSectionId);
    out.overwriteAt(regionOffset, r);
}

}  // namespace

bool SceneWriter::write(SceneFile& scene, const std::filesystem::path& path)
{
    error_.clear();
    GrfWriting writing(scene, progress_);
    if (std::string problem = writing.collectNames(); !problem.empty()) {
        error_ = problem;
        return false;
    }
    SafeSave save;
    if (!save.open(path)) {
        error_ = save.error();
        return false;
    }
    if (progress_ != nullptr)
        std::fprintf(progress_, "Saving: '%s'\n", path.c_str());
    if (!writing.write(save.file())) {
        error_ = "cannot write " + path.string();
        save.abandon();
        return false;
    }
    if (!save.commit()) {
        error_ = save.error();
        return false;
    }
    return true;
}

bool SceneWriter::writeLevelScn(const std::filesystem::path& scnPath, const std::string& grfPath)
{
    error_.clear();
    if (grfPath.size() > kMaxScnGrfPath) {
        error_ = "the GRF path is longer than the " + std::to_string(kMaxScnGrfPath) + " bytes an SCN file holds";
        return false;
    }
    SafeSave save;
    if (!save.open(scnPath)) {
        error_ = save.error();
        return false;
    }
    if (progress_ != nullptr) {
        std::fprintf(progress_, "Saving: '%s'\n", scnPath.c_str());
        std::fputs("Writing name table\n", progress_);
    }
    bool ok = false;
    {
        NameCounts names{{"Header", 1}};
        Output out(save.file());
        out.assignHandles(names);
        out.writePlaceholders(1);
        out.beginSection("Header", SectionType::SceneHeader);
        ByteWriter block;
        block.u8(22);
        block.zeros(3);
        block.cstring(grfPath);
        block.zeros(kScnBlockSize - block.size());
        out.endSection(block);
        out.finish();
        ok = out.ok();
    }
    if (!ok) {
        error_ = "cannot write " + scnPath.string();
        save.abandon();
        return false;
    }
    if (!save.commit()) {
        error_ = save.error();
        return false;
    }
    return true;
}

}  // namespace pondrel
