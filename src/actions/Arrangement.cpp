/*
 * Edits the list of instances in a scene through recorded changes. A public edit first validates
 * its input and gathers before and after states into one change, and only then hands it to the
 * commit step, so an early return leaves the scene as it was. Commit, undo and redo all run
 * through the same three primitives, which set, insert or erase one instance. Those primitives
 * also keep the count of names and the list of touches in step with the scene, so instances must
 * not be altered around them.
 */
#include "actions/Arrangement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

namespace pondrel {
namespace {

Result<> checkNumber(float number, const char* what)
{
    if (!std::isfinite(number))
        return Error(std::string(what) + " is not a finite number");
    return {};
}

Result<> checkCoordinate(float number, const char* what)
{
    // Comes before the range test because a NaN compares false with everything and would pass it.
    if (Result<> finite = checkNumber(number, what); !finite)
        return finite;
    if (std::fabs(number) > kMaxCoordinate)
        return Error(std::string(what) + " lies beyond a million units from the level's origin");
    return {};
}

// The base of an instance name and the number after its last "-", as verification reads names:
// "Crate-12" is Crate and 12; "Crate" is Crate and nothing.
std::pair<std::string_view, std::optional<unsigned long>> splitNumber(std::string_view name)
{
    const std::size_t dash = name.rfind('-');
    // A name that ends in its dash, such as "Crate-", has no digits to read and counts as a base
    // in full.
    if (dash == std::string_view::npos || dash + 1 == name.size())
        return {name, std::nullopt};
    const std::string_view digits = name.substr(dash + 1);
    unsigned long number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The digits must run to the end of the name and fit the type: "Crate-1a" or a number too
    // large for unsigned long leaves the whole name as the base, so a copy of "Crate-1a" becomes
    // "Crate-1a-1".
    if (error != std::errc() || end != digits.data() + digits.size())
        return {name, std::nullopt};
    return {name.substr(0, dash), number};
}

}  // namespace

Result<> checkPlacing(const Placing& placing)
{
    for (const auto& [number, what] :
         {std::pair{placing.position.x, "the position's x"}, std::pair{placing.position.y, "the position's y"},
          std::pair{placing.position.z, "the position's z"}})
        if (Result<> fits = checkCoordinate(number, what); !fits)
            return fits;
    for (const auto& [number, what] :
         {std::pair{placing.rotation.x, "the rotation about x"}, std::pair{placing.rotation.y, "the rotation about y"},
          std::pair{placing.rotation.z, "the rotation about z"}})
        if (Result<> finite = checkNumber(number, what); !finite)
            return finite;
    if (Result<> finite = checkNumber(placing.scale, "the scale"); !finite)
        return finite;
    // The limit itself is refused, and zero and negative scales with it; the upper limit below is
    // still allowed.
    if (!(placing.scale > kMinScale))
        return Error("the scale must be above 0.000001 (the game does not draw an instance of no size)");
    if (placing.scale > kMaxScale)
        return Error("the scale must be at most 10000");
    return {};
}

Result<> checkInstanceName(std::string_view name)
{
    if (name.empty())
        return Error("an instance needs a name");
    if (name.size() > kMaxInstanceName)
        return Error("the name is longer than the 255 bytes the level's files hold");
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would fall under 0x20; the
        // cast keeps names with UTF-8 letters valid.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return Error("the name holds a control character");
    }
    return {};
}

// Names are counted rather than kept in a set because a level may be read with several instances
// of one name; the name stays taken until the last of them is gone.
Arrangement::Arrangement(SceneFile& scene) : scene_(scene)
{
    for (const auto& instance : scene_.instances)
        ++nameCount_[instance->name];
}

// Returns a copy, so a state kept in the history does not follow later edits. The index is not
// checked here; the editing methods check theirs before they call this.
InstanceState Arrangement::stateOf(std::size_t index) const
{
    const Instance& instance = *scene_.instances[index];
    return {instance.name, instance.mesh, {instance.position, instance.rotation, instance.scale}};
}

std::optional<std::size_t> Arrangement::find(std::string_view name) const
{
    // The count answers for an absent name without a walk through the list.
    if (!nameTaken(name))
        return std::nullopt;
    for (std::size_t i = 0; i < scene_.instances.size(); ++i)
        if (scene_.instances[i]->name == name)
            return i;
    return std::nullopt;
}

Mesh* Arrangement::meshNamed(std::string_view name) const
{
    for (const auto& mesh : scene_.meshes)
        if (mesh->name == name)
            return mesh.get();
    return nullptr;
}

bool Arrangement::nameTaken(std::string_view name) const
{
    const auto found = nameCount_.find(std::string(name));
    // An entry stays in the map after its count falls to zero, so finding the key alone does not
    // mean the name is in use.
    return found != nameCount_.end() && found->second > 0;
}

std::string Arrangement::copyName(std::string_view name, const std::set<std::string, std::less<>>& alsoTaken) const
{
    const auto [base, number] = splitNumber(name);
    for (unsigned long next = number.value_or(0) + 1;; ++next) {
        std::string candidate = std::string(base) + "-" + std::to_string(next);
        if (!nameTaken(candidate) && !alsoTaken.contains(candidate))
            return candidate;
    }
}

