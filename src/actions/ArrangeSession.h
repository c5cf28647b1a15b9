#pragma once
// Arranging a level in its view: what the View Level window shows and does, as plain C++ so that
// every step is tested without a screen. The session holds the level's geometry as it was read,
// the arrangement of its instances (with the undo history), the view that draws it, the
// selection, and the level's lock once a change has taken it.
//
// The view opens for looking and takes no lock. The first change takes the level's lock, without
// waiting: when another program holds it the session stays read-only and says who has it (and
// tries again at the next change). A change is also refused when the level's files changed since
// they were read. A save goes the way of an import's (GeometrySave.h) and gives the lock up
// again; the undo history stays, so more changes and another save may follow.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/AppContext.h"
#include "actions/Arrangement.h"
#include "actions/LevelLock.h"
#include "actions/LevelSnapshot.h"
#include "level/Level.h"
#include "level/SceneFile.h"
#include "view/LevelView.h"

namespace pondrel {

// What a drag of the selection does: move it along the level plane, up and down, turn it about
// the upright through its centre, or scale it about its centre.
enum class DragKind { Move, Lift, Turn, Scale };

// The properties panel's texts: the selected instance's (or, with several selected, the first
// one's, and the position of their common centre).
struct ArrangeFields {
    std::string name, mesh, className;
    std::array<std::string, 3> position, rotation;  // rotation in degrees
    std::string scale;
    std::size_t selected = 0;  // how many instances are selected
    friend bool operator==(const ArrangeFields&, const ArrangeFields&) = default;
};

class ArrangeSession {
public:
    // Arranges `scene`, the GRF of `level` as read when `snapshot` was taken. Builds the view
    // (decoding the level's textures); `note` says why textures are missing, if they are.
    ArrangeSession(AppContext& ctx, Level level, std::unique_ptr<SceneFile> scene, const LevelSnapshot& snapshot,
                   std::string& note);
    ~ArrangeSession();
    ArrangeSession(const ArrangeSession&) = delete;
    ArrangeSession& operator=(const ArrangeSession&) = delete;

    const Level& level() const { return level_; }
    LevelView& view() { return *view_; }
    const Arrangement& arrangement() const { return arrangement_; }
    // "View Level - demo", with " *" while there are changes that are not saved.
    std::string windowTitle() const;
    // Why the level cannot be changed now ("" when it can, or no change was tried yet).
    const std::string& readOnlyReason() const { return readOnlyReason_; }
    // The last thing the session has to say (a refused change, a save's result), for the status.
    const std::string& status() const { return status_; }

    // The selection, as indices of the level's instances; the last is the one the panel shows.
    const std::vector<std::size_t>& selection() const { return selection_; }
    void select(std::size_t index);        // the instance alone
    void toggleSelected(std::size_t index);  // added to the selection, or taken out of it
    void setSelection(std::vector<std::size_t> indices);
    void clearSelection() { setSelection({}); }
    // Selects the first instance named `name` and frames it; false when there is none.
    bool selectNamed(const std::string& name);
    // The instance drawn at pixel (x, y) of a width x height view, if any.
    std::optional<std::size_t> instanceAt(int x, int y, int width, int height) const;
    // The camera frames the selection (the whole level when nothing is selected).
    void frameSelection();

    // Snapping: moves to the grid's step, turns to the turn step. The setting is remembered.
    bool snapping() const { return snap_; }
    void setSnapping(bool snap);
    float moveStep() const;              // level units
    // Another step for snapped moves (0: the ground grid's squares); remembered in the settings.
    void setMoveStep(float step);
    float turnStepDegrees() const { return turnStep_; }

    // A drag of the selection with the mouse: `beginDrag` on a press over a selected instance
    // (false otherwise, or when the level cannot be changed: then the press is the camera's);
    // `dragTo` shows where the selection goes (in the view only); `endDrag` makes it one change;
    // `cancelDrag` puts the selection back. `snap` false holds snapping off.
    bool beginDrag(DragKind kind, int x, int y, int width, int height);
    void dragTo(int x, int y, int width, int height, bool snap);
    bool dragging() const { return drag_.has_value(); }
    void endDrag();
    void cancelDrag();

    // The panel: its texts, and its values applied as one change (a field whose text is as the
    // panel showed it leaves its number as it is). False, with `status()` saying why, when a
    // value is refused: nothing changes then.
    ArrangeFields fields() const;
    bool applyFields(const ArrangeFields& fields);

    // Copies of the selection one grid step aside (selected afterwards), and the selection's
    // deletion. Each one change.
    bool copySelection();
    bool deleteSelection();
    bool undo();
    bool redo();

    // Saves the changes; false when the save was refused or failed (the changes stay).
    bool save();
    // Whether the window may close: with changes that are not saved the user is asked to save
    // them, throw them away or stay. Gives the lock up when the answer lets the window close.
    bool mayClose();
    // Gives the lock up (the window closes).
    void close();

    // Grows at each change of what the window shows (instances, selection, read-only state).
    std::uint64_t version() const { return version_; }

private:
    struct Drag {
        DragKind kind;
        std::vector<Placing> start;  // the selection's placings when the drag began
        Vec3 centre;
        QVector3D grabbed;           // where the press met the plane of the drag
        int x = 0, y = 0;            // the press, in pixels
        std::vector<Placing> now;
    };

    bool mayChange();
    bool refuse(const std::string& reason);
    void followChange();
    void showInView(const std::vector<Placing>& placings);
    void markSelectionInView(bool selected);
    std::vector<Placing> selectedPlacings() const;
    std::optional<std::size_t> viewIndexOf(std::size_t index) const;
    std::optional<std::size_t> sceneIndexOf(std::size_t viewIndex) const;
    void placeInView(std::size_t index);
    void changed() { ++version_; }
    std::string describeSelection() const;

    AppContext& ctx_;
    Level level_;
    std::unique_ptr<SceneFile> scene_;
    Arrangement arrangement_;
    std::unique_ptr<LevelView> view_;
    // The view's instance of each of the level's instances (-1: not drawn, its placement being
    // no number the view can draw).
    std::vector<std::int64_t> viewOf_;
    std::vector<std::size_t> selection_;
    std::optional<Drag> drag_;
    LevelLock lock_;
    LevelSnapshot snapshot_;
    std::string readOnlyReason_, status_;
    bool snap_ = true;
    float moveStep_ = 0;  // 0: the grid's
    float turnStep_ = 15;
    std::uint64_t version_ = 0;
};

// Reads a number as typed in the panel or given to pondrel-cli: a decimal number, blanks around
// it allowed; none when it is no number.
std::optional<float> parseNumber(const std::string& text);
// A number as the panel shows it: the shortest text that reads back as the same float.
std::string formatNumber(float number);
// An angle in degrees as the panel shows it: rounded to 1/10000 of a degree.
std::string formatDegrees(float radians);

}  // namespace pondrel
