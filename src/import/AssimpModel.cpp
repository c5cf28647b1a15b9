#include "import/AssimpModel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "import/AssimpReader.h"
#include "import/ImportRegistry.h"
#include "import/MeshParts.h"
#include "import/ModelStream.h"
#include "import/ThreeDsChild.h"
#include "platform/FileSystem.h"

namespace pondrel {
namespace {

// Names that the file uses twice are told apart: the second gets ".2", the third ".3", ...
class NameSet {
public:
    std::string unique(const std::string& name)
    {
        if (used_.insert(name).second)
            return name;
        for (std::size_t k = 2;; ++k) {
            std::string numbered = name + "." + std::to_string(k);
            if (used_.insert(numbered).second)
                return numbered;
        }
    }

private:
    std::unordered_set<std::string> used_;
};

// An instance scales evenly and never mirrors: a scale that is the same on every axis and
// positive is the instance's, any other is built into the mesh.
bool isEvenScale(const Vec3& s)
{
    const float low = std::min({s.x, s.y, s.z}), high = std::max({s.x, s.y, s.z});
    return low > 0 && high - low <= 1e-5f * high;
}

bool isBaked(const Vec3& bake) { return bake.x != 1.0f || bake.y != 1.0f || bake.z != 1.0f; }

Vec3 bakeOf(const MeshPlacement& placement)
{
    return isEvenScale(placement.scale) ? Vec3{1, 1, 1} : placement.scale;
}

bool sameBake(const Vec3& a, const Vec3& b)
{
    const auto near = [](float x, float y) { return std::fabs(x - y) <= 1e-5f * std::max(std::fabs(x), std::fabs(y)); };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z);
}

// The meshes of the file that one node shows together: a file holds a mesh of several materials
// as a mesh for each (glTF's primitives, OBJ's and FBX's material groups), which the reader hands
// back as placements of one node, one after the other.
struct NodeMeshes {
    const MeshPlacement* placement = nullptr;
    std::vector<std::uint32_t> meshes;  // in the file's order, each once
};

bool sameNode(const MeshPlacement& a, const MeshPlacement& b)
{
    return a.nodeName == b.nodeName && a.position == b.position && a.rotation == b.rotation && a.scale == b.scale;
}

// The level meshes made of the meshes one node shows, for one scale built into them.
struct MeshGroup {
    std::vector<std::uint32_t> meshes;
    Vec3 bake{1, 1, 1};
    const MeshPlacement* first = nullptr;  // the first node that shows them with this scale, if any
    std::vector<std::string> partNames;    // empty when the mesh was refused
};

class Delivery {
public:
    Delivery(ModelContent& content, const std::string& path, MessageLog& log, OverLimits overLimits)
        : content_(content), path_(path), log_(log), overLimits_(overLimits),
          stem_(std::filesystem::path(path).stem().string())
    {
    }

    void run(const MeshCallback& meshCallback, const InstanceCallback& instanceCallback,
             const TextureCallback& textureCallback)
    {
        for (EmbeddedTexture& texture : content_.textures)
            textureCallback(texture.name, std::move(texture.bytes));
        makeNodes();
        makeGroups();
        for (MeshGroup& group : groups_)
            build(group, meshCallback);
        placeInstances(nodes(), path_, instanceCallback);
    }

private:
    // The placements one after the other that place one node, as one.
    void makeNodes()
    {
        for (const MeshPlacement& placement : content_.placements) {
            if (nodes_.empty() || !sameNode(*nodes_.back().placement, placement))
                nodes_.push_back({&placement, {}});
            std::vector<std::uint32_t>& meshes = nodes_.back().meshes;
            if (std::find(meshes.begin(), meshes.end(), placement.mesh) == meshes.end())
                meshes.push_back(placement.mesh);
        }
    }

    MeshGroup& groupFor(const std::vector<std::uint32_t>& meshes, const Vec3& bake)
    {
        for (MeshGroup& group : groups_)
            if (group.meshes == meshes && sameBake(group.bake, bake))
                return group;
        return groups_.emplace_back(MeshGroup{meshes, bake, nullptr, {}});
    }

    // A group per set of meshes a node shows and scale, in the order the nodes first show them;
    // then one for each mesh that no node shows.
    void makeGroups()
    {
        std::vector<bool> shown(content_.meshes.size(), false);
        for (const NodeMeshes& node : nodes_) {
            MeshGroup& group = groupFor(node.meshes, bakeOf(*node.placement));
            if (group.first == nullptr)
                group.first = node.placement;
            for (const std::uint32_t mesh : node.meshes)
                shown[mesh] = true;
        }
        for (std::uint32_t mesh = 0; mesh < content_.meshes.size(); ++mesh)
            if (!shown[mesh])
                groups_.push_back(MeshGroup{{mesh}, {1, 1, 1}, nullptr, {}});
    }

