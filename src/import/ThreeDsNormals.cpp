#include "import/ThreeDsNormals.h"

#include <cmath>
#include <cstdint>

#include <lib3ds/mesh.h>
#include <lib3ds/vector.h>

namespace pondrel {
namespace {

// The smoothing-group normal of a corner of `face` at a point whose faces are `around`, in the
// order lib3ds lists them: it puts each corner at the head of its point's list, so the last face
// to use the point comes first.
Vec3 cornerNormal(Lib3dsMesh& mesh, const Lib3dsFace& face, const std::vector<std::uint32_t>& around)
{
    Lib3dsVector sum;
    if (face.smoothing != 0) {
        lib3ds_vector_zero(sum);
        std::vector<float*> taken;  // the distinct normals summed so far
        for (auto other = around.rbegin(); other != around.rend(); ++other) {
            Lib3dsFace& neighbour = mesh.faceL[*other];
            bool seen = false;
            for (float* normal : taken)
                if (std::fabs(lib3ds_vector_dot(normal, neighbour.normal) - 1.0) < 1e-5) {
                    seen = true;
                    break;
                }
            if (!seen && (face.smoothing & neighbour.smoothing) != 0) {
                lib3ds_vector_add(sum, sum, neighbour.normal);
                taken.push_back(neighbour.normal);
            }
        }
    } else {
        lib3ds_vector_copy(sum, const_cast<float*>(face.normal));
    }
    lib3ds_vector_normalize(sum);
    return {sum[0], sum[1], sum[2]};
}

}  // namespace

std::vector<Vec3> pointNormals(Lib3dsMesh& mesh)
{
    std::vector<Vec3> normals(mesh.points);
    std::vector<std::vector<std::uint32_t>> around(mesh.points);  // the faces at each point, in corner order
    std::vector<const Lib3dsFace*> lastFace(mesh.points, nullptr);
    for (std::uint32_t i = 0; i < mesh.faces; ++i)
        for (const Lib3dsWord point : mesh.faceL[i].points)
            if (point < mesh.points) {
                around[point].push_back(i);
                lastFace[point] = &mesh.faceL[i];
            }
    // Only the last corner at each point decides its normal, so only that one is computed.
    for (std::uint32_t point = 0; point < mesh.points; ++point)
        if (lastFace[point] != nullptr)
            normals[point] = cornerNormal(mesh, *lastFace[point], around[point]);
    return normals;
}

}  // namespace pondrel
