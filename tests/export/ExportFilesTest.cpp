// The files of a scene as the writers lay them out: glTF (binary and text) and OBJ read back by
// Assimp (nodes, where their triangles are, texture coordinates, pictures), the glTF's own tables
// checked against its buffer, PNG pictures decoded again, and the JSON writer's text.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/AssimpReadBack.h"
#include "export/GltfExport.h"
#include "export/JsonWriter.h"
#include "export/OutputFiles.h"
#include "export/PngFile.h"
#include "support/ByLabel.h"
#include "support/Files.h"
#include "textures/TextureImage.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::PrintTo;

// A 3 x 2 picture, rows top first; `clear` makes its last pixel transparent.
Bytes picturePixels(bool clear)
{
    Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255, 200, 100, 50, 255, 1, 2, 3, 255};
    if (clear)
        rgba.back() = 0;
    return rgba;
}

// A root at (1, 2, 3) with two nodes showing one square: "A" turned a quarter about y and scaled
// by 2, "B" moved along x. The square has two runs: a textured triangle and a coloured one.
ExportScene sampleScene()
{
    ExportScene scene;
    ExportMesh square;
    square.name = "Square";
    square.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    square.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0.25f, 0.75f}};
    square.indices = {0, 1, 2, 0, 2, 3};
    square.primitives = {{0, 3, 0}, {3, 3, 1}};
    square.extras = R"({"colour":[1,2,3]})";
    scene.meshes.push_back(square);
    scene.images.push_back({"wood.png", pngFile(3, 2, picturePixels(true), true)});
    ExportMaterial wood;
    wood.name = "wood";
    wood.image = 0;
    wood.cutout = true;
    scene.materials.push_back(wood);
    ExportMaterial plain;
    plain.name = "plain colour";
    plain.colour = {0.5f, 0.25f, 0.125f, 1};
    scene.materials.push_back(plain);
    ExportNode root;
    root.name = "level";
    root.translation = {1, 2, 3};
    root.children = {1, 2};
    ExportNode a;
    a.name = "A";
    a.mesh = 0;
    a.rotation = {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
    a.scale = 2;
    a.extras = R"({"mesh":"Square","values":{"kind":"group","name":"Square","children":[]}})";
    ExportNode b;
    b.name = "B";
    b.mesh = 0;
    b.translation = {5, 0, 0};
    scene.nodes = {root, a, b};
    scene.roots = {0};
    return scene;
}

// Where the scene's node `index` shows its mesh's triangles, worked out in doubles.
std::vector<test::WorldTriangle> expectedTriangles(const ExportScene& scene, std::size_t index)
{
    const ExportNode& root = scene.nodes[0];
    const ExportNode& node = scene.nodes[index];
    const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const ExportMesh& mesh = scene.meshes[static_cast<std::size_t>(node.mesh)];
    std::vector<test::WorldTriangle> triangles;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        test::WorldTriangle triangle;
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = mesh.positions[mesh.indices[i + k]];
            const double v[3] = {p.x, p.y, p.z};
            const double t[3] = {root.translation.x + node.translation.x, root.translation.y + node.translation.y,
                                 root.translation.z + node.translation.z};
            for (int row = 0; row < 3; ++row)
                triangle[k].position[row] = t[row] + node.scale * (r[row][0] * v[0] + r[row][1] * v[1] + r[row][2] * v[2]);
            const Vec2& uv = mesh.texCoords[mesh.indices[i + k]];
            triangle[k].texCoord = {uv.u, uv.v};
        }
        triangles.push_back(triangle);
    }
    return triangles;
}

struct FileCase {
    const char* label;
    OutputFormat format;
    const char* file;
    bool hasTree;  // OBJ has no nodes above the objects
};

class WrittenFiles : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("pondrel-export-" + std::string(GetParam().label));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_P(WrittenFiles, AreReadByAssimpWithEveryNodeTriangleAndPictureInPlace)
{
    const FileCase& c = GetParam();
    const ExportScene scene = sampleScene();
    const fs::path target = dir / c.file;
    ASSERT_EQ(writeOutputFiles(scene, c.format, target).message(), "");
    const test::ReadBack read = test::readBack(target.string());
    ASSERT_EQ(read.error, "");

