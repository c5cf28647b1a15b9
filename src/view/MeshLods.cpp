#include "view/MeshLods.h"

#include <meshoptimizer.h>

#include <algorithm>

namespace pondrel {

MeshLods::MeshLods(const ViewScene& scene)
    : scene_(scene), levels_(scene.meshes.size()), made_(scene.meshes.size(), false)
{
}

const std::vector<ViewLod>& MeshLods::of(std::uint32_t mesh)
{
    if (!made_[mesh])
        make(mesh);
    return levels_[mesh];
}

namespace {

// One step of simplification of one part: about `target` indices, its borders and the seams
// between its texture coordinates kept (meshoptimizer's simplifier); where that cannot get
// below three quarters of the triangles (small meshes that are all border), meshoptimizer's
// sloppy simplifier, which lets go of the topology. `error` receives the step's error in the
// mesh's units.
std::size_t simplifyStep(std::uint32_t* destination, const std::uint32_t* indices, std::size_t count, const float* positions,
                         std::size_t vertexCount, std::size_t target, float scale, float& error)
{
    float relative = 0;
    std::size_t made = meshopt_simplify(destination, indices, count, positions, vertexCount, sizeof(ViewVertex), target,
                                        1.0f, 0, &relative);
    if (made * 4 > count * 3) {
        float sloppyError = 0;
        const std::size_t sloppy = meshopt_simplifySloppy(destination, indices, count, positions, vertexCount,
                                                          sizeof(ViewVertex), target, 1.0f, &sloppyError);
        if (sloppy < made) {
            made = sloppy;
            relative = sloppyError;
        } else {
            made = meshopt_simplify(destination, indices, count, positions, vertexCount, sizeof(ViewVertex), target, 1.0f,
                                    0, &relative);
        }
    }
    error = relative * scale;
    return made;
}

}  // namespace

void MeshLods::make(std::uint32_t m)
{
    made_[m] = true;
    const ViewMesh& mesh = scene_.meshes[m];
    if (mesh.vertexCount == 0 || mesh.indexCount < 6 * 3)
        return;  // a handful of triangles is its own coarsest level
    const float* positions = scene_.vertices[mesh.firstVertex].position;
    const float scale = meshopt_simplifyScale(positions, mesh.vertexCount, sizeof(ViewVertex));
    // Each part's indices of the level before, local to the mesh's vertices, one after another.
    const std::size_t partCount = mesh.parts.size();
    std::vector<std::size_t> start(partCount + 1, 0);
    current_.clear();
    for (std::size_t p = 0; p < partCount; ++p) {
        const ViewPart& part = mesh.parts[p];
        for (std::uint32_t k = 0; k < part.indexCount; ++k)
            current_.push_back(scene_.indices[part.firstIndex + k] - mesh.firstVertex);
        start[p + 1] = current_.size();
    }
    float error = 0;
    std::vector<ViewLod>& levels = levels_[m];
    while (levels.size() < kMaxLevels) {
        next_.resize(current_.size());
        std::vector<std::size_t> nextStart(partCount + 1, 0);
        float stepError = 0;
        for (std::size_t p = 0; p < partCount; ++p) {
            const std::size_t count = start[p + 1] - start[p];
            std::size_t made = count;
            if (count > 3) {
                float partError = 0;
                made = simplifyStep(next_.data() + nextStart[p], current_.data() + start[p], count, positions,
                                    mesh.vertexCount, std::max<std::size_t>(3, count / 6 * 3), scale, partError);
                stepError = std::max(stepError, partError);
            } else {
                std::copy_n(current_.data() + start[p], count, next_.data() + nextStart[p]);
            }
            nextStart[p + 1] = nextStart[p] + made;
        }
        const std::size_t before = start[partCount], after = nextStart[partCount];
        // A level that saves less than a quarter of the triangles is not worth its memory.
        if (after * 4 > before * 3)
            break;
        error += stepError;
        ViewLod level;
        level.error = error;
        for (std::size_t p = 0; p < partCount; ++p) {
            ViewPart part = mesh.parts[p];
            part.firstIndex = static_cast<std::uint32_t>(indices_.size());
            part.indexCount = static_cast<std::uint32_t>(nextStart[p + 1] - nextStart[p]);
            for (std::size_t k = nextStart[p]; k < nextStart[p + 1]; ++k)
                indices_.push_back(next_[k] + mesh.firstVertex);
            level.parts.push_back(part);
        }
        levels.push_back(std::move(level));
        current_.assign(next_.begin(), next_.begin() + static_cast<std::ptrdiff_t>(after));
        start = nextStart;
        if (after <= 4 * 3)
            break;
    }
}

}  // namespace pondrel
