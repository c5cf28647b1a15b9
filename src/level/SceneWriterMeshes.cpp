// Meshes: the mesh section, its geometry of either kind, its mapping and its materials.

#include "level/SceneWriting.h"

#include "level/MeshEncoding.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace pondrel::scenewriting {

namespace {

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
        putKind1Geometry(g, mesh);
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
        map.u32(m + 3);
        putKind1Mapping(map, mesh);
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
        putKind2Geometry(g, mesh, noMaterial ? 0 : m + 3, noMaterial ? 1 : 0);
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
