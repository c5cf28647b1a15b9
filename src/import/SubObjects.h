#pragma once
// The sub-objects of a placed model. A model in a level is rarely one instance: its parts are
// tied together through the values of its mesh. Any string value may name another instance (a
// part, which may have parts of its own); a mesh with "NumJoints" owns the joint instances whose
// names begin with "$J" and the mesh's name; and a magnet (an instance whose mesh has the class
// "CMagnet") belongs to the instance its "MasterObject" or "SlaveObject" names. Names compare
// byte for byte, case counts.

#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "level/SceneFile.h"

namespace pondrel {

// Instances of one scene, each at most once (by identity, not by name).
using InstanceSet = std::unordered_set<const Instance*>;

struct NamedInstance {
    std::string_view name;
    const Instance* instance = nullptr;
};

// What the collection looks up in a scene, built once so that collecting a model costs time in
// proportion to the model, not to the level times the model. The index refers to the scene's
// instances and value tables: it is valid while their names and values stay as they were. As in
// every scene, each instance's mesh is one of the scene's meshes.
class SubObjectIndex {
public:
    explicit SubObjectIndex(const SceneFile& scene);

    // The first instance of the scene, in list order, with exactly this name; null when none.
    const Instance* firstNamed(std::string_view name) const;
    // The joints of a mesh: every instance whose name begins with "$J" and the mesh's name
    // (namesakes too), in name order.
    std::span<const NamedInstance> jointsOf(std::string_view meshName) const;
    // The magnets whose "MasterObject" or "SlaveObject" is exactly `name`, in list order, each once.
    std::span<const Instance* const> magnetsTiedTo(std::string_view name) const;

private:
    std::unordered_map<std::string_view, const Instance*> firstByName_;
    std::vector<NamedInstance> jointNames_;  // the names that begin with "$J", sorted
    std::unordered_map<std::string_view, std::vector<const Instance*>> magnetsByTie_;
};

// Adds to `collected` every instance that belongs to the model of `instance`: the instances its
// mesh's string values name (and, in turn, theirs), its joints and its magnets. Joints and magnets
// are added but not followed further; an instance already in `collected` is not visited again, so
// cycles end. `instance` itself is added only when something reaches it. Parts are visited depth
// first in the order of the values that name them, however long a chain of parts is.
void collectSubObjects(InstanceSet& collected, const SubObjectIndex& index, const Instance& instance);
// The same for one model of `scene` (builds the index for this one call).
void collectSubObjects(InstanceSet& collected, const SceneFile& scene, const Instance& instance);

}  // namespace pondrel
