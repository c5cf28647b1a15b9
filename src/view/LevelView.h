#pragma once
// The level view: a level's meshes, instances and textures ready to draw, an orbit camera and
// what a click finds. It is the picture the View Level window shows (through LevelViewLogic) and
// the one `pondrel-cli render` saves.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/LevelViewLogic.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureDecoding.h"
#include "view/OrbitCamera.h"
#include "view/SceneRenderer.h"
#include "view/ViewScene.h"
#include "view/ViewTextures.h"

namespace pondrel {

class LevelView final : public LevelViewLogic {
public:
    // Copies what it draws from `scene`, and what it needs of the texture index `db`; keeps the
    // texture pages `swp`, from which it decodes each texture the first time it draws it (textures
    // that are not there, or past the budget of ViewTextures, are drawn in their mesh's colour).
    // Neither `scene` nor `db` is used afterwards.
    LevelView(const SceneFile& scene, const TextureDatabase& db, std::vector<std::uint8_t> swp, std::string title);
    ~LevelView() override;

    // Highlights the instances (or the instances of the meshes) of these names, and returns the
    // names that matched nothing.
    std::vector<std::string> highlight(const std::vector<std::string>& names);
    // The camera at a fixed angle, framing the whole level (or what is highlighted, when
    // `highlighted` and something is) at the next draw.
    void setViewAngle(ViewAngle angle, bool highlighted = false);

    const ViewScene& scene() const { return scene_; }
    // The index (into scene().instances) of the instance drawn at pixel (x, y), if any; unlike
    // `pick` it highlights nothing.
    std::optional<std::size_t> instanceAt(int x, int y, int width, int height) const;
    // The line of sight through a pixel, as the last draw's camera sees it.
    Ray rayThrough(double x, double y, int width, int height) const { return camera_.rayThrough(x, y, width, height); }
    // The camera frames `box` now.
    void frameBox(const Box& box);
    // Shows the picked instance's tint on no instance (a selection shows its own).
    void clearPick() { options_.picked.reset(); }
    const OrbitCamera& camera() const { return camera_; }
    // How many textures the materials name, and how many of them the level's files hold.
    std::size_t texturesNamed() const { return textures_.named(); }
    std::size_t texturesFound() const { return textures_.found(); }
    // Empty, or why some textures that the level holds are drawn in their meshes' colours.
    const std::string& textureNote() const { return textures_.note(); }
    float gridStep() const { return renderer_.grid().step; }
    // The scene, for changes of its instances (drawn as they are at the next draw), and the
    // renderer, for what the last draw drew.
    ViewScene& scene() { return scene_; }
    const SceneRenderer& renderer() const { return renderer_; }

    // LevelViewLogic
    std::string title() const override { return title_; }
    Result<> initialise() override;
    void release() override;
    void draw(int width, int height) override;
    void turn(double dx, double dy) override;
    void pan(double dx, double dy, int width, int height) override;
    void zoom(double steps) override;
    void frameAll() override;
    std::optional<PickedModel> pick(int x, int y, int width, int height) override;
    void setShowHidden(bool show) override { options_.showHidden = show; }
    bool showHidden() const override { return options_.showHidden; }
    std::string scaleText() const override;

private:
    void frameNow(float aspect);

    std::string title_;
    ViewScene scene_;
    ViewTextures textures_;
    SceneRenderer renderer_;
    OrbitCamera camera_;
    DrawOptions options_;
    // The framing waits for the first draw, which knows the picture's shape.
    enum class Framing { None, All, Highlighted } framing_ = Framing::All;
    float aspect_ = 4.0f / 3.0f;
};

// The view the desktop program shows (UserInterface::showLevelView): `scene` with the textures of
// the level's PID and SWP at these paths (missing or unreadable ones leave the meshes in their
// colours, and `note` says why), titled `title`. The instances named in `highlight` (or placing
// meshes of those names) are highlighted, and the camera frames them; without any it frames the
// whole level. The view copies what it needs: `scene` may change or go afterwards. `note` also says
// when the level's textures exceed the view's budget.
std::unique_ptr<LevelView> makeLevelView(const SceneFile& scene, const std::filesystem::path& pid,
                                         const std::filesystem::path& swp, const std::string& title,
                                         const std::vector<std::string>& highlight, std::string& note);

// Reads the texture index and pages at these paths for a view; a missing or unreadable file
// leaves `db` empty or `swp` empty (the view then draws mesh colours) and says why in `note`.
void readViewTextures(const std::filesystem::path& pid, const std::filesystem::path& swp, TextureDatabase& db,
                      std::vector<std::uint8_t>& swpBytes, std::string& note);

}  // namespace pondrel
