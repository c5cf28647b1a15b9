/*
 * Builds the grid and the landmark marks as plain vertex lists, without indices: two vertices a
 * line, three a triangle. The marks are put together from shaded triangles, with the light already
 * in their colours, and are made once and shared. The grid depends on the content's box and is
 * made anew at each call.
 */
#include "view/Overlays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pondrel {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

FlatVertex flat(QVector3D p, Rgb c, std::uint8_t alpha = 255)
{
    return {{p.x(), p.y(), p.z()}, {c[0], c[1], c[2], alpha}};
}

// Rounds up to 1, 2 or 5 times a power of ten: 37.5 has the power 10, so 10 and 20 are too small
// and 50 is returned. The bound inside the logarithm keeps zero, for content without extent, from
// giving an infinite power.
float niceStep(float wanted)
{
    const float power = std::pow(10.0f, std::floor(std::log10(std::max(wanted, 1e-3f))));
    for (float m : {1.0f, 2.0f, 5.0f})
        if (m * power >= wanted)
            return m * power;
    // Reached above five times the power: 80 gives 100.
    return 10.0f * power;
}

// A triangle shaded by which way it faces, so that a solid shape reads as one in flat colour.
void shadedTriangle(std::vector<FlatVertex>& out, QVector3D a, QVector3D b, QVector3D c, Rgb colour)
{
    const QVector3D n = QVector3D::crossProduct(b - a, c - a).normalized();
    // The absolute value makes the shade independent of the order of the corners. Light stays
    // between 0.6 and 1, so the scaled colours still fit a byte.
    const float light = 0.6f + 0.4f * std::fabs(QVector3D::dotProduct(n, QVector3D(0.3f, -0.5f, 0.81f).normalized()));
    const Rgb shaded{static_cast<std::uint8_t>(colour[0] * light), static_cast<std::uint8_t>(colour[1] * light),
                     static_cast<std::uint8_t>(colour[2] * light)};
    out.push_back(flat(a, shaded));
    out.push_back(flat(b, shaded));
    out.push_back(flat(c, shaded));
}

void box(std::vector<FlatVertex>& out, QVector3D lo, QVector3D hi, Rgb colour)
{
    // Bits 0, 1 and 2 of the number take the high x, y and z: corner 5 is high x, low y, high z.
    auto corner = [&](int i) {
        return QVector3D((i & 1) != 0 ? hi.x() : lo.x(), (i & 2) != 0 ? hi.y() : lo.y(), (i & 4) != 0 ? hi.z() : lo.z());
    };
    // Each row goes around the edge of one side, neighbours differing in one bit, so that the two
    // triangles below share the diagonal from the first corner to the third. Another order would
    // make them overlap and leave a gap.
    static constexpr int kSides[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& s : kSides) {
        shadedTriangle(out, corner(s[0]), corner(s[1]), corner(s[2]), colour);
        shadedTriangle(out, corner(s[0]), corner(s[2]), corner(s[3]), colour);
    }
}

std::vector<FlatVertex> skyShape()
{
    constexpr Rgb kCyan{0, 220, 255};
    constexpr int kSegments = 12, kRings = 4;
    constexpr float kRadius = 0.75f;
    std::vector<FlatVertex> out;
    // Ring 0 is the circle on the ground and ring kRings the top of the dome, where all segments
    // meet in one point.
    auto point = [](int ring, int segment) {
        const float up = static_cast<float>(ring) / kRings * std::numbers::pi_v<float> / 2;
        const float around = static_cast<float>(segment) / kSegments * 2 * std::numbers::pi_v<float>;
        return QVector3D(kRadius * std::cos(up) * std::cos(around), kRadius * std::cos(up) * std::sin(around),
                         kRadius * std::sin(up));
    };
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            shadedTriangle(out, point(r, s), point(r, s + 1), point(r + 1, s + 1), kCyan);
            // In the last ring the two upper corners are the same point, so the second triangle
            // would have no area.
            if (r + 1 < kRings)
                shadedTriangle(out, point(r, s), point(r + 1, s + 1), point(r + 1, s), kCyan);
        }
    return out;
}

