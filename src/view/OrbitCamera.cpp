/*
 * Turns yaw, pitch, distance and target into the matrices, rays and scales of the view, and moves
 * them for the mouse. The directions are worked out afresh from yaw and pitch at each call, and
 * the eye, the matrices and the picking are built on them, so a changed field takes effect at
 * once. Framing reads the angle and the kind of projection, so the angle must be set first.
 */
#include "view/OrbitCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QVector4D>

namespace pondrel {
namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
constexpr float kHighestPitch = 90.0f * kDegree;
constexpr float kLowestPitch = -89.0f * kDegree;

}  // namespace

std::optional<ViewAngle> viewAngleNamed(std::string_view name)
{
    if (name == "top")
        return ViewAngle::Top;
    if (name == "front")
        return ViewAngle::Front;
    if (name == "side")
        return ViewAngle::Side;
    if (name == "iso")
        return ViewAngle::Iso;
    return std::nullopt;
}

void OrbitCamera::setAngle(ViewAngle angle)
{
    switch (angle) {
    case ViewAngle::Top:
        yaw = -90 * kDegree, pitch = kHighestPitch, orthographic = true;
        break;
    case ViewAngle::Front:
        yaw = -90 * kDegree, pitch = 0, orthographic = true;
        break;
    case ViewAngle::Side:
        yaw = 0, pitch = 0, orthographic = true;
        break;
    case ViewAngle::Iso:
        yaw = -60 * kDegree, pitch = 35 * kDegree, orthographic = false;
        break;
    }
}