    // Texture coordinates come back within one step of a float near 1: glTF's v is turned (1 - v)
    // on the way out and back in.
    for (const auto& [name, index] : {std::pair{"A", 1}, std::pair{"B", 2}}) {
        const test::ReadNode* node = test::nodeNamed(read, name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(test::compareTriangles(expectedTriangles(scene, static_cast<std::size_t>(index)), node->triangles, 1e-5, 1e-7),
                  "")
            << name;
        if (c.hasTree) {
            EXPECT_EQ(node->parent, "level");
            EXPECT_EQ(node->extrasMesh, index == 1 ? "Square" : "");
        }
    }
    EXPECT_EQ(read.triangles, 4u);
    EXPECT_EQ(read.meshes, c.hasTree ? 2u : 4u);  // a primitive is a mesh to Assimp; OBJ writes one per node

    // The textured material names the picture, which holds the PNG as written.
    ASSERT_FALSE(read.textureOfMaterial.empty());
    EXPECT_NE(std::find(read.textureOfMaterial.begin(), read.textureOfMaterial.end(), "wood.png"), read.textureOfMaterial.end());
    const Bytes png = c.hasTree ? read.pictures.at("wood.png") : test::fileBytes(dir / "wood.png");
    EXPECT_EQ(png, scene.images[0].png);
    if (!c.hasTree) {
        EXPECT_TRUE(fs::exists(dir / "model.mtl"));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WrittenFiles,
                         ::testing::Values(FileCase{"glb", OutputFormat::Glb, "model.glb", true},
                                           FileCase{"gltf", OutputFormat::Gltf, "model.gltf", true},
                                           FileCase{"obj", OutputFormat::Obj, "model.obj", false}),
                         test::ByLabel());

// glTF readers are lenient; the tables must hold all the same: every accessor inside its view,
// aligned, with the bounds of its positions, every view inside the buffer, and the GLB's lengths
// as its header says.
TEST(GltfTables, PointInsideTheBufferAsGltfRequires)
{
    ExportScene scene = sampleScene();
    scene.meshes[0].positions[2] = {1, 7, -4};
    const Bytes glb = glbFile(scene);
    const auto word = [&glb](std::size_t at) {
        return std::uint32_t{glb[at]} | std::uint32_t{glb[at + 1]} << 8 | std::uint32_t{glb[at + 2]} << 16 |
               std::uint32_t{glb[at + 3]} << 24;
    };
    ASSERT_GE(glb.size(), 28u);
    EXPECT_EQ(word(0), 0x46546C67u);
    EXPECT_EQ(word(8), glb.size());
    const std::uint32_t jsonLength = word(12);
    EXPECT_EQ(jsonLength % 4, 0u);
    const std::size_t binAt = 20 + jsonLength;
    ASSERT_LE(binAt + 8, glb.size());
    const std::uint32_t binLength = word(binAt);
    EXPECT_EQ(word(binAt + 4), 0x004E4942u);
    EXPECT_EQ(binAt + 8 + binLength, glb.size());

    const nlohmann::json gltf = nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + jsonLength);
    EXPECT_EQ(gltf["buffers"][0]["byteLength"], binLength);
    const auto& views = gltf["bufferViews"];
    for (const auto& view : views)
        EXPECT_LE(view["byteOffset"].get<std::size_t>() + view["byteLength"].get<std::size_t>(), binLength);
    const std::map<std::string, std::size_t> components = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}};
    for (const auto& accessor : gltf["accessors"]) {
        const auto& view = views[accessor["bufferView"].get<std::size_t>()];
        const std::size_t componentSize = accessor["componentType"] == 5123 ? 2 : 4;
        const std::size_t offset = accessor.value("byteOffset", std::size_t{0});
        EXPECT_EQ((view["byteOffset"].get<std::size_t>() + offset) % componentSize, 0u);
        EXPECT_LE(offset + accessor["count"].get<std::size_t>() * componentSize * components.at(accessor["type"]),
                  view["byteLength"].get<std::size_t>());
    }
    const auto& positions = gltf["accessors"][gltf["meshes"][0]["primitives"][0]["attributes"]["POSITION"].get<std::size_t>()];
    EXPECT_EQ(positions["min"], nlohmann::json({0, 0, -4}));
    EXPECT_EQ(positions["max"], nlohmann::json({1, 7, 0}));
    EXPECT_EQ(gltf["materials"][0]["alphaMode"], "MASK");
    EXPECT_EQ(gltf["nodes"][1]["extras"]["mesh"], "Square");
}

struct PngCase {
    const char* label;
    bool clear;
};

class PngPictures : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngPictures, DecodeToExactlyThePixelsWritten)
{
    const Bytes rgba = picturePixels(GetParam().clear);
    const std::optional<RgbaImage> decoded = decodeTextureImage(pngFile(3, 2, rgba, GetParam().clear), ".png");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3u);
    EXPECT_EQ(decoded->height, 2u);
    EXPECT_EQ(decoded->rgba, rgba);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngPictures,
                         ::testing::Values(PngCase{"opaque", false}, PngCase{"withTransparency", true}), test::ByLabel());

TEST(JsonWriter, WritesTextThatJsonReadersTakeAsWritten)
{
    JsonWriter json;
    json.beginObject();
    json.member("quote \" and \\ back", "line\nbreak\ttab\x01");
    json.member("windows1252", "caf\xE9");
    json.key("numbers");
    json.beginArray();
    json.number(0.1f);
    json.number(-3.0f);
    json.number(std::nanf(""));
    json.number(1e30f);
    json.integer(-7);
    json.endArray();
    json.key("nested");
    json.beginObject();
    json.member("yes", true);
    json.key("extras");
    json.raw(R"({"a":[1,2]})");
    json.endObject();
    json.endObject();
    const nlohmann::json read = nlohmann::json::parse(json.text());
    EXPECT_EQ(read["quote \" and \\ back"], "line\nbreak\ttab\x01");
    EXPECT_EQ(read["windows1252"], "caf\xC3\xA9");
    EXPECT_EQ(read["numbers"], nlohmann::json::parse("[0.1, -3, 0, 1e30, -7]"));
    EXPECT_EQ(read["nested"]["extras"]["a"][1], 2);
    // The shortest text that reads back as the float, as a user would write it.
    EXPECT_NE(json.text().find("[0.1,-3,0,1e+30,-7]"), std::string::npos) << json.text();
}

}  // namespace
}  // namespace pondrel
