#pragma once
// What the view draws over the level: the ground grid, whose squares give the picture a scale,
// and the marks of the landmarks the game needs (sky, terrain placement, player start), which
// are often invisible in the game itself. Both are flat-coloured vertices.

#include <cstdint>
#include <vector>

#include "view/ViewScene.h"

namespace pondrel {

// 16 bytes: position and a red, green, blue, alpha colour.
struct FlatVertex {
    float position[3];
    std::uint8_t colour[4];
};
static_assert(sizeof(FlatVertex) == 16);

struct GroundGrid {
    float step = 0;                 // level units between two lines: 1, 2 or 5 times a power of ten
    std::vector<FlatVertex> lines;  // pairs of ends
};

// A grid on the ground plane (z = 0, or the bottom of `content` when that is above or below
// it), about sixteen squares across `content`. The lines through the origin are coloured: the x
// axis red, the y axis green.
GroundGrid groundGrid(const Box& content);

// The solid shape marking a landmark, one unit in size, standing on the point (0, 0, 0):
// triangles, coloured and shaded. Sky: a cyan dome; terrain placement: an orange square frame
// around the point; player start: a magenta pole topped by a diamond.
const std::vector<FlatVertex>& landmarkShape(Landmark landmark);

// How many pixels one unit of a landmark's shape covers, whatever the camera's distance.
inline constexpr float kLandmarkPixels = 22.0f;

}  // namespace pondrel
