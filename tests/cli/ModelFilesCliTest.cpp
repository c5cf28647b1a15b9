// The road to the modelling tools and back, as a user runs it: the demo level exported whole and
// read by Assimp, and its signpost extracted as glTF and imported again into a fresh copy of the
// level, where it stands as it stood, with the same triangles and the same pixels.

#include <gtest/gtest.h>

#include "cli/CliRun.h"
#include "level/SceneReader.h"
#include "support/AssimpReadBack.h"
#include "support/ByLabel.h"
#include "support/WorldTriangles.h"
#include "textures/TextureDecoding.h"
#include "textures/TextureId.h"
#include "textures/TextureImage.h"
#include "view/MeshRoles.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::fileText;
using test::PrintTo;
using test::runCli;

// A level's scene, texture index and pages as the game reads them.
struct LevelRead {
    SceneFile scene;
    TextureDatabase database;
    std::vector<std::uint8_t> pages;

    explicit LevelRead(const fs::path& folder)
    {
        EXPECT_TRUE(SceneReader(nullptr).read(scene, folder / "demo.grf"));
        EXPECT_TRUE(database.readPid(folder / "demo-130.pid"));
        pages = test::fileBytes(folder / "demo-130.swp");
    }

    const Instance& instance(const std::string& name) const
    {
        for (const auto& instance : scene.instances)
            if (instance->name == name)
                return *instance;
        ADD_FAILURE() << "no instance " << name;
        return *scene.instances.front();
    }

    // The pixels of each material's texture as the game shows them ("" for none), one a material.
    std::vector<std::vector<std::uint8_t>> texturePixels(const Mesh& mesh) const
    {
        std::vector<std::vector<std::uint8_t>> pixels;
        for (const Material& material : mesh.materials) {
            const TextureEntry* entry = topTextureLevel(database, materialTextureId(mesh, material));
            const std::optional<DecodedTexture> decoded = entry ? decodeTextureLevel(database, *entry, pages) : std::nullopt;
            pixels.push_back(decoded ? decoded->rgba : std::vector<std::uint8_t>{});
        }
        return pixels;
    }
};

class ModelFiles : public test::PondrelCli {
protected:
    void SetUp() override
    {
        PondrelCli::SetUp();
        for (const char* copy : {"source", "fresh"}) {
            fs::create_directories(dir / copy);
            for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_EXAMPLES) / "demo"))
                fs::copy_file(entry.path(), dir / copy / entry.path().filename());
        }
    }
    std::string scn(const char* copy) const { return (dir / copy / "demo.scn").string(); }
    std::string errors() const { return fileText(dir / "err.txt"); }
};

struct ExportCase {
    const char* label;
    const char* options;
    bool hidden;  // the meshes the game does not draw are in the file
};

class ExportedDemo : public ModelFiles, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportedDemo, IsReadByAssimpWithItsInstancesTrianglesAndPixels)
{
    const fs::path out = dir / "demo.glb";
    const CliRun run = runCli("export " + scn("source") + " " + out.string() + " " + GetParam().options, dir / "err.txt");
    ASSERT_EQ(run.status, 0) << run.out << errors();
    EXPECT_TRUE(run.out.ends_with("done.\nThe file is \"" + out.string() +
                                  "\"; to open it in Blender: File > Import > glTF 2.0 (.glb/.gltf).\n"))
        << run.out;

    const LevelRead level(dir / "source");
    const test::ReadBack read = test::readBack(out.string());
    ASSERT_EQ(read.error, "");
    std::size_t instances = 0, triangles = 0;
    for (const auto& instance : level.scene.instances) {
        if (!GetParam().hidden && meshRole(*instance->mesh) != MeshRole::Shown)
            continue;
        ++instances;
        triangles += instance->mesh->faces.size();
        const test::ReadNode* node = test::nodeNamed(read, instance->name);
        ASSERT_NE(node, nullptr) << instance->name;
        EXPECT_EQ(node->parent, "demo");
    }
    if (GetParam().hidden) {
        EXPECT_EQ(instances, level.scene.instances.size());
    }
    const auto shown = std::count_if(read.nodes.begin(), read.nodes.end(), [](const test::ReadNode& n) { return !n.triangles.empty(); });
    EXPECT_EQ(static_cast<std::size_t>(shown), instances);
    EXPECT_EQ(read.triangles, triangles);

