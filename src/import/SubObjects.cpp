#include "import/SubObjects.h"

#include <algorithm>
#include <string>

namespace pondrel {
namespace {

// Joint instances are named "$J" + their model's mesh name + anything; only names with this
// prefix can ever be a joint, so only they are kept sorted.
constexpr std::string_view kJointPrefix = "$J";

const ValueTable* tableOf(const Instance& instance)
{
    return instance.mesh != nullptr ? instance.mesh->values.get() : nullptr;
}

// One instance being visited: the parts its table names are followed one at a time, each to its
// end, before the next value is looked at (the order a recursive walk would take). Only after the
// last value come its joints and magnets.
struct Visit {
    const Instance* instance;
    const ValueTable* table;
    std::size_t nextValue = 0;
};

// The next instance, from the visit's current value on, that a string value names and that is
// not collected yet; null when the table has no more.
const Instance* nextNewPart(Visit& visit, const SubObjectIndex& index, const InstanceSet& collected)
{
    if (visit.table->kind != ValueType::Group)
        return nullptr;
    const auto& values = visit.table->children;
    while (visit.nextValue < values.size()) {
        const Value& value = *values[visit.nextValue++];
        if (value.kind != ValueType::String)
            continue;
        const Instance* named = index.firstNamed(value.text);
        if (named != nullptr && !collected.contains(named))
            return named;
    }
    return nullptr;
}

// A mesh with "NumJoints" has joints.
void addJoints(const Visit& visit, const SubObjectIndex& index, InstanceSet& collected)
{
    if (!hasValue(visit.table, "NumJoints"))
        return;
    for (const NamedInstance& joint : index.jointsOf(visit.instance->mesh->name))
        collected.insert(joint.instance);
}

void addMagnets(const Visit& visit, const SubObjectIndex& index, InstanceSet& collected)
{
    for (const Instance* magnet : index.magnetsTiedTo(visit.instance->name))
        collected.insert(magnet);
}

}  // namespace

SubObjectIndex::SubObjectIndex(const SceneFile& scene)
{
    // Whether an instance is a magnet, and what it ties, is a matter of its mesh: the meshes are
    // looked at once each, and an instance only by its mesh's address.
    std::unordered_map<const Mesh*, std::vector<std::string_view>> magnetMeshes;
    for (const auto& mesh : scene.meshes) {
        if (getMeshClassName(*mesh) != "CMagnet")
            continue;
        std::vector<std::string_view>& ties = magnetMeshes[mesh.get()];
        for (const char* tie : {"MasterObject", "SlaveObject"}) {
            const Value* named = findValue(mesh->values.get(), tie);
            // A magnet whose two ends name the same instance is listed there once.
            if (named != nullptr && named->kind == ValueType::String && (ties.empty() || ties.front() != named->text))
                ties.push_back(named->text);
        }
    }
    firstByName_.reserve(scene.instances.size());
    for (const auto& owned : scene.instances) {
        const Instance& instance = *owned;
        firstByName_.try_emplace(instance.name, &instance);
        if (instance.name.starts_with(kJointPrefix))
            jointNames_.push_back({instance.name, &instance});
        if (magnetMeshes.empty())
            continue;
        if (const auto magnet = magnetMeshes.find(instance.mesh); magnet != magnetMeshes.end()) {
            for (std::string_view tied : magnet->second)
                magnetsByTie_[tied].push_back(&instance);
        }
    }
    std::sort(jointNames_.begin(), jointNames_.end(),
              [](const NamedInstance& a, const NamedInstance& b) { return a.name < b.name; });
}

const Instance* SubObjectIndex::firstNamed(std::string_view name) const
{
    const auto found = firstByName_.find(name);
    return found != firstByName_.end() ? found->second : nullptr;
}

std::span<const NamedInstance> SubObjectIndex::jointsOf(std::string_view meshName) const
{
    std::string prefix(kJointPrefix);
    prefix += meshName;
    // In byte order, every name that begins with the prefix stands in one run from the prefix on.
    const auto first = std::lower_bound(jointNames_.begin(), jointNames_.end(), prefix,
                                        [](const NamedInstance& entry, std::string_view p) { return entry.name < p; });
    auto last = first;
    while (last != jointNames_.end() && last->name.starts_with(prefix))
        ++last;
    return {first, last};
}

std::span<const Instance* const> SubObjectIndex::magnetsTiedTo(std::string_view name) const
{
    const auto found = magnetsByTie_.find(name);
    if (found == magnetsByTie_.end())
        return {};
    return found->second;
}

void collectSubObjects(InstanceSet& collected, const SubObjectIndex& index, const Instance& instance)
{
    // An explicit stack rather than recursion: a chain of parts as long as the level itself must
    // not run out of the call stack.
    std::vector<Visit> stack;
    auto enter = [&stack](const Instance& visited) {
        if (const ValueTable* table = tableOf(visited))
            stack.push_back({&visited, table, 0});
    };
    enter(instance);
    while (!stack.empty()) {
        if (const Instance* part = nextNewPart(stack.back(), index, collected)) {
            collected.insert(part);
            enter(*part);
            continue;
        }
        addJoints(stack.back(), index, collected);
        addMagnets(stack.back(), index, collected);
        stack.pop_back();
    }
}

void collectSubObjects(InstanceSet& collected, const SceneFile& scene, const Instance& instance)
{
    collectSubObjects(collected, SubObjectIndex(scene), instance);
}

}  // namespace pondrel
