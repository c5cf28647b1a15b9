#pragma once
// Levels of detail of the view's meshes: each mesh's triangles simplified (with meshoptimizer)
// into coarser and coarser levels, each about half the triangles of the one before, with the
// error it brings. An instance is drawn with the coarsest level whose error covers less than a
// pixel of the picture, so a level seen from afar draws far fewer triangles and looks the same.
//
// A mesh's levels are made once, the first time an instance of it is small enough on the screen
// to use one: a view that never steps back from a large level never pays for them.

#include <cstdint>
#include <vector>

#include "view/ViewScene.h"

namespace pondrel {

struct ViewLod {
    // How far the simplified surface may lie from the mesh's own, in the mesh's units (the sum of
    // the errors of the steps that made it).
    float error = 0;
    // One range a part of the mesh (the same parts, in the same order, as ViewMesh::parts), into
    // MeshLods::indices(); a part may have become empty.
    std::vector<ViewPart> parts;
};

class MeshLods {
public:
    // The scene must outlive this object; its meshes must not change (its instances may).
    explicit MeshLods(const ViewScene& scene);

    // The coarser levels of `mesh`, finest first (none when it cannot be simplified), made now if
    // they have not been.
    const std::vector<ViewLod>& of(std::uint32_t mesh);
    bool made(std::uint32_t mesh) const { return made_[mesh]; }

    // Every level's triangles, indices into ViewScene::vertices; levels made later are appended.
    const std::vector<std::uint32_t>& indices() const { return indices_; }

    // No more levels than this a mesh; coarser than about 1/64 of the triangles is not needed.
    static constexpr std::size_t kMaxLevels = 6;

private:
    void make(std::uint32_t mesh);

    const ViewScene& scene_;
    std::vector<std::vector<ViewLod>> levels_;
    std::vector<bool> made_;
    std::vector<std::uint32_t> indices_;
    // Scratch of make(), kept from one mesh to the next.
    std::vector<std::uint32_t> current_, next_;
};

}  // namespace pondrel
