/*
 * Builds one shared cube and, for each instance, the rows that turn it into the box of its mesh.
 * theBox supplies the geometry, meanColourOf the flat colour and boxRows the transform; apart from
 * the cube, nothing is kept between calls.
 */
#include "view/InstanceBoxes.h"

#include <algorithm>
#include <optional>

namespace pondrel {
namespace {

// Six faces of four corners give 24 vertices and 36 indices; faces share no vertices because each
// needs its own normal.
BoxShape boxShape()
{
    BoxShape box;
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign : {-1, 1}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const auto base = static_cast<std::uint32_t>(box.vertices.size());
            for (int corner = 0; corner < 4; ++corner) {
                ViewVertex vertex{};
                vertex.position[axis] = static_cast<float>(sign);
                // (u, v) around the square, anticlockwise seen from outside the face.
                const int a = (corner == 1 || corner == 2) ? 1 : -1, b = corner >= 2 ? 1 : -1;
                vertex.position[u] = static_cast<float>(a);
                // The sign mirrors the square on the negative faces; without it they would be
                // wound clockwise seen from outside.
                vertex.position[v] = static_cast<float>(sign * b);
                vertex.normal[axis] = static_cast<std::int8_t>(sign * 127);
                box.vertices.push_back(vertex);
            }
            for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
                box.indices.push_back(base + k);
        }
    }
    return box;
}

}  // namespace

const BoxShape& theBox()
{
    static const BoxShape box = boxShape();
    return box;
}

std::array<std::uint8_t, 3> meanColourOf(const ViewMesh& mesh, const ViewTextures& textures)
{
    // Index counts serve as weights: 300 indices of red 200 and 100 of red 100 give 70000 / 400 =
    // 175.
    double sum[3] = {}, weight = 0;
    for (const ViewPart& part : mesh.parts) {
        std::optional<std::array<std::uint8_t, 3>> colour;
        if (part.texture >= 0)
            colour = textures.meanColour(static_cast<std::size_t>(part.texture));
        const std::array<std::uint8_t, 3> c = colour ? *colour : mesh.colour;
        for (int k = 0; k < 3; ++k)
            sum[k] += static_cast<double>(c[static_cast<std::size_t>(k)]) * part.indexCount;
        weight += part.indexCount;
    }
    // Without any indices the division below would be zero by zero.
    if (weight == 0)
        return mesh.colour;
    return {static_cast<std::uint8_t>(sum[0] / weight), static_cast<std::uint8_t>(sum[1] / weight),
            static_cast<std::uint8_t>(sum[2] / weight)};
}

// The box drawn is the mesh's own, squashed no flatter than a fiftieth of its largest side so that
// its faces keep a normal to light.
void boxRows(const ViewInstance& instance, const ViewMesh& mesh, float* rows)
{
    // Empty bounds give a box of side 1 around the mesh's origin.
    const QVector3D centre = mesh.bounds.empty() ? QVector3D() : mesh.bounds.centre();
    QVector3D half = mesh.bounds.empty() ? QVector3D(0.5f, 0.5f, 0.5f) : (mesh.bounds.high - mesh.bounds.low) * 0.5f;
    // Half sides 50, 10 and 0 give a minimum of about 1, so only the flat side grows; the 1e-6
    // keeps a single-point mesh from collapsing to zero size.
    const float thinnest = std::max({half.x(), half.y(), half.z()}) * 0.02f + 1e-6f;
    half = QVector3D(std::max(half.x(), thinnest), std::max(half.y(), thinnest), std::max(half.z(), thinnest));
    const Placement& p = instance.placement;
    for (int row = 0; row < 3; ++row) {
        const float* r = &p[static_cast<std::size_t>(row * 4)];
        rows[row * 4 + 0] = r[0] * half.x();
        rows[row * 4 + 1] = r[1] * half.y();
        rows[row * 4 + 2] = r[2] * half.z();
        // The fourth column is the box's centre put through the placement, so cube corner c lands
        // at placement(centre + half * c).
        rows[row * 4 + 3] = r[0] * centre.x() + r[1] * centre.y() + r[2] * centre.z() + r[3];
    }
}


}  // namespace pondrel