    std::string meshNameOf(const MeshGroup& group)
    {
        std::string name;
        if (group.first != nullptr)
            name = group.first->levelMesh.empty() ? group.first->nodeName : group.first->levelMesh;
        if (name.empty())
            name = content_.meshes[group.meshes.front()].name;
        if (name.empty())
            name = stem_;
        return meshNames_.unique(name);
    }

    void build(MeshGroup& group, const MeshCallback& meshCallback)
    {
        std::vector<const RawMesh*> raws;
        std::vector<Material> materials;
        for (const std::uint32_t mesh : group.meshes) {
            raws.push_back(&content_.meshes[mesh]);
            materials.push_back(content_.materials[content_.meshes[mesh].material]);
        }
        const std::string name = meshNameOf(group);
        MeshParts made = buildMeshParts(raws, group.bake, materials, name, overLimits_);
        if (made.problem != MeshParts::Problem::None) {
            refuse(name, made);
            return;
        }
        for (auto& part : made.parts) {
            // Split names are kept apart from the file's own names too.
            part->name = made.parts.size() == 1 ? part->name : meshNames_.unique(part->name);
            group.partNames.push_back(part->name);
            meshCallback(std::move(part), path_);
        }
        if (made.simplified == MeshParts::Simplified::Done) {
            log_.problemsReported = true;
            log_.logMessage("      NOTE: mesh %s of \"%s\" has %zu vertices and %zu triangles, more than a mesh of the "
                            "game can hold (%zu and %zu): simplified to %zu triangles, moving its surface by up to %g "
                            "(%.2f%% of its size).\n",
                            name.c_str(), path_.c_str(), made.vertices, made.triangles, kMaxMeshVertices,
                            kMaxMeshTriangles, made.simplifiedTriangles, static_cast<double>(made.simplifyError),
                            100.0 * static_cast<double>(made.simplifyRelativeError));
        } else if (group.partNames.size() > 1) {
            log_.problemsReported = true;
            if (made.simplified == MeshParts::Simplified::Refused)
                log_.logMessage("      NOTE: mesh %s of \"%s\" cannot be simplified to the game's limits without moving "
                                "its surface by more than %g%% of its size (it got to %zu triangles).\n",
                                name.c_str(), path_.c_str(), 100.0 * static_cast<double>(kMaxSimplifyError),
                                made.simplifiedTriangles);
            log_.logMessage("      NOTE: mesh %s of \"%s\" has %zu vertices and %zu triangles, more than a mesh of the "
                            "game can hold (%zu and %zu): split into %s to %s.\n",
                            name.c_str(), path_.c_str(), made.vertices, made.triangles, kMaxMeshVertices,
                            kMaxMeshTriangles, group.partNames.front().c_str(), group.partNames.back().c_str());
        }
        if (group.first != nullptr && isBaked(group.bake)) {
            log_.problemsReported = true;
            log_.logMessage("      NOTE: node %s of \"%s\" scales mesh %s by (%g, %g, %g), unevenly or mirrored, which "
                            "an instance cannot: the scale is built into the mesh.\n",
                            group.first->nodeName.c_str(), path_.c_str(), name.c_str(), static_cast<double>(group.bake.x),
                            static_cast<double>(group.bake.y), static_cast<double>(group.bake.z));
        }
    }

    void refuse(const std::string& name, const MeshParts& made)
    {
        log_.problemsReported = true;
        switch (made.problem) {
        case MeshParts::Problem::NotFinite:
            log_.logMessage("      ERROR: mesh %s in file \"%s\" has points that are not finite numbers. (skipping)\n",
                            name.c_str(), path_.c_str());
            break;
        case MeshParts::Problem::NoTriangles:
            log_.logMessage("      ERROR: mesh %s in file \"%s\" has no triangle with an area. (skipping)\n", name.c_str(),
                            path_.c_str());
            break;
        case MeshParts::Problem::TooLarge:
            log_.logMessage("      ERROR: mesh %s in file \"%s\" has %zu triangles, more than %zu meshes of the game can "
                            "hold; reduce it first. (skipping)\n",
                            name.c_str(), path_.c_str(), made.triangles, kMaxMeshParts);
            break;
        case MeshParts::Problem::None: break;
        }
    }

