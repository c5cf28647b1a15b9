/*
 * Lets a user select, drag, edit, copy, delete and save a level's instances while keeping three
 * things in step: the arrangement with its undo steps, the view that draws it, and viewOf_, which
 * maps an instance's index in the level to its index in the view, or -1 where it is not drawn. A
 * change passes mayChange first, then goes to the arrangement, and followChange carries the result
 * to the view, the map and the selection. A drag is previewed in the view alone and reaches the
 * arrangement once, in endDrag. The level's lock is taken for the first change and kept until a
 * save or close.
 */
#include "actions/ArrangeSession.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "actions/ActionSettings.h"
#include "actions/ArrangeMoves.h"
#include "actions/Backups.h"
#include "actions/GeometrySave.h"
#include "level/LevelPaths.h"
#include "platform/FileSystem.h"

namespace pondrel {
namespace {

// Degrees in one radian: angles are multiplied by it to be shown and divided by it to be stored.
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

// How far a drag reaches: a line of sight that meets its plane further away than this many
// times the level's size would fling the selection out of the level.
constexpr float kFarthestDrag = 20.0f;

// The constructor numbers the view's instances by this test, so it must pick out the same ones the
// view draws; a difference would shift the map for the instances that follow.
bool drawable(const Instance& instance)
{
    const Placement placement = placementOf(instance.position, instance.rotation, instance.scale);
    return std::all_of(placement.begin(), placement.end(), [](float f) { return std::isfinite(f); });
}

}  // namespace

// Accepts one number with blanks around it and nothing else; blank text gives none.
std::optional<float> parseNumber(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::nullopt;
    const std::size_t end = text.find_last_not_of(" \t") + 1;
    // from_chars does not take a leading plus sign, so it is stepped over here.
    if (text[begin] == '+')
        ++begin;
    float number = 0;
    const auto [stop, error] = std::from_chars(text.data() + begin, text.data() + end, number);
    // The number must reach the end of the text: "12abc" is refused, and so is "1,5", because
    // from_chars reads only a point as the decimal mark.
    if (error != std::errc() || stop != text.data() + end)
        return std::nullopt;
    return number;
}

std::string formatNumber(float number)
{
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float, so
    // parseNumber returns exactly the number that was shown.
    const auto [end, error] = std::to_chars(text, text + sizeof text, number);
    return error == std::errc() ? std::string(text, end) : std::string("nan");
}

// Rounds to four decimals and trims what is idle: a quarter turn goes from "90.0000" to "90." to
// "90". A tiny negative angle gives "-0.0000", is trimmed to "-0" and is returned as "0".
std::string formatDegrees(float radians)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(radians * kDegrees));
    std::string out(text);
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.')
            out.pop_back();
    }
    return out == "-0" ? "0" : out;
}

// The parameter is already moved from when arrangement_ is built, so that uses scene_, which must
// be declared before arrangement_ in the class.
ArrangeSession::ArrangeSession(AppContext& ctx, Level level, std::unique_ptr<SceneFile> scene,
                               const LevelSnapshot& snapshot, std::string& note)
    : ctx_(ctx), level_(std::move(level)), scene_(std::move(scene)), arrangement_(*scene_), snapshot_(snapshot)
{
    view_ = makeLevelView(*scene_, level_.pidPath, level_.swpPath, level_.name, {}, note);
    // Drawn instances are numbered in level order. With five instances of which the third cannot
    // be drawn, the map is 0, 1, -1, 2, 3.
    viewOf_.reserve(scene_->instances.size());
    std::int64_t next = 0;
    for (const auto& instance : scene_->instances)
        viewOf_.push_back(drawable(*instance) ? next++ : -1);
    if (ctx_.settings) {
        snap_ = readSetting(*ctx_.settings, kArrangeSnap);
        moveStep_ = readSetting(*ctx_.settings, kArrangeMoveStep);
        turnStep_ = readSetting(*ctx_.settings, kArrangeTurnStep);
    }
    // A stored step that is not a positive finite number becomes 0, which moveStep() takes to mean
    // the view's own grid step.
    if (!(moveStep_ > 0) || !std::isfinite(moveStep_))
        moveStep_ = 0;
    // The turn step has no such fallback, so anything outside 0 to 180 degrees is replaced by 15.
    if (!(turnStep_ > 0) || !std::isfinite(turnStep_) || turnStep_ > 180)
        turnStep_ = 15;
}

