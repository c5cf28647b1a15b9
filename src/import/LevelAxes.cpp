#include "import/LevelAxes.h"

#include <cmath>

namespace pondrel {
namespace {

bool sound(const FileAxes& axes)
{
    const auto axis = [](int a, int sign) { return a >= 0 && a <= 2 && (sign == 1 || sign == -1); };
    return axis(axes.up, axes.upSign) && axis(axes.front, axes.frontSign) && axis(axes.right, axes.rightSign) &&
           axes.up != axes.front && axes.up != axes.right && axes.front != axes.right &&
           std::isfinite(axes.metresPerUnit) && axes.metresPerUnit > 0 &&
           static_cast<float>(axes.metresPerUnit) > 0 && std::isfinite(static_cast<float>(axes.metresPerUnit));
}

}  // namespace

AxisChange levelFromFile(const FileAxes& given)
{
    const FileAxes axes = sound(given) ? given : FileAxes{};
    AxisChange change;
    // Column k of the rotation is where file axis k goes: the file's right to the level's +x, its
    // up to +z, its front to -y.
    change.rotation[0][axes.right] = static_cast<float>(axes.rightSign);
    change.rotation[2][axes.up] = static_cast<float>(axes.upSign);
    change.rotation[1][axes.front] = static_cast<float>(-axes.frontSign);
    const auto& r = change.rotation;
    const float determinant = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                              r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                              r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    change.mirrors = determinant < 0;
    change.scale = static_cast<float>(axes.metresPerUnit * kLevelUnitsPerMetre);
    return change;
}

AxisChange fileFromLevel(const FileAxes& axes)
{
    const AxisChange to = levelFromFile(axes);
    AxisChange back;
    // The rotation (or mirroring) is orthogonal: its inverse is its transpose.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            back.rotation[row][column] = to.rotation[column][row];
    back.scale = 1.0f / to.scale;
    back.mirrors = to.mirrors;
    return back;
}

}  // namespace pondrel
