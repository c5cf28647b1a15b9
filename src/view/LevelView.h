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

namespace pondrel {

class LevelView final : public LevelViewLogic {
public:
    // Copies what it draws from `scene` and decodes the textures its materials name from the
    // texture index `db` and the texture pages `swp` (textures that are not there are drawn in
    // their mesh's colour). None of the three is used afterwards.
    LevelView(const SceneFile& scene, const TextureDatabase& db, std::span<const std::uint8_t> swp, std::string title);
    ~LevelView() override;

    // Highlights the instances (or the instances of the meshes) of these names, and returns the
    // names that matched nothing.
    std::vector<std::string> highlight(const std::vector<std::string>& names);
    // The camera at a fixed angle, framing the whole level (or what is highlighted, when
    // `highlighted` and something is) at the next draw.
    void setViewAngle(ViewAngle angle, bool highlighted = false);

    const ViewScene& scene() const { return scene_; }
    // For arranging: the instances change in place (ViewScene's setPlacement and the others),
    // and the renderer follows at the next draw.
    ViewScene& editScene() { return scene_; }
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
    std::size_t texturesNamed() const { return textures_.size(); }
    std::size_t texturesFound() const;
    float gridStep() const { return renderer_.grid().step; }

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
    std::vector<std::optional<DecodedTexture>> textures_;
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
// whole level. The view copies what it needs: `scene` may change or go afterwards.
std::unique_ptr<LevelView> makeLevelView(const SceneFile& scene, const std::filesystem::path& pid,
                                         const std::filesystem::path& swp, const std::string& title,
                                         const std::vector<std::string>& highlight, std::string& note);

// Reads the texture index and pages at these paths for a view; a missing or unreadable file
// leaves `db` empty or `swp` empty (the view then draws mesh colours) and says why in `note`.
void readViewTextures(const std::filesystem::path& pid, const std::filesystem::path& swp, TextureDatabase& db,
                      std::vector<std::uint8_t>& swpBytes, std::string& note);

}  // namespace pondrel
