#include "export/MeshExport.h"

#include <algorithm>
#include <cmath>

namespace pondrel {
namespace {

bool inRange(std::int32_t index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Of length 1, or nothing when it has no length (or is no number).
bool unit(Vec3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 1e-20f) || !std::isfinite(length))
        return false;
    v = {v.x / length, v.y / length, v.z / length};
    return true;
}

Vec3 turned(const AxisChange& change, const Vec3& v)
{
    const auto& r = change.rotation;
    return {r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
            r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z};
}

Vec3 scaled(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// No vertex yet in a chain.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

Vec3 faceNormal(const Mesh& mesh, const Face& face)
{
    const Vec3& a = mesh.positions[static_cast<std::size_t>(face.position[0])];
    const Vec3& b = mesh.positions[static_cast<std::size_t>(face.position[1])];
    const Vec3& c = mesh.positions[static_cast<std::size_t>(face.position[2])];
    Vec3 n = cross(minus(b, a), minus(c, a));
    return unit(n) ? n : Vec3{0, 0, 1};
}

}  // namespace

MeshGeometry meshGeometry(const Mesh& mesh, const AxisChange& change)
{
    return MeshGeometryMaker(change).make(mesh);
}

MeshGeometry MeshGeometryMaker::make(const Mesh& mesh)
{
    MeshGeometry out;
    out.mesh.name = mesh.name;
    prepareNormals(mesh);
    firstOfPosition_.assign(mesh.positions.size(), kNone);
    next_.clear();
    texCoordOf_.clear();
    normalOf_.clear();

    // Faces by the slot of their material, counted first, so that each run is one piece of the
    // index list; faces that name no position are left out.
    const std::size_t slots = mesh.materials.size() + 1;
    const auto leftOut = static_cast<std::uint32_t>(slots);
    slotOfFace_.resize(mesh.faces.size());
    slotStart_.assign(slots + 1, 0);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        if (!usable(mesh, face)) {
            slotOfFace_[f] = leftOut;
            ++out.facesLeftOut;
            continue;
        }
        const auto slot = static_cast<std::uint32_t>(inRange(face.material, mesh.materials.size()) ? face.material : slots - 1);
        slotOfFace_[f] = slot;
        ++slotStart_[slot + 1];
    }
    for (std::size_t slot = 0; slot < slots; ++slot)
        slotStart_[slot + 1] += slotStart_[slot];
    ExportMesh& made = out.mesh;
    made.indices.resize(std::size_t{slotStart_[slots]} * 3);
    const bool shared = sharesItsIndices(mesh);
    if (shared)
        takeVerticesAsTheyAre(mesh, made);
    // At least one vertex for each position, texture coordinate and normal the faces use; more
    // where they pair differently.
    const std::size_t vertices = std::max({mesh.positions.size(), mesh.texCoords.size(), mesh.normals.size()});
    made.positions.reserve(vertices);
    made.normals.reserve(vertices);
    made.texCoords.reserve(vertices);
    std::vector<std::uint32_t> next(slotStart_.begin(), slotStart_.end() - 1);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (slotOfFace_[f] == leftOut)
            continue;
        std::uint32_t* corners = &made.indices[std::size_t{next[slotOfFace_[f]]++} * 3];
        // A change of axes that mirrors turns the triangles inside out; their order turns back.
        const int order[3] = {0, change_.mirrors ? 2 : 1, change_.mirrors ? 1 : 2};
        for (int k = 0; k < 3; ++k)
            corners[k] = shared ? static_cast<std::uint32_t>(mesh.faces[f].position[order[k]])
                                : vertexOf(mesh, mesh.faces[f], f, order[k], made);
    }
    for (std::size_t slot = 0; slot < slots; ++slot) {
        if (slotStart_[slot + 1] > slotStart_[slot])
            made.primitives.push_back({slotStart_[slot] * 3, (slotStart_[slot + 1] - slotStart_[slot]) * 3,
                                       static_cast<int>(slot)});
    }
    return out;
}

