/*
 * Joins scene, textures, camera and renderer into one view that can be drawn, steered and clicked.
 * Changing the angle only records a framing request, which the next draw with a real size carries
 * out once the aspect ratio is known; framing a box or everything moves the camera at once and
 * cancels that request. Picking casts a ray through the same camera and hidden-instance setting
 * that drawing uses, so a click matches the picture.
 */
#include "view/LevelView.h"

#include <cmath>
#include <cstdio>

#include "platform/FileBytes.h"
#include "platform/FileSystem.h"
#include "view/ScenePicking.h"

namespace pondrel {

// The scene must be built before the textures, which take their ids from it, and both before the
// renderer; the order of the member declarations guarantees this.
LevelView::LevelView(const SceneFile& scene, const TextureDatabase& db, std::vector<std::uint8_t> swp, std::string title)
    : title_(std::move(title)),
      scene_(scene),
      textures_(scene_.textureIds, db, std::move(swp)),
      renderer_(scene_, textures_)
{
    camera_.setAngle(ViewAngle::Iso);
}

LevelView::~LevelView() = default;

std::vector<std::string> LevelView::highlight(const std::vector<std::string>& names)
{
    return scene_.highlight(names);
}

void LevelView::setViewAngle(ViewAngle angle, bool highlighted)
{
    camera_.setAngle(angle);
    // Whether anything is highlighted is decided here, not at the draw, so highlight() has to come
    // first; with nothing highlighted the whole level is framed.
    framing_ = highlighted && scene_.anyHighlighted() ? Framing::Highlighted : Framing::All;
}

Result<> LevelView::initialise() { return renderer_.initialise(); }

void LevelView::release() { renderer_.release(); }

void LevelView::frameNow(float aspect)
{
    if (framing_ == Framing::Highlighted)
        camera_.frame(scene_.highlightedBounds(), aspect);
    else
        camera_.frame(scene_.contentBounds(options_.showHidden), aspect);
    // Clearing the request lets later draws keep the camera where the user has turned or moved it.
    framing_ = Framing::None;
}

void LevelView::draw(int width, int height)
{
    // A window without area would divide by zero below; a pending framing stays pending until a
    // draw has a size.
    if (width <= 0 || height <= 0)
        return;
    aspect_ = static_cast<float>(width) / static_cast<float>(height);
    if (framing_ != Framing::None)
        frameNow(aspect_);
    renderer_.draw(camera_, width, height, options_);
}

void LevelView::turn(double dx, double dy) { camera_.turn(dx, dy); }

void LevelView::pan(double dx, double dy, int width, int height)
{
    (void)width;
    camera_.pan(dx, dy, height);
}

void LevelView::zoom(double steps) { camera_.zoom(steps); }

// Uses the aspect of the last draw, or 4:3 before the first one.
void LevelView::frameAll() { frameNow(aspect_); }

std::optional<PickedModel> LevelView::pick(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const std::optional<PickHit> hit = pickInstance(scene_, camera_.rayThrough(x, y, width, height), options_.showHidden);
    // A click that hits nothing also clears the earlier pick, so its tint disappears at the next
    // draw.
    options_.picked = hit ? std::optional<std::size_t>(hit->instance) : std::nullopt;
    if (!hit)
        return std::nullopt;
    const ViewInstance& instance = scene_.instances[hit->instance];
    const ViewMesh& mesh = scene_.meshes[instance.mesh];
    return PickedModel{instance.name, mesh.name, mesh.className, instance.position.x(), instance.position.y(),
                       instance.position.z()};
}

std::optional<std::size_t> LevelView::instanceAt(int x, int y, int width, int height) const
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const std::optional<PickHit> hit = pickInstance(scene_, camera_.rayThrough(x, y, width, height), options_.showHidden);
    return hit ? std::optional<std::size_t>(hit->instance) : std::nullopt;
}

void LevelView::frameBox(const Box& box)
{
    if (box.empty())
        return;
    // Dropping the pending framing keeps the next draw from overriding this box; an empty box
    // changes neither camera nor request.
    camera_.frame(box, aspect_);
    framing_ = Framing::None;
}

std::string LevelView::scaleText() const
{
    char text[64];
    std::snprintf(text, sizeof text, "grid squares of %g units", static_cast<double>(gridStep()));
    return text;
}

std::unique_ptr<LevelView> makeLevelView(const SceneFile& scene, const std::filesystem::path& pid,
                                         const std::filesystem::path& swp, const std::string& title,
                                         const std::vector<std::string>& highlight, std::string& note)
{
    TextureDatabase db;
    std::vector<std::uint8_t> swpBytes;
    // Failure here is not fatal: the view is still built, with whatever was read, and the note
    // carries the reason.
    readViewTextures(pid, swp, db, swpBytes, note);
    auto view = std::make_unique<LevelView>(scene, db, std::move(swpBytes), title);
    if (!view->textureNote().empty())
        note += (note.empty() ? "" : "; ") + view->textureNote();
    // Must precede setViewAngle, which checks for highlighted instances when it chooses the
    // framing.
    view->highlight(highlight);
    view->setViewAngle(ViewAngle::Iso, true);
    return view;
}

// The note is written only on failure, so a caller should pass it in empty. The index is read
// first, and the pages are not tried without it; if only the pages fail, `db` stays filled.
void readViewTextures(const std::filesystem::path& pid, const std::filesystem::path& swp, TextureDatabase& db,
                      std::vector<std::uint8_t>& swpBytes, std::string& note)
{
    if (const Result<> read = db.readPid(pid); !read) {
        note = "the texture index '" + pid.string() + "' cannot be read (" + read.message() + "): meshes are drawn in their colours";
        return;
    }
    if (swp.empty()) {
        note = "the level has no texture pages: meshes are drawn in their colours";
        return;
    }
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(swp);
    if (!bytes) {
        // readFileBytes reports only that it failed, so the file is checked again to get a reason
        // for the message.
        note = "the texture pages '" + swp.string() + "' cannot be read (" + canReadFile(swp).message() +
               "): meshes are drawn in their colours";
        return;
    }
    swpBytes = std::move(*bytes);
}

}  // namespace pondrel
