#include "level/SceneReader.h"

#include <new>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <unordered_map>
#include <vector>

#include "level/FileStream.h"
#include "platform/ByteIO.h"

namespace pondrel {
namespace {

// Where the container's bytes come from: a file through the expanding reader, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t length() const = 0;
    // Reads exactly `out.size()` bytes at `offset`; the caller has checked that they exist.
    virtual bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class StreamSource final : public ByteSource {
public:
    explicit StreamSource(ExpandingFileStream& stream) : stream_(stream) {}
    std::uint64_t length() const override { return static_cast<std::uint64_t>(stream_.contentLength()); }
    bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        return offset <= INT32_MAX && stream_.seek(static_cast<std::int32_t>(offset)) &&
               stream_.readExactly(out.data(), out.size());
    }

private:
    ExpandingFileStream& stream_;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t length() const override { return size_; }
    bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        if (offset > size_ || out.size() > size_ - offset)
            return false;
        if (!out.empty())
            std::memcpy(out.data(), data_ + offset, out.size());
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

std::string hex(std::uint32_t v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", v);
    return buffer;
}

// One read of one file. Each parse step returns false after recording the first problem.
class Reading {
public:
    Reading(ByteSource& source, SceneFile& scene, std::FILE* progress)
        : source_(source), scene_(scene), progress_(progress)
    {
    }

    bool run(SceneFileLayout* layout);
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

