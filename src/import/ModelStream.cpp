/*
 * Turns a ModelContent into a byte stream of records and back. The writer frames each list entry
 * as a record of its own and closes the stream with an empty end record. The reader cuts each
 * record out by its length and hands it to the getter for its kind, which appends to the same
 * ModelContent and must use the record up exactly. Materials have to come before meshes and meshes
 * before placements, because each index is checked against the list read so far. One failed check
 * drops the whole content.
 */
#include "import/ModelStream.h"

#include <algorithm>
#include <cmath>

#include "import/StreamRecords.h"

namespace pondrel {
namespace {

// The values are both the kind bytes in the stream and the order the reader enforces by comparing
// them, so renumbering changes which streams are accepted.
enum Record : std::uint8_t {
    MaterialRecord = 1,
    TextureRecord = 2,
    MeshRecord = 3,
    PlacementRecord = 4,
    ErrorRecord = 5,
    EndRecord = 6
};

// Writer and reader pass the same limit for names; keep it shared, or one side could produce names
// the other refuses.
constexpr std::size_t kMaxNameLength = 1024;

// ---- writing ----

void putName(ByteWriter& out, const std::string& name) { records::putName(out, name, kMaxNameLength); }

using records::putVec3;

void putCount(ByteWriter& out, std::size_t count) { out.u32(static_cast<std::uint32_t>(count)); }

std::size_t beginRecord(ByteWriter& out, Record kind) { return records::begin(out, kind); }

// Must mirror getMesh field by field. Normals and texture coordinates have no count of their own:
// the reader takes as many as there are positions, so lists of another length would shift
// everything after them.
void writeMesh(ByteWriter& out, const RawMesh& mesh)
{
    putName(out, mesh.name);
    out.u32(mesh.material);
    putCount(out, mesh.positions.size());
    for (const Vec3& p : mesh.positions)
        putVec3(out, p);
    for (const Vec3& n : mesh.normals)
        putVec3(out, n);
    out.u8(mesh.texCoords.empty() ? 0 : 1);
    for (const Vec2& t : mesh.texCoords) {
        out.f32(t.u);
        out.f32(t.v);
    }
    putCount(out, mesh.triangles.size());
    for (const auto& triangle : mesh.triangles)
        for (std::uint32_t index : triangle)
            out.u32(index);
}

// ---- reading ----

bool getName(ByteReader& in, std::string& name) { return records::getName(in, name, kMaxNameLength); }

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

using records::getVec3;

// A list's count, when its elements fit the bytes left.
bool getCount(ByteReader& in, std::size_t elementBytes, std::uint32_t& count)
{
    count = in.u32();
    return !in.overrun() && in.fits(count, elementBytes);
}

// The entry is appended before its fields are checked. A failure leaves it half filled, which does
// no harm because readModelContent then discards the whole content.
bool getMaterial(ByteReader& in, ModelContent& content)
{
    Material& m = content.materials.emplace_back();
    return getName(in, m.colourMap) && getName(in, m.opacityMap) && getName(in, m.bumpMap) && in.remaining() == 0;
}

bool getTexture(ByteReader& in, ModelContent& content)
{
    EmbeddedTexture& texture = content.textures.emplace_back();
    std::uint32_t size = 0;
    if (!getName(in, texture.name) || !getCount(in, 1, size))
        return false;
    const auto bytes = in.take(size);
    texture.bytes.assign(bytes.begin(), bytes.end());
    return in.remaining() == 0;
}

bool getMesh(ByteReader& in, ModelContent& content)
{
    RawMesh& mesh = content.meshes.emplace_back();
    std::uint32_t vertices = 0;
    if (!getName(in, mesh.name))
        return false;
    // A position and a normal take 12 bytes each, hence 24 per vertex: a count of 100 needs 2,400
    // bytes left in the record. A mesh without vertices is refused.
    mesh.material = in.u32();
    // Positions and normals of every vertex must be there before anything is allocated for them.
    if (mesh.material >= content.materials.size() || !getCount(in, 24, vertices) || vertices == 0)
        return false;
    mesh.positions.resize(vertices);
    for (Vec3& p : mesh.positions)
        p = getVec3(in);
    mesh.normals.resize(vertices);
    for (Vec3& n : mesh.normals)
        n = getVec3(in);
    // Only 0 and 1 are valid. With 1, two floats per vertex must still fit, 8 bytes each, before
    // the list is sized.
    const std::uint8_t hasTexCoords = in.u8();
    if (hasTexCoords > 1 || (hasTexCoords == 1 && !in.fits(vertices, 8)))
        return false;
    if (hasTexCoords == 1) {
        mesh.texCoords.resize(vertices);
        for (Vec2& t : mesh.texCoords) {
            t.u = in.f32();
            t.v = in.f32();
        }
    }
    std::uint32_t triangles = 0;
    if (!getCount(in, 12, triangles))
        return false;
    mesh.triangles.resize(triangles);
    for (auto& triangle : mesh.triangles)
        for (std::uint32_t& index : triangle) {
            // Checked against this mesh's vertex count, so with 3 vertices the highest index
            // accepted is 2.
            index = in.u32();
            if (index >= vertices)
                return false;
        }
    if (in.overrun() || in.remaining() != 0)
        return false;
    return std::all_of(mesh.normals.begin(), mesh.normals.end(), finite) &&
           std::all_of(mesh.texCoords.begin(), mesh.texCoords.end(),
                       [](const Vec2& t) { return std::isfinite(t.u) && std::isfinite(t.v); });
}

bool getPlacement(ByteReader& in, ModelContent& content)
{
    MeshPlacement& placement = content.placements.emplace_back();
    if (!getName(in, placement.nodeName))
        return false;
    // The mesh index is held until the end of the record, then compared with the meshes already
    // read; all of them are there, since no mesh record may follow a placement.
    placement.mesh = in.u32();
    placement.position = getVec3(in);
    for (float& q : placement.rotation)
        q = in.f32();
    placement.scale = getVec3(in);
    if (!getName(in, placement.levelMesh))
        return false;
    return !in.overrun() && in.remaining() == 0 && placement.mesh < content.meshes.size() &&
           finite(placement.position) && finite(placement.scale) &&
           std::all_of(placement.rotation.begin(), placement.rotation.end(), [](float q) { return std::isfinite(q); });
}

// An empty text is refused, since a non-empty `error` is what marks a failed read in ModelContent.
bool getError(ByteReader& in, ModelContent& content)
{
    return getName(in, content.error) && in.remaining() == 0 && !content.error.empty();
}

}  // namespace

void writeModelContent(ByteWriter& out, const ModelContent& content)
{
    // With an error set the lists should be empty: the reader takes nothing but the end record
    // after an error.
    if (!content.error.empty()) {
        const std::size_t at = beginRecord(out, ErrorRecord);
        putName(out, content.error);
        records::end(out, at);
    }
    for (const Material& m : content.materials) {
        const std::size_t at = beginRecord(out, MaterialRecord);
        putName(out, m.colourMap);
        putName(out, m.opacityMap);
        putName(out, m.bumpMap);
        records::end(out, at);
    }
    for (const EmbeddedTexture& texture : content.textures) {
        const std::size_t at = beginRecord(out, TextureRecord);
        putName(out, texture.name);
        putCount(out, texture.bytes.size());
        out.raw(texture.bytes);
        records::end(out, at);
    }
    for (const RawMesh& mesh : content.meshes) {
        const std::size_t at = beginRecord(out, MeshRecord);
        writeMesh(out, mesh);
        records::end(out, at);
    }
    for (const MeshPlacement& placement : content.placements) {
        const std::size_t at = beginRecord(out, PlacementRecord);
        putName(out, placement.nodeName);
        out.u32(placement.mesh);
        putVec3(out, placement.position);
        for (float q : placement.rotation)
            out.f32(q);
        putVec3(out, placement.scale);
        putName(out, placement.levelMesh);
        records::end(out, at);
    }
    records::end(out, beginRecord(out, EndRecord));
}

std::optional<ModelContent> readModelContent(std::span<const std::uint8_t> bytes)
{
    ModelContent content;
    ByteReader in(bytes);
    // Zero lies below every kind, so the first record may be of any kind. A kind byte of 0 passes
    // the order check too, but the switch then refuses it.
    std::uint8_t previous = 0;
    while (in.remaining() >= records::kHeaderBytes) {
        const std::uint8_t kind = in.u8();
        const std::uint32_t length = in.u32();
        if (length > in.remaining())
            return std::nullopt;
        // A reader over this record's bytes alone keeps a getter from running on into the next
        // record.
        ByteReader record(in.take(length));
        if (kind == EndRecord)
            return length == 0 && in.remaining() == 0 ? std::optional(std::move(content)) : std::nullopt;
        // The order of the kinds is the order of the lists; after an error only the end comes.
        if (kind < previous || previous == ErrorRecord)
            return std::nullopt;
        // An equal kind passes the order check, which lets a list have many records; a lower one,
        // such as a texture after a mesh, does not.
        previous = kind;
        bool read = false;
        switch (kind) {
        case MaterialRecord: read = getMaterial(record, content); break;
        case TextureRecord: read = getTexture(record, content); break;
        case MeshRecord: read = getMesh(record, content); break;
        case PlacementRecord: read = getPlacement(record, content); break;
        // Without materials there can be no meshes, and so no placements either, as each mesh must
        // name an existing material.
        case ErrorRecord: read = content.materials.empty() && getError(record, content); break;
        default: break;
        }
        if (!read)
            return std::nullopt;
    }
    return std::nullopt;  // no end record
}

}  // namespace pondrel
