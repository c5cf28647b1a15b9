// Import File and Import Directory with the formats read through Assimp and the textures beyond
// plain bitmaps: a .glb whose texture is inside it, the order of the formats in a folder and a
// hostile file among good ones, a PNG texture named as the game's textures are, and Update SWP
// finding it again.

#include <gtest/gtest.h>

#include "actions/ImportModels.h"
#include "actions/UpdateSwp.h"
#include "platform/FileSystem.h"
#include "support/ActionFixture.h"
#include "support/TextureBytes.h"
#include "textures/TextureId.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// Sample models come from a system package, not from the project's own fixtures. Each test that
// reads them asserts the folder first, so a machine without the package stops with a hint naming
// the setup script instead of an exception from the file copy.
const fs::path kDebianModels = "/usr/share/assimp/models";
const fs::path kTextureFixtures = fs::path(PONDREL_FIXTURES) / "textures";

class ImportModelFormats : public test::PlayableLevelAction {
protected:
    // Reads the index from disk on each call, so it sees what the last action saved and nothing
    // held in memory. The identifier depends on the number passed with the name: 1.0 suits these
    // models, whose value files set no diffuse, while a mesh with diffuse 0.5 is stored under
    // another identifier. EXPECT is used because GoogleTest's ASSERT macros need a function
    // returning void.
    bool pidHolds(const std::string& textureName) const
    {
        TextureDatabase pid;
        EXPECT_EQ(pid.readPid(level.pidPath).message(), "");
        const std::uint32_t id = textureIdOf(1.0f, textureName, "");
        return std::any_of(pid.entries.begin(), pid.entries.end(), [&](const TextureEntry& e) { return e.textureId == id; });
    }
    // Returns the first mesh of that name, or null. The scene owns the mesh, so the pointer is
    // good only while the caller keeps the scene.
    const Mesh* levelMesh(const SceneFile& scene, const std::string& name) const
    {
        for (const auto& mesh : scene.meshes)
            if (mesh->name == name)
                return mesh.get();
        return nullptr;
    }
};