ArrangeSession::~ArrangeSession() = default;

std::string ArrangeSession::windowTitle() const
{
    return "View Level - " + level_.name + (arrangement_.modified() ? " *" : "");
}

// ---- the selection

std::optional<std::size_t> ArrangeSession::viewIndexOf(std::size_t index) const
{
    if (index >= viewOf_.size() || viewOf_[index] < 0)
        return std::nullopt;
    return static_cast<std::size_t>(viewOf_[index]);
}

std::optional<std::size_t> ArrangeSession::sceneIndexOf(std::size_t viewIndex) const
{
    // The view leaves out only instances it cannot draw, so the level's index is never below the
    // view's, and usually the same.
    for (std::size_t k = viewIndex; k < viewOf_.size(); ++k) {
        // With the map 0, 1, -1, 2, 3, view index 2 starts at entry 2, passes over the -1 and
        // matches entry 3.
        if (viewOf_[k] == static_cast<std::int64_t>(viewIndex))
            return k;
        // Drawn entries only rise, so a larger one means that the index is not in the map.
        if (viewOf_[k] > static_cast<std::int64_t>(viewIndex))
            break;
    }
    return std::nullopt;
}

// Works from selection_ and viewOf_ as they stand, so marks must be cleared before either changes
// and set again afterwards.
void ArrangeSession::markSelectionInView(bool selected)
{
    for (std::size_t index : selection_)
        if (const std::optional<std::size_t> v = viewIndexOf(index))
            view_->scene().instances[*v].selected = selected;
}

// The order matters beyond display: the last index is the primary instance, whose values the panel
// shows and which a drag snaps to the grid.
void ArrangeSession::setSelection(std::vector<std::size_t> indices)
{
    std::erase_if(indices, [this](std::size_t index) { return index >= arrangement_.size(); });
    // Each once, keeping the order they were chosen in.
    std::vector<std::size_t> unique;
    for (std::size_t index : indices)
        if (std::find(unique.begin(), unique.end(), index) == unique.end())
            unique.push_back(index);
    // The old marks go while selection_ still names the instances that carry them.
    markSelectionInView(false);
    selection_ = std::move(unique);
    markSelectionInView(true);
    view_->clearPick();
    changed();
}

void ArrangeSession::select(std::size_t index) { setSelection({index}); }

// An instance added this way goes to the end and so becomes the primary one; removing the last
// hands that role to the one before it.
void ArrangeSession::toggleSelected(std::size_t index)
{
    std::vector<std::size_t> next = selection_;
    const auto found = std::find(next.begin(), next.end(), index);
    if (found != next.end())
        next.erase(found);
    else
        next.push_back(index);
    setSelection(std::move(next));
}

// An unknown name leaves both the selection and the camera as they were.
bool ArrangeSession::selectNamed(const std::string& name)
{
    const std::optional<std::size_t> found = arrangement_.find(name);
    if (!found)
        return false;
    select(*found);
    frameSelection();
    return true;
}

std::optional<std::size_t> ArrangeSession::instanceAt(int x, int y, int width, int height) const
{
    const std::optional<std::size_t> hit = view_->instanceAt(x, y, width, height);
    return hit ? sceneIndexOf(*hit) : std::nullopt;
}

