#pragma once
// Draws a ViewScene with OpenGL (3.3 core, or OpenGL ES 3.0 as Mesa's software renderer gives
// without a display), in the context that is current. Every mesh's vertices and indices go to
// the graphics card once, in one buffer each, and the textures once each; every mesh is then
// drawn for all of its instances in one instanced call per material part.

#include <QMatrix4x4>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "textures/TextureDecoding.h"
#include "view/OrbitCamera.h"
#include "view/Overlays.h"
#include "view/ViewScene.h"

namespace pondrel {

struct DrawOptions {
    bool showHidden = false;
    std::optional<std::size_t> picked;  // index into ViewScene::instances
};

// What the instance buffer holds for each instance: its placement's rows and a tint (red, green,
// blue, and how much of it covers the lit colour).
struct InstanceRecord {
    float rows[12];
    std::uint8_t tint[4];
};
static_assert(sizeof(InstanceRecord) == 52);

// The light of the view: a sun from the south-east, high up, and a share that reaches every
// side. A face of normal n shows its colour times lightOn(n).
inline constexpr float kAmbientLight = 0.45f;
QVector3D sunDirection();
float lightOn(const QVector3D& normal);

class SceneRenderer {
public:
    // `textures[i]` is the picture of `scene.textureIds[i]`, none when the level lacks it (its
    // parts are drawn in their mesh's colour). Both must outlive the renderer.
    SceneRenderer(const ViewScene& scene, const std::vector<std::optional<DecodedTexture>>& textures);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // With a context current: compiles the programs and uploads the level, or says why the
    // context cannot do it.
    Result<> initialise();
    // With the same context current: frees what `initialise` made.
    void release();
    // Draws into the framebuffer that is bound. The instances' tints are sent again only when
    // the highlight, the pick or the hidden meshes' toggle changed.
    void draw(const OrbitCamera& camera, int width, int height, const DrawOptions& options);

    const GroundGrid& grid() const { return grid_; }

private:
    struct Gl;
    void uploadInstances(const DrawOptions& options, const OrbitCamera& camera, const QMatrix4x4& viewProjection,
                         int height);
    void drawMeshes(const QMatrix4x4& viewProjection, bool hiddenPass);
    void drawOverlays(const OrbitCamera& camera, const QMatrix4x4& viewProjection, int height);
    void orderInstancesByMesh();

    const ViewScene& scene_;
    const std::vector<std::optional<DecodedTexture>>& textures_;
    GroundGrid grid_;
    std::unique_ptr<Gl> gl_;
    // The instances by mesh: mesh m's are instanceOrder_[meshStart_[m] .. meshStart_[m + 1]).
    std::vector<std::uint32_t> meshStart_, instanceOrder_;
    std::uint64_t orderedVersion_ = 0;  // the scene's layoutVersion that the order above follows
    // Where each mesh's instances of the picture lie in the instance buffer, sent every draw.
    std::vector<std::uint32_t> firstInstance_, instanceCount_;
    std::vector<InstanceRecord> records_;
};

}  // namespace pondrel
