#include "import/ThreeDsNormals.h"

#include <cmath>
#include <cstdint>

#include <lib3ds/mesh.h>
#include <lib3ds/vector.h>

namespace pondrel {
namespace {

// The faces at each point, in corner order (a face using a point twice is there twice): one flat
// list cut into a run per point.
struct FacesAround {
    std::vector<std::uint32_t> start;  // per point, then one past the last
    std::vector<std::uint32_t> faces;
};

FacesAround facesAround(const Lib3dsMesh& mesh)
{
    FacesAround around;
    around.start.assign(mesh.points + 1, 0);
    for (std::uint32_t i = 0; i < mesh.faces; ++i)
        for (const Lib3dsWord point : mesh.faceL[i].points)
            if (point < mesh.points)
                ++around.start[point + 1];
    for (std::uint32_t point = 0; point < mesh.points; ++point)
        around.start[point + 1] += around.start[point];
    around.faces.resize(around.start[mesh.points]);
    std::vector<std::uint32_t> next(around.start.begin(), around.start.end() - 1);
    for (std::uint32_t i = 0; i < mesh.faces; ++i)
        for (const Lib3dsWord point : mesh.faceL[i].points)
            if (point < mesh.points)
                around.faces[next[point]++] = i;
    return around;
}

// The smoothing-group normal of a corner of `face` at a point whose faces are `first` to `last`
// in corner order. lib3ds puts each corner at the head of its point's list, so it visits the last
// face to use the point first: the faces are visited from `last` back. `taken` is scratch space.
Vec3 cornerNormal(Lib3dsMesh& mesh, const Lib3dsFace& face, const std::uint32_t* first, const std::uint32_t* last,
                  std::vector<float*>& taken)
{
    Lib3dsVector sum;
    if (face.smoothing != 0) {
        lib3ds_vector_zero(sum);
        taken.clear();  // the distinct normals summed so far
        for (const std::uint32_t* other = last; other != first;) {
            Lib3dsFace& neighbour = mesh.faceL[*--other];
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
    const FacesAround around = facesAround(mesh);
    std::vector<float*> taken;
    // Only the last corner at each point decides its normal, so only that one is computed.
    for (std::uint32_t point = 0; point < mesh.points; ++point) {
        const std::uint32_t* first = around.faces.data() + around.start[point];
        const std::uint32_t* last = around.faces.data() + around.start[point + 1];
        if (first != last)
            normals[point] = cornerNormal(mesh, mesh.faceL[last[-1]], first, last, taken);
    }
    return normals;
}

}  // namespace pondrel
