// Meshes: the mesh section, its geometry of either kind, its mapping and its materials.

#include "level/SceneReading.h"

#include "level/MeshEncoding.h"

#include <algorithm>
#include <bit>

namespace pondrel::scenereading {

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

    if (!useSection(*geometry, entry.offset + 4) || (mapping != nullptr && !useSection(*mapping, entry.offset + 8)))
        return false;

    auto mesh = std::make_unique<Mesh>();
    mesh->name = nameOf(nameHandle);
    mesh->readFromFile = true;
    // The geometry is parsed from its words (bytes past the last whole word are not part of it).
    // On a little-endian machine the words are the file's bytes as they are, so the section is
    // read straight into them.
    std::vector<std::uint32_t>& words = geometryWords_;
    std::span<const std::uint8_t> geometryBytes;
    if constexpr (std::endian::native == std::endian::little) {
        if (!checkSection(*geometry))
            return false;
        words.resize(geometry->size / 4);
        const std::span<std::uint8_t> into(reinterpret_cast<std::uint8_t*>(words.data()), words.size() * 4);
        if (!source_.readAt(geometry->offset, into))
            return fail(geometry->offset, "cannot read the geometry of mesh '" + mesh->name + "'");
        geometryBytes = into;
    } else {
        std::vector<std::uint8_t>& scratch = geometryScratch_;
        if (!sectionBytes(*geometry, scratch))
            return false;
        scratch.resize(scratch.size() / 4 * 4);
        words = wordsOf(scratch);
        geometryBytes = scratch;
    }
    if (mapping != nullptr)
        mesh->geometryKind = mapping->size == 4 ? 2 : 1;
    else
        mesh->geometryKind = (words.size() > 1 && words[1] == 1) ? 2 : 1;

    const ByteReader geometryReader(geometryBytes, geometry->offset);
    const bool ok = mesh->geometryKind == 1 ? readKind1Geometry(*mesh, geometryReader, mapping)
                                            : readKind2Geometry(*mesh, geometryReader, mapping);
    if (!ok)
        return false;
    // The words are kept for the save, which writes them back as they are, unless they are what
    // the writer makes from the parsed mesh anyway (a mesh Pondrel saved): then the mesh is not
    // held twice.
    if (rawWordsAreMade(*mesh, words)) {
        if (mesh->geometryKind == 1)
            mesh->rawMapping.clear();
    } else {
        mesh->rawGeometry.assign(words.begin(), words.end());
    }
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
    if (!useSection(*section, refOffset))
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

}  // namespace pondrel::scenereading