void ArrangeSession::frameSelection()
{
    Box box;
    for (std::size_t index : selection_)
        if (const std::optional<std::size_t> v = viewIndexOf(index))
            box.add(view_->scene().instances[*v].bounds);
    // The box is empty when nothing is selected, or when none of the selected instances is drawn;
    // the whole level is framed then.
    if (box.empty()) {
        view_->frameAll();
        return;
    }
    // A small instance is framed with some of the level around it.
    const float least = 4 * moveStep();
    if (box.radius() < least) {
        box.add(box.centre() - QVector3D(least, least, least) / 2);
        box.add(box.centre() + QVector3D(least, least, least) / 2);
    }
    view_->frameBox(box);
}

// Entry k belongs to selection_[k]. Placings are handed back to the arrangement and the view by
// that pairing, so the order must be kept.
std::vector<Placing> ArrangeSession::selectedPlacings() const
{
    std::vector<Placing> placings;
    placings.reserve(selection_.size());
    for (std::size_t index : selection_)
        placings.push_back(arrangement_.stateOf(index).placing);
    return placings;
}

// ---- snapping

void ArrangeSession::setSnapping(bool snap)
{
    snap_ = snap;
    // The result is dropped on purpose: the choice holds in this session even when it cannot be
    // stored.
    if (ctx_.settings)
        (void)writeSetting(*ctx_.settings, kArrangeSnap, snap);
    changed();
}

float ArrangeSession::moveStep() const { return moveStep_ > 0 ? moveStep_ : view_->gridStep(); }

void ArrangeSession::setMoveStep(float step)
{
    // An unusable step is kept and stored as 0, which brings the view's grid step back into use.
    moveStep_ = step > 0 && std::isfinite(step) ? step : 0;
    if (ctx_.settings)
        (void)writeSetting(*ctx_.settings, kArrangeMoveStep, moveStep_);
    changed();
}

// ---- changing the level

bool ArrangeSession::refuse(const std::string& reason)
{
    // Returns false in every case, so that a caller can report the reason and fail in one
    // statement.
    status_ = reason;
    changed();
    return false;
}

// Before the first change (and the first after a save): the level's lock, taken without waiting,
// then the files as they were read. Nothing has changed yet when this refuses.
bool ArrangeSession::mayChange()
{
    // A held lock also means that the checks below have passed, because the lock is given back
    // when one of them fails.
    if (lock_.held())
        return true;
    if (!lock_.take(ctx_, level_, LevelLock::Waiting::Never)) {
        readOnlyReason_ = "Read only: level \"" + level_.name + "\" is being changed by " + lock_.holder() + ".";
        return refuse(readOnlyReason_);
    }
    // Done under the lock and before the files are compared. When it had to complete something,
    // the scene in memory may no longer match the files, so the change is refused even though the
    // undo is finished. The checks after it run in order, and the first that fails gives the
    // reason.
    const UndoCompletion undo = finishInterruptedUndo(ctx_, level_);
    std::string why;
    if (undo != UndoCompletion::None)
        why = "an undo of the level that was stopped part way had to be completed first";
    else if (const std::string file = snapshot_.changedFile(); !file.empty())
        why = "\"" + file + "\" was changed by another program after Pondrel read the level";
    else if (const Result<> writable = canOpenForWriting(level_.grfPath); !writable)
        why = "the level's GRF cannot be written (" + writable.message() + ")";
    else if (const Result<> folder = canCreateFilesIn(splitPath(level_.grfPath).first); !folder)
        why = "no file can be made in the level's folder (" + folder.message() + ")";
    if (why.empty()) {
        readOnlyReason_.clear();
        return true;
    }
    // Giving the lock back lets other programs work on the level and makes the next attempt run
    // the checks again.
    lock_.release();
    readOnlyReason_ = "Read only: " + why + "; open the level again to arrange it.";
    ctx_.log.logMessage("ERROR: level \"%s\" cannot be changed: %s.\n", level_.name.c_str(), why.c_str());
    return refuse(readOnlyReason_);
}