Result<> Arrangement::checkIndices(std::span<const std::size_t> which) const
{
    // A repeated index must be refused: a removal listing it twice would erase the instance and
    // then whichever one had moved into its place.
    std::unordered_set<std::size_t> seen;
    for (std::size_t index : which) {
        if (index >= scene_.instances.size())
            return Error("there is no instance number " + std::to_string(index));
        if (!seen.insert(index).second)
            return Error("instance " + scene_.instances[index]->name + " is named twice in one change");
    }
    return {};
}

Result<> Arrangement::place(std::span<const std::size_t> which, std::span<const Placing> to, const std::string& what)
{
    if (which.size() != to.size())
        return Error("as many placings as instances are needed");
    if (Result<> valid = checkIndices(which); !valid)
        return valid;
    Change change{what, {}, {}, {}};
    for (std::size_t k = 0; k < which.size(); ++k) {
        if (Result<> fits = checkPlacing(to[k]); !fits)
            return fits.error().within("instance " + scene_.instances[which[k]]->name);
        // Both states start from the current one and only the placing is replaced, so name and
        // mesh stay as they are.
        Edit edit{which[k], stateOf(which[k]), stateOf(which[k])};
        edit.after.placing = to[k];
        if (edit.after != edit.before)
            change.updates.push_back(std::move(edit));
    }
    // When nothing differs no change is recorded: what could be redone is kept, and the version
    // and touches stay as the previous change left them.
    if (!change.updates.empty())
        commit(std::move(change));
    return {};
}

Result<> Arrangement::update(std::size_t index, const InstanceState& to, const std::string& what)
{
    if (index >= scene_.instances.size())
        return Error("there is no instance number " + std::to_string(index));
    const InstanceState before = stateOf(index);
    const std::string context = "instance " + before.name;
    if (Result<> fits = checkPlacing(to.placing); !fits)
        return fits.error().within(context);
    // The name is checked only when it differs. Otherwise the instance's own entry in the count
    // would make its name look taken, and an instance read with a shared name could not be moved.
    if (to.name != before.name) {
        if (Result<> valid = checkInstanceName(to.name); !valid)
            return valid.error().within(context);
        if (nameTaken(to.name))
            return Error("the name " + to.name + " is taken by another instance").within(context);
    }
    // Compares addresses, not names, so a mesh of the same name from another scene is refused.
    const bool ownMesh = std::any_of(scene_.meshes.begin(), scene_.meshes.end(),
                                     [&](const auto& mesh) { return mesh.get() == to.mesh; });
    if (!ownMesh)
        return Error("the mesh is not one of the level's").within(context);
    if (to == before)
        return {};
    Change change{what, {}, {}, {}};
    change.updates.push_back({index, before, to});
    commit(std::move(change));
    return {};
}

Result<std::vector<std::size_t>> Arrangement::copy(std::span<const std::size_t> which, const Vec3& offset)
{
    if (Result<> valid = checkIndices(which); !valid)
        return valid.error();
    std::vector<InstanceState> copies;
    std::set<std::string, std::less<>> named;
    for (std::size_t index : which) {
        InstanceState state = stateOf(index);
        // Names given earlier in this call are not in the scene yet, so they are passed along.
        // With Crate-1 and Crate-2 both copied, the first becomes Crate-3 and the second, finding
        // 3 given out, Crate-4.
        state.name = copyName(state.name, named);
        // The added number can push a long name over the limit: 254 bytes plus "-1" makes 256.
        // Checking here lets the error name the original.
        if (Result<> valid = checkInstanceName(state.name); !valid)
            return valid.error().within("a copy of instance " + scene_.instances[index]->name);
        named.insert(state.name);
        state.placing.position.x += offset.x;
        state.placing.position.y += offset.y;
        state.placing.position.z += offset.z;
        copies.push_back(std::move(state));
    }
    const std::string what =
        which.size() == 1 ? "copy " + scene_.instances[which.front()]->name : "copy " + std::to_string(which.size()) + " instances";
    // The shifted positions are checked in add, so one copy landing out of range refuses them all.
    return add(copies, what);
}

Result<std::vector<std::size_t>> Arrangement::add(std::span<const InstanceState> instances, const std::string& what)
{
    std::set<std::string, std::less<>> named;
    Change change{what, {}, {}, {}};
    std::vector<std::size_t> indices;
    for (const InstanceState& state : instances) {
        if (Result<> valid = checkInstanceName(state.name); !valid)
            return valid.error().within("new instance " + state.name);
        // The set catches two new instances that share a name, which the scene's count cannot show
        // yet.
        if (nameTaken(state.name) || !named.insert(state.name).second)
            return Error("the name " + state.name + " is taken by another instance");
        if (Result<> fits = checkPlacing(state.placing); !fits)
            return fits.error().within("new instance " + state.name);
        if (std::none_of(scene_.meshes.begin(), scene_.meshes.end(), [&](const auto& mesh) { return mesh.get() == state.mesh; }))
            return Error("the mesh of new instance " + state.name + " is not one of the level's");
        // Counts the insertions already queued: with 10 instances in the scene, the new ones get
        // 10, 11 and so on.
        indices.push_back(scene_.instances.size() + change.insertions.size());
        change.insertions.push_back({indices.back(), {}, state});
    }
    if (!change.insertions.empty())
        commit(std::move(change));
    return indices;
}

