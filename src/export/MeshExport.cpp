#include "export/MeshExport.h"

#include <cmath>
#include <unordered_map>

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

// A corner as the file's vertex: its position, its texture coordinate (-1 none) and its normal
// (-1 - face for the face's own normal, which no other face shares).
struct Corner {
    std::int32_t position, texCoord, normal;
    friend bool operator==(const Corner&, const Corner&) = default;
};

struct CornerHash {
    std::size_t operator()(const Corner& c) const
    {
        std::uint64_t h = static_cast<std::uint32_t>(c.position);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(c.texCoord);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(c.normal);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

class GeometryBuilder {
public:
    GeometryBuilder(const Mesh& mesh, const AxisChange& change) : mesh_(mesh), change_(change) {}

    MeshGeometry build()
    {
        MeshGeometry out;
        out.mesh.name = mesh_.name;
        vertices_.reserve(3 * mesh_.faces.size());
        const std::size_t slots = mesh_.materials.size() + 1;
        std::vector<std::vector<std::uint32_t>> bySlot(slots);
        for (std::size_t f = 0; f < mesh_.faces.size(); ++f) {
            const Face& face = mesh_.faces[f];
            if (!usable(face)) {
                ++out.facesLeftOut;
                continue;
            }
            const std::size_t slot = inRange(face.material, mesh_.materials.size()) ? static_cast<std::size_t>(face.material)
                                                                                     : slots - 1;
            // A change of axes that mirrors turns the triangles inside out; their order turns back.
            for (const int k : {0, change_.mirrors ? 2 : 1, change_.mirrors ? 1 : 2})
                bySlot[slot].push_back(vertexOf(face, f, k));
        }
        for (std::size_t slot = 0; slot < slots; ++slot) {
            if (bySlot[slot].empty())
                continue;
            out.mesh.primitives.push_back({static_cast<std::uint32_t>(indices_.size()),
                                           static_cast<std::uint32_t>(bySlot[slot].size()), static_cast<int>(slot)});
            indices_.insert(indices_.end(), bySlot[slot].begin(), bySlot[slot].end());
        }
        out.mesh.positions = std::move(positions_);
        out.mesh.normals = std::move(normals_);
        out.mesh.texCoords = std::move(texCoords_);
        out.mesh.indices = std::move(indices_);
        return out;
    }

private:
    bool usable(const Face& face) const
    {
        for (const std::int32_t p : face.position)
            if (!inRange(p, mesh_.positions.size()) || !finite(mesh_.positions[static_cast<std::size_t>(p)]))
                return false;
        return true;
    }

    Vec3 faceNormal(const Face& face) const
    {
        const Vec3& a = mesh_.positions[static_cast<std::size_t>(face.position[0])];
        const Vec3& b = mesh_.positions[static_cast<std::size_t>(face.position[1])];
        const Vec3& c = mesh_.positions[static_cast<std::size_t>(face.position[2])];
        Vec3 n = cross(minus(b, a), minus(c, a));
        return unit(n) ? n : Vec3{0, 0, 1};
    }

    std::uint32_t vertexOf(const Face& face, std::size_t faceIndex, int k)
    {
        Corner corner{face.position[k], face.texCoord[k], face.normal[k]};
        if (!inRange(corner.texCoord, mesh_.texCoords.size()))
            corner.texCoord = -1;
        Vec3 normal;
        if (inRange(corner.normal, mesh_.normals.size())) {
            normal = mesh_.normals[static_cast<std::size_t>(corner.normal)];
            if (!unit(normal))
                corner.normal = -1;
        } else {
            corner.normal = -1;
        }
        if (corner.normal < 0) {
            corner.normal = -1 - static_cast<std::int32_t>(faceIndex);
            normal = faceNormal(face);
        }
        const auto [known, added] = vertices_.try_emplace(corner, static_cast<std::uint32_t>(positions_.size()));
        if (!added)
            return known->second;
        const Vec3& p = mesh_.positions[static_cast<std::size_t>(corner.position)];
        positions_.push_back(scaled(turned(change_, p), change_.scale));
        normals_.push_back(turned(change_, normal));
        const Vec2 uv = corner.texCoord >= 0 ? mesh_.texCoords[static_cast<std::size_t>(corner.texCoord)] : Vec2{};
        texCoords_.push_back(std::isfinite(uv.u) && std::isfinite(uv.v) ? uv : Vec2{});
        return known->second;
    }

    const Mesh& mesh_;
    const AxisChange& change_;
    std::unordered_map<Corner, std::uint32_t, CornerHash> vertices_;
    std::vector<Vec3> positions_, normals_;
    std::vector<Vec2> texCoords_;
    std::vector<std::uint32_t> indices_;
};

}  // namespace

MeshGeometry meshGeometry(const Mesh& mesh, const AxisChange& change)
{
    return GeometryBuilder(mesh, change).build();
}

}  // namespace pondrel