// An instance that is not drawn is passed over. When the view does not know the mesh by name, the
// drawn one stays and only the name and the placement follow.
void ArrangeSession::placeInView(std::size_t index)
{
    const InstanceState state = arrangement_.stateOf(index);
    ViewScene& scene = view_->scene();
    const std::optional<std::uint32_t> mesh = scene.meshNamed(state.mesh->name);
    if (const std::optional<std::size_t> v = viewIndexOf(index)) {
        if (mesh && scene.instances[*v].mesh != *mesh)
            scene.setMeshAndName(*v, *mesh, state.name);
        else
            scene.instances[*v].name = state.name;
        scene.setPlacement(*v, state.placing.position, state.placing.rotation, state.placing.scale);
    }
}

// The view, the map of its instances and the selection follow what the last change did.
void ArrangeSession::followChange()
{
    // The touches below shift indices, so the marks are cleared while the selection and the map
    // still agree with the view. Touches are replayed in order, each with indices that count the
    // ones before it.
    markSelectionInView(false);
    ViewScene& scene = view_->scene();
    std::vector<std::size_t> touched;
    for (const InstanceTouch& touch : arrangement_.touches()) {
        switch (touch.kind) {
        case InstanceTouch::Kind::Changed:
            placeInView(touch.index);
            touched.push_back(touch.index);
            break;
        case InstanceTouch::Kind::Inserted: {
            // The view's instances keep the level's order: the new one goes after the drawn
            // instances before it.
            std::int64_t at = 0;
            // Looks back for the nearest drawn instance. With the map 0, 1, -1, 2 and an insertion
            // at 3, entry 2 is -1 and entry 1 gives view index 2.
            for (std::size_t k = touch.index; k-- > 0;)
                if (viewOf_[k] >= 0) {
                    at = viewOf_[k] + 1;
                    break;
                }
            const InstanceState state = arrangement_.stateOf(touch.index);
            const std::optional<std::uint32_t> mesh = scene.meshNamed(state.mesh->name);
            const bool shown = mesh && scene.insertInstance(static_cast<std::size_t>(at), state.name, *mesh,
                                                             state.placing.position, state.placing.rotation,
                                                             state.placing.scale) != ViewScene::kNoInstance;
            // Later drawn entries move up only if the view really took the instance; entries of -1
            // stay. The example's last entry goes from 2 to 3, and the map becomes 0, 1, -1, 2, 3.
            if (shown)
                for (std::size_t k = touch.index; k < viewOf_.size(); ++k)
                    viewOf_[k] += viewOf_[k] >= 0 ? 1 : 0;
            viewOf_.insert(viewOf_.begin() + static_cast<std::ptrdiff_t>(touch.index), shown ? at : -1);
            // Indices at or after the insertion now name instances one place further on, both here
            // and among those touched so far.
            for (std::size_t& index : selection_)
                index += index >= touch.index ? 1 : 0;
            for (std::size_t& index : touched)
                index += index >= touch.index ? 1 : 0;
            touched.push_back(touch.index);
            break;
        }
        case InstanceTouch::Kind::Erased: {
            // Read before the map's entry goes, since it decides whether the view has an instance
            // to remove and whether later entries move down.
            const std::int64_t was = viewOf_[touch.index];
            if (was >= 0)
                scene.removeInstance(static_cast<std::size_t>(was));
            viewOf_.erase(viewOf_.begin() + static_cast<std::ptrdiff_t>(touch.index));
            if (was >= 0)
                for (std::size_t k = touch.index; k < viewOf_.size(); ++k)
                    viewOf_[k] -= viewOf_[k] >= 0 ? 1 : 0;
            for (auto* list : {&selection_, &touched}) {
                // The erased index is dropped first, then the larger ones close the gap: erasing 5
                // turns 2, 5, 7 into 2, 6.
                std::erase(*list, touch.index);
                for (std::size_t& index : *list)
                    index -= index > touch.index ? 1 : 0;
            }
            break;
        }
        }
    }
    // After an undo or redo, what it touched is the selection, so the user sees what came back.
    selection_ = touched.empty() ? selection_ : touched;
    markSelectionInView(true);
    changed();
}

