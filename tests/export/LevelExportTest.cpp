// A level's instances made a model file: the scene the builder makes (one mesh for all its
// instances, the pictures, what cannot be exported said by name), and the whole road back: the
// file read by the import's own loader lands where the level had it, with the same triangles and
// texture coordinates, and its pictures become the level's textures again pixel for pixel.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "export/GltfExport.h"
#include "export/LevelExport.h"
#include "export/MeshExport.h"
#include "export/OutputFiles.h"
#include "import/AssimpModel.h"
#include "support/ByLabel.h"
#include "support/CapturedLog.h"
#include "support/WorldTriangles.h"
#include "textures/TextureDecoding.h"
#include "textures/TextureId.h"
#include "textures/TextureSource.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using test::PrintTo;

// The level "cave": mesh Post (a wall of two triangles with texture coordinates and a normal of
// their own, and a face that names no position), its first material textured with wood.bmp, its
// second naming a texture the level does not have; two instances of it, one turned and scaled.
struct Cave {
    SceneFile scene;
    TextureDatabase database;
    std::vector<std::uint8_t> pages;

    Cave()
    {
        auto post = std::make_unique<Mesh>();
        post->name = "Post";
        post->positions = {{0, 0, 0}, {2, 0, 0}, {2, 0, 3}, {0, 0, 3}};
        post->texCoords = {{0, 0}, {1, 0}, {1, 1}, {0.1f, 0.9f}};
        post->normals = {{0, -2, 0}};
        post->faces = {Face{{0, 1, 2}, {0, 1, 2}, {0, 0, 0}, 0, 4}, Face{{0, 2, 3}, {0, 2, 3}, {0, 0, 0}, 1, 4},
                       Face{{0, 2, 9}, {0, 1, 2}, {0, 0, 0}, 0, 4}};
        post->materials = {{"Map\\cave\\wood.bmp", "", ""}, {"Map\\cave\\missing.bmp", "", ""}};
        post->setColour(200, 100, 50);
        post->values = std::make_unique<ValueTable>(ValueType::Group, "Post");
        setStringValue(*post->values, "Class", "CInstance");
        setFloatValue(*post->values, "Diffuse", 0.8f);
        Mesh& mesh = *post;
        scene.meshes.push_back(std::move(post));
        place("Post", mesh, {10, 20, 30}, {0.3f, 0.2f, 1.1f}, 1.5f);
        place("Post-2", mesh, {-5, 4, 2}, {}, 1);

        // wood.bmp: 4 x 2, rows from the bottom up, index 0 transparent.
        TexturePalette palette;
        palette.colours = {0x000000FF, 0x00C81E0A, 0x0010A040, 0x00FFFFFF};
        database.palettes.push_back(palette);
        TextureEntry wood;
        wood.width = 4;
        wood.height = 2;
        wood.pitch = 4;
        wood.bitsPerPixel = 8;
        wood.transparency = 8;
        wood.paletteIndex = 0;
        wood.textureId = materialTextureId(mesh, mesh.materials[0]);
        database.entries.push_back(wood);
        pages = {0, 1, 2, 3, 3, 2, 1, 1};
    }

    void place(const std::string& name, Mesh& mesh, Vec3 at, Vec3 angles, float scale)
    {
        auto instance = std::make_unique<Instance>();
        instance->name = name;
        instance->mesh = &mesh;
        instance->position = at;
        instance->rotation = angles;
        instance->scale = scale;
        scene.instances.push_back(std::move(instance));
    }

    ExportRequest request(Vec3 root) const
    {
        ExportRequest request;
        request.levelName = "cave";
        request.rootName = "cave";
        request.rootPosition = root;
        for (const auto& instance : scene.instances)
            request.instances.push_back(instance.get());
        return request;
    }

    LevelTextures textures() const { return {&database, pages, {}}; }
};

