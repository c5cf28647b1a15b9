/*
 * Works out where a line of sight hits a plane, and new placings for a group of instances. Both
 * plane functions hand their plane to one shared ray test, while the group functions change a copy
 * of their input and return it. A drag can therefore compute each step from the same starting
 * placings, so rounding does not pile up as the mouse moves.
 */
#include "actions/ArrangeMoves.h"

#include <algorithm>
#include <cmath>

namespace pondrel {

Vec3 centreOf(std::span<const Placing> placings)
{
    if (placings.empty())
        return {};
    Vec3 low = placings.front().position, high = low;
    for (const Placing& placing : placings) {
        low = {std::min(low.x, placing.position.x), std::min(low.y, placing.position.y), std::min(low.z, placing.position.z)};
        high = {std::max(high.x, placing.position.x), std::max(high.y, placing.position.y),
                std::max(high.z, placing.position.z)};
    }
    // Halfway between the extremes, not the average: x positions 0, 0 and 10 give 5, so a crowd at
    // one side does not pull the centre over.
    return {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
}

namespace {

std::optional<QVector3D> onPlane(const Ray& ray, const QVector3D& point, const QVector3D& normal, float farthest)
{
    const float along = QVector3D::dotProduct(ray.direction, normal);
    // A line that grazes the plane would carry the instance to the horizon for a pixel of mouse.
    if (std::fabs(along) < 0.02f)
        return std::nullopt;
    const float t = QVector3D::dotProduct(point - ray.origin, normal) / along;
    // Written as a negation so that a t that is not a number is refused too.
    if (!(t > 0) || t > farthest)
        return std::nullopt;
    return ray.origin + ray.direction * t;
}

}  // namespace

std::optional<QVector3D> onLevelPlane(const Ray& ray, float height, float farthest)
{
    return onPlane(ray, {0, 0, height}, {0, 0, 1}, farthest);
}

std::optional<QVector3D> onUprightPlane(const Ray& ray, const QVector3D& point, const QVector3D& forward, float farthest)
{
    QVector3D normal(forward.x(), forward.y(), 0);
    if (normal.lengthSquared() < 1e-8f)  // looking straight down: any upright plane will do
        normal = QVector3D(0, 1, 0);
    return onPlane(ray, point, normal.normalized(), farthest);
}

float snapTo(float value, float step)
{
    if (!(step > 0) || !std::isfinite(step))
        return value;
    // Halves round away from zero: with step 2.5, 7.4 becomes 3 steps, or 7.5, and -1.25 becomes
    // -2.5.
    return std::round(value / step) * step;
}

std::vector<Placing> moved(std::span<const Placing> placings, const Vec3& delta)
{
    std::vector<Placing> out(placings.begin(), placings.end());
    for (Placing& placing : out) {
        placing.position.x += delta.x;
        placing.position.y += delta.y;
        placing.position.z += delta.z;
    }
    return out;
}

std::vector<Placing> turned(std::span<const Placing> placings, const Vec3& centre, float radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    std::vector<Placing> out(placings.begin(), placings.end());
    for (Placing& placing : out) {
        // Both offsets are read before either coordinate is written, since the new y needs the old
        // x. About centre (10, 0), a quarter turn takes (12, 0) to (10, 2).
        const double x = placing.position.x - centre.x, y = placing.position.y - centre.y;
        placing.position.x = static_cast<float>(centre.x + c * x - s * y);
        placing.position.y = static_cast<float>(centre.y + s * x + c * y);
        placing.rotation.z += radians;
    }
    return out;
}

std::vector<Placing> scaled(std::span<const Placing> placings, const Vec3& centre, float factor)
{
    std::vector<Placing> out(placings.begin(), placings.end());
    for (Placing& placing : out) {
        placing.position.x = centre.x + (placing.position.x - centre.x) * factor;
        placing.position.y = centre.y + (placing.position.y - centre.y) * factor;
        placing.position.z = centre.z + (placing.position.z - centre.z) * factor;
        placing.scale *= factor;
    }
    return out;
}

}  // namespace pondrel
