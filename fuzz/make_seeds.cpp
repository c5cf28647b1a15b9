// Writes the seed corpus of fuzz_scene_reader: a few small scenes built in memory and saved with
// our own writer, and a level's SCN. Each covers a different path of the reader, and each stays
// well under 4 KB so that the fuzzer mutates them quickly.
//
//   fuzz_make_seeds DIRECTORY

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "level/SceneFile.h"
#include "level/SceneWriter.h"
#include "values/Value.h"

namespace {

using namespace pondrel;

// A unit square in the z = 0 plane as two triangles, shared positions.
std::unique_ptr<Mesh> squareMesh(const std::string& name, int kind)
{
    auto mesh = std::make_unique<Mesh>();
    mesh->name = name;
    mesh->geometryKind = kind;
    mesh->setColour(200, 120, 40);
    mesh->positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh->normals = {{0, 0, 1}};
    mesh->texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Face a;
    a.position = a.texCoord = {0, 1, 2};
    a.normal = {0, 0, 0};
    Face b;
    b.position = b.texCoord = {0, 2, 3};
    b.normal = {0, 0, 0};
    b.material = kind == 1 ? 1 : 0;
    mesh->faces = {a, b};
    return mesh;
}

// A value table with every kind and two levels of nested groups.
std::unique_ptr<ValueTable> valueTable(const std::string& name)
{
    auto table = std::make_unique<ValueTable>(ValueType::Group, name);
    setStringValue(*table, "Class", "CInstance");
    setIntValue(*table, "Height", 3);
    setFloatValue(*table, "Diffuse", 0.5f);
    Value& visible = findOrAddValue(*table, "Visible");
    visible.kind = ValueType::Bool;
    visible.setBool(true);
    Value& sub = findOrAddValue(*table, "Sub");
    sub.kind = ValueType::Group;
    setIntValue(sub, "Count", -7);
    Value& deep = findOrAddValue(sub, "Deep");
    deep.kind = ValueType::Group;
    setStringValue(deep, "Sound", "door.wav");
    Value& marker = findOrAddValue(deep, "Marker");
    marker.kind = ValueType::NoPayload;
    return table;
}

Instance* place(SceneFile& scene, Mesh& mesh, const std::string& name, Vec3 position)
{
    auto instance = std::make_unique<Instance>();
    instance->name = name;
    instance->mesh = &mesh;
    instance->position = position;
    instance->rotation = {0, 1.5f, 0};
    instance->scale = 1.0f;
    scene.instances.push_back(std::move(instance));
    return scene.instances.back().get();
}

bool save(SceneFile& scene, const std::filesystem::path& path)
{
    SceneWriter writer(nullptr);
    if (const Result<> done = writer.write(scene, path); !done) {
        std::fprintf(stderr, "fuzz_make_seeds: %s\n", done.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = true;

    {  // Kind 1: shared positions, texture coordinates and two materials in the mapping section.
        SceneFile scene;
        scene.meshes.push_back(squareMesh("crate", 1));
        Mesh& mesh = *scene.meshes.back();
        mesh.materials = {{"crate.bmp", "", "crate_bump.bmp"}, {"lid.bmp", "lid_alpha.bmp", ""}};
        mesh.values = valueTable("crate");
        place(scene, mesh, "crate01", {1, 2, 3});
        place(scene, mesh, "crate02", {-4, 0, 8});
        ok = save(scene, dir / "kind1_mapped.grf") && ok;
    }
    {  // Kind 2: a vertex list, an index list and polygons; one textured material.
        SceneFile scene;
        scene.meshes.push_back(squareMesh("wall", 2));
        Mesh& mesh = *scene.meshes.back();
        mesh.materials = {{"wall.bmp", "", ""}};
        place(scene, mesh, "wall01", {0, 0, 0});
        ok = save(scene, dir / "kind2_textured.grf") && ok;
    }
    {  // Kind 2 without materials (no mapping section), kind 1 without mapping, values on both.
        SceneFile scene;
        scene.meshes.push_back(squareMesh("floor", 2));
        scene.meshes.back()->values = valueTable("floor");
        scene.meshes.push_back(squareMesh("rail", 1));
        scene.meshes.back()->values = std::make_unique<ValueTable>(ValueType::Group, "rail");
        setStringValue(*scene.meshes.back()->values, "Class", "CRail");
        place(scene, *scene.meshes[0], "floor01", {0, -1, 0});
        place(scene, *scene.meshes[1], "rail01", {0, 1, 0});
        place(scene, *scene.meshes[1], "rail02", {0, 2, 0});
        ok = save(scene, dir / "two_meshes_values.grf") && ok;
    }
    {  // No meshes and no instances: only the header, region and value sections.
        SceneFile scene;
        ok = save(scene, dir / "empty.grf") && ok;
    }
    {  // A level's SCN, whose only section names its GRF.
        SceneWriter writer(nullptr);
        if (const Result<> done = writer.writeLevelScn(dir / "level.scn", "levels\\level01\\level01.grf"); !done) {
            std::fprintf(stderr, "fuzz_make_seeds: %s\n", done.message().c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
