// The registry's loaders: a 3DS model with its names and value files, the duplicate checks of
// the 3DS road, and the taking over of whole scenes.

#include "import/ImportRegistry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ThreeDsFixtures.h"
#include "values/Value.h"

namespace pondrel {
namespace {

using ImportRegistryTest = test::ThreeDsTestBase;

// One box mesh with a face whose material has a texture, an opacity map and a bump map, and a
// node that places it.
void writeBoxModel(const std::filesystem::path& path, const char* meshName)
{
    auto file = test::newLib3dsFile();
    test::addMaterial(*file, "Wood", "WOOD.BMP", "WOODA.BMP", "WOODB.BMP");
    test::addMesh(*file, meshName, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {{{0, 1, 2}, "Wood"}, {{0, 2, 3}, "Wood"}});
    test::addObjectNode(*file, meshName, 0);
    ASSERT_TRUE(test::save(*file, path));
}

TEST_F(ImportRegistryTest, NamesFileRenamesAndValueFileBindsThenDuplicatesAreRefused)
{
    const std::string first = (dir / "first.3ds").string();
    writeBoxModel(first, "Box01");
    std::ofstream(dir / "first.names.txt") << "Box01 Crate\nwood.bmp Map\\lvl\\Oak.bmp\nwooda.bmp Map\\lvl\\OakA.bmp\n"
                                              "woodb.bmp Map\\lvl\\OakB.bmp\n";
    std::ofstream(dir / "first.values.txt") << "group Crate = { string Class = \"CInstance\" }\n"
                                               "group Extra = { int Height = 3 }\n";
    log.verbose = false;
    ImportRegistry registry(log);
    EXPECT_TRUE(registry.load3dsModel(first));

    ASSERT_EQ(registry.meshes.size(), 1u);
    const Mesh& crate = *registry.meshes.at("Crate");
    ASSERT_EQ(crate.materials.size(), 1u);
    // Each of the three texture names is renamed, as the names file writes the new name.
    EXPECT_EQ(crate.materials[0].colourMap, "Map\\lvl\\Oak.bmp");
    EXPECT_EQ(crate.materials[0].opacityMap, "Map\\lvl\\OakA.bmp");
    EXPECT_EQ(crate.materials[0].bumpMap, "Map\\lvl\\OakB.bmp");
    ASSERT_NE(crate.values, nullptr);
    EXPECT_EQ(getClassName(crate.values.get()), "CInstance");
    ASSERT_EQ(registry.instances.size(), 1u);
    EXPECT_EQ(registry.instances[0]->name, "Crate");
    EXPECT_EQ(registry.instances[0]->mesh, &crate);
    EXPECT_TRUE(log.problemsReported);  // the unused value

    // A second file with a mesh of the same name: the mesh is refused, its node finds the first
    // file's mesh, and the instance name is taken already.
    const std::string second = (dir / "second.3ds").string();
    writeBoxModel(second, "Crate");
    EXPECT_TRUE(registry.load3dsModel(second));
    EXPECT_EQ(registry.meshes.size(), 1u);
    EXPECT_EQ(registry.instances.size(), 1u);

    const std::string d = dir.string() + "/";
    EXPECT_EQ(logText(), "File: \"" + d + "first.names.txt\"\nFile: \"" + d + "first.3ds\"\nFile: \"" + d +
                             "first.values.txt\"\n      NOTE: value \"Extra\" was not used.\nFile: \"" + d +
                             "second.3ds\"\n      ERROR: mesh Crate in file \"" + d +
                             "second.3ds\" has already been imported from another file. (skipping)\n"
                             "      ERROR: instance Crate in file \"" + d +
                             "second.3ds\" has already been imported from another file. (skipping)\n"
                             "      NOTE: Value file \"" + d + "second.values.txt\" not found.\n");

    SceneFile scene;
    registry.moveInto(scene);
    EXPECT_TRUE(registry.meshes.empty());
    ASSERT_EQ(scene.meshes.size(), 1u);
    EXPECT_EQ(scene.instances[0]->mesh, scene.meshes[0].get());
}

TEST_F(ImportRegistryTest, InstanceOfAMeshThatIsNotHeldIsRefused)
{
    ImportRegistry registry(log);
    auto instance = std::make_unique<Instance>();
    instance->name = "Lamp";
    EXPECT_EQ(registry.registerInstance(std::move(instance), "Post", "lamp.3ds"), nullptr);
    EXPECT_EQ(logText(), "File: \"lamp.3ds\"\n      ERROR: missing mesh Post used by instance Lamp in file \"lamp.3ds\". "
                         "(skipping)\n");
    EXPECT_TRUE(registry.instances.empty());
}

TEST_F(ImportRegistryTest, ASecondTakenMeshOfANameIsRefusedAndItsInstancesPlaceTheFirst)
{
    ImportRegistry registry(log);
    log.verbose = true;
    for (int copy = 0; copy < 2; ++copy) {
        SceneFile scene;
        auto mesh = std::make_unique<Mesh>();
        mesh->name = "Rock";
        auto instance = std::make_unique<Instance>();
        instance->name = "Rock-" + std::to_string(copy);
        instance->mesh = mesh.get();
        scene.meshes.push_back(std::move(mesh));
        scene.instances.push_back(std::move(instance));
        registry.takeScene(scene, "rock" + std::to_string(copy) + ".grf");
        EXPECT_TRUE(scene.meshes.empty());
    }
    EXPECT_EQ(logText(), "  Mesh: Rock\n  Instance: Rock-0\n  Mesh: Rock\n"
                         "      ERROR: mesh Rock in file \"rock1.grf\" has already been imported from another file. "
                         "(skipping)\n  Instance: Rock-1\n");
    EXPECT_TRUE(log.problemsReported);
    // Both instances place the one mesh held, so none can reach a level without its mesh.
    SceneFile scene;
    registry.moveInto(scene);
    ASSERT_EQ(scene.meshes.size(), 1u);
    EXPECT_EQ(scene.instances[0]->mesh, scene.meshes[0].get());
    EXPECT_EQ(scene.instances[1]->mesh, scene.meshes[0].get());
}

TEST(CompanionPath, ReplacesFromTheLastDotOfThePath)
{
    EXPECT_EQ(companionPath("models/tree.3ds", ".values.txt"), "models/tree.values.txt");
    EXPECT_EQ(companionPath("models/tree.v2.3DS", ".names.txt"), "models/tree.v2.names.txt");
    EXPECT_EQ(companionPath("my.models/tree", ".names.txt"), "my.names.txt");
}

}  // namespace
}  // namespace pondrel