std::string ArrangeSession::describeSelection() const
{
    if (selection_.size() == 1)
        return arrangement_.instance(selection_.front()).name;
    return std::to_string(selection_.size()) + " instances";
}

// A drag starts only on an instance that is already selected, and drag_ is set only at the end, so
// a refusal leaves no half-begun drag.
bool ArrangeSession::beginDrag(DragKind kind, int x, int y, int width, int height)
{
    const std::optional<std::size_t> under = instanceAt(x, y, width, height);
    if (!under || std::find(selection_.begin(), selection_.end(), *under) == selection_.end())
        return false;
    if (!mayChange())
        return false;
    Drag drag{kind, selectedPlacings(), {}, {}, x, y, {}};
    // The centre is fixed here for the whole drag, so turning and scaling do not wander as the
    // placings change.
    drag.centre = centreOf(drag.start);
    drag.now = drag.start;
    const Ray ray = view_->rayThrough(x, y, width, height);
    const float farthest = kFarthestDrag * std::max(1.0f, view_->scene().allBounds().radius());
    // Refers into drag.start, so it must not be used once drag has been moved into drag_.
    const Vec3& primary = drag.start.back().position;
    std::optional<QVector3D> grabbed;
    // Moving and lifting need the point first grabbed, to measure how far the mouse has gone.
    // Turning and scaling count pixels instead, so the default point merely lets them pass the
    // check below.
    if (kind == DragKind::Move)
        grabbed = onLevelPlane(ray, primary.z, farthest);
    else if (kind == DragKind::Lift)
        grabbed = onUprightPlane(ray, {primary.x, primary.y, primary.z}, view_->camera().forward(), farthest);
    else
        grabbed = QVector3D();
    if (!grabbed)
        return refuse("The selection cannot be dragged from this angle: look at it from higher up.");
    drag.grabbed = *grabbed;
    drag_ = std::move(drag);
    status_.clear();
    return true;
}

// Each step is worked out from drag.start and not from the step before, so bringing the mouse back
// to its first pixel brings the first placings back.
void ArrangeSession::dragTo(int x, int y, int width, int height, bool snap)
{
    if (!drag_)
        return;
    Drag& drag = *drag_;
    // Snapping needs both the session's setting and the caller's consent for this step.
    snap = snap && snap_;
    const Ray ray = view_->rayThrough(x, y, width, height);
    const float farthest = kFarthestDrag * std::max(1.0f, view_->scene().allBounds().radius());
    const Vec3& primary = drag.start.back().position;
    switch (drag.kind) {
    case DragKind::Move: {
        // When the mouse leaves the usable part of the plane, the last good placings stay.
        const std::optional<QVector3D> at = onLevelPlane(ray, primary.z, farthest);
        if (!at)
            return;
        // The instance the panel shows lands on the grid; the others keep their places around it.
        const float step = snap ? moveStep() : 0;
        // With the primary at x 3, grabbed at 3.2, the mouse now at 5.5 and step 1, 5.3 snaps to 5
        // and the whole selection moves by 2.
        const float toX = snapTo(primary.x + at->x() - drag.grabbed.x(), step);
        const float toY = snapTo(primary.y + at->y() - drag.grabbed.y(), step);
        drag.now = moved(drag.start, {toX - primary.x, toY - primary.y, 0});
        break;
    }
    case DragKind::Lift: {
        const std::optional<QVector3D> at = onUprightPlane(ray, {primary.x, primary.y, primary.z}, view_->camera().forward(), farthest);
        if (!at)
            return;
        const float toZ = snapTo(primary.z + at->z() - drag.grabbed.z(), snap ? moveStep() : 0);
        drag.now = moved(drag.start, {0, 0, toZ - primary.z});
        break;
    }
    case DragKind::Turn: {
        // Half a degree for each pixel across.
        float degrees = static_cast<float>(x - drag.x) * 0.5f;
        // The amount turned is snapped, not the resulting angle: 37 pixels give 18.5 degrees,
        // which a step of 15 makes 15.
        if (snap)
            degrees = snapTo(degrees, turnStep_);
        drag.now = turned(drag.start, drag.centre, degrees / kDegrees);
        break;
    }
    case DragKind::Scale: {
        // Up makes larger: twice the size for each 150 pixels.
        const float factor = std::exp2(static_cast<float>(drag.y - y) / 150.0f);
        // The exponential keeps the steps even: 300 pixels up give 4 times the size, 150 down give
        // half, and going back cancels out.
        drag.now = scaled(drag.start, drag.centre, factor);
        break;
    }
    }
    showInView(drag.now);
}

