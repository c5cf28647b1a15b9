/*
 * Turns the raw meshes of a model into one or more level meshes that keep within the game's
 * limits. buildMeshParts puts the raw meshes end to end, applies the scale, joins equal values and
 * drops collapsed triangles; if asked to, it then tries to simplify a mesh that is too big. The
 * faces left are dealt out in order to PartBuilders, a new one being started when the next face
 * would not fit. Faces refer to the joined lists of the whole mesh until a PartBuilder renumbers
 * them for its part, so those lists must stay unchanged while parts are built.
 */
#include "import/MeshParts.h"

#include <algorithm>
#include <array>
#include <map>
#include <bit>
#include <cmath>
#include <optional>
#include <unordered_map>

#include <meshoptimizer.h>

#include "import/Placement.h"

namespace pondrel {
namespace {

// Vectors are joined when they are equal: their bits, once -0 is made 0.
struct Vec3Key {
    std::uint32_t x, y, z;
    friend bool operator==(const Vec3Key&, const Vec3Key&) = default;
};
struct Vec3KeyHash {
    // Different keys may share a hash; the map tells them apart by the defaulted comparison.
    std::size_t operator()(const Vec3Key& k) const
    {
        return (std::size_t{k.x} * 0x9E3779B1u) ^ (std::size_t{k.y} * 0x85EBCA77u) ^ (std::size_t{k.z} * 0xC2B2AE3Du);
    }
};

template <class V>
Vec3Key keyOf(const V& v);
template <>
Vec3Key keyOf(const Vec3& v)
{
    // Adding +0 turns -0 into +0 and leaves other numbers as they are. Without it, points at 0 and
    // -0 would have different bits and stay separate vertices.
    return {std::bit_cast<std::uint32_t>(v.x + 0.0f), std::bit_cast<std::uint32_t>(v.y + 0.0f),
            std::bit_cast<std::uint32_t>(v.z + 0.0f)};
}
template <>
Vec3Key keyOf(const Vec2& v)
{
    // The third part can be a constant because each call of join() has its own map, so these keys
    // do not meet those of a Vec3.
    return {std::bit_cast<std::uint32_t>(v.u + 0.0f), std::bit_cast<std::uint32_t>(v.v + 0.0f), 0};
}

// One list of distinct values, and the index of each value of the source in it.
template <class V>
struct Joined {
    std::vector<V> values;
    std::vector<std::int32_t> indexOf;
};

template <class V>
Joined<V> join(const std::vector<V>& source)
{
    Joined<V> joined;
    std::unordered_map<Vec3Key, std::int32_t, Vec3KeyHash> seen;
    seen.reserve(source.size());
    joined.indexOf.reserve(source.size());
    for (const V& value : source) {
        // The index offered is the one the value would get if it were new; for a known value
        // try_emplace keeps the earlier index. The values a, b, a give the list a, b and the
        // indices 0, 1, 0.
        const auto [at, added] = seen.try_emplace(keyOf(value), static_cast<std::int32_t>(joined.values.size()));
        if (added)
            joined.values.push_back(value);
        joined.indexOf.push_back(at->second);
    }
    return joined;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 normalised(Vec3 n)
{
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Written as "not greater than 0" so that a NaN length is caught too. A vector without a
    // usable length becomes the z axis.
    if (!(length > 0) || !std::isfinite(length))
        return {0, 0, 1};
    return {n.x / length, n.y / length, n.z / length};
}

// The mesh after the scale, its lists joined: faces index the joined lists.
struct JoinedMesh {
    // Positions, normals and texture coordinates are joined separately, and a face has an index
    // into each list. A cube with flat sides thus has 8 positions and 6 normals, and the 8 are
    // what the vertex limit is compared with.
    Joined<Vec3> positions, normals;
    Joined<Vec2> texCoords;
    std::vector<Face> faces;
};

// `triangleMaterials`: the material of each of raw's triangles.
JoinedMesh joinedMesh(const RawMesh& raw, const Vec3& bake, const std::vector<std::int32_t>& triangleMaterials)
{
    // The scale comes before the joining, so that points which it brings together become one. The
    // raw mesh needs a normal for each position, since a corner's number is used in both lists.
    std::vector<Vec3> positions = raw.positions;
    std::vector<Vec3> normals = raw.normals;
    const bool scaled = bake.x != 1.0f || bake.y != 1.0f || bake.z != 1.0f;
    if (scaled) {
        for (Vec3& p : positions)
            p = {p.x * bake.x, p.y * bake.y, p.z * bake.z};
        // Normals go with the inverse transpose, a scale by the reciprocals.
        for (Vec3& n : normals)
            n = normalised({n.x / bake.x, n.y / bake.y, n.z / bake.z});
    }
    // An odd number of negative factors mirrors the mesh and turns its triangles inside out, so
    // two corners are swapped below. Scale (-1, 1, 1) needs the swap; (-1, -1, 1) is a half turn
    // and does not.
    const bool mirrored = bake.x * bake.y * bake.z < 0;
    JoinedMesh mesh{join(positions), join(normals), join(raw.texCoords), {}};
    if (mesh.texCoords.values.empty())
        mesh.texCoords.values.push_back({0, 0});  // one shared (0, 0) for a mesh without them
    mesh.faces.reserve(raw.triangles.size());
    for (std::size_t t = 0; t < raw.triangles.size(); ++t) {
        std::array<std::uint32_t, 3> corners = raw.triangles[t];
        if (mirrored)
            std::swap(corners[1], corners[2]);
        Face face;
        for (int k = 0; k < 3; ++k) {
            face.position[k] = mesh.positions.indexOf[corners[k]];
            face.normal[k] = mesh.normals.indexOf[corners[k]];
            face.texCoord[k] = raw.texCoords.empty() ? 0 : mesh.texCoords.indexOf[corners[k]];
        }
        face.material = triangleMaterials[t];
        const auto& p = face.position;
        // Joined indices are compared, so a triangle whose corners are different raw vertices at
        // one place is dropped as well. One with three distinct points in a line stays.
        if (p[0] != p[1] && p[1] != p[2] && p[0] != p[2])
            mesh.faces.push_back(face);
    }
    return mesh;
}

// A part's own lists: each index of the whole mesh is given the next number of the part the
// first time one of its faces uses it.
class PartBuilder {
public:
    // The builder keeps a pointer to `whole`, which must outlive it. A pointer, unlike a
    // reference, also lets one builder be assigned over another when the next part begins.
    PartBuilder(const JoinedMesh& whole, std::unique_ptr<Mesh> part) : whole_(&whole), part_(std::move(part)) {}

    // The positions `face` would add (its three are distinct: faces without area were dropped).
    std::size_t newPositions(const Face& face) const
    {
        return static_cast<std::size_t>(std::count_if(face.position.begin(), face.position.end(),
                                                      [&](std::int32_t p) { return !positionAt_.contains(p); }));
    }
    std::size_t vertices() const { return part_->positions.size(); }
    std::size_t triangles() const { return part_->faces.size(); }

    void add(const Face& face)
    {
        // The copy keeps the material index as it is, which holds because each part gets the full
        // material list.
        Face local = face;
        for (int k = 0; k < 3; ++k) {
            local.position[k] = number(positionAt_, face.position[k], part_->positions, whole_->positions.values);
            local.normal[k] = number(normalAt_, face.normal[k], part_->normals, whole_->normals.values);
            local.texCoord[k] = number(texCoordAt_, face.texCoord[k], part_->texCoords, whole_->texCoords.values);
        }
        part_->faces.push_back(local);
    }

    // Leaves the builder without a mesh: it must be replaced before it is asked for counts or
    // given a face again.
    std::unique_ptr<Mesh> take() { return std::move(part_); }

private:
    template <class V>
    static std::int32_t number(std::unordered_map<std::int32_t, std::int32_t>& at, std::int32_t index,
                               std::vector<V>& list, const std::vector<V>& whole)
    {
        // Each list has its own map, so the same whole-mesh index may get different numbers as a
        // position and as a normal. Values used on both sides of a split are copied into both
        // parts.
        const auto [found, added] = at.try_emplace(index, static_cast<std::int32_t>(list.size()));
        if (added)
            list.push_back(whole[static_cast<std::size_t>(index)]);
        return found->second;
    }

    const JoinedMesh* whole_;
    std::unique_ptr<Mesh> part_;
    std::unordered_map<std::int32_t, std::int32_t> positionAt_, normalAt_, texCoordAt_;
};

bool overLimits(const JoinedMesh& mesh)
{
    return mesh.faces.size() > kMaxMeshTriangles || mesh.positions.values.size() > kMaxMeshVertices;
}

// The faces of `mesh` simplified until they fit the game's limits, with the error that cost; none
// when that would move the surface by more than kMaxSimplifyError of the mesh's size. The
// simplifier sees one vertex for each corner of a distinct position, normal and texture
// coordinate: corners of one position that differ in the rest are a seam, which it keeps.
struct Simplification {
    std::optional<std::vector<Face>> faces;
    std::size_t triangles = 0;
    float error = 0, relativeError = 0;
};

Simplification simplify(const JoinedMesh& mesh)
{
    // One face's corner per vertex of the simplifier: position, normal, uv and material (corners of
    // two materials are two vertices, so a boundary between materials is a border it keeps).
    std::vector<Face> corners;
    std::map<std::array<std::int32_t, 4>, std::uint32_t> vertexOf;
    std::vector<float> points;
    std::vector<std::uint32_t> indices;
    indices.reserve(mesh.faces.size() * 3);
    for (const Face& face : mesh.faces) {
        for (int k = 0; k < 3; ++k) {
            const auto p = static_cast<std::size_t>(face.position[k]);
            const std::array<std::int32_t, 4> key{face.position[k], face.normal[k], face.texCoord[k], face.material};
            const auto [at, added] = vertexOf.try_emplace(key, static_cast<std::uint32_t>(corners.size()));
            if (added) {
                Face corner;
                // A corner is stored as a Face with just the first slot of each list used; the
                // rebuilt faces read it from there.
                corner.position = {face.position[k], 0, 0};
                corner.normal = {face.normal[k], 0, 0};
                corner.texCoord = {face.texCoord[k], 0, 0};
                corner.material = face.material;
                corners.push_back(corner);
                const Vec3& point = mesh.positions.values[p];
                points.insert(points.end(), {point.x, point.y, point.z});
            }
            indices.push_back(at->second);
        }
    }
    Simplification result;
    // The simplifier may write as many indices as it was given, so the buffer has the full size
    // and `count` says how much of it is filled.
    std::vector<std::uint32_t> kept(indices.size());
    float relative = 0;
    // The target is counted in indices, three to a triangle. It is a goal and not a promise: the
    // simplifier stops above it when the error bound or the locked border allows no more, hence
    // the checks at the end.
    const std::size_t count = meshopt_simplify(kept.data(), indices.data(), indices.size(), points.data(), corners.size(),
                                               3 * sizeof(float), kMaxMeshTriangles * 3, kMaxSimplifyError,
                                               meshopt_SimplifyLockBorder, &relative);
    // The simplifier's error is a fraction of the mesh's extent; this factor makes it a length. A
    // relative error of 0.01 on a mesh of size 50 is 0.5.
    const float size = meshopt_simplifyScale(points.data(), corners.size(), 3 * sizeof(float));
    result.triangles = count / 3;
    result.relativeError = relative;
    result.error = relative * size;
    std::vector<Face> faces;
    // Gathers the distinct positions still in use. The simplifier's own vertices would count a
    // position on a seam more than once.
    std::unordered_map<std::int32_t, bool> positions;
    for (std::size_t i = 0; i + 2 < count; i += 3) {
        Face face;
        face.material = corners[kept[i]].material;
        for (int k = 0; k < 3; ++k) {
            const Face& corner = corners[kept[i + static_cast<std::size_t>(k)]];
            face.position[k] = corner.position[0];
            face.normal[k] = corner.normal[0];
            face.texCoord[k] = corner.texCoord[0];
            positions.emplace(corner.position[0], true);
        }
        // Two vertices of the simplifier can share a position and differ in normal or texture
        // coordinate, so a triangle it kept may still have collapsed.
        const auto& p = face.position;
        if (p[0] != p[1] && p[1] != p[2] && p[0] != p[2])
            faces.push_back(face);
    }
    // Replaces the simplifier's count with that of the faces left. It is set before the refusal
    // below, so the caller learns how far the simplifying got even when `faces` stays empty.
    result.triangles = faces.size();
    if (faces.empty() || faces.size() > kMaxMeshTriangles || positions.size() > kMaxMeshVertices ||
        relative > kMaxSimplifyError)
        return result;
    result.faces = std::move(faces);
    return result;
}

}  // namespace

MeshParts buildMeshParts(const RawMesh& raw, const Vec3& bake, const Material& material, const std::string& name,
                         OverLimits limits)
{
    return buildMeshParts(std::vector<const RawMesh*>{&raw}, bake, std::vector<Material>{material}, name, limits);
}

namespace {

bool hasNames(const Material& material)
{
    return !material.colourMap.empty() || !material.opacityMap.empty() || !material.bumpMap.empty();
}

// The meshes as one: their lists one after the other, each triangle's corners moved along with
// them; a mesh without texture coordinates gets (0, 0) beside one that has them. Each triangle's
// material is the index of its mesh's material in `levelMaterials`, each different one once.
RawMesh joinedRaw(const std::vector<const RawMesh*>& raws, const std::vector<Material>& materials,
                  std::vector<Material>& levelMaterials, std::vector<std::int32_t>& triangleMaterials)
{
    // When no material names a texture, `levelMaterials` stays empty and the triangles keep
    // material 0. Otherwise `materials` must have an entry for each raw mesh, as both are read
    // with the same index.
    const bool anyNames = std::any_of(materials.begin(), materials.end(), hasNames);
    const bool anyTexCoords = std::any_of(raws.begin(), raws.end(), [](const RawMesh* raw) { return !raw->texCoords.empty(); });
    RawMesh whole;
    for (std::size_t i = 0; i < raws.size(); ++i) {
        const RawMesh& raw = *raws[i];
        std::int32_t material = 0;
        if (anyNames) {
            const auto known = std::find(levelMaterials.begin(), levelMaterials.end(), materials[i]);
            material = static_cast<std::int32_t>(known - levelMaterials.begin());
            if (known == levelMaterials.end())
                levelMaterials.push_back(materials[i]);
        }
        // Taken before this mesh's positions are added: after a first mesh of 100 positions,
        // corner 5 of the second becomes 105. Normals use the same offset, so a mesh with too few
        // of them would shift those of the meshes after it.
        const auto offset = static_cast<std::uint32_t>(whole.positions.size());
        whole.positions.insert(whole.positions.end(), raw.positions.begin(), raw.positions.end());
        whole.normals.insert(whole.normals.end(), raw.normals.begin(), raw.normals.end());
        if (anyTexCoords) {
            // A list of the wrong length is treated like a missing one. Either way the texture
            // coordinates end up as long as the positions, so the offset holds for them too.
            if (raw.texCoords.size() == raw.positions.size())
                whole.texCoords.insert(whole.texCoords.end(), raw.texCoords.begin(), raw.texCoords.end());
            else
                whole.texCoords.resize(whole.positions.size());
        }
        for (const auto& triangle : raw.triangles) {
            whole.triangles.push_back({triangle[0] + offset, triangle[1] + offset, triangle[2] + offset});
            triangleMaterials.push_back(material);
        }
    }
    return whole;
}

}  // namespace

MeshParts buildMeshParts(const std::vector<const RawMesh*>& raws, const Vec3& bake,
                         const std::vector<Material>& materials, const std::string& name, OverLimits limits)
{
    MeshParts result;
    // Checked before anything is joined or counted, so on this problem the counts in the result
    // have not been filled in.
    for (const RawMesh* raw : raws) {
        if (!std::all_of(raw->positions.begin(), raw->positions.end(), finite) || !finite(bake)) {
            result.problem = MeshParts::Problem::NotFinite;
            return result;
        }
    }
    std::vector<Material> levelMaterials;
    std::vector<std::int32_t> triangleMaterials;
    const RawMesh joined = joinedRaw(raws, materials, levelMaterials, triangleMaterials);
    JoinedMesh whole = joinedMesh(joined, bake, triangleMaterials);
    // Both counts describe the mesh after joining and before simplifying. The positions of dropped
    // triangles are still among the vertices.
    result.vertices = whole.positions.values.size();
    result.triangles = whole.faces.size();
    // Also the outcome for an empty list of meshes, or when the scale collapses all the triangles.
    if (whole.faces.empty()) {
        result.problem = MeshParts::Problem::NoTriangles;
        return result;
    }
    if (limits == OverLimits::Simplify && overLimits(whole)) {
        Simplification simplified = simplify(whole);
        result.simplifiedTriangles = simplified.triangles;
        result.simplifyError = simplified.error;
        result.simplifyRelativeError = simplified.relativeError;
        // A refusal is no failure: the faces stay as they were and the mesh is split below. When
        // it is done, the new faces index the same joined lists, so these need no change.
        result.simplified = simplified.faces ? MeshParts::Simplified::Done : MeshParts::Simplified::Refused;
        if (simplified.faces)
            whole.faces = std::move(*simplified.faces);
    }
    const auto newPart = [&] {
        auto mesh = std::make_unique<Mesh>();
        mesh->materials = levelMaterials;
        mesh->setColour(100, 100, 100);
        return PartBuilder(whole, std::move(mesh));
    };
    std::vector<std::unique_ptr<Mesh>> parts;
    PartBuilder part = newPart();
    for (const Face& face : whole.faces) {
        // A part is closed when it is full or when this face would take it over the vertex limit.
        // With room for two more positions, a face that brings three goes to the next part, while
        // one that shares a corner with the part still fits. Closed parts are not filled up later.
        if (part.triangles() == kMaxMeshTriangles || part.vertices() + part.newPositions(face) > kMaxMeshVertices) {
            parts.push_back(part.take());
            // Reached with a face still to place, so exactly kMaxMeshParts parts are accepted and
            // one more is refused. The parts built so far are then discarded, as they are handed
            // to the result at the very end.
            if (parts.size() == kMaxMeshParts) {
                result.problem = MeshParts::Problem::TooLarge;
                return result;
            }
            part = newPart();
        }
        part.add(face);
    }
    // The last part holds at least one face: there are faces at this point, and a new part is
    // begun just before a face is added to it.
    parts.push_back(part.take());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Numbers start at 1 and appear when there was a split: "wall" stays "wall" as one part
        // and becomes "wall_1" and "wall_2" as two. Each part is then normalised by itself, not
        // with the whole mesh.
        parts[i]->name = parts.size() == 1 ? name : name + "_" + std::to_string(i + 1);
        normaliseIntoUnitBox(*parts[i]);
    }
    result.parts = std::move(parts);
    return result;
}

}  // namespace pondrel
