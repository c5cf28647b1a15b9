/*
 * Checks the in-memory level model with no file involved: what a mesh keeps after a reset, how
 * colours are clamped, and who owns a value table. A scene owns its meshes and instances, an
 * instance points at its mesh without owning it, and a mesh owns its value table. A table reaches
 * a mesh through an instance, or is made when a value is set on a mesh without one.
 */
#include <gtest/gtest.h>

#include "level/SceneFile.h"
#include "support/NewMesh.h"

namespace pondrel {
namespace {

TEST(Mesh, ResetGivesBackANewMeshButItsImportCentre)
{
    Mesh mesh;
    mesh.name = "m";
    mesh.values = std::make_unique<ValueTable>(ValueType::Group, "m");
    mesh.faces.push_back(Face{});
    mesh.positions = {{1, 2, 3}};
    mesh.texCoords = {{0.5f, 0.5f}};
    mesh.normals = {{0, 0, 1}};
    mesh.materials = {{"a.bmp", "", ""}};
    mesh.geometryPrefix = {1, 1, 1};
    mesh.setColour(1, 2, 3);
    mesh.defaultInstanceScale = 16;
    mesh.importCentre = {1, 2, 3};
    mesh.rawGeometry = {7};
    mesh.rawMapping = {8};
    mesh.materialTail = {1, 2, 3, 4, 5};
    mesh.sectionId = 7;
    mesh.geometryKind = 1;
    mesh.reset();
    EXPECT_EQ(mesh.name, "");
    test::expectNewMeshButItsName(mesh);
    EXPECT_EQ(mesh.importCentre, (Vec3{1, 2, 3}));  // the converter's centre survives a reset
}

TEST(Mesh, ColourComponentsAreClampedTo0To255)
{
    Mesh mesh;
    // Components are clamped, not cut to their low byte: 300 gives 255 rather than 44, and -5
    // gives 0 rather than 251.
    mesh.setColour(-5, 300, 128);
    EXPECT_EQ(mesh.colour, (Colour{0, 255, 128}));
    mesh.setColour(0, 255, -1);
    EXPECT_EQ(mesh.colour, (Colour{0, 255, 0}));
}

TEST(Instance, AttachValuesKeepsTheFirstTable)
{
    Mesh mesh;
    Instance instance;
    instance.mesh = &mesh;
    std::unique_ptr<ValueTable> none;
    // Offering no table succeeds while the mesh has none; the same call after `first` is attached
    // returns false.
    EXPECT_TRUE(instance.attachValues(nullptr, none));

    auto first = std::make_unique<ValueTable>(ValueType::Group, "first");
    // The address is kept apart because a successful attach moves the table into the mesh and
    // empties the holder.
    Value* firstRaw = first.get();
    EXPECT_TRUE(instance.attachValues(firstRaw, first));
    EXPECT_EQ(mesh.values.get(), firstRaw);
    EXPECT_EQ(first, nullptr);
    EXPECT_TRUE(instance.attachValues(firstRaw, first));  // the same table again

    auto second = std::make_unique<ValueTable>(ValueType::Group, "second");
    // A refused table stays with its holder, so the caller still owns it.
    EXPECT_FALSE(instance.attachValues(second.get(), second));
    EXPECT_EQ(mesh.values->name, "first");
    EXPECT_NE(second, nullptr);
    EXPECT_FALSE(instance.attachValues(nullptr, none));
}

// A table already taken by another mesh is copied, so that each mesh owns its own tree.
TEST(Instance, TableTakenByAnotherMeshIsCopied)
{
    Mesh a, b;
    Instance onA, onB;
    onA.mesh = &a;
    onB.mesh = &b;
    auto table = std::make_unique<ValueTable>(ValueType::Group, "t");
    setIntValue(*table, "Height", 3);
    Value* raw = table.get();
    EXPECT_TRUE(onA.attachValues(raw, table));
    // `table` is empty by now and `raw` points to the tree that `a` owns, so ownership cannot move
    // again and `b` gets a copy.
    EXPECT_TRUE(onB.attachValues(raw, table));
    ASSERT_NE(b.values, nullptr);
    EXPECT_NE(b.values.get(), raw);
    EXPECT_TRUE(isIntValue(b.values.get(), "Height", 3));
}

TEST(SceneFile, ClearDeletesInstancesMeshesAndTheirValues)
{
    SceneFile scene;
    auto mesh = std::make_unique<Mesh>();
    setMeshFloatValue(*mesh, "Diffuse", 0.5f);
    mesh->name = "m";
    auto instance = std::make_unique<Instance>();
    // This pointer stays good after the move below, which hands over ownership but leaves the mesh
    // at its address.
    instance->mesh = mesh.get();
    scene.meshes.push_back(std::move(mesh));
    scene.instances.push_back(std::move(instance));
    scene.clear();
    EXPECT_TRUE(scene.meshes.empty());
    EXPECT_TRUE(scene.instances.empty());
}

TEST(MeshValues, SetMeshFloatValueMakesATableNamedAfterTheMesh)
{
    Mesh mesh;
    mesh.name = "Rock";
    EXPECT_EQ(getMeshClassName(mesh), "");
    setMeshFloatValue(mesh, "Diffuse", 0.25f);
    ASSERT_NE(mesh.values, nullptr);
    EXPECT_EQ(mesh.values->name, "Rock");
    EXPECT_EQ(mesh.values->kind, ValueType::Group);
    EXPECT_EQ(getFloatValue(mesh.values.get(), "Diffuse", 0), 0.25f);
    setStringValue(*mesh.values, "Class", "CRock");
    EXPECT_EQ(getMeshClassName(mesh), "CRock");
}

}  // namespace
}  // namespace pondrel
