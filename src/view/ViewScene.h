#pragma once
// A level made ready for drawing: every mesh's triangles in one vertex array and one index list
// (so that they go to the graphics card once), split into parts of one material each; every
// instance with its placement as a matrix and its bounds (a box and a sphere); the landmarks; and
// the bounds the camera frames. It copies what it needs from the SceneFile, which may change or go
// afterwards.
//
// Instances can be moved, added and removed one at a time (the arranging of a level): each change
// costs one instance, never a new upload of the level, and counts up `generation()` so that a
// renderer sees that something changed.
//
// Hostile levels: faces whose indices leave their mesh's lists are left out, normals that are
// missing or zero are replaced by the face's own, and instances whose placement is not a finite
// number are not drawn.

#include <QVector3D>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "level/SceneFile.h"
#include "view/MeshRoles.h"

namespace pondrel {

struct Box {
    QVector3D low{1e30f, 1e30f, 1e30f};
    QVector3D high{-1e30f, -1e30f, -1e30f};
    bool empty() const { return low.x() > high.x(); }
    void add(const QVector3D& point);
    void add(const Box& box);
    QVector3D centre() const { return (low + high) * 0.5f; }
    float radius() const { return empty() ? 0.0f : (high - low).length() * 0.5f; }
};

// 24 bytes, as the graphics card reads them: position, normal (signed bytes, 127 = 1.0, and one
// byte of padding), texture coordinate.
struct ViewVertex {
    float position[3];
    std::int8_t normal[4];
    float uv[2];
};
static_assert(sizeof(ViewVertex) == 24);

// The placement of an instance: rows 0-2 of the matrix translate x rotate x scale.
using Placement = std::array<float, 12>;

// The game's rotation of an instance: three angles in radians about the x, y and z axes, applied
// in that order (as a 3DS node's rotation turns into them); then the uniform scale, then the
// position.
Placement placementOf(const Vec3& position, const Vec3& rotation, float scale);
QVector3D place(const Placement& placement, const QVector3D& point);

struct ViewPart {
    std::uint32_t firstIndex = 0;  // into ViewScene::indices
    std::uint32_t indexCount = 0;
    // Index into ViewScene::textureIds, or -1 for a part drawn in the mesh's colour.
    std::int32_t texture = -1;
};

struct ViewMesh {
    std::string name;
    std::string className;
    MeshRole role = MeshRole::Shown;
    Landmark landmark = Landmark::None;
    std::array<std::uint8_t, 3> colour{};  // red, green, blue
    std::vector<ViewPart> parts;
    std::uint32_t firstIndex = 0, indexCount = 0;  // all its parts
    // Its vertices: ViewScene::vertices[firstVertex .. firstVertex + vertexCount).
    std::uint32_t firstVertex = 0, vertexCount = 0;
    Box bounds;  // in its own coordinates
    // The sphere around `bounds`, in its own coordinates.
    QVector3D sphereCentre;
    float sphereRadius = 0;
};

struct ViewInstance {
    std::string name;
    std::uint32_t mesh = 0;  // index into ViewScene::meshes
    QVector3D position;
    Placement placement{};
    Box bounds;  // in the level's coordinates
    // The sphere around the placed mesh, in the level's coordinates: what the culling tests.
    QVector3D centre;
    float radius = 0;
    float scale = 1;  // how much larger than its mesh it is drawn (the placement's uniform scale)
    bool highlighted = false;
    bool selected = false;  // chosen for arranging: drawn tinted, whatever else is highlighted
};

class ViewScene {
public:
    explicit ViewScene(const SceneFile& scene);

    std::vector<ViewVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<ViewMesh> meshes;
    std::vector<ViewInstance> instances;  // in level order, unplaceable ones left out
    // The texture identifiers the parts name, each once.
    std::vector<std::uint32_t> textureIds;

    // The instances that the camera frames: those the game draws (and, with `withHidden`, those
    // it does not), the sky excepted (it surrounds the level), with the other landmarks. A level
    // without any frames all instances.
    Box contentBounds(bool withHidden = false) const;
    // Everything that can be drawn, hidden meshes and sky included.
    const Box& allBounds() const { return allBounds_; }
    Box highlightedBounds() const;

    // Highlights the instances named `names`, or placing a mesh of such a name; returns the
    // names that matched nothing.
    std::vector<std::string> highlight(const std::vector<std::string>& names);
    bool anyHighlighted() const;

    // ---- changing one instance (the arranging of a level) ----
    // Each keeps the instance's bounds, and so its culling, right. A placement that is not finite
    // numbers cannot be drawn (the reading of a level leaves such instances out): it leaves the
    // instance where it was, and is not added. An index out of range changes nothing.
    void setPlacement(std::size_t instance, const Vec3& position, const Vec3& rotation, float scale);
    // Appends an instance of `mesh`, or puts it in at `at` (later ones move up by one); returns
    // its index, or kNoInstance when it was not added.
    std::size_t addInstance(std::string name, std::uint32_t mesh, const Vec3& position, const Vec3& rotation, float scale);
    std::size_t insertInstance(std::size_t at, std::string name, std::uint32_t mesh, const Vec3& position,
                               const Vec3& rotation, float scale);
    static constexpr std::size_t kNoInstance = static_cast<std::size_t>(-1);
    // Removes one instance; later indices shift down by one.
    void removeInstance(std::size_t instance);
    // Another mesh and name for an instance (its placement stays).
    void setMeshAndName(std::size_t index, std::uint32_t mesh, std::string name);
    // The index of the mesh named `name`, if the view has one.
    std::optional<std::uint32_t> meshNamed(const std::string& name) const;
    // Counts every change of the instances (placement, number, highlight), for whoever draws them.
    std::uint64_t generation() const { return generation_; }

private:
    bool placeInstance(ViewInstance& instance, const Vec3& position, const Vec3& rotation, float scale);
    void addMesh(const Mesh& mesh, std::vector<std::uint32_t>& textureSlots);
    Box allBounds_;
    std::uint64_t generation_ = 0;
    // Scratch of addMesh, kept from one mesh to the next.
    std::vector<std::uint32_t> slotStart_, faceOrder_;
    std::unordered_map<std::uint64_t, std::uint32_t> cornerVertex_;
};

}  // namespace pondrel
