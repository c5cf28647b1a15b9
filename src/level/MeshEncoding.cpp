#include "level/MeshEncoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

namespace pondrel {
namespace {

Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Compares the words a put function makes with words that are there, word by word as they are
// made, without keeping them: the check of a mesh read costs no copy of it.
class WordComparer {
public:
    // The first `skipped` words are not compared.
    explicit WordComparer(std::span<const std::uint32_t> words, std::size_t skipped = 0) : words_(words), skipped_(skipped)
    {
    }
    void u32(std::uint32_t v)
    {
        if (at_ >= skipped_ && (at_ >= words_.size() || words_[at_] != v))
            same_ = false;
        ++at_;
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void zeros(std::size_t n)
    {
        for (std::size_t i = 0; i < n / 4; ++i)
            u32(0);
    }
    // Whether every word made was the word there, and there were no more.
    bool same() const { return same_ && at_ == words_.size(); }

private:
    std::span<const std::uint32_t> words_;
    std::size_t skipped_, at_ = 0;
    bool same_ = true;
};

template <class Out>
void putVec3(Out& out, const Vec3& v)
{
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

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

template <class Out>
void putBoundingBox(Out& out, const std::vector<Vec3>& positions)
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

template <class Out>
void kind1Geometry(Out& g, const Mesh& mesh)
{
    const auto faceCount = static_cast<std::uint32_t>(mesh.faces.size());
    g.f32(mesh.geometryPrefix.x);
    g.f32(mesh.geometryPrefix.y);
    g.f32(mesh.geometryPrefix.z);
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

template <class Out>
void kind1Mapping(Out& map, const Mesh& mesh)
{
    const auto faceCount = static_cast<std::uint32_t>(mesh.faces.size());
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

template <class Out>
void kind2Geometry(Out& g, const Mesh& mesh, std::uint32_t first, std::uint32_t second)
{
    const auto faceCount = static_cast<std::uint32_t>(mesh.faces.size());
    const bool untextured = second == 1;
    g.u32(first);
    g.u32(second);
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
        g.i32(untextured ? 0 : f.material);
        g.i32(f.flags);
        g.u32(0);
        g.u32(0);
    }
    putBoundingBox(g, mesh.positions);
}

}  // namespace

void putKind1Geometry(ByteWriter& out, const Mesh& mesh) { kind1Geometry(out, mesh); }
void putKind1Mapping(ByteWriter& out, const Mesh& mesh) { kind1Mapping(out, mesh); }
void putKind2Geometry(ByteWriter& out, const Mesh& mesh, std::uint32_t first, std::uint32_t second)
{
    kind2Geometry(out, mesh, first, second);
}

bool rawWordsAreMade(const Mesh& mesh, std::span<const std::uint32_t> geometry)
{
    if (geometry.empty())
        return false;
    if (mesh.geometryKind == 1) {
        WordComparer made(geometry);
        kind1Geometry(made, mesh);
        if (!made.same())
            return false;
        if (mesh.rawMapping.empty())
            return true;
        WordComparer mapping(mesh.rawMapping, 1);
        mapping.u32(0);  // the reference, set anew on every save
        kind1Mapping(mapping, mesh);
        return mapping.same();
    }
    // The words the writer sets anew: the material reference and the untextured flag. The mapping
    // of this encoding is only the reference to the materials.
    const std::uint32_t second = geometry.size() > 1 ? geometry[1] : 0;
    if (second > 1 || mesh.rawMapping.size() > 1)
        return false;
    WordComparer made(geometry);
    kind2Geometry(made, mesh, geometry[0], second);
    return made.same();
}

}  // namespace pondrel
