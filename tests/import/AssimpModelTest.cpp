// Models read through Assimp: real glTF, OBJ, FBX and Collada files that Debian ships (package
// assimp-testmodels, installed by scripts/setup) load with the meshes and triangles Assimp
// reports; hostile and truncated files of each format are refused with a line naming them; a
// reader that crashes costs its file; large meshes are split, uneven scales built in, the file's
// axes turned into the level's, and the names and value files work as for 3DS models.

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <numbers>

#include "GltfText.h"
#include "GltfWriter.h"
#include "support/StatueModel.h"
#include "ThreeDsFixtures.h"
#include "import/AssimpModel.h"
#include "import/AssimpReader.h"
#include "import/ImportRegistry.h"
#include "support/ChildLimits.h"
#include "values/Value.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// Real models are read from below this folder: whole ones are loaded and compared with Assimp's
// own counts, and shortened copies must be refused. The other tests write small models into a
// folder of their own. In nearly all of them a file goes through loadAssimpModel into an
// ImportRegistry, and the test then looks at the registry's meshes and instances and at the text
// of the log.
const fs::path kDebianModels = "/usr/share/assimp/models";

using AssimpModelTest = test::ThreeDsTestBase;

// What Assimp itself reports for a file, read with the reader's own settings: its meshes of
// triangles, their triangles, and how often nodes show them.
struct AssimpCounts {
    std::size_t meshes = 0, triangles = 0, placements = 0;
};

// Reads the file a second time, apart from the loader under test. The scene belongs to the
// importer and goes with it on return, so just numbers are handed back.
AssimpCounts assimpCounts(const fs::path& path)
{
    Assimp::Importer importer;
    // Settings and flags change what Assimp delivers, so both have to be the loader's own for the
    // counts to be comparable, and the settings must be in place before ReadFile.
    configureAssimpImporter(importer);
    const aiScene* scene = importer.ReadFile(path.string(), assimpReadFlags());
    AssimpCounts counts;
    if (scene == nullptr) {
        // ADD_FAILURE does not leave the function, so the return below is what keeps the null
        // scene from being used.
        ADD_FAILURE() << importer.GetErrorString();
        return counts;
    }
    // Remembers which meshes have at least one triangle. A mesh of nothing but points or lines is
    // left out of the mesh count and, further down, out of the placements.
    std::vector<bool> triangleMesh(scene->mNumMeshes, false);
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        std::size_t triangles = 0;
        for (unsigned f = 0; f < scene->mMeshes[i]->mNumFaces; ++f)
            triangles += scene->mMeshes[i]->mFaces[f].mNumIndices == 3 ? 1 : 0;
        triangleMesh[i] = triangles > 0;
        counts.meshes += triangles > 0 ? 1 : 0;
        counts.triangles += triangles;
    }
    // Walks the node tree with a stack of its own; the order does not matter for a sum. A mesh
    // shown by two nodes counts twice, because each placement is expected to become an instance.
    std::vector<const aiNode*> nodes{scene->mRootNode};
    while (!nodes.empty()) {
        const aiNode* node = nodes.back();
        nodes.pop_back();
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
            counts.placements += triangleMesh[node->mMeshes[i]] ? 1 : 0;
        nodes.insert(nodes.end(), node->mChildren, node->mChildren + node->mNumChildren);
    }
    return counts;
}

// Splitting moves triangles between meshes, so the sum over the registry must still equal the
// count for the file: none lost, none doubled.
std::size_t facesOf(const ImportRegistry& registry)
{
    std::size_t faces = 0;
    for (const auto& [name, mesh] : registry.meshes)
        faces += mesh->faces.size();
    return faces;
}

// One row of the table: `file` is relative to kDebianModels, and `check` looks at what is
// particular to that file after the comparisons that all rows share.
struct RealModel {
    const char* label;
    const char* file;
    // One mesh placed once and split in three gives two more meshes and two more instances, so the
    // row says 2.
    std::size_t extraParts;  // the meshes and instances that splits add
    std::function<void(const ImportRegistry&)> check;
};

// gtest finds this through the parameter's namespace and prints the label in place of the struct's
// raw bytes.
void PrintTo(const RealModel& c, std::ostream* os) { *os << c.label; }

class RealModels : public test::ThreeDsTestBase, public ::testing::WithParamInterface<RealModel> {};