QVector3D OrbitCamera::forward() const
{
    return -QVector3D(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
}

// Horizontal whatever the pitch, so that looking straight down keeps north up.
QVector3D OrbitCamera::right() const { return {-std::sin(yaw), std::cos(yaw), 0}; }

// Looking north and level, right is (1, 0, 0) and forward (0, 1, 0), which gives (0, 0, 1);
// looking straight down, forward is (0, 0, -1) and up becomes north, (0, 1, 0).
QVector3D OrbitCamera::up() const { return QVector3D::crossProduct(right(), forward()).normalized(); }

QVector3D OrbitCamera::eye() const { return target - forward() * distance; }

QMatrix4x4 OrbitCamera::view() const
{
    QMatrix4x4 m;
    m.lookAt(eye(), target, up());
    return m;
}

QMatrix4x4 OrbitCamera::projection(float aspect, const Box& scene) const
{
    // The planes enclose a sphere around the scene, a little enlarged. With the eye 100 from the
    // centre, a radius of 50 and a distance of 100, reach is 52, far 152 and near 48. When the eye
    // is inside the sphere, far / 20000 keeps near above zero.
    const float toCentre = (scene.centre() - eye()).length();
    const float reach = scene.radius() * 1.02f + 1.0f;
    const float far = toCentre + reach;
    // What lies nearer than a twentieth of the way to the target is cut away, so that the depth
    // buffer keeps its precision where the level is (the ground and the grid under it).
    const float near = std::max({far / 20000.0f, toCentre - reach, orthographic ? 0.0f : distance * 0.05f});
    QMatrix4x4 m;
    if (orthographic)
        m.ortho(-halfHeight * aspect, halfHeight * aspect, -halfHeight, halfHeight, near, far);
    else
        m.perspective(fieldOfView, aspect, near, far);
    return m;
}

void OrbitCamera::frame(const Box& box, float aspect)
{
    target = box.centre();
    const float radius = std::max(box.radius(), 1.0f);
    // Keeps the divisions by the aspect below finite for a picture with no width.
    aspect = std::max(aspect, 0.01f);
    if (orthographic) {
        // The box's extent across and up the picture, with a margin.
        float across = 0, upward = 0;
        // The three bits of the corner's number choose low or high on x, y and z.
        for (int corner = 0; corner < 8; ++corner) {
            const QVector3D p((corner & 1) != 0 ? box.high.x() : box.low.x(), (corner & 2) != 0 ? box.high.y() : box.low.y(),
                              (corner & 4) != 0 ? box.high.z() : box.low.z());
            across = std::max(across, std::fabs(QVector3D::dotProduct(p - target, right())));
            upward = std::max(upward, std::fabs(QVector3D::dotProduct(p - target, up())));
        }
        // The wider need wins: with an aspect of 2, 100 across and 30 upward, the half height is
        // max(30, 50) * 1.05 = 52.5.
        halfHeight = std::max(1.0f, std::max(upward, across / aspect) * 1.05f);
        // Does not change the size of an orthographic picture; it only sets the eye back outside
        // the box.
        distance = radius * 3.0f;
        return;
    }
    const float halfAngle = fieldOfView * 0.5f * kDegree;
    // In a picture taller than wide the angle across is the smaller one, and it decides the
    // distance.
    const float narrowest = std::min(halfAngle, std::atan(std::tan(halfAngle) * aspect));
    // Dividing by the sine makes the bounding sphere touch the picture's edges; the 0.9 then moves
    // closer. A radius of 10 at 40 degrees gives 29.2, then 26.3.
    distance = radius / std::sin(narrowest) * 0.9f;
    halfHeight = radius;
}

Ray OrbitCamera::rayThrough(double x, double y, int width, int height) const
{
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    // -1..1 across and up the picture, through the pixel's centre.
    const auto sx = static_cast<float>((x + 0.5) / width * 2.0 - 1.0);
    // Pixel rows count downwards but sy upwards, hence the reversed sign: in a picture 100 high,
    // row 0 gives 0.99 and row 99 gives -0.99.
    const auto sy = static_cast<float>(1.0 - (y + 0.5) / height * 2.0);
    if (orthographic) {
        // Orthographic rays are parallel: the pixel shifts the origin, not the direction.
        const QVector3D origin = eye() + right() * (sx * halfHeight * aspect) + up() * (sy * halfHeight);
        return {origin, forward()};
    }
    const float t = std::tan(fieldOfView * 0.5f * kDegree);
    const QVector3D direction = (forward() + right() * (sx * t * aspect) + up() * (sy * t)).normalized();
    return {eye(), direction};
}

std::optional<QPointF> OrbitCamera::pixelOf(const QVector3D& point, int width, int height, const Box& scene) const
{
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    const QVector4D clip = projection(aspect, scene) * view() * QVector4D(point, 1.0f);
    // Only perspective can end here; an orthographic projection leaves w at 1. A point outside the
    // picture still gets a position, beyond its edges.
    if (clip.w() <= 0)
        return std::nullopt;
    const double x = clip.x() / clip.w(), y = clip.y() / clip.w();
    return QPointF((x + 1.0) * 0.5 * width, (1.0 - y) * 0.5 * height);
}

float OrbitCamera::unitsPerPixel(const QVector3D& point, int height) const
{
    const float h = static_cast<float>(std::max(height, 1));
    if (orthographic)
        return 2.0f * halfHeight / h;
    // Depth is measured along the line of sight, not straight to the point. The lower bound keeps
    // the scale positive for a point beside or behind the eye.
    const float depth = std::max(QVector3D::dotProduct(point - eye(), forward()), distance * 0.01f);
    return 2.0f * depth * std::tan(fieldOfView * 0.5f * kDegree) / h;
}

void OrbitCamera::turn(double dx, double dy)
{
    yaw -= static_cast<float>(dx) * 0.01f;
    pitch = std::clamp(pitch + static_cast<float>(dy) * 0.01f, kLowestPitch, kHighestPitch);
}

void OrbitCamera::pan(double dx, double dy, int height)
{
    // The target moves against the drag, by the scale at its own depth, so what lies there follows
    // the pointer.
    const float units = unitsPerPixel(target, height);
    target += right() * static_cast<float>(-dx) * units + up() * static_cast<float>(dy) * units;
}

void OrbitCamera::zoom(double steps)
{
    // Each step multiplies, so one step takes 100 to 85 and two to 72.25. The lower bounds matter
    // because a size of zero could never be zoomed out again.
    const auto factor = static_cast<float>(std::pow(0.85, steps));
    distance = std::max(distance * factor, 0.01f);
    halfHeight = std::max(halfHeight * factor, 0.01f);
}

}  // namespace pondrel