TEST(LevelExport, SharesOneMeshAndNamesWhatCannotBeExported)
{
    const Cave cave;
    test::CapturedLog captured;
    const ExportScene scene = buildExportScene(cave.request({}), cave.textures(), captured.log);
    EXPECT_EQ(captured.lines(),
              "  WARNING: mesh Post has faces that name no position (1): they are left out.\n"
              "  WARNING: texture \"Map\\cave\\missing.bmp\" of mesh Post cannot be exported (it is not in the level's "
              "texture index): its material has the mesh's colour.\n");
    EXPECT_TRUE(captured.log.problemsReported);
    ASSERT_EQ(scene.meshes.size(), 1u);
    EXPECT_EQ(scene.meshes[0].name, "Post");
    ASSERT_EQ(scene.nodes.size(), 3u);
    EXPECT_EQ(scene.nodes[0].name, "cave");
    EXPECT_EQ(scene.nodes[0].children, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(scene.nodes[1].mesh, 0);
    EXPECT_EQ(scene.nodes[2].mesh, 0);
    ASSERT_EQ(scene.images.size(), 1u);
    EXPECT_EQ(scene.images[0].name, "wood.png");
    ASSERT_EQ(scene.materials.size(), 2u);
    EXPECT_EQ(scene.materials[0].image, 0);
    EXPECT_TRUE(scene.materials[0].cutout);
    EXPECT_EQ(scene.materials[1].image, -1);
    EXPECT_NEAR(scene.materials[1].colour[0], 0.578f, 1e-3f);  // 200 of 255 on the screen is 0.578 of the light

    // Nothing the level knows is lost: the node carries its mesh's name and values.
    const nlohmann::json extras = nlohmann::json::parse(scene.nodes[1].extras);
    EXPECT_EQ(extras["mesh"], "Post");
    EXPECT_EQ(extras["values"]["children"][0], nlohmann::json({{"kind", "string"}, {"name", "Class"}, {"value", "CInstance"}}));
    EXPECT_EQ(extras["values"]["children"][1]["value"], 0.8);
    EXPECT_EQ(nlohmann::json::parse(scene.materials[0].extras)["colourMap"], "Map\\cave\\wood.bmp");
}

TEST(LevelExport, TexturesThatCannotBeReadLeaveEveryMaterialInItsColour)
{
    const Cave cave;
    test::CapturedLog captured;
    const ExportScene scene = buildExportScene(
        cave.request({}), {nullptr, {}, "the texture index \"cave-130.pid\" cannot be read: No such file or directory"},
        captured.log);
    EXPECT_NE(captured.lines().find("  WARNING: texture \"Map\\cave\\wood.bmp\" of mesh Post cannot be exported (the "
                                    "texture index \"cave-130.pid\" cannot be read: No such file or directory): its "
                                    "material has the mesh's colour.\n"),
              std::string::npos)
        << captured.lines();
    EXPECT_TRUE(scene.images.empty());
}

// A mesh whose corners name one index for all three lists is taken as it is; one that names them
// apart gets a vertex for each pairing. Both give the same triangles, in the file's axes.
TEST(MeshGeometry, IsTheSameWhetherTheCornersShareTheirIndicesOrNot)
{
    Mesh shared;
    shared.name = "Shared";
    shared.positions = {{0, 0, 0}, {2, 0, 0}, {2, 0, 3}, {0, 5, 3}};
    shared.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0.5f, 0.25f}};
    shared.normals = {{0, -1, 0}, {0, -1, 0}, {0, 0, 2}, {1, 0, 0}};
    shared.faces = {Face{{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, 0, 4}, Face{{0, 2, 3}, {0, 2, 3}, {0, 2, 3}, 0, 4}};
    Mesh apart;
    apart.name = "Apart";
    apart.positions = shared.positions;
    apart.texCoords = {shared.texCoords[3], shared.texCoords[2], shared.texCoords[1], shared.texCoords[0]};
    apart.normals = {shared.normals[2], shared.normals[0], shared.normals[3]};
    apart.faces = {Face{{0, 1, 2}, {3, 2, 1}, {1, 1, 0}, 0, 4}, Face{{0, 2, 3}, {3, 1, 0}, {1, 0, 2}, 0, 4}};

    const AxisChange change = fileFromLevel(FileAxes{});
    const auto corners = [](const ExportMesh& mesh) {
        std::vector<std::string> text;
        for (const std::uint32_t i : mesh.indices) {
            const Vec3 &p = mesh.positions.at(i), &n = mesh.normals.at(i);
            const Vec2& t = mesh.texCoords.at(i);
            char line[160];
            std::snprintf(line, sizeof line, "%g %g %g | %g %g | %g %g %g", p.x, p.y, p.z, t.u, t.v, n.x, n.y, n.z);
            text.push_back(line);
        }
        return text;
    };
    const MeshGeometry a = meshGeometry(shared, change), b = meshGeometry(apart, change);
    EXPECT_EQ(corners(a.mesh), corners(b.mesh));
    EXPECT_EQ(a.mesh.positions.size(), 4u);
    // The level's z is the file's y; its y, the file's -z.
    EXPECT_EQ(corners(a.mesh)[5], "0 3 -5 | 0.5 0.25 | 1 0 0");
}

// ---- the road back ----

struct Imported {
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<std::unique_ptr<Instance>> instances;
    std::map<std::string, std::vector<std::uint8_t>> textures;
};

