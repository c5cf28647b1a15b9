#include "import/Placement.h"

#include <algorithm>
#include <cmath>

#include <lib3ds/matrix.h>
#include <lib3ds/vector.h>

namespace pondrel {
namespace {

// The rotation is lib3ds' matrix of the quaternion, so that every converted format places its
// instances with the very arithmetic the 3DS import has always used.
void place(Instance& instance, const Mesh& mesh, const NodePlacement& node)
{
    instance.rotation = quaternionToEuler(node.rotation);
    Lib3dsMatrix rotation;
    lib3ds_matrix_identity(rotation);
    Lib3dsQuat q = {node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]};
    lib3ds_matrix_rotate(rotation, q);
    // Only the node's x scale is used: instances scale uniformly.
    const float scale = mesh.defaultInstanceScale * node.scale.x;
    instance.scale = scale;
    Lib3dsVector offset = {mesh.importCentre.x - node.pivot.x / mesh.defaultInstanceScale,
                           mesh.importCentre.y - node.pivot.y / mesh.defaultInstanceScale,
                           mesh.importCentre.z - node.pivot.z / mesh.defaultInstanceScale};
    Lib3dsVector turned;
    lib3ds_vector_transform(turned, rotation, offset);
    instance.position = {node.position.x + scale * turned[0], node.position.y + scale * turned[1],
                         node.position.z + scale * turned[2]};
}

}  // namespace

void normaliseIntoUnitBox(Mesh& mesh)
{
    mesh.defaultInstanceScale = 1.0f;
    mesh.importCentre = {};
    if (mesh.positions.empty())
        return;
    Vec3 low{1e10f, 1e10f, 1e10f};
    Vec3 high{-1e10f, -1e10f, -1e10f};
    for (const Vec3& p : mesh.positions) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    float half = 0.5f * std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    if (half < 1e-6f)
        half = 1.0f;
    const Vec3 mid{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    const Vec3 centre{mid.x / half, mid.y / half, mid.z / half};
    const float shrink = 1.0f / half;
    for (Vec3& p : mesh.positions)
        p = {p.x * shrink - centre.x, p.y * shrink - centre.y, p.z * shrink - centre.z};
    mesh.defaultInstanceScale = half;
    mesh.importCentre = centre;
}

void placeInstances(const std::vector<NodePlacement>& nodes, const std::string& path,
                    const InstanceCallback& instanceCallback)
{
    for (const NodePlacement& node : nodes) {
        auto instance = std::make_unique<Instance>();
        instance->name = node.instanceName;
        // The callback takes the instance over; when it keeps it, it is placed where it now lives.
        Instance* kept = instance.get();
        const Mesh* mesh = instanceCallback(std::move(instance), node.meshName, path);
        if (mesh != nullptr)
            place(*kept, *mesh, node);
    }
}

Vec3 quaternionToEuler(const Quaternion& q)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double t = std::clamp(-2.0 * (x * z - w * y), -1.0, 1.0);
    const double a1 = std::asin(t);
    const double p0 = 2.0 * (w * x + z * y);
    const double q0 = w * w - (y * y + x * x) + z * z;
    const double p2 = 2.0 * (w * z + x * y);
    const double q2 = x * x - y * y - z * z + w * w;
    const auto tiny = [](double a, double b) { return std::fabs(a) < 1e-6 && std::fabs(b) < 1e-6; };
    double a0 = 0.0, a2 = 0.0;
    if (std::fabs(t) < 0.999999 && !tiny(p0, q0) && !tiny(p2, q2)) {
        a0 = std::atan2(p0, q0);
        a2 = std::atan2(p2, q2);
    } else {
        // Near a quarter turn about the second axis the first and third axes line up: the whole
        // turn about them is given to the third angle.
        a2 = std::atan2(-2.0 * (x * y - w * z), y * y - x * x - z * z + w * w);
    }
    return {static_cast<float>(a0), static_cast<float>(a1), static_cast<float>(a2)};
}

}  // namespace pondrel
