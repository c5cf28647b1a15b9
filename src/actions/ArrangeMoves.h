#pragma once
// The geometry of arranging: where the mouse meets the ground or an upright plane, snapping to
// the grid's step, and moving, turning and scaling several instances together about their common
// centre. Plain functions, so that what a drag does is tested without a window.

#include <QVector3D>

#include <optional>
#include <span>
#include <vector>

#include "actions/Arrangement.h"
#include "view/OrbitCamera.h"

namespace pondrel {

// The middle of the box around the instances' positions.
Vec3 centreOf(std::span<const Placing> placings);

// Where `ray` meets the level plane z = `height`: none when it runs (nearly) along it or meets
// it behind the eye, or further than `farthest` away.
std::optional<QVector3D> onLevelPlane(const Ray& ray, float height, float farthest);
// Where `ray` meets the upright plane through `point` that faces the eye (its normal is the
// camera's forward direction laid flat): what a drag up and down moves along.
std::optional<QVector3D> onUprightPlane(const Ray& ray, const QVector3D& point, const QVector3D& forward, float farthest);

// The multiple of `step` nearest to `value`; `value` itself when `step` is not above 0.
float snapTo(float value, float step);

// Each placing moved by `delta`.
std::vector<Placing> moved(std::span<const Placing> placings, const Vec3& delta);
// Each placing turned by `radians` about the upright line through `centre`: its position goes
// round the line and its turn about z grows by the angle (the level turns an instance about x,
// then y, then z, so a turn about the upright adds to the last).
std::vector<Placing> turned(std::span<const Placing> placings, const Vec3& centre, float radians);
// Each placing's scale times `factor`, its position `factor` times as far from `centre`.
std::vector<Placing> scaled(std::span<const Placing> placings, const Vec3& centre, float factor);

}  // namespace pondrel