TEST_P(RealModels, LoadWithTheMeshesAndTrianglesAssimpReports)
{
    const fs::path path = kDebianModels / GetParam().file;
    // Without the package the test fails here with a hint; it is not skipped.
    ASSERT_TRUE(fs::exists(path)) << path << ": scripts/setup installs Debian's assimp-testmodels";
    const AssimpCounts counts = assimpCounts(path);
    log.verbose = false;
    ImportRegistry registry(log);
    ASSERT_TRUE(loadAssimpModel(registry, path.string())) << logText();
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
    EXPECT_EQ(registry.meshes.size(), counts.meshes + GetParam().extraParts);
    EXPECT_EQ(facesOf(registry), counts.triangles);
    EXPECT_EQ(registry.instances.size(), counts.placements + GetParam().extraParts);
    for (const auto& [name, mesh] : registry.meshes) {
        // The limits hold for the parts of a split as well as for meshes left whole.
        EXPECT_LE(mesh->positions.size(), 6144u) << name;
        EXPECT_LE(mesh->faces.size(), 2048u) << name;
    }
    GetParam().check(registry);
}

// On a missing mesh or material the test is marked as failed and an empty material returned, so a
// check can go on without touching an invalid iterator. That material is static because the caller
// gets a reference.
const Material& firstMaterial(const ImportRegistry& registry, const std::string& mesh)
{
    static const Material none;
    const auto found = registry.meshes.find(mesh);
    if (found == registry.meshes.end() || found->second->materials.empty()) {
        ADD_FAILURE() << "no material on mesh " << mesh;
        return none;
    }
    return found->second->materials[0];
}

INSTANTIATE_TEST_SUITE_P(
    Debian, RealModels,
    ::testing::Values(
        RealModel{"gltf", "glTF2/BoxTextured-glTF/BoxTextured.gltf", 0,
                  [](const ImportRegistry& r) {
                      // The image is a file beside the model, so the map is its file name and
                      // nothing is embedded. In the binary form below the image travels inside and
                      // is given a name.
                      EXPECT_EQ(firstMaterial(r, "nodes[1]").colourMap, "CesiumLogoFlat.png");
                      EXPECT_TRUE(r.embeddedTextures.empty());
                  }},
        RealModel{"glb", "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 0,
                  [](const ImportRegistry& r) {
                      EXPECT_EQ(firstMaterial(r, "nodes[1]").colourMap, "BoxTextured_0.png");
                      // The material keeps the capitals of the name, while the table of embedded
                      // textures is keyed in lower case; a lookup has to use the lower-case form.
                      ASSERT_TRUE(r.embeddedTextures.contains("boxtextured_0.png"));
                      EXPECT_EQ(r.embeddedTextures.at("boxtextured_0.png")->size(), 2433u);
                  }},
        RealModel{"objWithItsMaterialLibrary", "OBJ/spider.obj", 0,
                  [](const ImportRegistry& r) { EXPECT_EQ(firstMaterial(r, "OK").colourMap, ".\\wal67ar_small.jpg"); }},
        RealModel{"fbxTwoNodesOfOneName", "FBX/cubes_with_names.fbx", 0,
                  [](const ImportRegistry& r) {
                      // Meshes are keyed by name, so the second of two equal names gets the suffix
                      // .2 and does not replace the first.
                      EXPECT_TRUE(r.meshes.contains("Куб1") && r.meshes.contains("Куб1.2"));
                      // Centimetres, as the file says: a cube of 1 unit at a scale of 10 is 0.1 m, so
                      // its instance scale (half its size) is 0.05.
                      ASSERT_EQ(r.instances.at(0)->name, "Cube2");
                      EXPECT_NEAR(r.instances.at(0)->scale, 0.05f, 1e-6f);
                  }},
        RealModel{"fbxWithAnEmbeddedTexture", "FBX/box_orphant_embedded_texture.fbx", 0,
                  [](const ImportRegistry& r) {
                      EXPECT_EQ(firstMaterial(r, "Box").colourMap, "..\\Primitives\\GridGrey.tga");
                      // The key is the last part of the path in lower case: the folders of
                      // ..\Primitives\GridGrey.tga are dropped.
                      EXPECT_TRUE(r.embeddedTextures.contains("gridgrey.tga"));
                  }},
        RealModel{"colladaSplitInThree", "Collada/duck.dae", 2,
                  [](const ImportRegistry& r) {
                      // Parts are numbered from 1. The material is looked up on the middle one, to
                      // show that it is carried over to parts after the first.
                      EXPECT_TRUE(r.meshes.contains("LOD3sp_1") && r.meshes.contains("LOD3sp_3"));
                      EXPECT_EQ(firstMaterial(r, "LOD3sp_2").colourMap, "./duckCM.tga");
                  }}),
    [](const auto& p) { return std::string(p.param.label); });

