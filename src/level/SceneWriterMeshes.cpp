// Meshes: the mesh section, its geometry of either kind, its mapping and its materials.

#include "level/SceneWriting.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace pondrel::scenewriting {

namespace {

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

}  // namespace

void putVec3(ByteWriter& out, const Vec3& v)
{
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

bool writesMapping(const Mesh& mesh)
{
    return !mesh.materials.empty() || (mesh.geometryKind == 1 && secondGeometryWord(mesh) == 1);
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

}  // namespace pondrel::scenewriting