    // An instance per node and part, named after the node (NODE_1, NODE_2, ... for the parts of a
    // split mesh).
    std::vector<NodePlacement> nodes()
    {
        std::vector<NodePlacement> nodes;
        NameSet instanceNames;
        for (const NodeMeshes& shown : nodes_) {
            const MeshPlacement& placement = *shown.placement;
            const Vec3 bake = bakeOf(placement);
            const MeshGroup& group = groupFor(shown.meshes, bake);
            // A scale built into the mesh leaves the instance at 1.
            const float scale = isBaked(bake) ? 1.0f : (placement.scale.x + placement.scale.y + placement.scale.z) / 3.0f;
            const std::string base = placement.nodeName.empty() ? group.partNames.empty() ? "" : group.partNames[0]
                                                                 : placement.nodeName;
            for (std::size_t k = 0; k < group.partNames.size(); ++k) {
                NodePlacement node;
                node.instanceName = instanceNames.unique(group.partNames.size() == 1 ? base : base + "_" + std::to_string(k + 1));
                node.meshName = group.partNames[k];
                node.position = placement.position;
                node.rotation = placement.rotation;
                node.scale = {scale, scale, scale};
                nodes.push_back(std::move(node));
            }
        }
        return nodes;
    }

    ModelContent& content_;
    const std::string& path_;
    MessageLog& log_;
    OverLimits overLimits_;
    std::string stem_;
    NameSet meshNames_;
    std::vector<NodeMeshes> nodes_;
    std::vector<MeshGroup> groups_;
};

void reportUnreadable(MessageLog& log, const std::string& path, const std::string& reason)
{
    log.problemsReported = true;
    log.logMessage("      ERROR: could not read model file \"%s\": %s. (skipping)\n", path.c_str(), reason.c_str());
}

// The arguments of the reading child: the test hook of the options (a function of the program,
// found at the same address in any fork of it; 0 for none), then the path of the file as it is
// on disk. Assimp reads the file itself, with the files beside it that the model names.
std::vector<std::uint8_t> readerArguments(const std::string& path, const AssimpReadOptions& options)
{
    ByteWriter out;
    writeReaderStart(out, options.inChild, path);
    return std::move(out.bytes());
}

// The reading child's job over readerArguments.
bool readInChild(std::span<const std::uint8_t> arguments, ChildPipe& pipe)
{
    ByteReader in(arguments);
    const std::optional<std::string> path = startReader(in);
    if (!path)
        return false;
    ByteWriter out;
    writeModelContent(out, readAssimpFile(*path));
    return pipe.send(out.bytes());
}

}  // namespace

ChildLimits assimpReaderLimits() { return threeDsReaderLimits(); }

void deliverModelContent(ModelContent& content, const std::string& path, const MeshCallback& meshCallback,
                         const InstanceCallback& instanceCallback, const TextureCallback& textureCallback,
                         MessageLog& log, OverLimits overLimits)
{
    Delivery(content, path, log, overLimits).run(meshCallback, instanceCallback, textureCallback);
}

bool convertAssimpFile(const std::string& path, const MeshCallback& meshCallback,
                       const InstanceCallback& instanceCallback, const TextureCallback& textureCallback,
                       MessageLog& log, const AssimpReadOptions& options)
{
    if (const Result<> readable = canReadFile(path); !readable) {
        reportUnreadable(log, path, readable.message());
        return false;
    }
    const std::string real = resolveCase(path).string();
    ChildResult result = runJobInChild(readInChild, readerArguments(real, options), options.limits);
    std::optional<ModelContent> content;
    if (result.end == ChildEnd::Finished)
        content = readModelContent(result.output);
    std::vector<std::uint8_t>().swap(result.output);
    if (!content) {
        reportUnreadable(log, path,
                         result.end == ChildEnd::Finished ? "its reader sent malformed data"
                                                          : describeChildEnd(result, options.limits, "Assimp could not read it"));
        return false;
    }
    if (!content->error.empty()) {
        reportUnreadable(log, path, content->error);
        return false;
    }
    if (content->meshes.empty()) {
        reportUnreadable(log, path, "it holds no triangles");
        return false;
    }
    deliverModelContent(*content, path, meshCallback, instanceCallback, textureCallback, log, options.overLimits);
    return true;
}

bool loadAssimpModel(ImportRegistry& registry, const std::string& path)
{
    return registry.loadConvertedModel(path, [&](const MeshCallback& meshCallback, const InstanceCallback& instanceCallback) {
        AssimpReadOptions options;
        options.overLimits = registry.overLimits;
        return convertAssimpFile(
            path, meshCallback, instanceCallback,
            [&registry](const std::string& name, std::vector<std::uint8_t> bytes) {
                registry.addEmbeddedTexture(name, std::move(bytes));
            },
            registry.log(), options);
    });
}

}  // namespace pondrel
