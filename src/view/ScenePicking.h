#pragma once
// Which instance a line of sight meets first, among those drawn: the answer to a click in the
// view. Triangles the view does not draw from the side the line meets them (the back of a
// shown mesh) are passed through, as the picture shows what lies behind them.

#include <optional>

#include "view/OrbitCamera.h"
#include "view/ViewScene.h"

namespace pondrel {

struct PickHit {
    std::size_t instance = 0;  // index into ViewScene::instances
    float distance = 0;        // along the ray, in level units
};

std::optional<PickHit> pickInstance(const ViewScene& scene, const Ray& ray, bool showHidden);

}  // namespace pondrel
