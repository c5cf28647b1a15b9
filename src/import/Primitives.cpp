/*
 * Builds meshes vertex by vertex and face by face. Each shape function first empties the mesh,
 * then appends its vertices in a fixed order, then appends faces that name those vertices by
 * index, so the order of the addVertex calls decides what the face numbers mean. The faces also
 * rely on the texture coordinate that the emptying step puts back and on addVertex growing
 * positions and normals together.
 */
#include "import/Primitives.h"

#include <cmath>
#include <numbers>

namespace pondrel {
namespace {

void clearShape(Mesh& mesh)
{
    mesh.positions.clear();
    mesh.texCoords.clear();
    mesh.normals.clear();
    mesh.faces.clear();
    // addFace points every corner at texture coordinate 0, so that entry has to exist before any
    // face is added.
    mesh.texCoords.push_back({0.0f, 0.0f});
}

}  // namespace

InstanceWithMesh makeInstanceWithMesh(std::string instanceName, std::string meshName, Vec3 position, Vec3 rotation,
                                      float scale)
{
    InstanceWithMesh made{std::make_unique<Instance>(), std::make_unique<Mesh>()};
    made.mesh->name = std::move(meshName);
    made.instance->name = std::move(instanceName);
    // The instance keeps a plain pointer to the mesh. It stays valid when the caller moves the two
    // owners apart, but the mesh must outlive its use through the instance.
    made.instance->mesh = made.mesh.get();
    made.instance->position = position;
    made.instance->rotation = rotation;
    made.instance->scale = scale;
    return made;
}

void addVertex(Mesh& mesh, float x, float y, float z)
{
    mesh.positions.push_back({x, y, z});
    // Squared in double, because a coordinate such as 1e30 has a square that overflows a float.
    // The length is thus non-finite only for an infinite or NaN coordinate.
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (length == 0.0 || !std::isfinite(length)) {
        mesh.normals.push_back({0.0f, 0.0f, 0.0f});
        return;
    }
    mesh.normals.push_back({float(x / length), float(y / length), float(z / length)});
}

void addFace(Mesh& mesh, int a, int b, int c)
{
    Face face;
    face.position = {a, b, c};
    // Position indices serve as normal indices because addVertex appends exactly one normal per
    // position, even for a point without a direction.
    face.normal = {a, b, c};
    face.texCoord = {0, 0, 0};
    face.material = 0;
    face.flags = 4;
    mesh.faces.push_back(face);
}

void makeBox(Mesh& mesh, float hx, float hy, float hz)
{
    clearShape(mesh);
    addVertex(mesh, hx, hy, hz);
    addVertex(mesh, -hx, hy, hz);
    addVertex(mesh, -hx, -hy, hz);
    addVertex(mesh, hx, -hy, hz);
    addVertex(mesh, hx, hy, -hz);
    addVertex(mesh, -hx, hy, -hz);
    addVertex(mesh, -hx, -hy, -hz);
    addVertex(mesh, hx, -hy, -hz);
    addFace(mesh, 0, 1, 2);
    addFace(mesh, 0, 2, 3);
    // Two triangles per side, between top corner k and bottom corner k + 4. The remainder closes
    // the loop: k = 3 gives j = 0 and the faces (3, 7, 4) and (3, 4, 0).
    for (int k = 0; k < 4; ++k) {
        const int j = (k + 1) % 4;
        addFace(mesh, k, k + 4, j + 4);
        addFace(mesh, k, j + 4, j);
    }
    // The bottom runs round the other way than the top, so that it faces down.
    addFace(mesh, 4, 7, 6);
    addFace(mesh, 4, 6, 5);
}

void makeSphere(Mesh& mesh)
{
    clearShape(mesh);
    // The ring points are computed from the single-precision step, in extended precision.
    const float step = static_cast<float>(std::numbers::pi / 3.0);
    // About 0.866, which with z = 0.5 puts the ring on the unit sphere: 0.75 + 0.25 = 1.
    const long double radius = std::sin(static_cast<long double>(step));
    auto ring = [&](float z) {
        for (int k = 0; k < 6; ++k) {
            const long double angle = static_cast<long double>(k) * step;
            addVertex(mesh, static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)), z);
        }
    };
    addVertex(mesh, 0.0f, 0.0f, 1.0f);
    ring(0.5f);
    ring(-0.5f);
    addVertex(mesh, 0.0f, 0.0f, -1.0f);
    for (int i = 1; i <= 6; ++i)
        addFace(mesh, 0, i, (i % 6) + 1);
    // Upper ring vertices are 1 to 6 and lower ones 7 to 12. For i = 6 the remainders wrap to 7
    // and 1, giving (6, 12, 7) and (6, 7, 1).
    for (int i = 1; i <= 6; ++i) {
        addFace(mesh, i, i + 6, (i % 6) + 7);
        addFace(mesh, i, (i % 6) + 7, (i % 6) + 1);
    }
    for (int j = 7; j <= 12; ++j)
        addFace(mesh, 13, j, ((j - 6) % 6) + 7);
}

void makeDiamond(Mesh& mesh)
{
    clearShape(mesh);
    addVertex(mesh, 0.0f, 0.0f, 1.0f);
    addVertex(mesh, 1.0f, 0.0f, 0.0f);
    addVertex(mesh, 0.0f, 1.0f, 0.0f);
    addVertex(mesh, -1.0f, 0.0f, 0.0f);
    addVertex(mesh, 0.0f, -1.0f, 0.0f);
    addVertex(mesh, 0.0f, 0.0f, -1.0f);
    // The lower four faces name their two middle corners in reverse, (5, 2, 1) below (0, 1, 2), so
    // that they too face outwards.
    const int faces[8][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 1, 4}};
    for (const auto& f : faces)
        addFace(mesh, f[0], f[1], f[2]);
}

}  // namespace pondrel