Result<> Arrangement::remove(std::span<const std::size_t> which)
{
    if (Result<> valid = checkIndices(which); !valid)
        return valid;
    std::vector<std::size_t> sorted(which.begin(), which.end());
    // Erasing from the top keeps the lower indices valid. For 1 and 3, erasing 1 first would move
    // the old 3 to 2, and the second step would hit the old 4.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    Change change{which.size() == 1 ? "delete " + scene_.instances[which.front()]->name
                                    : "delete " + std::to_string(which.size()) + " instances",
                  {}, {}, {}};
    for (std::size_t index : sorted)
        change.removals.push_back({index, stateOf(index), {}});
    if (!change.removals.empty())
        commit(std::move(change));
    return {};
}

std::string Arrangement::undoText() const { return canUndo() ? history_[done_ - 1].what : std::string(); }

std::string Arrangement::redoText() const { return canRedo() ? history_[done_].what : std::string(); }

bool Arrangement::undo()
{
    if (!canUndo())
        return false;
    touches_.clear();
    // The count drops before the lookup: with three changes done, this takes back history_[2], and
    // redo then applies history_[2] and returns the count to three.
    takeBack(history_[--done_]);
    ++version_;
    return true;
}

bool Arrangement::redo()
{
    if (!canRedo())
        return false;
    touches_.clear();
    apply(history_[done_++]);
    ++version_;
    return true;
}

// Callers have validated the change already; nothing is checked here. Dropping the saved point
// matters for modified(): saved at 4 and undone to 3, a new change brings the count back to 4,
// which would otherwise read as unmodified.
void Arrangement::commit(Change change)
{
    // A new change drops what could have been redone; the saved state goes with it if it was there.
    if (saved_ && *saved_ > done_)
        saved_.reset();
    history_.resize(done_);
    touches_.clear();
    apply(change);
    history_.push_back(std::move(change));
    ++done_;
    ++version_;
}

// The order counts only for a change that mixes the three kinds; the editing methods here each
// fill one list.
void Arrangement::apply(const Change& change)
{
    for (const Edit& edit : change.updates)
        setState(edit.index, edit.after);
    for (const Edit& edit : change.removals)  // highest index first
        eraseAt(edit.index);
    for (const Edit& edit : change.insertions)  // lowest index first
        insertAt(edit.index, edit.after);
}

// Walking the lists backwards restores each index. If 3 and then 1 were erased, 1 goes back first
// and then 3, each to its old place. Updates can run forwards, since no index comes twice among
// them.
void Arrangement::takeBack(const Change& change)
{
    for (auto edit = change.insertions.rbegin(); edit != change.insertions.rend(); ++edit)
        eraseAt(edit->index);
    for (auto edit = change.removals.rbegin(); edit != change.removals.rend(); ++edit)
        insertAt(edit->index, edit->before);
    for (const Edit& edit : change.updates)
        setState(edit.index, edit.before);
}

void Arrangement::setState(std::size_t index, const InstanceState& state)
{
    Instance& instance = *scene_.instances[index];
    if (instance.name != state.name) {
        // The old name's count is lowered while the instance still bears it; the assignment below
        // overwrites it.
        --nameCount_[instance.name];
        ++nameCount_[state.name];
        instance.name = state.name;
    }
    instance.mesh = state.mesh;
    instance.position = state.placing.position;
    instance.rotation = state.placing.rotation;
    instance.scale = state.placing.scale;
    touches_.push_back({InstanceTouch::Kind::Changed, index});
}

// An index equal to the list's size appends; a lower one shifts the later instances up. Undoing a
// removal also builds a new object here, so a pointer to the erased instance does not become valid
// again.
void Arrangement::insertAt(std::size_t index, const InstanceState& state)
{
    auto instance = std::make_unique<Instance>();
    instance->name = state.name;
    instance->mesh = state.mesh;
    instance->position = state.placing.position;
    instance->rotation = state.placing.rotation;
    instance->scale = state.placing.scale;
    ++nameCount_[state.name];
    scene_.instances.insert(scene_.instances.begin() + static_cast<std::ptrdiff_t>(index), std::move(instance));
    touches_.push_back({InstanceTouch::Kind::Inserted, index});
}

void Arrangement::eraseAt(std::size_t index)
{
    // Must precede the erase, which destroys the instance whose name is read here.
    --nameCount_[scene_.instances[index]->name];
    scene_.instances.erase(scene_.instances.begin() + static_cast<std::ptrdiff_t>(index));
    touches_.push_back({InstanceTouch::Kind::Erased, index});
}

}  // namespace pondrel
