#pragma once
// The axes and the unit of a level, and how those of a model file map onto them: the one place
// that says it.
//
// A level's coordinates are those of the 3DS models the game was built from, which the import
// takes as they are: right-handed, z up, and the front of a model facing -y (3ds Max's front
// view). Nothing in a level says what length its unit is; a file in metres is taken at
// kLevelUnitsPerMetre units to the metre (the Import Options' scale changes it for one import).
//
// Other files say how they are made: glTF is y up in metres, with the front of a model facing
// +z; OBJ has no word for it and is written that way by the tools that make it (Blender's
// default); Collada's own up axis and unit are applied by Assimp as it reads the file, which then
// gives y up in metres; FBX keeps its own axes and unit and says them in its global settings
// (UpAxis, FrontAxis, CoordAxis with their signs, and UnitScaleFactor, centimetres per unit).
// The change is made once, as the file is read: points and normals are turned into the level's
// axes and unit, and so are the transforms of the file's nodes, so that a model whose node has
// no rotation becomes an instance without rotation, standing upright.

#include <array>

namespace pondrel {

inline constexpr double kLevelUnitsPerMetre = 1.0;

// The directions and unit of a model file: each an axis of the file (0 = x, 1 = y, 2 = z) and a
// sign. A left-handed file (where right, up and front do not turn as x, y and z do) is mirrored
// into the level; the caller turns the winding of its triangles when `mirrors` says so.
struct FileAxes {
    int up = 1, upSign = 1;
    int front = 2, frontSign = 1;
    int right = 0, rightSign = 1;
    double metresPerUnit = 1.0;
};

// level point = scale × rotation × file point (rotation row-major; a rotation or, for a
// left-handed file, a mirroring).
struct AxisChange {
    std::array<std::array<float, 3>, 3> rotation{};
    float scale = 1.0f;
    bool mirrors = false;
};

// The change for `axes`. Axes that name one axis twice, or a unit that is not a positive finite
// number, give the change for glTF's axes and a metre.
AxisChange levelFromFile(const FileAxes& axes);

// The way back, for files the program writes: file point = scale × rotation × level point, the
// inverse of levelFromFile(axes), so that a file written with it and read again lands where the
// level had it.
AxisChange fileFromLevel(const FileAxes& axes);

}  // namespace pondrel
