#pragma once
// The triangles an instance shows where the game shows them: each face's corners placed by the
// instance (three angles about x, y and z applied in that order, the uniform scale, the
// position), with their texture coordinates, worked out here in doubles, apart from the program's
// own arithmetic. Two lists are compared one to one, whatever the order of their faces and the
// corner each starts with (the turn of its corners, its winding, is kept).

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "level/SceneFile.h"

namespace pondrel::test {

struct WorldCorner {
    std::array<double, 3> position{};
    std::array<double, 2> texCoord{};
};
using WorldTriangle = std::array<WorldCorner, 3>;

inline std::array<double, 3> placedPoint(const Instance& instance, const Vec3& p)
{
    const double ca = std::cos(instance.rotation.x), sa = std::sin(instance.rotation.x);
    const double cb = std::cos(instance.rotation.y), sb = std::sin(instance.rotation.y);
    const double cc = std::cos(instance.rotation.z), sc = std::sin(instance.rotation.z);
    const double r[3][3] = {{cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa},
                            {sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa},
                            {-sb, cb * sa, cb * ca}};
    const double s = instance.scale;
    const double v[3] = {p.x, p.y, p.z};
    const double t[3] = {instance.position.x, instance.position.y, instance.position.z};
    std::array<double, 3> out{};
    for (int row = 0; row < 3; ++row)
        out[row] = t[row] + s * (r[row][0] * v[0] + r[row][1] * v[1] + r[row][2] * v[2]);
    return out;
}

// Faces whose corners name no position are left out; a missing texture coordinate is (0, 0).
inline std::vector<WorldTriangle> worldTriangles(const Instance& instance)
{
    const Mesh& mesh = *instance.mesh;
    std::vector<WorldTriangle> triangles;
    for (const Face& face : mesh.faces) {
        WorldTriangle triangle;
        bool usable = true;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t p = face.position[k], t = face.texCoord[k];
            if (p < 0 || static_cast<std::size_t>(p) >= mesh.positions.size()) {
                usable = false;
                break;
            }
            triangle[k].position = placedPoint(instance, mesh.positions[static_cast<std::size_t>(p)]);
            if (t >= 0 && static_cast<std::size_t>(t) < mesh.texCoords.size())
                triangle[k].texCoord = {mesh.texCoords[static_cast<std::size_t>(t)].u, mesh.texCoords[static_cast<std::size_t>(t)].v};
        }
        if (usable)
            triangles.push_back(triangle);
    }
    return triangles;
}

inline bool near(const WorldCorner& a, const WorldCorner& b, double positions, double texCoords)
{
    for (int k = 0; k < 3; ++k)
        if (std::fabs(a.position[k] - b.position[k]) > positions)
            return false;
    return std::fabs(a.texCoord[0] - b.texCoord[0]) <= texCoords && std::fabs(a.texCoord[1] - b.texCoord[1]) <= texCoords;
}

inline std::string describe(const WorldTriangle& t)
{
    std::string text;
    for (const WorldCorner& c : t) {
        char corner[160];
        std::snprintf(corner, sizeof corner, "(%.6f %.6f %.6f | %.6f %.6f) ", c.position[0], c.position[1], c.position[2],
                      c.texCoord[0], c.texCoord[1]);
        text += corner;
    }
    return text;
}

// "" when the two lists hold the same triangles one to one (corners within `positions` and
// `texCoords`, in the same turn); else what is wrong.
inline std::string compareTriangles(const std::vector<WorldTriangle>& want, std::vector<WorldTriangle> got,
                                    double positions, double texCoords)
{
    if (want.size() != got.size())
        return std::to_string(want.size()) + " triangles wanted, " + std::to_string(got.size()) + " got";
    for (const WorldTriangle& w : want) {
        bool found = false;
        for (std::size_t i = 0; i < got.size() && !found; ++i) {
            for (int turn = 0; turn < 3 && !found; ++turn) {
                if (near(w[0], got[i][turn], positions, texCoords) && near(w[1], got[i][(turn + 1) % 3], positions, texCoords) &&
                    near(w[2], got[i][(turn + 2) % 3], positions, texCoords)) {
                    got.erase(got.begin() + static_cast<std::ptrdiff_t>(i));
                    found = true;
                }
            }
        }
        if (!found)
            return "no triangle like " + describe(w);
    }
    return "";
}

}  // namespace pondrel::test
