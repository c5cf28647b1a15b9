#pragma once
// Arranging a level's instances once they are in it: moving, turning and scaling them, renaming
// them or giving them another of the level's meshes, copying and deleting them. Every change is
// checked whole before anything changes (a refused change changes nothing) and can be undone and
// redone without limit; the meshes are never removed, so a mesh left without instances stays in
// the level as an import leaves it.
//
// Instances are known by their index in the level's list. A change tells what it did to that
// list, step by step (`touches`), so that a view of the level can follow at the cost of the
// instances it changed.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "level/SceneFile.h"
#include "platform/Result.h"

namespace pondrel {

// Where an instance stands: its position, its rotation (radians about the x, y and z axes, as the
// level stores it) and its uniform scale.
struct Placing {
    Vec3 position;
    Vec3 rotation;
    float scale = 1.0f;
    friend bool operator==(const Placing&, const Placing&) = default;
};

struct InstanceState {
    std::string name;
    Mesh* mesh = nullptr;  // one of the level's meshes
    Placing placing;
    friend bool operator==(const InstanceState&, const InstanceState&) = default;
};

// A coordinate beyond a million units is refused: a float there is only good to a sixteenth of
// a unit, and no level of the game comes near it.
inline constexpr float kMaxCoordinate = 1.0e6f;
// Verification warns of a scale of 0.000001 or less (the game draws nothing); a scale above ten
// thousand is taken for a typing slip.
inline constexpr float kMinScale = 1.0e-6f;
inline constexpr float kMaxScale = 1.0e4f;
// The longest name a level's files hold.
inline constexpr std::size_t kMaxInstanceName = 255;

// Why a placing cannot be stored, naming the number ("the position's y is not a finite number").
Result<> checkPlacing(const Placing& placing);
// Why `name` cannot name an instance: empty, longer than the files hold, or with a control
// character. Whether it is taken is the arrangement's to say.
Result<> checkInstanceName(std::string_view name);

// One step of a change, done or undone, to the level's list of instances.
struct InstanceTouch {
    enum class Kind { Changed, Inserted, Erased };
    Kind kind = Kind::Changed;
    std::size_t index = 0;
    friend bool operator==(const InstanceTouch&, const InstanceTouch&) = default;
};

class Arrangement {
public:
    // Arranges the instances of `scene`, which must outlive it; nothing else may change the
    // scene's instances meanwhile.
    explicit Arrangement(SceneFile& scene);

    const SceneFile& scene() const { return scene_; }
    std::size_t size() const { return scene_.instances.size(); }
    const Instance& instance(std::size_t index) const { return *scene_.instances[index]; }
    InstanceState stateOf(std::size_t index) const;
    // The first instance named `name`, if any.
    std::optional<std::size_t> find(std::string_view name) const;
    Mesh* meshNamed(std::string_view name) const;
    bool nameTaken(std::string_view name) const;
    // The name of a copy of `name`: its base (the name without a trailing "-N") followed by "-"
    // and the first number after N (after 0 when there is none) that no instance and nothing in
    // `alsoTaken` has. A copy of Crate-1 beside Crate-2 and Crate-3 is Crate-4.
    std::string copyName(std::string_view name, const std::set<std::string, std::less<>>& alsoTaken = {}) const;

    // The changes. `what` describes the change for the undo and redo texts ("move Crate-1").
    // New placings for the instances `which` (an index may not come twice).
    Result<> place(std::span<const std::size_t> which, std::span<const Placing> to, const std::string& what);
    // A new name, mesh and placing for one instance.
    Result<> update(std::size_t index, const InstanceState& to, const std::string& what);
    // Copies of the instances `which`, `offset` aside, named by copyName, after the last
    // instance; their indices, in the order of `which`.
    Result<std::vector<std::size_t>> copy(std::span<const std::size_t> which, const Vec3& offset);
    // New instances after the last one, in order; their indices.
    Result<std::vector<std::size_t>> add(std::span<const InstanceState> instances, const std::string& what);
    // Deletes the instances `which`.
    Result<> remove(std::span<const std::size_t> which);

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < history_.size(); }
    // "move Crate-1", the change that undo (or redo) would take back (or do again); "" if none.
    std::string undoText() const;
    std::string redoText() const;
    bool undo();
    bool redo();

    // Whether the instances differ from those last saved (or read).
    bool modified() const { return saved_ != done_; }
    void markSaved() { saved_ = done_; }
    // How many changes have been made in all (undo and redo count too): a view compares it to
    // know whether it is behind.
    std::uint64_t version() const { return version_; }

    // What the last change, undo or redo did to the list of instances, in the order it did it:
    // an index of an Inserted or Erased step counts the list as it was right after the steps
    // before it.
    const std::vector<InstanceTouch>& touches() const { return touches_; }

private:
    struct Edit {
        std::size_t index = 0;
        InstanceState before, after;
    };
    // The steps of one change. Done: the updates, then the removals (highest index first), then
    // the insertions (lowest first); undone in the reverse. An update's index counts the list
    // before the change, a removal's the list before the change, an insertion's the list after
    // the removals.
    struct Change {
        std::string what;
        std::vector<Edit> updates, removals, insertions;
    };

    Result<> checkIndices(std::span<const std::size_t> which) const;
    void commit(Change change);
    void apply(const Change& change);
    void takeBack(const Change& change);
    void setState(std::size_t index, const InstanceState& state);
    void insertAt(std::size_t index, const InstanceState& state);
    void eraseAt(std::size_t index);

    SceneFile& scene_;
    std::vector<Change> history_;
    std::size_t done_ = 0;  // history_[0, done_) is done, the rest can be redone
    // The history index at which the level was last saved; none once that point was dropped.
    std::optional<std::size_t> saved_ = 0;
    std::uint64_t version_ = 0;
    std::vector<InstanceTouch> touches_;
    // How many instances bear each name, for the checks of new names.
    std::unordered_map<std::string, int> nameCount_;
};

}  // namespace pondrel