void ArrangeSession::showInView(const std::vector<Placing>& placings)
{
    ViewScene& scene = view_->scene();
    for (std::size_t k = 0; k < selection_.size() && k < placings.size(); ++k)
        if (const std::optional<std::size_t> v = viewIndexOf(selection_[k]))
            scene.setPlacement(*v, placings[k].position, placings[k].rotation, placings[k].scale);
}

// Makes the whole drag one change in the arrangement, and so one step to undo.
void ArrangeSession::endDrag()
{
    if (!drag_)
        return;
    const Drag drag = std::move(*drag_);
    // Cleared before anything is reported, so that whoever is told of the change finds no drag in
    // progress.
    drag_.reset();
    // Indexed by the kind's number, so the words must stand in the order of DragKind.
    static constexpr const char* kVerbs[] = {"move", "lift", "turn", "scale"};
    const Result<> done =
        arrangement_.place(selection_, drag.now, std::string(kVerbs[static_cast<int>(drag.kind)]) + " " + describeSelection());
    if (!done) {
        // The preview had already moved the instances in the view, so a refused change must put
        // them back.
        showInView(drag.start);
        refuse("Not changed: " + done.message() + ".");
        return;
    }
    followChange();
}

void ArrangeSession::cancelDrag()
{
    if (!drag_)
        return;
    // The arrangement was never told of the drag, so restoring the view undoes all of it.
    showInView(drag_->start);
    drag_.reset();
    changed();
}

// ---- the panel

ArrangeFields ArrangeSession::fields() const
{
    ArrangeFields fields;
    fields.selected = selection_.size();
    if (selection_.empty())
        return fields;
    const InstanceState state = arrangement_.stateOf(selection_.back());
    fields.name = state.name;
    fields.mesh = state.mesh->name;
    fields.className = getMeshClassName(*state.mesh);
    // With several selected, the position is their common centre, while the name, mesh, rotation
    // and scale are still those of the primary instance.
    const Vec3 at = selection_.size() == 1 ? state.placing.position : centreOf(selectedPlacings());
    fields.position = {formatNumber(at.x), formatNumber(at.y), formatNumber(at.z)};
    fields.rotation = {formatDegrees(state.placing.rotation.x), formatDegrees(state.placing.rotation.y),
                       formatDegrees(state.placing.rotation.z)};
    fields.scale = formatNumber(state.placing.scale);
    return fields;
}

