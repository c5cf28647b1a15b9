/*
 * Answers a click by testing the ray against the triangles of each drawn instance and keeping the
 * nearest hit. An instance's bounds are tried first, and the nearest distance so far is the limit
 * for the boxes and triangles after it, so what lies behind a hit is mostly passed over without
 * looking at its triangles. Distances are multiples of the ray's direction throughout, which makes
 * them comparable between boxes and triangles.
 */
#include "view/ScenePicking.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pondrel {
namespace {

// The distance along `ray` at which it enters `box`, if it meets it before `limit`.
std::optional<float> entersBox(const Ray& ray, const Box& box, float limit)
{
    // Starting at 0 leaves out a box behind the origin, and gives 0 for a ray that starts inside
    // the box.
    float near = 0, far = limit;
    for (int axis = 0; axis < 3; ++axis) {
        const float origin = ray.origin[axis], direction = ray.direction[axis];
        // A ray parallel to these two faces would divide by almost zero; it can only meet the box
        // if it already runs between them.
        if (std::fabs(direction) < 1e-12f) {
            if (origin < box.low[axis] || origin > box.high[axis])
                return std::nullopt;
            continue;
        }
        float t0 = (box.low[axis] - origin) / direction, t1 = (box.high[axis] - origin) / direction;
        // Going down the axis, the high face is met first: origin 10, direction -1 and faces at 2
        // and 4 give 8 and 6, swapped to 6 and 8.
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return std::nullopt;
    }
    return near;
}

// Moller-Trumbore. `bothSides` false: only a triangle whose corners wind counter-clockwise as
// the ray sees them.
std::optional<float> meetsTriangle(const Ray& ray, const QVector3D& a, const QVector3D& b, const QVector3D& c,
                                   bool bothSides)
{
    const QVector3D ab = b - a, ac = c - a;
    const QVector3D p = QVector3D::crossProduct(ray.direction, ac);
    const float det = QVector3D::dotProduct(ab, p);
    // The sign of det tells the side the ray comes from; near zero, the ray runs along the
    // triangle's plane.
    if (bothSides ? std::fabs(det) < 1e-12f : det < 1e-12f)
        return std::nullopt;
    const float inverse = 1.0f / det;
    const QVector3D s = ray.origin - a;
    const float u = QVector3D::dotProduct(s, p) * inverse;
    if (u < 0 || u > 1)
        return std::nullopt;
    const QVector3D q = QVector3D::crossProduct(s, ab);
    const float v = QVector3D::dotProduct(ray.direction, q) * inverse;
    if (v < 0 || u + v > 1)
        return std::nullopt;
    const float t = QVector3D::dotProduct(ac, q) * inverse;
    if (t <= 0)
        return std::nullopt;
    return t;
}

QVector3D positionOf(const ViewVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }

}  // namespace

std::optional<PickHit> pickInstance(const ViewScene& scene, const Ray& ray, bool showHidden)
{
    std::optional<PickHit> best;
    float limit = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < scene.instances.size(); ++i) {
        const ViewInstance& instance = scene.instances[i];
        const ViewMesh& mesh = scene.meshes[instance.mesh];
        const bool shown = mesh.role == MeshRole::Shown;
        if ((!shown && !showHidden) || mesh.indexCount == 0 || !entersBox(ray, instance.bounds, limit))
            continue;
        for (std::uint32_t k = mesh.firstIndex; k + 2 < mesh.firstIndex + mesh.indexCount; k += 3) {
            const QVector3D a = place(instance.placement, positionOf(scene.vertices[scene.indices[k]]));
            const QVector3D b = place(instance.placement, positionOf(scene.vertices[scene.indices[k + 1]]));
            const QVector3D c = place(instance.placement, positionOf(scene.vertices[scene.indices[k + 2]]));
            // Only a strictly nearer hit replaces the best, so of two at the same distance the
            // earlier instance wins.
            if (const std::optional<float> t = meetsTriangle(ray, a, b, c, !shown); t && *t < limit) {
                limit = *t;
                best = PickHit{i, *t};
            }
        }
    }
    return best;
}

}  // namespace pondrel