std::vector<FlatVertex> terrainShape()
{
    constexpr Rgb kOrange{255, 140, 0};
    constexpr float kHalf = 1.2f, kBar = 0.2f, kHeight = 0.15f;
    std::vector<FlatVertex> out;
    // The bars overlap at the frame's corners, where their tops lie in the same plane; they have
    // the same shade there, so the overlap does not show.
    box(out, {-kHalf, -kHalf, 0}, {kHalf, -kHalf + kBar, kHeight}, kOrange);
    box(out, {-kHalf, kHalf - kBar, 0}, {kHalf, kHalf, kHeight}, kOrange);
    box(out, {-kHalf, -kHalf, 0}, {-kHalf + kBar, kHalf, kHeight}, kOrange);
    box(out, {kHalf - kBar, -kHalf, 0}, {kHalf, kHalf, kHeight}, kOrange);
    return out;
}

std::vector<FlatVertex> playerShape()
{
    constexpr Rgb kMagenta{255, 40, 220};
    std::vector<FlatVertex> out;
    box(out, {-0.1f, -0.1f, 0}, {0.1f, 0.1f, 2.0f}, kMagenta);
    const QVector3D top(0, 0, 3.2f), bottom(0, 0, 2.0f);
    const std::array<QVector3D, 4> around{QVector3D(0.6f, 0, 2.6f), QVector3D(0, 0.6f, 2.6f), QVector3D(-0.6f, 0, 2.6f),
                                          QVector3D(0, -0.6f, 2.6f)};
    for (std::size_t i = 0; i < 4; ++i) {
        shadedTriangle(out, around[i], around[(i + 1) % 4], top, kMagenta);
        // The first two corners are swapped against the upper half, so that both halves of the
        // diamond wind the same way seen from outside.
        shadedTriangle(out, around[(i + 1) % 4], around[i], bottom, kMagenta);
    }
    return out;
}

}  // namespace

GroundGrid groundGrid(const Box& content)
{
    GroundGrid grid;
    const float extent = std::max(content.high.x() - content.low.x(), content.high.y() - content.low.y());
    // Rounding the step up means sixteen squares or fewer before the edges are widened: an extent
    // of 600 wants 37.5 and gets 50.
    grid.step = niceStep(extent / 16.0f);
    const float z = (content.low.z() <= 0 && content.high.z() >= 0) ? 0.0f : content.low.z();
    // Both edges move outwards to multiples of the step, so the grid covers the content and a line
    // passes through the origin when it is in range. From -130 to 470 with a step of 50, the lines
    // run from -150 to 500.
    const auto first = [&](float v) { return std::floor(v / grid.step) * grid.step; };
    const auto last = [&](float v) { return std::ceil(v / grid.step) * grid.step; };
    const float x0 = first(content.low.x()), x1 = last(content.high.x());
    const float y0 = first(content.low.y()), y1 = last(content.high.y());
    constexpr Rgb kLine{200, 200, 200}, kXAxis{230, 60, 60}, kYAxis{60, 200, 60};
    // Counts squares, rounded because the division may fall just short of a whole number. The
    // loops include the last index, as 13 squares need 14 lines.
    const auto lineCount = [&](float from, float to) { return static_cast<int>(std::lround((to - from) / grid.step)); };
    for (int i = 0; i <= lineCount(x0, x1); ++i) {
        const float x = x0 + static_cast<float>(i) * grid.step;
        // Half a step of tolerance finds the line at zero even when rounding leaves it slightly
        // off. The line where x is zero runs along y, so it takes the y axis colour.
        const bool axis = std::fabs(x) < grid.step * 0.5f;
        grid.lines.push_back(flat({x, y0, z}, axis ? kYAxis : kLine, axis ? 220 : 90));
        grid.lines.push_back(flat({x, y1, z}, axis ? kYAxis : kLine, axis ? 220 : 90));
    }
    for (int i = 0; i <= lineCount(y0, y1); ++i) {
        const float y = y0 + static_cast<float>(i) * grid.step;
        const bool axis = std::fabs(y) < grid.step * 0.5f;
        grid.lines.push_back(flat({x0, y, z}, axis ? kXAxis : kLine, axis ? 220 : 90));
        grid.lines.push_back(flat({x1, y, z}, axis ? kXAxis : kLine, axis ? 220 : 90));
    }
    return grid;
}

const std::vector<FlatVertex>& landmarkShape(Landmark landmark)
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid; None gives an empty list.
    static const std::vector<FlatVertex> kNone, kSky = skyShape(), kTerrain = terrainShape(), kPlayer = playerShape();
    switch (landmark) {
    case Landmark::Sky: return kSky;
    case Landmark::TerrainPlacement: return kTerrain;
    case Landmark::PlayerStart: return kPlayer;
    case Landmark::None: break;
    }
    return kNone;
}

}  // namespace pondrel