    // Every picture decodes to the pixels of the level's texture of that name, rows top first.
    std::size_t compared = 0;
    for (const auto& mesh : level.scene.meshes) {
        const auto pixels = level.texturePixels(*mesh);
        for (std::size_t m = 0; m < mesh->materials.size(); ++m) {
            const std::string& map = mesh->materials[m].colourMap;
            std::string stem = map.substr(map.find_last_of('\\') + 1);
            stem = stem.substr(0, stem.rfind('.'));
            const auto picture = read.pictures.find(stem + ".png");
            if (picture == read.pictures.end() || pixels[m].empty())
                continue;
            const std::optional<RgbaImage> decoded = decodeTextureImage(picture->second, ".png");
            ASSERT_TRUE(decoded) << stem;
            const std::size_t row = std::size_t{decoded->width} * 4;
            for (std::uint32_t y = 0; y < decoded->height; ++y)
                ASSERT_TRUE(std::equal(decoded->rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                                       decoded->rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                                       pixels[m].begin() + static_cast<std::ptrdiff_t>((decoded->height - 1 - y) * row)))
                    << stem << " row " << y;
            ++compared;
        }
    }
    EXPECT_GE(compared, 5u);  // the demo's textures, the animated face among them
    EXPECT_EQ(fileText(dir / "source" / "demo.grf"), fileText(fs::path(PONDREL_EXAMPLES) / "demo" / "demo.grf"));
}

INSTANTIATE_TEST_SUITE_P(Demo, ExportedDemo,
                         ::testing::Values(ExportCase{"withoutHidden", "", false},
                                           ExportCase{"showHidden", "--show-hidden", true}),
                         test::ByLabel());

TEST_F(ModelFiles, AnExportDoesNotGoOverAFileWithoutForce)
{
    const fs::path out = dir / "demo.glb";
    std::ofstream(out) << "mine";
    CliRun run = runCli("export " + scn("source") + " " + out.string(), dir / "err.txt");
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_EQ(fileText(out), "mine");
    EXPECT_NE(run.out.find("Nothing was written: the files are there already.\n"), std::string::npos) << run.out;
    run = runCli("export " + scn("source") + " " + out.string() + " --force", dir / "err.txt");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(fileText(out).substr(0, 4), "glTF");
    run = runCli("export " + scn("source") + " " + (dir / "demo.fbx").string(), dir / "err.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(errors().find("does not end in .glb, .gltf or .obj"), std::string::npos) << errors();
}

struct RoundCase {
    const char* label;
    const char* format;
    const char* importOptions;
};

class SignpostRoundTrip : public ModelFiles, public ::testing::WithParamInterface<RoundCase> {};

// Imported with Replace on into a fresh copy of the level, the extracted signpost stands as it
// stood: the same triangles within 1e-4 of a level unit in the world, the same texture
// coordinates, and textures of the same pixels, also when its texture is stored anew from the
// picture (--replace-textures: through the quantiser, which keeps a picture of few colours).
TEST_P(SignpostRoundTrip, PutsTheSignpostBackAsItWas)
{
    const RoundCase& c = GetParam();
    CliRun run = runCli("extract " + scn("source") + " Signpost --format " + c.format + " --output " + dir.string(),
                        dir / "err.txt");
    ASSERT_EQ(run.status, 0) << run.out << errors();
    const fs::path model = dir / (std::string("Signpost.") + c.format);
    ASSERT_TRUE(fs::exists(model));
    ASSERT_TRUE(fs::exists(dir / "Signpost.values.txt"));
    run = runCli("import " + scn("fresh") + " " + model.string() + " --replace-meshes --replace-instances " +
                     c.importOptions,
                 dir / "err.txt");
    ASSERT_EQ(run.status, 0) << run.out << errors();
    EXPECT_NE(run.out.find("Finished verification."), std::string::npos) << run.out;

    const LevelRead before(dir / "source"), after(dir / "fresh");
    const Instance& was = before.instance("Signpost");
    const Instance& is = after.instance("Signpost");
    EXPECT_EQ(is.mesh->name, "Signpost");
    EXPECT_EQ(test::compareTriangles(test::worldTriangles(was), test::worldTriangles(is), 1e-4, 1e-6), "");
    EXPECT_EQ(getClassName(is.mesh->values.get()), "CInstance");
    EXPECT_EQ(after.texturePixels(*is.mesh), before.texturePixels(*was.mesh));
    EXPECT_EQ(after.scene.instances.size(), before.scene.instances.size());
    EXPECT_EQ(after.scene.meshes.size(), before.scene.meshes.size());
}

INSTANTIATE_TEST_SUITE_P(Formats, SignpostRoundTrip,
                         ::testing::Values(RoundCase{"glb", "glb", ""}, RoundCase{"glbTexturesStoredAnew", "glb", "--replace-textures"},
                                           RoundCase{"gltf", "gltf", ""}, RoundCase{"obj", "obj", "--replace-textures"}),
                         test::ByLabel());

}  // namespace
}  // namespace pondrel
