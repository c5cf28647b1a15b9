/*
 * Sorts a mesh by its faces, values, name, materials and geometry kind. The role tests run in a
 * fixed order and the first that matches decides, so a mesh with no drawable face is Empty even
 * when it is also set invisible. Landmarks depend on the class name alone, apart from the role, so
 * a hidden mesh can still be one.
 */
#include "view/MeshRoles.h"

#include "platform/FileSystem.h"

namespace pondrel {
namespace {

// One face whose indices all lie within the positions is enough; a mesh without faces, or with a
// bad index in each of them, has none.
bool hasDrawableFace(const Mesh& mesh)
{
    const auto size = static_cast<std::int64_t>(mesh.positions.size());
    for (const Face& face : mesh.faces) {
        bool inRange = true;
        for (std::int32_t index : face.position)
            inRange = inRange && index >= 0 && index < size;
        if (inRange)
            return true;
    }
    return false;
}

// The occluders of the game carry one material whose colour map is the occlusion texture.
bool isOccluder(const Mesh& mesh)
{
    if (mesh.materials.size() != 1)
        return false;
    const std::string map = toLowerAscii(mesh.materials[0].colourMap);
    constexpr std::string_view kOccluder = "soccludet2.bmp";
    // The strict size test rejects the bare file name: something, such as a folder, must come
    // before it.
    return map.size() > kOccluder.size() && map.ends_with(kOccluder);
}

}  // namespace

MeshRole meshRole(const Mesh& mesh)
{
    const ValueTable* table = mesh.values.get();
    if (!hasDrawableFace(mesh))
        return MeshRole::Empty;
    if (isBoolValue(table, "Visible", false))
        return MeshRole::Invisible;
    if (!mesh.name.empty() && mesh.name[0] == '$')
        return MeshRole::Helper;
    if (isStringValue(table, "Mesh"))
        return MeshRole::Reference;
    if (isOccluder(mesh))
        return MeshRole::Occluder;
    if (mesh.geometryKind == 1)
        return MeshRole::Collision;
    return MeshRole::Shown;
}

Landmark landmarkOf(const Mesh& mesh)
{
    const std::string cls = getMeshClassName(mesh);
    if (cls == "CSky")
        return Landmark::Sky;
    if (cls == "TerrainPlacement")
        return Landmark::TerrainPlacement;
    if (cls == "Player")
        return Landmark::PlayerStart;
    return Landmark::None;
}

std::string_view roleName(MeshRole role)
{
    switch (role) {
    case MeshRole::Shown: return "shown";
    case MeshRole::Empty: return "empty";
    case MeshRole::Invisible: return "invisible";
    case MeshRole::Helper: return "helper";
    case MeshRole::Reference: return "reference";
    case MeshRole::Occluder: return "occluder";
    case MeshRole::Collision: return "collision";
    }
    return "?";
}

}  // namespace pondrel