TEST_F(ImportModelFormats, AGlbIsImportedWithTheTextureItCarries)
{
    ASSERT_TRUE(fs::exists(kDebianModels)) << "scripts/setup installs Debian's assimp-testmodels";
    fs::copy_file(kDebianModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", models + "box.glb");
    // Companion files are matched by the model's base name. This one names a node Box, and both
    // the value group below and the lookup after the save depend on that name.
    write(models + "box.names.txt", "nodes[1] Box\n");
    write(models + "box.values.txt", "group Box = {\n    string Class = \"CInstance\"\n}\n");
    ui.expectFileChooser("Select import file", models + "box.glb");
    ui.expectImportOptions();
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    EXPECT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::Saved);
    // Both strings are compared whole, so adding, dropping or reordering a format must be repeated
    // here.
    EXPECT_EQ(ui.fileChoosers().back().filterName, "Object files (.grf;.3ds;.tpm;.gltf;.glb;.obj;.fbx;.dae)");
    EXPECT_EQ(ui.fileChoosers().back().filterPattern, "*.grf;*.3ds;*.tpm;*.gltf;*.glb;*.obj;*.fbx;*.dae");

    const std::string text = windowText();
    // This plain question appears only for a run without problems; otherwise the window shows a
    // paragraph about NOTEs, WARNINGs or ERRORs in its place.
    EXPECT_NE(text.find("\nContinue with level save?\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    const auto scene = readLevel();
    const Mesh* box = levelMesh(*scene, "Box");
    ASSERT_NE(box, nullptr);
    // The texture is named after the model and its number in it, as the game's textures are named.
    EXPECT_EQ(box->materials.at(0).colourMap, "Map\\cave\\box_0.bmp");
    EXPECT_TRUE(pidHolds("Map\\cave\\box_0.bmp"));
}

TEST_F(ImportModelFormats, ADirectoryLoadsTheNewFormatsLastAndGoesOnPastHostileFiles)
{
    // A text glTF can keep its geometry and pictures in files of their own, so these travel with
    // it.
    for (const char* file : {"lantern.gltf", "lantern.bin", "lantern.png", "lantern.values.txt"})
        fs::copy_file(fs::path(PONDREL_EXAMPLES) / "models" / file, models + file);
    for (const char* file : {"crate.tpm", "crate.values.txt"})
        fs::copy_file(fs::path(PONDREL_EXAMPLES) / "models" / file, models + file);
    // Three vertices are defined and the face asks for number 9, which gives the range error
    // expected below.
    write(models + "broken.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
    write(models + "broken.fbx", "Kaydara FBX Binary  \0\x1a\0 nothing more");
    ctx.log.verbose = true;
    // In a directory run the chosen file only tells which folder to load; the lantern and the
    // broken files are picked up without being named.
    ui.expectFileChooser("Select any file from import directory", models + "crate.tpm");
    ui.expectImportOptions();
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::No);
    const ImportResult result = importModels(ctx, level, true);
    // One unreadable file is enough to set the flag, even though other models were loaded.
    EXPECT_TRUE(result.modelUnreadable);
    const std::string text = windowText();
    // A directory run prints its paths in lower case, whereas a single-file run prints the path as
    // it was chosen.
    const std::string lower = toLowerAscii(models);
    const auto tpm = text.find("File: \"" + lower + "crate.tpm\"");
    const auto gltf = text.find("File: \"" + lower + "lantern.gltf\"");
    const auto obj = text.find("      ERROR: could not read model file \"" + lower + "broken.obj\": OBJ: vertex index out of "
                               "range. (skipping)\n");
    // Only the start of this line is fixed; the reason after the colon is left open.
    const auto fbx = text.find("      ERROR: could not read model file \"" + lower + "broken.fbx\": ");
    // npos is the largest value of its type, so a missing last line would pass the "less than"
    // checks below. Each position is therefore asserted first.
    ASSERT_NE(tpm, std::string::npos) << text;
    ASSERT_NE(gltf, std::string::npos) << text;
    ASSERT_NE(obj, std::string::npos) << text;
    ASSERT_NE(fbx, std::string::npos) << text;
    // Sorting by name alone would put both broken files before crate and lantern, so this sequence
    // can only come from the order of the formats.
    EXPECT_LT(tpm, gltf);
    EXPECT_LT(gltf, obj);
    EXPECT_LT(obj, fbx);
    EXPECT_NE(text.find("Added 2 new meshes, replaced 0 meshes, skipped 0 existing meshes.\n"), std::string::npos) << text;
}

// A file is read as what its first bytes show: a binary glTF saved under an OBJ's name comes in
// with its texture, and a text model under a name of no model format is refused, not guessed at.
TEST_F(ImportModelFormats, FilesAreReadAsTheirContentsAndOthersAreRefused)
{
    ASSERT_TRUE(fs::exists(kDebianModels)) << "scripts/setup installs Debian's assimp-testmodels";
    // The same bytes load under the name crate.tpm in the directory test, so the refusal here is
    // due to the name.
    fs::copy_file(fs::path(PONDREL_EXAMPLES) / "models" / "crate.tpm", models + "crate.txt");
    ui.expectFileChooser("Select import file", models + "crate.txt");
    ui.expectImportOptions();
    ImportResult result = importModels(ctx, level, false);
    // No save question is scripted, because a run that brings nothing has nothing to save.
    EXPECT_EQ(result.outcome, ImportOutcome::Unchanged);
    EXPECT_TRUE(result.modelUnreadable);
    std::string text = windowText();
    EXPECT_NE(text.find("ERROR: \"" + models + "crate.txt\" is no model file Pondrel can read: its first bytes are of no "
                        "model format it knows, and its name ends in none of .grf;.3ds;.tpm;.gltf;.glb;.obj;.fbx;.dae.\n"),
              std::string::npos)
        << text;

    fs::copy_file(kDebianModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", models + "box.obj");
    write(models + "box.names.txt", "nodes[1] Box\n");
    ui.expectFileChooser("Select import file", models + "box.obj");
    ui.expectImportOptions();
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    result = importModels(ctx, level, false);
    text = windowText();
    EXPECT_EQ(result.outcome, ImportOutcome::Saved) << text;
    // The window still holds the ERROR of the first run, since its text grows from run to run. The
    // flag of this run's result is checked instead of searching for that word.
    EXPECT_FALSE(result.modelUnreadable) << text;
    const auto scene = readLevel();
    const Mesh* box = levelMesh(*scene, "Box");
    ASSERT_NE(box, nullptr) << text;
    EXPECT_TRUE(pidHolds(box->materials.at(0).colourMap)) << box->materials.at(0).colourMap;
}

TEST_F(ImportModelFormats, APngTextureIsNamedAsTheGamesTexturesAreAndFoundAgainByUpdateSwp)
{
    // The colour map is a path from another machine with a capital S. The picture is found by its
    // file name in the model's folder, ignoring case, and the stored name keeps the model's
    // spelling but ends in .bmp.
    write(models + "sign.tpm",
          "fileinfo\n{\n    formatversion = 1.0.2\n}\nmaterial Paint\n{\n    colormap = C:\\art\\Sign.png\n}\n"
          "mesh Sign\n{\n    m = Paint\n    v = 0, 0, 0\n    v = 1, 0, 0\n    v = 0, 1, 0\n    t = 0, 0\n    n = 0, 0, 1\n"
          "    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n}\ninstance Sign\n{\n    mesh = Sign\n    position = ( 0 , 0 , 0 )\n}\n");
    write(models + "sign.values.txt", "group Sign = {\n    string Class = \"CInstance\"\n}\n");
    fs::copy_file(kTextureFixtures / "rgba4x2.png", models + "sign.png");
    ui.expectFileChooser("Select import file", models + "sign.tpm");
    ui.expectImportOptions();
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    ASSERT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::Saved) << windowText();
    EXPECT_EQ(windowText().find("ERROR"), std::string::npos) << windowText();
    // The temporary level lives until the end of this whole expression, so the mesh pointer is
    // still good when the name is compared.
    EXPECT_EQ(levelMesh(*readLevel(), "Sign")->materials.at(0).colourMap, "Map\\cave\\Sign.bmp");
    TextureDatabase stored;
    ASSERT_EQ(stored.readPid(level.pidPath).message(), "");
    const std::uint32_t id = textureIdOf(1.0f, "Map\\cave\\Sign.bmp", "");
    const auto record = std::find_if(stored.entries.begin(), stored.entries.end(),
                                     [&](const TextureEntry& e) { return e.textureId == id; });
    // Asserted, since the next lines read through the iterator.
    ASSERT_NE(record, stored.entries.end());
    EXPECT_EQ(record->bitsPerPixel, 8u);
    EXPECT_EQ(record->transparency, 8u);  // the picture's alpha

    // Without the texture in the index, Update SWP finds sign.png for "Map\cave\Sign.bmp".
    TextureDatabase empty;
    // Overwrites the index on disk. Without this step the last check would find the record left by
    // the import and prove nothing about Update SWP.
    ASSERT_EQ(empty.writePid(level.pidPath).message(), "");
    ui.expectFileChooser("Select any file from import directory", models + "sign.png");
    EXPECT_EQ(updateSwp(ctx, level).outcome, UpdateSwpOutcome::Saved);
    EXPECT_TRUE(pidHolds("Map\\cave\\Sign.bmp"));
}

}  // namespace
}  // namespace pondrel