bool ArrangeSession::applyFields(const ArrangeFields& typed)
{
    if (selection_.empty())
        return false;
    // Formatted afresh from the current state, so that comparing texts tells which fields were
    // typed over.
    const ArrangeFields shown = fields();
    // Only what was typed over counts: a number shown rounded stays as it is stored.
    auto read = [&](const std::string& text, const std::string& was, float current, const char* what,
                    float& out) -> bool {
        // Parsing the text again would lose digits: an angle shown with four decimals would be
        // stored as that rounded number.
        if (text == was) {
            out = current;
            return true;
        }
        const std::optional<float> number = parseNumber(text);
        if (!number)
            return refuse(std::string("Not changed: ") + what + " \"" + text + "\" is not a number.");
        out = *number;
        return true;
    };
    const InstanceState primary = arrangement_.stateOf(selection_.back());
    const Vec3 at = selection_.size() == 1 ? primary.placing.position : centreOf(selectedPlacings());
    static constexpr const char* kAxes[] = {"the position's x", "the position's y", "the position's z"};
    static constexpr const char* kTurns[] = {"the rotation about x", "the rotation about y", "the rotation about z"};
    float position[3], degrees[3], scale = 0;
    const float atAxis[3] = {at.x, at.y, at.z};
    const float turnAxis[3] = {primary.placing.rotation.x * kDegrees, primary.placing.rotation.y * kDegrees,
                               primary.placing.rotation.z * kDegrees};
    // All numbers are read before mayChange, so a typing mistake changes nothing and does not take
    // the lock.
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (!read(typed.position[axis], shown.position[axis], atAxis[axis], kAxes[axis], position[axis]) ||
            !read(typed.rotation[axis], shown.rotation[axis], turnAxis[axis], kTurns[axis], degrees[axis]))
            return false;
    }
    if (!read(typed.scale, shown.scale, primary.placing.scale, "the scale", scale))
        return false;
    if (!mayChange())
        return false;

    if (selection_.size() == 1) {
        InstanceState to = primary;
        to.name = typed.name;
        if (typed.mesh != shown.mesh) {
            // The mesh must already be in the level. The check works on the copy, so an unknown
            // name leaves the instance untouched.
            to.mesh = arrangement_.meshNamed(typed.mesh);
            if (to.mesh == nullptr)
                return refuse("Not changed: the level has no mesh named \"" + typed.mesh + "\".");
        }
        to.placing.position = {position[0], position[1], position[2]};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            float& radians = axis == 0 ? to.placing.rotation.x : axis == 1 ? to.placing.rotation.y : to.placing.rotation.z;
            // An angle left alone keeps its stored radians, without a round trip through degrees
            // that could alter its last digits.
            if (typed.rotation[axis] != shown.rotation[axis])
                radians = degrees[axis] / kDegrees;
        }
        to.placing.scale = scale;
        const Result<> done = arrangement_.update(selection_.front(), to, "change " + primary.name);
        if (!done)
            return refuse("Not changed: " + done.message() + ".");
    } else {
        // Several together: moved with their centre, turned about it, scaled about it; turns about
        // x and y change each one's own angle.
        std::vector<Placing> placings =
            moved(selectedPlacings(), {position[0] - at.x, position[1] - at.y, position[2] - at.z});
        // The placings have already been moved, so the typed position is now their centre. A name
        // or mesh typed for several instances is not applied.
        const Vec3 centre{position[0], position[1], position[2]};
        // Only the difference counts: when the primary shows 30 and 45 is typed, each instance
        // turns by 15 more and keeps its own angle relative to the others.
        if (typed.rotation[2] != shown.rotation[2])
            placings = turned(placings, centre, (degrees[2] - turnAxis[2]) / kDegrees);
        for (Placing& placing : placings) {
            if (typed.rotation[0] != shown.rotation[0])
                placing.rotation.x += (degrees[0] - turnAxis[0]) / kDegrees;
            if (typed.rotation[1] != shown.rotation[1])
                placing.rotation.y += (degrees[1] - turnAxis[1]) / kDegrees;
        }
        // The typed scale becomes a ratio to the primary's: from 2 to 3, each instance grows 1.5
        // times and moves 1.5 times as far from the centre.
        if (typed.scale != shown.scale)
            placings = scaled(placings, centre, scale / primary.placing.scale);
        const Result<> done = arrangement_.place(selection_, placings, "change " + describeSelection());
        if (!done)
            return refuse("Not changed: " + done.message() + ".");
    }
    status_.clear();
    followChange();
    return true;
}

// ---- copy, delete, undo