    bool sectionBytes(const DirectoryEntry& entry, std::vector<std::uint8_t>& out);
    bool checkSection(const DirectoryEntry& entry);  // false (and the file refused) when it lies outside
    static std::vector<std::uint32_t> wordsOf(const std::vector<std::uint8_t>& bytes);
    // A section reference from inside a section: null for 0 (no section), a failure for an index
    // outside the directory.
    bool resolveReference(std::uint32_t reference, std::uint64_t at, const DirectoryEntry*& entry);
    // Marks a geometry, mapping or material section as read for a mesh; false (and the file
    // refused) when another mesh has read it already.
    bool claimSection(const DirectoryEntry& section, std::uint64_t referenceAt);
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
    std::vector<bool> sectionClaimed_;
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

bool Reading::run(SceneFileLayout* layout)
{
    if (!readHeader() || !readNameTable() || !readDirectory())
        return false;
    if (layout != nullptr) {
        layout->header = header_;
        layout->sections = directory_;
        layout->names = nameEntries_;
    }
    if (!readMeshes())
        return false;

    // If several entries have the type, the last one in the directory counts.
    const DirectoryEntry* values = nullptr;
    const DirectoryEntry* region = nullptr;
    for (const DirectoryEntry& entry : directory_) {
        if (entry.type == SectionType::ValueTable)
            values = &entry;
        else if (entry.type == SectionType::Region)
            region = &entry;
    }
    if (values == nullptr)
        return fail(kFileHeaderSize, "the file has no .valuetable section");
    if (region == nullptr)
        return fail(kFileHeaderSize, "the file has no .region section");
    progress("Reading values\n");
    if (!readValues(*values))
        return false;
    progress("Reading instances\n");
    return readInstances(*region);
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
    sectionClaimed_.assign(directory_.size(), false);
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

bool Reading::claimSection(const DirectoryEntry& section, std::uint64_t referenceAt)
{
    const auto index = static_cast<std::size_t>(&section - directory_.data());
    if (sectionClaimed_[index])
        return fail(referenceAt, "section " + std::to_string(index) + " belongs to more than one mesh");
    sectionClaimed_[index] = true;
    return true;
}

bool Reading::readMeshes()
{
    progress("Reading meshes\n");
    for (std::size_t i = 0; i < directory_.size(); ++i) {
        if (directory_[i].type == SectionType::Mesh && !readMesh(i))
            return false;
    }
    return true;
}

bool Reading::readMesh(std::size_t index)
{
    const DirectoryEntry& entry = directory_[index];
    std::vector<std::uint8_t>& bytes = meshScratch_;
    if (!sectionBytes(entry, bytes))
        return false;
    ByteReader in(bytes, entry.offset);
    const std::uint32_t nameHandle = in.u32();
    const std::uint32_t geometryRef = in.u32();
    const std::uint32_t mappingRef = in.u32();
    if (in.overrun())
        return fail(entry.offset, "mesh section " + std::to_string(index) + " is shorter than 12 bytes");

    const DirectoryEntry* geometry = nullptr;
    const DirectoryEntry* mapping = nullptr;
    if (!resolveReference(geometryRef, entry.offset + 4, geometry) ||
        !resolveReference(mappingRef, entry.offset + 8, mapping))
        return false;
    // A mesh always has geometry; one without cannot be written back faithfully.
    if (geometry == nullptr)
        return fail(entry.offset + 4, "mesh section " + std::to_string(index) + " has no geometry section");

    // Each mesh has sections of its own. Meshes that share one would make a small file grow
    // into a copy of the shared data per mesh, so a file where they do is refused.
    if (!claimSection(*geometry, entry.offset + 4) || (mapping != nullptr && !claimSection(*mapping, entry.offset + 8)))
        return false;

    auto mesh = std::make_unique<Mesh>();
    mesh->name = nameOf(nameHandle);
    // The geometry is kept as its words and parsed from them (bytes past the last whole word are
    // not part of it). On a little-endian machine the words are the file's bytes as they are, so
    // the section is read straight into them.
    std::span<const std::uint8_t> geometryBytes;
    if constexpr (std::endian::native == std::endian::little) {
        if (!checkSection(*geometry))
            return false;
        mesh->rawGeometry.resize(geometry->size / 4);
        const std::span<std::uint8_t> into(reinterpret_cast<std::uint8_t*>(mesh->rawGeometry.data()),
                                           mesh->rawGeometry.size() * 4);
        if (!source_.readAt(geometry->offset, into))
            return fail(geometry->offset, "cannot read the geometry of mesh '" + mesh->name + "'");
        geometryBytes = into;
    } else {
        std::vector<std::uint8_t>& scratch = geometryScratch_;
        if (!sectionBytes(*geometry, scratch))
            return false;
        scratch.resize(scratch.size() / 4 * 4);
        mesh->rawGeometry = wordsOf(scratch);
        geometryBytes = scratch;
    }
    if (mapping != nullptr)
        mesh->geometryKind = mapping->size == 4 ? 2 : 1;
    else
        mesh->geometryKind = (mesh->rawGeometry.size() > 1 && mesh->rawGeometry[1] == 1) ? 2 : 1;

    const ByteReader geometryReader(geometryBytes, geometry->offset);
    const bool ok = mesh->geometryKind == 1 ? readKind1Geometry(*mesh, geometryReader, mapping)
                                            : readKind2Geometry(*mesh, geometryReader, mapping);
    if (!ok)
        return false;
    meshAtIndex_[index] = mesh.get();
    scene_.meshes.push_back(std::move(mesh));
    return true;
}

// Kind 1: positions shared between faces, one normal per corner; texture coordinates and face
// materials are in the mapping section.
bool Reading::readKind1Geometry(Mesh& mesh, ByteReader in, const DirectoryEntry* mapping)
{
    mesh.geometryPrefix = {in.f32(), in.f32(), in.f32()};
    const std::uint32_t vertexCount = in.u32();
    const std::uint32_t faceCount = in.u32();
    in.skip(8);
    const std::uint8_t blue = static_cast<std::uint8_t>(in.u32());
    const std::uint8_t green = static_cast<std::uint8_t>(in.u32());
    const std::uint8_t red = static_cast<std::uint8_t>(in.u32());
    mesh.colour = {red, green, blue};

    if (!in.fits(vertexCount, 12))
        return fail(in.fileOffset(), "mesh '" + mesh.name + "': " + std::to_string(vertexCount) +
                                         " vertices do not fit in its geometry section");
    mesh.positions.resize(vertexCount);
    for (Vec3& p : mesh.positions)
        p = {in.f32(), in.f32(), in.f32()};

    if (!in.fits(faceCount, 12))
        return fail(in.fileOffset(), "mesh '" + mesh.name + "': " + std::to_string(faceCount) +
                                         " faces do not fit in its geometry section");
    mesh.faces.resize(faceCount);
    for (Face& face : mesh.faces) {
        const std::uint64_t at = in.fileOffset();
        for (std::int32_t& corner : face.position) {
            const std::uint32_t index = in.u32();
            // A corner outside the position list would be read out of bounds by every user of
            // the mesh: the file is refused.
            if (index >= vertexCount)
                return fail(at, "mesh '" + mesh.name + "': face corner " + std::to_string(index) +
                                    " is past its " + std::to_string(vertexCount) + " vertices");
            corner = static_cast<std::int32_t>(index);
        }
        face.flags = 0;
        face.material = 0;
    }
    in.skip(std::min<std::uint64_t>(std::uint64_t{faceCount} * 12, in.remaining()));  // face planes, not read
    // Corner normals: a section that ends early leaves the missing ones zero.
    mesh.normals.resize(std::size_t{faceCount} * 3);
    for (Vec3& n : mesh.normals)
        n = {in.f32(), in.f32(), in.f32()};
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const auto first = static_cast<std::int32_t>(3 * f);
        mesh.faces[f].normal = {first, first + 1, first + 2};
    }
    if (mapping == nullptr)
        return true;
    return readKind1Mapping(mesh, *mapping);
}

bool Reading::readKind1Mapping(Mesh& mesh, const DirectoryEntry& mapping)
{
    std::vector<std::uint8_t>& bytes = mappingScratch_;
    if (!sectionBytes(mapping, bytes))
        return false;
    mesh.rawMapping = wordsOf(bytes);
    ByteReader in(bytes, mapping.offset);
    const std::uint32_t materialRef = in.u32();
    const std::int32_t texCoordCount = in.i32();
    const std::uint32_t faceCount = in.u32();
    // Entries for faces the geometry does not have are read and skipped.
    const std::size_t applied = std::min<std::size_t>(faceCount, mesh.faces.size());
    if (texCoordCount > 0) {
        if (!in.fits(static_cast<std::uint32_t>(texCoordCount), 8))
            return fail(in.fileOffset(), "mesh '" + mesh.name + "': " + std::to_string(texCoordCount) +
                                             " texture coordinates do not fit in its mapping section");
        mesh.texCoords.resize(static_cast<std::size_t>(texCoordCount));
        for (Vec2& t : mesh.texCoords)
            t = {in.f32(), in.f32()};
        if (!in.fits(faceCount, 12))
            return fail(in.fileOffset(), "mesh '" + mesh.name + "': " + std::to_string(faceCount) +
                                             " mapped faces do not fit in its mapping section");
        for (std::size_t f = 0; f < faceCount; ++f) {
            const std::uint64_t at = in.fileOffset();
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t index = in.u32();
                if (index >= static_cast<std::uint32_t>(texCoordCount))
                    return fail(at, "mesh '" + mesh.name + "': texture coordinate " + std::to_string(index) +
                                        " is past its " + std::to_string(texCoordCount) + " coordinates");
                if (f < applied)
                    mesh.faces[f].texCoord[k] = static_cast<std::int32_t>(index);
            }
        }
        for (std::size_t f = 0; f < faceCount; ++f) {
            const std::int32_t material = in.i32();
            if (f < applied && !in.overrun())
                mesh.faces[f].material = material;
        }
    } else {
        mesh.texCoords.clear();
        for (std::size_t f = 0; f < applied; ++f)
            mesh.faces[f].texCoord = {0, 0, 0};
    }
    return readMaterials(mesh, materialRef, mapping.offset);
}

// A kind-2 mesh's mapping section is only the reference to its material section.
bool Reading::readMappingReference(Mesh& mesh, const DirectoryEntry& mapping)
{
    std::vector<std::uint8_t>& bytes = mappingScratch_;
    if (!sectionBytes(mapping, bytes))
        return false;
    mesh.rawMapping = wordsOf(bytes);
    ByteReader in(bytes, mapping.offset);
    return readMaterials(mesh, in.u32(), mapping.offset);
}

// Kind 2: vertices with their own normal and texture coordinate, an index list, and polygons
// that are fans over runs of the index list.
bool Reading::readKind2Geometry(Mesh& mesh, ByteReader in, const DirectoryEntry* mapping)
{
    in.skip(8);
    const std::uint32_t packed = in.u32();
    mesh.colour = {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
                   static_cast<std::uint8_t>(packed)};
    mesh.geometryPrefix = {in.f32(), in.f32(), in.f32()};
    const std::uint32_t positionCount = in.u32();
    const std::uint32_t vertexCount = in.u32();
    const std::uint32_t indexCount = in.u32();
    in.skip(4);
    const std::uint32_t polygonCount = in.u32();
    auto tooMany = [&](std::uint32_t count, const char* what) {
        return fail(in.fileOffset(), "mesh '" + mesh.name + "': " + std::to_string(count) + " " + what +
                                         " do not fit in its geometry section");
    };

    if (!in.fits(positionCount, 12))
        return tooMany(positionCount, "positions");
    std::vector<Vec3> positions(positionCount);
    for (Vec3& p : positions)
        p = {in.f32(), in.f32(), in.f32()};

    if (!in.fits(vertexCount, 32))
        return tooMany(vertexCount, "vertices");
    mesh.positions.resize(vertexCount);
    mesh.normals.resize(vertexCount);
    mesh.texCoords.resize(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const std::uint64_t at = in.fileOffset();
        const std::uint32_t positionIndex = in.u32();
        // Refused rather than clamped: a vertex without a position has no place in the mesh.
        if (positionIndex >= positionCount)
            return fail(at, "mesh '" + mesh.name + "': vertex " + std::to_string(i) + " uses position " +
                                std::to_string(positionIndex) + " of " + std::to_string(positionCount));
        mesh.positions[i] = positions[positionIndex];
        mesh.normals[i] = {in.f32(), in.f32(), in.f32()};
        mesh.texCoords[i] = {in.f32(), in.f32()};
        in.skip(8);
    }

    if (!in.fits(indexCount, 4))
        return tooMany(indexCount, "index words");
    std::vector<std::int32_t> indices(indexCount);
    for (std::int32_t& index : indices) {
        const std::uint64_t at = in.fileOffset();
        const std::uint32_t vertex = in.u32();
        if (vertex >= vertexCount)
            return fail(at, "mesh '" + mesh.name + "': index word " + std::to_string(vertex) + " is past its " +
                                std::to_string(vertexCount) + " vertices");
        index = static_cast<std::int32_t>(vertex);
    }

    if (!in.fits(polygonCount, 40))
        return tooMany(polygonCount, "polygons");
    mesh.faces.reserve(polygonCount);  // exact for triangles; bounded by the section's size
    // The polygons share out the index list: together they may not use more corners than it
    // holds. Without this bound, a few polygons claiming the whole list each would make a
    // small file expand into billions of triangles.
    std::uint64_t cornersUsed = 0;
    for (std::uint32_t g = 0; g < polygonCount; ++g) {
        const std::uint64_t at = in.fileOffset();
        const std::uint32_t corners = in.u32();
        const std::uint32_t first = in.u32();
        in.skip(16);  // plane normal and distance
        const std::int32_t material = in.i32();
        const std::int32_t flags = in.i32();
        in.skip(8);
        if (corners < 3)
            continue;
        if (std::uint64_t{first} + corners > indexCount)
            return fail(at, "mesh '" + mesh.name + "': polygon " + std::to_string(g) + " uses corners " +
                                std::to_string(first) + " to " + std::to_string(std::uint64_t{first} + corners - 1) +
                                " of an index list of " + std::to_string(indexCount));
        cornersUsed += corners;
        if (cornersUsed > indexCount)
            return fail(at, "mesh '" + mesh.name + "': its polygons use more corners than its index list holds");
        for (std::uint32_t k = 0; k + 2 < corners; ++k) {
            Face face;
            const std::int32_t a = indices[first];
            const std::int32_t b = indices[first + k + 1];
            const std::int32_t c = indices[first + k + 2];
            face.position = face.texCoord = face.normal = {a, b, c};
            face.material = material;
            face.flags = flags;
            mesh.faces.push_back(face);
        }
    }
    if (mapping == nullptr)
        return true;
    return readMappingReference(mesh, *mapping);
}

bool Reading::readMaterials(Mesh& mesh, std::uint32_t materialRef, std::uint64_t refOffset)
{
    const DirectoryEntry* section = nullptr;
    if (!resolveReference(materialRef, refOffset, section))
        return false;
    if (section == nullptr)
        return true;  // a reference of 0: no material section
    if (!claimSection(*section, refOffset))
        return false;
    std::vector<std::uint8_t>& bytes = materialScratch_;
    if (!sectionBytes(*section, bytes))
        return false;
    ByteReader in(bytes, section->offset);
    const std::uint32_t count = in.u32();
    // Three handles and three words per material.
    if (!in.fits(count, 24))
        return fail(section->offset, "mesh '" + mesh.name + "': " + std::to_string(count) +
                                         " materials do not fit in its material section");
    mesh.materials.resize(count);
    for (Material& m : mesh.materials)
        m.colourMap = nameOf(in.u32());
    for (Material& m : mesh.materials)
        m.opacityMap = nameOf(in.u32());
    for (Material& m : mesh.materials)
        m.bumpMap = nameOf(in.u32());
    in.skip(std::size_t{count} * 12);
    for (std::uint32_t& word : mesh.materialTail)
        word = in.u32();  // a section that ends early leaves the tail zero
    return true;
}

// The value-table section: a list of value names, then value records in which groups list
// their children by record id.
bool Reading::readValues(const DirectoryEntry& section)
{
    std::vector<std::uint8_t> bytes;
    if (!sectionBytes(section, bytes))
        return false;
    ByteReader in(bytes, section.offset);
    in.skip(6);
    const std::uint32_t nameCount = in.u32();
    in.skip(10);
    // Each name entry is at least a zero byte and two words.
    if (!in.fits(nameCount, 9))
        return fail(section.offset + 6, "the value section's name count " + std::to_string(nameCount) +
                                            " is more than the section can hold");
    std::unordered_map<std::uint32_t, std::string> valueNames;
    for (std::uint32_t k = 0; k < nameCount; ++k) {
        const std::uint64_t at = in.fileOffset();
        std::string name = in.cstring();
        const std::uint32_t index = in.u32();
        in.skip(4);
        if (in.overrun())
            return fail(at, "value name " + std::to_string(k) + " runs past the end of its section");
        valueNames[index] = std::move(name);
    }

    in.skip(5);
    const std::uint32_t recordCount = in.u32();
    in.skip(9);
    if (in.overrun())
        return fail(in.fileOffset(), "the value section ends before its value count");
    // The smallest record (a value without payload) is 35 bytes.
    if (!in.fits(recordCount, 35))
        return fail(in.fileOffset(), "the value section's value count " + std::to_string(recordCount) +
                                         " is more than the section can hold");

    std::vector<std::unique_ptr<Value>> records(recordCount);
    std::vector<std::vector<std::uint32_t>> childIds(recordCount);
    std::vector<std::uint64_t> recordOffset(recordCount);
    for (std::uint32_t r = 0; r < recordCount; ++r) {
        const std::uint64_t at = recordOffset[r] = in.fileOffset();
        const std::uint16_t kind = in.u16();
        in.skip(1);
        const std::uint32_t id = in.u32();
        in.skip(4);
        const std::uint32_t nameIndex = in.u32();
        in.skip(12);
        if (!isStoredValueType(kind))
            return fail(at, "value record " + std::to_string(r) + " has the unknown kind " + std::to_string(kind));
        auto value = std::make_unique<Value>(static_cast<ValueType>(kind), std::string());
        if (auto it = valueNames.find(nameIndex); it != valueNames.end())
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
            childIds[r].resize(children);
            for (std::uint32_t& child : childIds[r]) {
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
        records[r] = std::move(value);
    }

    // Every value belongs to at most one group and never to itself or its own descendants: a
    // value shared by two groups, or a loop of groups, is refused rather than copied or cut.
    std::vector<std::int64_t> parent(recordCount, -1);
    for (std::uint32_t g = 0; g < recordCount; ++g) {
        for (std::uint32_t child : childIds[g]) {
            if (child >= recordCount)
                return fail(recordOffset[g], "value group " + std::to_string(g) + " lists child " +
                                                 std::to_string(child) + " of " + std::to_string(recordCount));
            if (parent[child] != -1 || child == g)
                return fail(recordOffset[g], "value " + std::to_string(child) +
                                                 " is listed as a child more than once or of itself");
            parent[child] = g;
        }
    }
    // Depth from the roots; a value that no root reaches is part of a loop.
    std::vector<int> depth(recordCount, 0);
    std::vector<std::uint32_t> pending;
    for (std::uint32_t r = 0; r < recordCount; ++r) {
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
        for (std::uint32_t child : childIds[r]) {
            depth[child] = depth[r] + 1;
            if (depth[child] > kMaxValueDepth)
                return fail(recordOffset[child], "values are nested more than " + std::to_string(kMaxValueDepth) +
                                                     " levels deep");
            pending.push_back(child);
        }
    }
    if (reached != recordCount)
        return fail(section.offset, "value groups contain one another in a loop");

    // Tree sizes, children before their groups: a value's parent always has a smaller depth.
    std::vector<std::uint32_t> byDepth(recordCount);
    for (std::uint32_t r = 0; r < recordCount; ++r)
        byDepth[r] = r;
    std::sort(byDepth.begin(), byDepth.end(), [&](std::uint32_t a, std::uint32_t b) { return depth[a] > depth[b]; });
    std::vector<std::size_t> treeSize(recordCount, 1);
    for (std::uint32_t r : byDepth) {
        if (parent[r] != -1)
            treeSize[static_cast<std::size_t>(parent[r])] += treeSize[r];
    }
    valueRecords_ = recordCount;

    // Groups are linked through plain pointers: a group may already sit inside its own parent.
    std::vector<Value*> valueAt(recordCount);
    for (std::uint32_t r = 0; r < recordCount; ++r)
        valueAt[r] = records[r].get();
    for (std::uint32_t g = 0; g < recordCount; ++g) {
        for (std::uint32_t child : childIds[g])
            valueAt[g]->children.push_back(std::move(records[child]));
    }
    for (std::uint32_t r = 0; r < recordCount; ++r) {
        if (parent[r] != -1)
            continue;
        Value* root = records[r].get();
        // The first root with an id wins.
        rootById_.emplace(static_cast<std::uint32_t>(root->serialIndex), Root{root, rootOwners_.size(), treeSize[r]});
        rootOwners_.push_back(std::move(records[r]));
    }
    return true;
}

bool Reading::readInstances(const DirectoryEntry& section)
{
    std::vector<std::uint8_t> bytes;
    if (!sectionBytes(section, bytes))
        return false;
    ByteReader in(bytes, section.offset);
    const std::uint32_t count = in.u32();
    if (!in.fits(count, kInstanceRecordSize))
        return fail(section.offset, "the instance count " + std::to_string(count) + " is more than the .region section holds");


    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t meshRef = in.u32();
        const std::uint32_t nameHandle = in.u32();
        const Vec3 position{in.f32(), in.f32(), in.f32()};
        const Vec3 rotation{in.f32(), in.f32(), in.f32()};
        const float scale = in.f32();
        const std::uint32_t valueId = in.u32();
        const std::uint32_t hasValues = in.u32();

        const std::uint32_t meshIndex = meshRef & kSectionIndexMask;
        Mesh* mesh = meshIndex < meshAtIndex_.size() ? meshAtIndex_[meshIndex] : nullptr;
        const std::string* name = findName(nameHandle);
        if (mesh == nullptr || name == nullptr)
            continue;  // an instance whose mesh or name is unknown is left out
        auto instance = std::make_unique<Instance>();
        instance->name = *name;
        instance->mesh = mesh;
        instance->position = position;
        instance->rotation = rotation;
        instance->scale = scale;
        if (hasValues != 0) {
            if (auto root = rootById_.find(valueId); root != rootById_.end()) {
                // A table that instances of several meshes name is copied for each further mesh,
                // since every mesh owns its tree. The copies may together hold no more values
                // than the file itself, so that a small file cannot ask for endless copies.
                if (mesh->values == nullptr && rootOwners_[root->second.owner] == nullptr) {
                    copiedValues_ += root->second.values;
                    if (copiedValues_ > valueRecords_)
                        return fail(section.offset, "value tables are shared by more meshes than the file can hold");
                }
                instance->attachValues(root->second.value, rootOwners_[root->second.owner]);
            }
        }
        scene_.instances.push_back(std::move(instance));
    }
    return true;
}

bool runReading(ByteSource& source, SceneFile& scene, std::FILE* progress, std::string& error,
                SceneFileLayout* layout)
{
    // Every count is checked against the bytes of the file before it is used, but a large file
    // (or a sparse one, all zeros) can hold counts whose tables do not fit in memory: such a
    // file is refused like any other the program cannot read, and the scene is left empty.
    try {
        Reading reading(source, scene, progress);
        const bool ok = reading.run(layout);
        error = reading.error();
        return ok;
    } catch (const std::bad_alloc&) {
        scene.clear();
        error = "there is not enough memory to read the file (" + std::to_string(source.length()) + " bytes)";
        return false;
    }
}

}  // namespace

bool SceneReader::read(SceneFile& scene, const std::filesystem::path& path, SceneFileLayout* layout)
{
    scene.clear();
    error_.clear();
    if (progress_ != nullptr)
        std::fprintf(progress_, "Loading: '%s'\n", path.c_str());
    ExpandingFileStream stream;
    if (!stream.open(path)) {
        error_ = stream.openError();
        return false;
    }
    StreamSource source(stream);
    return runReading(source, scene, progress_, error_, layout);
}

bool readSceneBytes(SceneFile& scene, const std::uint8_t* data, std::size_t size, std::string* error,
                    SceneFileLayout* layout)
{
    scene.clear();
    MemorySource source(data, size);
    std::string message;
    const bool ok = runReading(source, scene, nullptr, message, layout);
    if (error != nullptr)
        *error = message;
    return ok;
}

}  // namespace pondrel