// ---- hostile files ----

struct HostileModel {
    // `name` gives the written file its format's extension. `bytes` is a function so that the
    // Debian files are read when a test runs, not while the table is being built.
    const char* label;
    const char* name;
    std::function<std::string()> bytes;
};

void PrintTo(const HostileModel& c, std::ostream* os) { *os << c.label; }

// Gives the first `size` bytes of a file. The minimum matters for a file shorter than that: resize
// alone would pad it with zero bytes, which is no longer a truncated file.
std::string cut(const fs::path& file, std::size_t size)
{
    std::string bytes = test::fileText(kDebianModels / file);
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

class HostileModels : public test::ThreeDsTestBase, public ::testing::WithParamInterface<HostileModel> {};

TEST_P(HostileModels, AreRefusedWithALineNamingThem)
{
    const std::string path = folder.write(GetParam().name, GetParam().bytes()).string();
    ImportRegistry registry(log);
    EXPECT_FALSE(loadAssimpModel(registry, path));
    // A refused file must leave nothing half read in the registry.
    EXPECT_TRUE(registry.meshes.empty());
    const std::string text = logText();
    const std::string start = "      ERROR: could not read model file \"" + path + "\": ";
    ASSERT_NE(text.find(start), std::string::npos) << text;
    // The search starts at the beginning of the message, so the ending has to come after it. The
    // reason in between is not compared.
    EXPECT_NE(text.find(". (skipping)\n", text.find(start)), std::string::npos) << text;
    EXPECT_TRUE(log.problemsReported);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, HostileModels,
    ::testing::Values(HostileModel{"gltfCut", "box.gltf", [] { return cut("glTF2/BoxTextured-glTF/BoxTextured.gltf", 1500); }},
                      HostileModel{"glbCut", "box.glb", [] { return cut("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 2000); }},
                      HostileModel{"objIndexOutOfRange", "bad.obj", [] { return std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"); }},
                      HostileModel{"fbxCut", "box.fbx", [] { return cut("FBX/box.fbx", 9000); }},
                      HostileModel{"colladaCut", "cube.dae", [] { return cut("Collada/cube_triangulate.dae", 5000); }},
                      HostileModel{"gltfBufferOutsideItsFolder", "outside.gltf", [] {
                          // The sizes agree with one another: three points of three 4-byte floats
                          // take 36 bytes, within the 64 declared. What sets this file apart is
                          // the buffer's path, which climbs out of the model's folder.
                          return std::string(R"({"asset":{"version":"2.0"},"buffers":[{"uri":"../../../../etc/passwd","byteLength":64}],)"
                                             R"("bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,)"
                                             R"("componentType":5126,"count":3,"type":"VEC3"}],"meshes":[{"primitives":)"
                                             R"([{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})");
                      }}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(AssimpModelTest, AReaderThatCrashesCostsItsFile)
{
    // The model itself is well formed, so the failure can come only from the signal raised below.
    const std::string path = folder.write("lamp.gltf", test::gltfText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {{"Lamp"}})).string();
    AssimpReadOptions options;
    options.limits = test::testLimits();
    // The signal ends the process that reads the file. This test goes on to check the log, so the
    // reading has to happen in a process other than its own.
    options.inChild = [](const std::string&) { std::raise(SIGSEGV); };
    int callbacks = 0;
    EXPECT_FALSE(convertAssimpFile(
        path, [&](std::unique_ptr<Mesh>, const std::string&) { ++callbacks; },
        [&](std::unique_ptr<Instance>, const std::string&, const std::string&) -> Mesh* { return nullptr; },
        [&](const std::string&, std::vector<std::uint8_t>) { ++callbacks; }, log, options));
    // Neither a mesh nor a texture may be delivered from a reader that died, so the caller has
    // nothing to take back.
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(logText(), "      ERROR: could not read model file \"" + path + "\": its reader was stopped by signal 11. (skipping)\n");
}

// ---- meshes, scales, axes ----

TEST_F(AssimpModelTest, AMeshOverTheGamesLimitsIsSplitWithANote)
{
    // A grid of 100 x 50 squares: 5,151 vertices and 10,000 triangles.
    std::ofstream obj(dir / "grid.obj");
    obj << "o grid\n";
    // 51 rows of 101 points are 5,151 vertices, which fits the limit of 6144; it is the 10,000
    // triangles that force the split.
    for (int j = 0; j <= 50; ++j)
        for (int i = 0; i <= 100; ++i)
            obj << "v " << i << ' ' << j << " 0\n";
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 100; ++i) {
            // OBJ counts vertices from 1 and a row has 101 of them. The first square has a = 1, b
            // = 2, c = 102 and d = 103, and becomes the triangles 1 2 103 and 1 103 102.
            const int a = j * 101 + i + 1, b = a + 1, c = a + 101, d = c + 1;
            obj << "f " << a << ' ' << b << ' ' << d << "\nf " << a << ' ' << d << ' ' << c << '\n';
        }
    // Closing writes out what is still buffered; the loader opens the file by name and would
    // otherwise find it incomplete.
    obj.close();
    std::ofstream(dir / "grid.values.txt") << "";
    const std::string path = (dir / "grid.obj").string();
    log.verbose = false;
    ImportRegistry registry(log);
    ASSERT_TRUE(loadAssimpModel(registry, path));
    // 10,000 / 2048 rounds up to 5: four full parts and a last one of 1808 triangles.
    ASSERT_EQ(registry.meshes.size(), 5u);
    std::size_t faces = 0;
    for (int k = 1; k <= 5; ++k) {
        const Mesh& part = *registry.meshes.at("grid_" + std::to_string(k));
        EXPECT_EQ(part.faces.size(), k < 5 ? 2048u : 10000u - 4 * 2048u);
        faces += part.faces.size();
    }
    EXPECT_EQ(faces, 10000u);
    ASSERT_EQ(registry.instances.size(), 5u);
    // An instance points to one mesh, so each part has its own, in the order of the parts: index 4
    // belongs to grid_5.
    EXPECT_EQ(registry.instances[4]->name, "grid_5");
    EXPECT_EQ(registry.instances[4]->mesh, registry.meshes.at("grid_5").get());
    EXPECT_NE(logText().find("      NOTE: mesh grid of \"" + path + "\" has 5151 vertices and 10000 triangles, more than a mesh "
                             "of the game can hold (6144 and 2048): split into grid_1 to grid_5.\n"),
              std::string::npos)
        << logText();
}

// The sides of the box around a mesh's points, as the mesh is placed (its normalising undone),
// smallest first.
std::array<float, 3> sortedSides(const Mesh& mesh)
{
    // The start values lie far outside any model, so the first point replaces them; the mesh needs
    // at least one point for the result to mean anything. Sorting makes the answer independent of
    // which axis a side ended up on.
    Vec3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    for (const Vec3& p : mesh.positions) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const float s = mesh.defaultInstanceScale;
    std::array<float, 3> sides{(high.x - low.x) * s, (high.y - low.y) * s, (high.z - low.z) * s};
    std::sort(sides.begin(), sides.end());
    return sides;
}

TEST_F(AssimpModelTest, AMeshOverTheGamesLimitsIsSimplifiedIntoOneWhenAskedWithANote)
{
    ASSERT_TRUE(demo::writeGltf(dir, "statue", test::statueModel()));
    const std::string path = (dir / "statue.gltf").string();
    log.verbose = false;
    ImportRegistry registry(log);
    // Has to be set before the load, which decides by it what to do with a mesh over the limits.
    registry.overLimits = OverLimits::Simplify;
    ASSERT_TRUE(loadAssimpModel(registry, path));
    ASSERT_EQ(registry.meshes.size(), 1u) << logText();
    const Mesh& statue = *registry.meshes.at("statue");
    EXPECT_LE(statue.faces.size(), kMaxMeshTriangles);
    // The lower bound catches a simplifier that goes much further than the limit asks for.
    EXPECT_GT(statue.faces.size(), kMaxMeshTriangles / 2);
    EXPECT_LE(statue.positions.size(), kMaxMeshVertices);
    // Its outline stays: the box around it is the original's (4 x 6 x 8 metres) within 1%.
    const std::array<float, 3> sides = sortedSides(statue);
    EXPECT_NEAR(sides[0], 4.0f, 0.04f);
    EXPECT_NEAR(sides[1], 6.0f, 0.06f);
    EXPECT_NEAR(sides[2], 8.0f, 0.08f);
    // The texture's seam is kept: corners at one place with texture coordinates at both its sides.
    std::size_t seamCorners = 0;
    // One side of the seam has u at 1, and 0.999 leaves room for rounding. If corners at the same
    // place were merged across the seam, this side's coordinates could vanish and the count fall
    // to 0.
    for (const Face& face : statue.faces)
        for (int k = 0; k < 3; ++k)
            seamCorners += statue.texCoords[static_cast<std::size_t>(face.texCoord[k])].u > 0.999f ? 1 : 0;
    EXPECT_GT(seamCorners, 0u);
    ASSERT_EQ(registry.instances.size(), 1u);
    const std::string text = logText();
    const std::string note = "      NOTE: mesh statue of \"" + path + "\" has 30351 vertices and 60000 triangles, more than a mesh "
                             "of the game can hold (6144 and 2048): simplified to ";
    ASSERT_NE(text.find(note), std::string::npos) << text;
    // stoul reads the digits right after the note's text and stops at the space, so the number
    // told to the user can be compared with the mesh.
    const std::size_t after = std::stoul(text.substr(text.find(note) + note.size()));
    EXPECT_EQ(after, statue.faces.size());
    EXPECT_NE(text.find(" triangles, moving its surface by up to "), std::string::npos) << text;
}

TEST_F(AssimpModelTest, AMeshThatCannotBeSimplifiedWithinTheBoundIsSplitWithANote)
{
    // 3,000 triangles apart from one another: every corner is on a border, which the simplifier
    // keeps, so it cannot take one away.
    std::ofstream obj(dir / "scatter.obj");
    obj << "o scatter\n";
    // The triangles stand 1 apart with sides of 0.5 along the axes, 100 to a row, so no two touch.
    for (int t = 0; t < 3000; ++t) {
        const int x = t % 100, y = t / 100;
        obj << "v " << x << ' ' << y << " 0\nv " << x + 0.5 << ' ' << y << " 0\nv " << x << ' ' << y + 0.5 << " 0\n";
    }
    // Triangle t uses the three vertices written for it and shares none: 1 2 3, then 4 5 6, and so
    // on.
    for (int t = 0; t < 3000; ++t)
        obj << "f " << 3 * t + 1 << ' ' << 3 * t + 2 << ' ' << 3 * t + 3 << '\n';
    obj.close();
    const std::string path = (dir / "scatter.obj").string();
    log.verbose = false;
    ImportRegistry registry(log);
    registry.overLimits = OverLimits::Simplify;
    ASSERT_TRUE(loadAssimpModel(registry, path));
    // Both limits lead to two parts: 3000 triangles against 2048 and 9000 vertices against 6144.
    EXPECT_EQ(registry.meshes.size(), 2u);
    EXPECT_EQ(facesOf(registry), 3000u);
    // The two notes are compared as one string, so the split's note must follow directly on the
    // one that explains why simplifying was given up.
    EXPECT_NE(logText().find("      NOTE: mesh scatter of \"" + path + "\" cannot be simplified to the game's limits without "
                             "moving its surface by more than 2% of its size (it got to 3000 triangles).\n"
                             "      NOTE: mesh scatter of \"" + path + "\" has 9000 vertices and 3000 triangles, more than a "
                             "mesh of the game can hold (6144 and 2048): split into scatter_1 to scatter_2.\n"),
              std::string::npos)
        << logText();
}

// A tetrahedron around the origin.
const std::vector<std::array<float, 3>> kTetra = {{1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};
// The corners are ordered so that the faces look outwards. Face 0 2 1 has the normal (-4, 4, 4)
// and the corner sum (-1, 1, 1); their product is 12, above zero as the check below wants it.
const std::vector<std::uint16_t> kTetraFaces = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};

TEST_F(AssimpModelTest, UnevenScalesAreBuiltIntoAMeshOfTheirOwn)
{
    // A quaternion holds the sine and cosine of half the angle; for a quarter turn both are those
    // of 45 degrees, half the square root of 2.
    const float turn = std::numbers::sqrt2_v<float> / 2;
    const std::string path =
        folder.write("shapes.gltf", test::gltfText(kTetra, kTetraFaces,
                                                   {{"Stretched", {0, 0, 0}, {0, 0, 0, 1}, {1, 2, 3}},
                                                    {"Moved", {1, 2, 3}, {0, turn, 0, turn}, {2, 2, 2}},
                                                    {"Mirrored", {0, 0, 0}, {0, 0, 0, 1}, {-1, 1, 1}}}))
            .string();
    ImportRegistry registry(log);
    ASSERT_TRUE(loadAssimpModel(registry, path));
    // The file has a single mesh shown by three nodes. They come out as three meshes, each under
    // its node's name.
    ASSERT_EQ(registry.meshes.size(), 3u);

    // glTF's y is the level's z: a scale of (1, 2, 3) becomes (1, 3, 2), built into the points.
    const Mesh& stretched = *registry.meshes.at("Stretched");
    // The points reach 1 from the centre along each axis, so the scaled half sides are 1, 3 and 2;
    // the largest becomes the instance scale.
    EXPECT_FLOAT_EQ(stretched.defaultInstanceScale, 3.0f);
    EXPECT_NE(logText().find("      NOTE: node Stretched of \"" + path +
                             "\" scales mesh Stretched by (1, 3, 2), unevenly or mirrored, which an instance cannot: the "
                             "scale is built into the mesh.\n"),
              std::string::npos)
        << logText();

    // An even scale stays the instance's; (1, 2, 3) in glTF is (1, -3, 2) in the level, and a
    // quarter turn about glTF's up axis one about the level's.
    const Instance& moved = *registry.instances.at(1);
    EXPECT_EQ(moved.mesh, registry.meshes.at("Moved").get());
    EXPECT_FLOAT_EQ(moved.scale, 2.0f);
    EXPECT_NEAR(moved.position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(moved.position.y, -3.0f, 1e-5f);
    EXPECT_NEAR(moved.position.z, 2.0f, 1e-5f);
    EXPECT_NEAR(moved.rotation.x, 0.0f, 1e-5f);
    EXPECT_NEAR(moved.rotation.y, 0.0f, 1e-5f);
    EXPECT_NEAR(moved.rotation.z, std::numbers::pi_v<float> / 2, 1e-5f);

    // A mirror is built in too, and turns the triangles so that they still face outwards: every
    // face's normal points away from the centre, as in the mesh of the plain placement.
    for (const char* name : {"Moved", "Mirrored"}) {
        const Mesh& mesh = *registry.meshes.at(name);
        for (const Face& face : mesh.faces) {
            const Vec3 &a = mesh.positions[face.position[0]], &b = mesh.positions[face.position[1]],
                       &c = mesh.positions[face.position[2]];
            const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
            const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            // The sum of the corners is three times the face's middle, which points outwards
            // because the shape surrounds the origin. Mirrored points with the old corner order
            // would make the product negative.
            EXPECT_GT(n.x * (a.x + b.x + c.x) + n.y * (a.y + b.y + c.y) + n.z * (a.z + b.z + c.z), 0.0f) << name;
        }
    }
}

TEST_F(AssimpModelTest, NamesAndValueFilesWorkAsForA3dsModel)
{
    // The example is copied together with its buffer and image, so the name and value files can be
    // put beside it without touching the examples folder.
    for (const char* file : {"lantern.gltf", "lantern.bin", "lantern.png"})
        fs::copy_file(fs::path(PONDREL_EXAMPLES) / "models" / file, dir / file);
    // Each line gives a name from the model and the one to use in its place, for a node as well as
    // for an image. The temporary stream closes at the end of the statement, so the text is
    // written out before the load.
    std::ofstream(dir / "lantern.names.txt") << "Lantern Lamp\nlantern.png Map\\lvl\\Lamp.bmp\n";
    // The group goes by the new name, Lamp, so values are matched after the renaming.
    std::ofstream(dir / "lantern.values.txt") << "group Lamp = { string Class = \"CInstance\" }\n";
    log.verbose = false;
    ImportRegistry registry(log);
    ASSERT_TRUE(loadAssimpModel(registry, (dir / "lantern.gltf").string()));
    EXPECT_FALSE(log.problemsReported) << logText();
    const Mesh& lamp = *registry.meshes.at("Lamp");
    EXPECT_EQ(getClassName(lamp.values.get()), "CInstance");
    EXPECT_EQ(lamp.materials.at(0).colourMap, "Map\\lvl\\Lamp.bmp");
    ASSERT_EQ(registry.instances.size(), 1u);
    EXPECT_EQ(registry.instances[0]->name, "Lamp");
    // Standing on the ground: 0.42 m high, its centre 0.21 m up.
    EXPECT_NEAR(registry.instances[0]->position.z, 0.21f, 1e-5f);
    // The scale is half the largest side, here the height, which is why it equals the height of
    // the centre.
    EXPECT_NEAR(lamp.defaultInstanceScale, 0.21f, 1e-5f);
}

}  // namespace
}  // namespace pondrel