// Whether every corner of every face names one index for its position, texture coordinate and
// normal, each there and the normal of a length: the mesh's own lists are then the vertices, as
// they are for most meshes.
bool MeshGeometryMaker::sharesItsIndices(const Mesh& mesh) const
{
    if (mesh.texCoords.size() < mesh.positions.size() || mesh.normals.size() < mesh.positions.size())
        return false;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        if (slotOfFace_[f] == slotStart_.size() - 1)  // left out
            continue;
        if (face.texCoord != face.position || face.normal != face.position)
            return false;
        for (const std::int32_t p : face.position)
            if (!inRange(p, mesh.positions.size()) || normalUsable_[static_cast<std::size_t>(p)] == 0)
                return false;
    }
    return true;
}

void MeshGeometryMaker::takeVerticesAsTheyAre(const Mesh& mesh, ExportMesh& out) const
{
    const std::size_t count = mesh.positions.size();
    out.positions.resize(count);
    out.normals.resize(count);
    out.texCoords.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A position that is no number is named by no face that is kept.
        const Vec3& p = mesh.positions[i];
        out.positions[i] = finite(p) ? scaled(turned(change_, p), change_.scale) : Vec3{};
        out.normals[i] = normalUsable_[i] != 0 ? normalsOfLength1_[i] : Vec3{0, 1, 0};
        const Vec2& uv = mesh.texCoords[i];
        out.texCoords[i] = std::isfinite(uv.u) && std::isfinite(uv.v) ? uv : Vec2{};
    }
}

bool MeshGeometryMaker::usable(const Mesh& mesh, const Face& face) const
{
    for (const std::int32_t p : face.position)
        if (!inRange(p, mesh.positions.size()) || !finite(mesh.positions[static_cast<std::size_t>(p)]))
            return false;
    return true;
}

// The mesh's normals of length 1, turned, once each; those without a length are marked.
void MeshGeometryMaker::prepareNormals(const Mesh& mesh)
{
    normalsOfLength1_.resize(mesh.normals.size());
    normalUsable_.resize(mesh.normals.size());
    for (std::size_t i = 0; i < mesh.normals.size(); ++i) {
        Vec3 n = mesh.normals[i];
        normalUsable_[i] = unit(n) ? 1 : 0;
        normalsOfLength1_[i] = turned(change_, n);
    }
}

// The vertex of a corner: its position, its texture coordinate (-1 for none) and its normal (-1 -
// the face's index for the face's own, which no other face shares). The vertices of one position
// are a chain, so that a corner is found among the few that share its position.
std::uint32_t MeshGeometryMaker::vertexOf(const Mesh& mesh, const Face& face, std::size_t faceIndex, int k,
                                          ExportMesh& out)
{
    const auto position = static_cast<std::size_t>(face.position[k]);
    std::int32_t texCoord = face.texCoord[k];
    if (!inRange(texCoord, mesh.texCoords.size()))
        texCoord = -1;
    std::int32_t normal = face.normal[k];
    if (!inRange(normal, mesh.normals.size()) || normalUsable_[static_cast<std::size_t>(normal)] == 0)
        normal = -1 - static_cast<std::int32_t>(faceIndex);
    for (std::uint32_t v = firstOfPosition_[position]; v != kNone; v = next_[v])
        if (texCoordOf_[v] == texCoord && normalOf_[v] == normal)
            return v;
    const auto vertex = static_cast<std::uint32_t>(out.positions.size());
    next_.push_back(firstOfPosition_[position]);
    firstOfPosition_[position] = vertex;
    texCoordOf_.push_back(texCoord);
    normalOf_.push_back(normal);
    out.positions.push_back(scaled(turned(change_, mesh.positions[position]), change_.scale));
    out.normals.push_back(normal >= 0 ? normalsOfLength1_[static_cast<std::size_t>(normal)]
                                      : turned(change_, faceNormal(mesh, face)));
    const Vec2 uv = texCoord >= 0 ? mesh.texCoords[static_cast<std::size_t>(texCoord)] : Vec2{};
    out.texCoords.push_back(std::isfinite(uv.u) && std::isfinite(uv.v) ? uv : Vec2{});
    return vertex;
}

}  // namespace pondrel
