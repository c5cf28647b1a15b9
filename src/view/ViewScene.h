#pragma once
// A level made ready for drawing: every mesh's triangles in one vertex array and one index list
// (so that they go to the graphics card once), split into parts of one material each; every
// instance with its placement as a matrix; the landmarks; and the bounds the camera frames.
// It copies what it needs from the SceneFile, which may change or go afterwards.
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
    Box bounds;                                    // in its own coordinates
};

struct ViewInstance {
    std::string name;
    std::uint32_t mesh = 0;  // index into ViewScene::meshes
    QVector3D position;
    Placement placement{};
    Box bounds;  // in the level's coordinates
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

    // The changes of arranging, each at the cost of one instance: its placement (and so its
    // bounds) changed, an instance put in at `at` (later ones move up by one) or taken out (later
    // ones move down by one). False, and nothing changed, when the placement is not a finite
    // number. The renderer sees a changed list of instances by `layoutVersion`.
    bool setPlacement(std::size_t index, const Vec3& position, const Vec3& rotation, float scale);
    bool insertInstance(std::size_t at, std::string name, std::uint32_t mesh, const Vec3& position, const Vec3& rotation,
                        float scale);
    void removeInstance(std::size_t index);
    // Another mesh and name for an instance (its placement stays).
    void setMeshAndName(std::size_t index, std::uint32_t mesh, std::string name);
    std::uint64_t layoutVersion() const { return layoutVersion_; }
    // The index of the mesh named `name`, if the view has one.
    std::optional<std::uint32_t> meshNamed(const std::string& name) const;

private:
    bool placeInstance(ViewInstance& instance, const Vec3& position, const Vec3& rotation, float scale);
    void addMesh(const Mesh& mesh, std::vector<std::uint32_t>& textureSlots);
    Box allBounds_;
    std::uint64_t layoutVersion_ = 0;
    // Scratch of addMesh, kept from one mesh to the next.
    std::vector<std::uint32_t> slotStart_, faceOrder_;
    std::unordered_map<std::uint64_t, std::uint32_t> cornerVertex_;
};

}  // namespace pondrel
