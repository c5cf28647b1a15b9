#pragma once
// The camera of the level view: it circles a target point at a distance, turned about the
// vertical (z) axis by `yaw` and raised above the ground plane by `pitch`. The views of the
// command line are fixed angles of it: top (a map, north up), front (looking north), side
// (looking west) and iso (from the south-east, above).

#include <QMatrix4x4>
#include <QPointF>
#include <QVector3D>

#include <optional>
#include <string_view>

#include "view/ViewScene.h"

namespace pondrel {

enum class ViewAngle { Top, Front, Side, Iso };
std::optional<ViewAngle> viewAngleNamed(std::string_view name);

struct Ray {
    QVector3D origin;
    QVector3D direction;  // of length 1
};

class OrbitCamera {
public:
    QVector3D target;
    float yaw = 0;    // radians; 0 looks along -x, from +x
    float pitch = 0;  // radians above the ground plane, up to a quarter turn (straight down)
    float distance = 100;
    // A map-like picture without perspective: the top, front and side views. `halfHeight` is
    // then half the height of the picture, in level units.
    bool orthographic = false;
    float halfHeight = 100;
    float fieldOfView = 40;  // degrees, from the bottom of the picture to its top

    void setAngle(ViewAngle angle);
    // Keeps the angle and moves the target and the distance so that `box` fills the picture.
    void frame(const Box& box, float aspect);

    QVector3D eye() const;
    QVector3D right() const;
    QVector3D up() const;
    QVector3D forward() const;

    QMatrix4x4 view() const;
    // The near and far planes hold `scene` (everything that can be drawn).
    QMatrix4x4 projection(float aspect, const Box& scene) const;

    // The line of sight through pixel (x, y) of a width x height picture, y down.
    Ray rayThrough(double x, double y, int width, int height) const;
    // The pixel (x right, y down) of a width x height picture at which `point` is drawn; none
    // when it lies behind the camera. `scene` as for `projection`.
    std::optional<QPointF> pixelOf(const QVector3D& point, int width, int height, const Box& scene) const;
    // How many level units one pixel of a picture `height` pixels high covers at `point`.
    float unitsPerPixel(const QVector3D& point, int height) const;

    // The mouse: dragging turns and pans by pixels, the wheel zooms by steps (positive: closer).
    void turn(double dx, double dy);
    void pan(double dx, double dy, int height);
    void zoom(double steps);
};

}  // namespace pondrel
