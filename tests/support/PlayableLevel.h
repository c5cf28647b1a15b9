/*
 * Fills a scene in memory, adding each mesh before the instance that points at it. The instances
 * hold plain pointers to meshes the scene owns, so a mesh must stay in the scene as long as its
 * placement. The player's values refer to the shared part by its mesh name.
 */
#pragma once
// A level that passes verification: a sky, a terrain placement and a player whose parts are one
// mesh, each placed once, as small meshes of one triangle.

#include <cstdio>
#include <memory>
#include <string>

#include "level/SceneFile.h"

namespace pondrel::test {

inline Mesh& addTriangleMesh(SceneFile& scene, const std::string& name, const std::string& cls = "")
{
    auto mesh = std::make_unique<Mesh>();
    mesh->name = name;
    mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->texCoords = {{0, 0}};
    mesh->faces = {Face{{0, 1, 2}, {0, 0, 0}, {0, 1, 2}, 0, 4}};
    // Without a class the mesh gets no value table, so a caller may write through values only
    // after passing one, as Ground and Hero do.
    if (!cls.empty()) {
        mesh->values = std::make_unique<ValueTable>(ValueType::Group, name);
        setStringValue(*mesh->values, "Class", cls);
    }
    scene.meshes.push_back(std::move(mesh));
    return *scene.meshes.back();
}

inline Instance& placeMesh(SceneFile& scene, const std::string& name, Mesh& mesh, float scale = 1.0f)
{
    auto instance = std::make_unique<Instance>();
    instance->name = name;
    instance->mesh = &mesh;
    instance->scale = scale;
    scene.instances.push_back(std::move(instance));
    return *scene.instances.back();
}

inline void buildPlayableLevel(SceneFile& scene)
{
    placeMesh(scene, "Sky", addTriangleMesh(scene, "Sky", "CSky"));
    Mesh& ground = addTriangleMesh(scene, "Ground", "TerrainPlacement");
    setStringValue(*ground.values, "File", "cave.wtd");
    placeMesh(scene, "Ground", ground);
    Mesh& hero = addTriangleMesh(scene, "Hero", "Player");
    // Makes A00 to A12, all with the name of the one mesh that is added last.
    for (int i = 0; i < 13; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "A%02d", i);
        setStringValue(*hero.values, name, "Part");
    }
    for (const char* part : {"Body", "Foot", "Hand"})
        setStringValue(*hero.values, part, "Part");
    placeMesh(scene, "Hero", hero);
    placeMesh(scene, "Part", addTriangleMesh(scene, "Part"));
}

}  // namespace pondrel::test
