#pragma once
// Draws a ViewScene with OpenGL (3.3 core, or OpenGL ES 3.0 as Mesa's software renderer gives
// without a display), in the context that is current. Every mesh's vertices and indices go to
// the graphics card once, in one buffer each; a texture goes when a part that shows it is first
// drawn (ViewTextures).
//
// What each frame draws is chosen instance by instance, so that a large level costs what can be
// seen of it: an instance whose bounding sphere lies outside the picture is not drawn, nor one
// smaller than a fraction of a pixel; one smaller than a few pixels is drawn as the box around
// its mesh, in the mesh's mean colour (all such boxes in one call); any other with the coarsest
// level of detail of its mesh (MeshLods) whose error covers less than a pixel. The instances of
// one mesh and level are drawn in one instanced call per material part, the parts in the order
// of their textures. Nothing of the instances is kept from one frame to the next, so a moved,
// added or removed instance (ViewScene) is drawn as it now is at the next frame.

#include <QMatrix4x4>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "textures/TextureDecoding.h"
#include "view/OrbitCamera.h"
#include "view/MeshLods.h"
#include "view/Overlays.h"
#include "view/ViewScene.h"
#include "view/ViewTextures.h"

namespace pondrel {

struct DrawOptions {
    bool showHidden = false;
    std::optional<std::size_t> picked;  // index into ViewScene::instances
};

// What the instance buffer holds for each instance: its placement's rows, a tint (red, green,
// blue, and how much of it covers the lit colour) and, for a box, its colour.
struct InstanceRecord {
    float rows[12];
    std::uint8_t tint[4];
    std::uint8_t colour[4];
};
static_assert(sizeof(InstanceRecord) == 56);

// Below this radius on the screen, in pixels, an instance is drawn as its mesh's box; below
// kSmallestPixels it is not drawn. A level of detail is used while its error covers at most
// kLodErrorPixels.
inline constexpr float kBoxPixels = 3.0f;
inline constexpr float kSmallestPixels = 0.2f;
inline constexpr float kLodErrorPixels = 0.75f;

// What one frame drew.
struct FrameCounts {
    std::size_t instances = 0;  // drawn with their meshes
    std::size_t boxes = 0;      // drawn as boxes
    std::size_t culled = 0;     // outside the picture or too small
    std::size_t drawCalls = 0;
    std::size_t triangles = 0;
};

// The light of the view: a sun from the south-east, high up, and a share that reaches every
// side. A face of normal n shows its colour times lightOn(n).
inline constexpr float kAmbientLight = 0.45f;
QVector3D sunDirection();
float lightOn(const QVector3D& normal);

class SceneRenderer {
public:
    // `textures` gives the pictures of `scene.textureIds` (parts without one are drawn in their
    // mesh's colour). Both must outlive the renderer; the scene's meshes must not change.
    SceneRenderer(const ViewScene& scene, const ViewTextures& textures);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // With a context current: compiles the programs and uploads the level, or says why the
    // context cannot do it.
    Result<> initialise();
    // With the same context current: frees what `initialise` made.
    void release();
    // Draws into the framebuffer that is bound.
    void draw(const OrbitCamera& camera, int width, int height, const DrawOptions& options);

    const GroundGrid& grid() const { return grid_; }
    const FrameCounts& lastFrame() const { return counts_; }
    MeshLods& lods() { return lods_; }

private:
    struct Gl;
    // Which instances the frame draws, and how: records_ by group (one per mesh and level, then
    // the boxes of shown and of hidden meshes), sent to the instance buffer.
    void chooseInstances(const DrawOptions& options, const OrbitCamera& camera, const QMatrix4x4& viewProjection,
                         int height);
    void uploadNewLevels();
    void drawMeshes(const QMatrix4x4& viewProjection, bool hiddenPass);
    void drawBoxes(bool hiddenPass);
    void drawOverlays(const OrbitCamera& camera, const QMatrix4x4& viewProjection, int height);
    void setInstanceAttributes(std::uint32_t firstRecord);
    // The texture of a slot, uploaded now if it has not been; 0 for none.
    unsigned textureOf(std::int32_t slot);

    const ViewScene& scene_;
    const ViewTextures& textures_;
    MeshLods lods_;
    GroundGrid grid_;
    std::unique_ptr<Gl> gl_;
    // The mean colour of each mesh, for its box.
    std::vector<std::array<std::uint8_t, 3>> boxColour_;
    // Every part of every mesh (mesh, part), in the order of their textures.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> partOrder_;
    // Groups of the frame: group g's records are records_[groupFirst_[g] .. + groupCount_[g]).
    std::vector<std::uint32_t> groupFirst_, groupCount_;
    std::vector<std::pair<std::uint32_t, InstanceRecord>> chosen_;  // group and record, before the sort
    std::vector<InstanceRecord> records_;
    std::vector<std::uint32_t> scratchNext_;
    FrameCounts counts_;
};

}  // namespace pondrel