bool ArrangeSession::copySelection()
{
    // An empty selection is turned away first, so that it does not take the lock.
    if (selection_.empty() || !mayChange())
        return false;
    // One move step along x keeps the copies from lying exactly on their originals.
    const Result<std::vector<std::size_t>> copies = arrangement_.copy(selection_, {moveStep(), 0, 0});
    if (!copies)
        return refuse("Not copied: " + copies.message() + ".");
    status_.clear();
    followChange();
    // Must come after followChange, which gives the copies their places in the view and the map.
    // The copies are then ready to be dragged away.
    setSelection(*copies);
    return true;
}

bool ArrangeSession::deleteSelection()
{
    if (selection_.empty() || !mayChange())
        return false;
    if (const Result<> done = arrangement_.remove(selection_); !done)
        return refuse("Not deleted: " + done.message() + ".");
    status_.clear();
    followChange();
    // followChange has already dropped the erased indices; this also clears the view's own pick.
    setSelection({});
    return true;
}

bool ArrangeSession::undo()
{
    if (!arrangement_.canUndo() || !mayChange())
        return false;
    // The text is taken before the step is undone, while undoText still speaks of that step.
    status_ = "Undone: " + arrangement_.undoText() + ".";
    arrangement_.undo();
    followChange();
    return true;
}

bool ArrangeSession::redo()
{
    if (!arrangement_.canRedo() || !mayChange())
        return false;
    status_ = "Redone: " + arrangement_.redoText() + ".";
    arrangement_.redo();
    followChange();
    return true;
}

// ---- save and close

bool ArrangeSession::save()
{
    // Counts as success without touching the files or the lock.
    if (!arrangement_.modified()) {
        status_ = "Nothing to save.";
        changed();
        return true;
    }
    // After a failed save the lock has been given back, so a new attempt takes it again and
    // compares the files once more.
    if (!mayChange())
        return false;
    MessageLog& log = ctx_.log;
    // The log runs on through the whole program, so only the difference from here on belongs to
    // this save: 2 errors before and 5 after give 3.
    const ProblemCounts before = log.problemCounts();
    log.logMessage("\nSaving the arranged level \"%s\"...\n", level_.name.c_str());
    const GeometrySave saved = saveLevelGeometry(ctx_, level_, *scene_, snapshot_, "View Level: arranged instances");
    ctx_.ui.showProblemCounts(log.problemCounts());
    ctx_.ui.showProgress({"Arranging the level"});
    if (saved.outcome != GeometrySaveOutcome::Saved) {
        // Nothing was written, or the old GRF is still in place: the changes stay in the window.
        lock_.release();
        return refuse("Not saved: the messages window says why. The changes are still here.");
    }
    arrangement_.markSaved();
    // Without a new snapshot, the next change would take this save for another program's and be
    // refused. It is taken while the lock is still held.
    snapshot_ = LevelSnapshot::of(level_);
    lock_.release();
    const ProblemCounts after = log.problemCounts();
    const int errors = after.errors - before.errors;
    status_ = errors > 0 ? "Saved; the verification reported " + std::to_string(errors) + " ERROR line(s)."
                         : "Saved.";
    changed();
    return true;
}

bool ArrangeSession::mayClose()
{
    // An unfinished drag is dropped, not committed, before the question whether anything needs
    // saving.
    if (drag_)
        cancelDrag();
    if (arrangement_.modified()) {
        const Answer answer = ctx_.ui.showMessageBox(questionBox(QuestionId::SaveArrangedLevel, {level_.name}));
        // A save that fails keeps the window open just as Cancel does, so the changes are not
        // lost.
        if (answer == Answer::Cancel || (answer == Answer::Save && !save()))
            return false;
        if (answer == Answer::Discard)
            ctx_.log.logMessage("The changes to level \"%s\" were not saved.\n", level_.name.c_str());
    }
    close();
    return true;
}

void ArrangeSession::close() { lock_.release(); }

}  // namespace pondrel
