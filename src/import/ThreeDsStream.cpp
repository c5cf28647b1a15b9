/*
 * Packs converted meshes and node placements into records and rebuilds them from bytes, refusing
 * the whole stream at the first thing that does not fit. Writers and readers mirror each other:
 * nothing in a record labels its fields, so writeMeshRecord and getMesh, like writeNodeRecord and
 * getNode, must keep the same order and widths. readContentStream cuts out each record by its
 * length and gives it a reader of its own, so a bad field cannot run into the next record. Reads
 * past the end show up in overrun(), which has to be tested before a result is returned.
 */
#include "import/ThreeDsStream.h"

#include <algorithm>
#include <limits>

#include "import/StreamRecords.h"

namespace pondrel {
namespace {

enum Record : std::uint8_t { MeshRecord = 1, NodeRecord = 2, EndRecord = 3 };

// A 3DS mesh counts its points, texels and faces in 16 bits, and has at most one material per face.
constexpr std::uint32_t kMaxListLength = 65535;
// Shared by putName and getName; a lower limit on the reading side would refuse names written
// here.
constexpr std::size_t kMaxNameLength = 255;
// Three index triples, the material and the flags: 3 * 3 + 2 = 11 numbers of 4 bytes, 44 in all.
// It has to change along with getFaces and writeMeshRecord.
constexpr std::size_t kFaceBytes = 11 * 4;

// ---- writing ----

void putName(ByteWriter& out, const std::string& name) { records::putName(out, name, kMaxNameLength); }

using records::putVec3;

void putTriple(ByteWriter& out, const std::array<std::int32_t, 3>& triple)
{
    for (std::int32_t index : triple)
        out.i32(index);
}

void putCount(ByteWriter& out, std::size_t count) { out.u32(static_cast<std::uint32_t>(count)); }

// The result has to go to endRecord once the fields are written, because the record's length is
// not known before.
std::size_t beginRecord(ByteWriter& out, Record kind) { return records::begin(out, kind); }

void endRecord(ByteWriter& out, std::size_t lengthAt) { records::end(out, lengthAt); }

// ---- reading ----

bool getName(ByteReader& in, std::string& name) { return records::getName(in, name, kMaxNameLength); }

using records::getVec3;

// A list's count, when the list can be that long and its elements fit the bytes left.
bool getCount(ByteReader& in, std::size_t elementBytes, std::uint32_t& count)
{
    // Tested before the caller resizes its list, so a corrupt count cannot cause a huge
    // allocation. 70000 is over the limit; 1000 elements of 12 bytes pass only if 12000 bytes are
    // left.
    count = in.u32();
    return !in.overrun() && count <= kMaxListLength && in.fits(count, elementBytes);
}

// For 8 elements 0 to 7 pass, and -1 and 8 do not. An empty list has no valid index, so faces
// without positions are refused.
bool indexIn(std::int32_t index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

bool getFaces(ByteReader& in, Mesh& mesh)
{
    std::uint32_t count = 0;
    if (!getCount(in, kFaceBytes, count))
        return false;
    mesh.faces.resize(count);
    for (Face& face : mesh.faces) {
        for (auto* triple : {&face.position, &face.texCoord, &face.normal})
            for (std::int32_t& index : *triple)
                index = in.i32();
        face.material = in.i32();
        face.flags = in.i32();
    }
    return !in.overrun();
}

// Every index of every face names an element that is there: positions and normals by point, and
// texture coordinates by point too (a mesh with fewer texels than points keeps point indices).
bool facesInRange(const Mesh& mesh)
{
    for (const Face& face : mesh.faces) {
        for (int k = 0; k < 3; ++k)
            if (!indexIn(face.position[k], mesh.positions.size()) || !indexIn(face.normal[k], mesh.normals.size()) ||
                !indexIn(face.texCoord[k], mesh.positions.size()))
                return false;
        // 0 passes even with an empty material list, since MaterialTable gives it to faces with
        // the default or an undefined material.
        if (face.material != 0 && !indexIn(face.material, mesh.materials.size()))
            return false;
    }
    return true;
}

std::unique_ptr<Mesh> getMesh(ByteReader& in)
{
    auto mesh = std::make_unique<Mesh>();
    std::uint32_t count = 0;
    // 12 is the size of one position, three 32-bit floats. As getCount has made sure that all of
    // them fit, the loop that reads them needs no check of its own.
    if (!getName(in, mesh->name) || !getCount(in, 12, count))
        return nullptr;
    mesh->positions.resize(count);
    for (Vec3& p : mesh->positions)
        p = getVec3(in);
    if (!getCount(in, 8, count))
        return nullptr;
    mesh->texCoords.resize(count);
    for (Vec2& t : mesh->texCoords) {
        t.u = in.f32();
        t.v = in.f32();
    }
    if (!getCount(in, 12, count))
        return nullptr;
    mesh->normals.resize(count);
    for (Vec3& n : mesh->normals)
        n = getVec3(in);
    // 6 is the least a material can take: three empty names, each still with its 16-bit length,
    // make 3 * 2 bytes. Longer names are checked one by one in getName.
    if (!getFaces(in, *mesh) || !getCount(in, 6, count))
        return nullptr;
    mesh->materials.resize(count);
    for (Material& m : mesh->materials)
        if (!getName(in, m.colourMap) || !getName(in, m.opacityMap) || !getName(in, m.bumpMap))
            return nullptr;
    mesh->colour.red = in.u8();
    mesh->colour.green = in.u8();
    mesh->colour.blue = in.u8();
    mesh->defaultInstanceScale = in.f32();
    mesh->importCentre = getVec3(in);
    // Bytes left over are refused as well as missing ones. The face indices are checked last
    // because the materials they refer to follow the faces in the record.
    if (in.overrun() || in.remaining() != 0 || !facesInRange(*mesh))
        return nullptr;
    return mesh;
}

std::optional<NodePlacement> getNode(ByteReader& in)
{
    NodePlacement node;
    if (!getName(in, node.instanceName) || !getName(in, node.meshName))
        return std::nullopt;
    node.position = getVec3(in);
    for (float& q : node.rotation)
        q = in.f32();
    node.scale = getVec3(in);
    node.pivot = getVec3(in);
    // One test covers the numbers after the names: position, scale and pivot with 3 floats each
    // and the rotation with 4 make 13 floats, so exactly 52 bytes must have been there.
    if (in.overrun() || in.remaining() != 0)
        return std::nullopt;
    return node;
}

}  // namespace

void writeMeshRecord(ByteWriter& out, const Mesh& mesh)
{
    const std::size_t lengthAt = beginRecord(out, MeshRecord);
    putName(out, mesh.name);
    putCount(out, mesh.positions.size());
    for (const Vec3& p : mesh.positions)
        putVec3(out, p);
    putCount(out, mesh.texCoords.size());
    for (const Vec2& t : mesh.texCoords) {
        out.f32(t.u);
        out.f32(t.v);
    }
    putCount(out, mesh.normals.size());
    for (const Vec3& n : mesh.normals)
        putVec3(out, n);
    putCount(out, mesh.faces.size());
    for (const Face& face : mesh.faces) {
        putTriple(out, face.position);
        putTriple(out, face.texCoord);
        putTriple(out, face.normal);
        out.i32(face.material);
        out.i32(face.flags);
    }
    putCount(out, mesh.materials.size());
    for (const Material& m : mesh.materials) {
        putName(out, m.colourMap);
        putName(out, m.opacityMap);
        putName(out, m.bumpMap);
    }
    out.u8(mesh.colour.red);
    out.u8(mesh.colour.green);
    out.u8(mesh.colour.blue);
    out.f32(mesh.defaultInstanceScale);
    putVec3(out, mesh.importCentre);
    endRecord(out, lengthAt);
}

void writeNodeRecord(ByteWriter& out, const NodePlacement& node)
{
    const std::size_t lengthAt = beginRecord(out, NodeRecord);
    putName(out, node.instanceName);
    putName(out, node.meshName);
    putVec3(out, node.position);
    for (float q : node.rotation)
        out.f32(q);
    putVec3(out, node.scale);
    putVec3(out, node.pivot);
    endRecord(out, lengthAt);
}

// Beginning and ending with nothing in between gives a length of 0, which readContentStream
// insists on.
void writeEndRecord(ByteWriter& out) { endRecord(out, beginRecord(out, EndRecord)); }

// Builds in one buffer the same sequence that sendContent sends record by record.
void writeContentStream(ByteWriter& out, const ThreeDsContent& content)
{
    for (const auto& mesh : content.meshes)
        writeMeshRecord(out, *mesh);
    for (const NodePlacement& node : content.nodes)
        writeNodeRecord(out, node);
    writeEndRecord(out);
}

std::optional<ThreeDsContent> readContentStream(std::span<const std::uint8_t> bytes)
{
    ThreeDsContent content;
    ByteReader in(bytes);
    // Guards the two header reads, 1 + 4 = 5 bytes. A shorter remainder ends the loop and so
    // counts as a missing end record.
    while (in.remaining() >= records::kHeaderBytes) {
        const std::uint8_t kind = in.u8();
        const std::uint32_t length = in.u32();
        // Compared before the bytes are taken: a length of 40 with 30 bytes left refuses the
        // stream.
        if (length > in.remaining())
            return std::nullopt;
        ByteReader record(in.take(length));
        switch (kind) {
        case MeshRecord:
            if (!content.nodes.empty())  // meshes come first
                return std::nullopt;
            if (auto mesh = getMesh(record))
                content.meshes.push_back(std::move(mesh));
            else
                return std::nullopt;
            break;
        case NodeRecord:
            if (auto node = getNode(record))
                content.nodes.push_back(std::move(*node));
            else
                return std::nullopt;
            break;
        case EndRecord:
            if (length != 0 || in.remaining() != 0)
                return std::nullopt;
            // The one successful way out. A stream of just the end record gives empty content,
            // which is a valid result and not a failure.
            return content;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;  // no end record
}

}  // namespace pondrel
