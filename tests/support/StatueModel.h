#pragma once
// A model as model sites offer them, far over the game's limits: an ellipsoid statue of radii 2, 3
// and 4 metres (4 x 6 x 8 across, along glTF's x, y and z) with 60,000 triangles and a texture
// all round, for the tests of simplifying meshes over the limits.

#include <cmath>
#include <cstdint>
#include <numbers>

#include "GltfWriter.h"

namespace pondrel::test {

// An ellipsoid of radii 2, 3 and 4 metres with 60,000 triangles, as a model site offers them,
// textured all round: its texture coordinates meet in a seam from pole to pole.
inline demo::GltfMesh statueModel()
{
    constexpr int kSlices = 200, kStacks = 151;  // 2 x 200 x 151 triangles, less the 400 that meet at the poles
    demo::GltfMesh mesh;
    mesh.nodeName = "statue";
    mesh.texture = "statue.png";
    for (int j = 0; j <= kStacks; ++j) {
        const double v = static_cast<double>(j) / kStacks, theta = v * std::numbers::pi;
        for (int i = 0; i <= kSlices; ++i) {
            const double u = static_cast<double>(i) / kSlices, phi = u * 2 * std::numbers::pi;
            const double x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            mesh.positions.push_back({static_cast<float>(2 * x), static_cast<float>(3 * y), static_cast<float>(4 * z)});
            mesh.normals.push_back({static_cast<float>(x / 2), static_cast<float>(y / 3), static_cast<float>(z / 4)});
            mesh.texCoords.push_back({static_cast<float>(u), static_cast<float>(v)});
        }
    }
    for (int j = 0; j < kStacks; ++j)
        for (int i = 0; i < kSlices; ++i) {
            const auto a = static_cast<std::uint16_t>(j * (kSlices + 1) + i), b = static_cast<std::uint16_t>(a + 1),
                       c = static_cast<std::uint16_t>(a + kSlices + 1), d = static_cast<std::uint16_t>(c + 1);
            if (j > 0)
                mesh.indices.insert(mesh.indices.end(), {a, b, c});
            if (j < kStacks - 1)
                mesh.indices.insert(mesh.indices.end(), {b, d, c});
        }
    return mesh;
}

}  // namespace pondrel::test