Imported importFile(const fs::path& path, MessageLog& log)
{
    Imported imported;
    const bool read = convertAssimpFile(
        path.string(), [&](std::unique_ptr<Mesh> mesh, const std::string&) { imported.meshes.push_back(std::move(mesh)); },
        [&](std::unique_ptr<Instance> instance, const std::string& meshName, const std::string&) -> Mesh* {
            for (const auto& mesh : imported.meshes)
                if (mesh->name == meshName)
                    instance->mesh = mesh.get();
            imported.instances.push_back(std::move(instance));
            return imported.instances.back()->mesh;
        },
        [&](const std::string& name, std::vector<std::uint8_t> bytes) { imported.textures[name] = std::move(bytes); }, log);
    EXPECT_TRUE(read);
    return imported;
}

struct RoadCase {
    const char* label;
    OutputFormat format;
    const char* file;
    Vec3 root;  // the whole level's root stands at 0, an extracted model's where its base instance stands
};

class RoadBack : public ::testing::TestWithParam<RoadCase> {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("pondrel-road-" + std::string(GetParam().label));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_P(RoadBack, TheImportPutsTheSameTrianglesWhereTheLevelHadThemWithTheSamePixels)
{
    const RoadCase& c = GetParam();
    const Cave cave;
    test::CapturedLog captured;
    const fs::path target = dir / c.file;
    ASSERT_EQ(writeOutputFiles(buildExportScene(cave.request(c.root), cave.textures(), captured.log), c.format, target).message(),
              "");
    test::CapturedLog importLog;
    Imported imported = importFile(target, importLog.log);

    // Every instance of the level has one of its name (OBJ, without nodes, names its objects so)
    // showing the same triangles within 1e-4 of a level unit, texture coordinates within a step
    // of a float near 1 (glTF's v is turned on the way out and back in).
    ASSERT_EQ(imported.instances.size(), cave.scene.instances.size()) << importLog.lines();
    for (const auto& original : cave.scene.instances) {
        const Instance* back = nullptr;
        for (const auto& instance : imported.instances)
            if (instance->name == original->name)
                back = instance.get();
        ASSERT_NE(back, nullptr) << original->name;
        EXPECT_EQ(test::compareTriangles(test::worldTriangles(*original), test::worldTriangles(*back), 1e-4, 1e-6), "")
            << original->name;
        // One mesh of two materials, as the level has it (Assimp reads one for each), named as the
        // level names it where the file can say so.
        EXPECT_EQ(back->mesh->name, c.format == OutputFormat::Obj ? original->name : std::string("Post"));
        ASSERT_EQ(back->mesh->materials.size(), 2u);
        EXPECT_EQ(back->mesh->materials[0].colourMap, "wood.png");
        EXPECT_EQ(back->mesh->materials[1], Material{});
    }
    EXPECT_EQ(imported.meshes.size(), c.format == OutputFormat::Obj ? 2u : 1u);

    // The picture comes back through the import's conversion as exactly the level's texture.
    std::vector<std::uint8_t> png;
    if (c.format == OutputFormat::Obj)
        png = test::fileBytes(dir / "wood.png");
    else
        png = imported.textures.at("wood.png");
    const std::optional<ConvertedTexture> converted = convertTextureSource(png, "wood.png", TextureSource{});
    ASSERT_TRUE(converted);
    EXPECT_TRUE(converted->transparent);
    const std::optional<DecodedTexture> level =
        decodeTextureLevel(cave.database, cave.database.entries[0], cave.pages);
    ASSERT_TRUE(level);
    const BmpImage& image = converted->image;
    ASSERT_EQ(image.width, level->width);
    ASSERT_EQ(image.height, level->height);
    // Both hold their rows from the bottom up.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint8_t* want = &level->rgba[i * 4];
        if (want[3] == 0) {
            EXPECT_EQ(image.pixels[i], 0) << i;
            continue;
        }
        const std::uint32_t colour = image.palette.at(image.pixels[i]);
        EXPECT_EQ(colour, std::uint32_t{want[0]} << 16 | std::uint32_t{want[1]} << 8 | want[2]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RoadBack,
                         ::testing::Values(RoadCase{"levelAsGlb", OutputFormat::Glb, "cave.glb", {0, 0, 0}},
                                           RoadCase{"modelAsGlb", OutputFormat::Glb, "Post.glb", {10, 20, 30}},
                                           RoadCase{"modelAsGltf", OutputFormat::Gltf, "Post.gltf", {10, 20, 30}},
                                           RoadCase{"modelAsObj", OutputFormat::Obj, "Post.obj", {10, 20, 30}}),
                         test::ByLabel());

}  // namespace
}  // namespace pondrel
