/*
 * Ownership and upkeep of the scene image: meshes own their value trees, while instances only
 * point at meshes. Values belong to the mesh, so a table attached through one instance shows in
 * all instances of that mesh.
 */
#include "level/SceneFile.h"

#include <algorithm>

namespace pondrel {

void Mesh::reset()
{
    name.clear();
    values.reset();
    faces.clear();
    positions.clear();
    texCoords.clear();
    normals.clear();
    materials.clear();
    geometryPrefix = {};
    colour = {};
    defaultInstanceScale = 1.0f;
    rawGeometry.clear();
    rawMapping.clear();
    materialTail = {};
    sectionId = -1;
    geometryKind = 2;
    readFromFile = false;
}

void Mesh::setColour(int red, int green, int blue)
{
    // Clamped before narrowing: 300 becomes 255, where the cast alone would give 44.
    auto clamp = [](int c) { return static_cast<std::uint8_t>(std::clamp(c, 0, 255)); };
    colour = {clamp(red), clamp(green), clamp(blue)};
}

bool Instance::attachValues(ValueTable* table, std::unique_ptr<ValueTable>& owner)
{
    if (table == nullptr)
        return mesh->values == nullptr;
    if (mesh->values == nullptr) {
        // The first mesh takes the tree itself and leaves `owner` empty, so the next mesh given
        // the same table fails this test and clones it.
        mesh->values = owner.get() == table ? std::move(owner) : table->clone();
        return true;
    }
    return mesh->values.get() == table;
}

SceneFile::~SceneFile() { clear(); }

void SceneFile::clear()
{
    // Instances go first because they hold plain pointers to the meshes.
    instances.clear();
    meshes.clear();
}

std::string getMeshClassName(const Mesh& mesh) { return getClassName(mesh.values.get()); }

void setMeshFloatValue(Mesh& mesh, std::string_view name, float number)
{
    if (!mesh.values)
        mesh.values = std::make_unique<ValueTable>(ValueType::Group, mesh.name);
    setFloatValue(*mesh.values, name, number);
}

}  // namespace pondrel
