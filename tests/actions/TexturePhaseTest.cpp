// The texture phase over meshes in memory: which textures are gathered, what each material keeps,
// and the exact lines, against a texture index written byte by byte.

#include "actions/TexturePhase.h"

#include <gtest/gtest.h>

#include "support/ActionFixture.h"
#include "support/TextureBytes.h"
#include "textures/TextureId.h"

namespace pondrel {
namespace {

// Drives collectTextures and saveTextures over meshes held in memory and compares the window text,
// the gathered requests and the names left in the materials. A test writes BMP files into the
// models folder, gives the level an index through levelHas where it needs existing textures, adds
// meshes and then calls collect. Files and index have to be on disk before that call, because the
// lookups run against them. collect rewrites the materials in place, so the meshes are inspected
// afterwards, and the requests it returns can be passed on to saveTextures.
class TexturePhase : public test::PlayableLevelAction {
protected:
    // The reference stays valid while further meshes are added: the vector may move its
    // unique_ptrs when it grows, but the Mesh objects stay where they are.
    Mesh& addMesh(const std::string& name, std::vector<Material> materials)
    {
        auto mesh = std::make_unique<Mesh>();
        mesh->name = name;
        mesh->materials = std::move(materials);
        meshes_.push_back(std::move(mesh));
        return *meshes_.back();
    }
    // The pointers are borrowed from meshes_ and come in the order of the addMesh calls, which is
    // also the order in which the expected lines name the textures.
    std::vector<Mesh*> meshes() const
    {
        std::vector<Mesh*> list;
        for (const auto& mesh : meshes_)
            list.push_back(mesh.get());
        return list;
    }
    // The level's index holds these (normalised) texture names, with Diffuse 1 and no bump map.
    void levelHas(std::initializer_list<const char*> names)
    {
        // The names must be given as collect will look them up: a material naming "old.bmp" is
        // found as "Map\cave\old.bmp". A bare "old.bmp" here would give another id, and the
        // texture would count as new.
        std::vector<test::RecordWords> records;
        for (const char* name : names)
            records.push_back(test::level(0, 8, 8, 8, kNoPalette, textureIdOf(1.0f, name, ""), 0));
        test::writeFile(level.pidPath, test::pidOf(records));
    }
    // May be called more than once on the same meshes. The first call leaves names such as
    // "Map\cave\a.bmp" in the materials, and normalising those again gives the same name.
    TextureRequests collect(ReplacePolicy policy)
    {
        return collectTextures(ctx, level, meshes(), models, policy, TextureNames::Normalize);
    }

    std::vector<std::unique_ptr<Mesh>> meshes_;
};

TEST(NormalizeTextureName, KeepsOnlyTheFileNamePart)
{
    Level lab;
    lab.name = "lab";
    EXPECT_EQ(normalizeTextureName("C:\\art\\Wall.bmp", lab), "Map\\lab\\Wall.bmp");
    // Both kinds of slash separate folders, even mixed in one path: the cut falls after the last
    // one, here the "/" before "Wall.bmp".
    EXPECT_EQ(normalizeTextureName("art/sub\\x/Wall.bmp", lab), "Map\\lab\\Wall.bmp");
    EXPECT_EQ(normalizeTextureName("Wall.bmp", lab), "Map\\lab\\Wall.bmp");
    EXPECT_EQ(normalizeTextureName("", lab), "");
}

TEST_F(TexturePhase, NewTexturesAreGatheredUnderTheirNormalisedNames)
{
    // The "Texture:" and "Opacity:" lines expected below are written in verbose mode; the summary
    // line comes without it too.
    ctx.log.verbose = true;
    // The file is "wall.bmp" while the materials say "Wall.bmp": the letter case need not agree,
    // and the expected path shows the material's spelling.
    test::writeFile(models + "wall.bmp", test::bmpFile(8, 8, 8, 256));
    test::writeFile(models + "soccludet2.BMP", test::bmpFile(8, 8, 8, 256));
    Mesh& wall = addMesh("Wall", {{"C:\\art\\Wall.bmp", "", ""}, {"Wall.bmp", "", ""}, {"", "o.bmp", "b.bmp"}});
    // The mipmap setting comes from the values of the mesh, not from a material. Both Wall lines
    // therefore carry [Mipmaps=false], and the line of the second mesh, which has no such value,
    // does not.
    wall.values = std::make_unique<ValueTable>(ValueType::Group, "Wall");
    Value& mip = findOrAddValue(*wall.values, "MipMap");
    mip.kind = ValueType::Bool;
    mip.setBool(false);
    addMesh("Occluder", {{"soccludet2.BMP", "wall.bmp", ""}});

    const TextureRequests requests = collect(ReplacePolicy::AskOnce);
    // The spaces around the mipmap mark are written even when the mark is absent, which explains
    // the space after "[Mipmaps=false]" and the two before "[Occlusion=true]".
    EXPECT_EQ(windowText(), "\nLoading textures...\n"
                            "  Texture: " + models + "Wall.bmp [Mipmaps=false] \n"
                            "  Texture: " + models + "Wall.bmp [Mipmaps=false] \n"
                            "  Texture: " + models + "soccludet2.BMP  [Occlusion=true]\n"
                            "  Opacity: " + models + "wall.bmp\n"
                            "Added 2 new textures, replaced 0 textures, skipped 0 existing textures.\n");
    // Two materials naming one texture make one request, and the line counts it once.
    ASSERT_EQ(requests.size(), 2u);
    const TextureRequest& wallRequest = requests.at(textureIdOf(1.0f, "Map\\cave\\Wall.bmp", ""));
    EXPECT_FALSE(wallRequest.mipmapped);
    EXPECT_FALSE(wallRequest.occluding);
    // This material also names an opacity map, yet the id that finds its request is built without
    // it.
    EXPECT_TRUE(requests.at(textureIdOf(1.0f, "Map\\cave\\soccludet2.BMP", "")).occluding);
    EXPECT_EQ(wall.materials[0].colourMap, "Map\\cave\\Wall.bmp");
    // A material without a texture name is passed over whatever else it names.
    EXPECT_EQ(wall.materials[2].opacityMap, "Map\\cave\\o.bmp");
    EXPECT_FALSE(ctx.log.problemsReported);
}

TEST_F(TexturePhase, MissingFilesEmptyNewTexturesAndKeepExistingOnes)
{
    // Neither BMP file is written, so both lookups fail, and the index alone makes the difference
    // between the two materials. Replace settles the matter of existing textures without a
    // question, so no message box is scripted.
    levelHas({"Map\\cave\\old.bmp"});
    Mesh& mesh = addMesh("M", {{"new.bmp", "n.bmp", "nb.bmp"}, {"old.bmp", "", ""}});
    collect(ReplacePolicy::Replace);
    // A missing texture goes into none of the three counts, so the summary is all zeros although
    // two materials were handled.
    EXPECT_EQ(windowText(), "\nLoading textures...\n"
                            "      WARNING: could not find \"new.bmp\" in texture path \"" + models +
                                "\", texture set to empty.\n"
                                "      WARNING: could not find \"old.bmp\" in texture path \"" + models + "\".\n"
                                "Added 0 new textures, replaced 0 textures, skipped 0 existing textures.\n");
    // The opacity and bump names go together with the colour map, so no half-filled material is
    // left behind.
    EXPECT_EQ(mesh.materials[0], (Material{"", "", ""}));
    EXPECT_EQ(mesh.materials[1].colourMap, "Map\\cave\\old.bmp");
    EXPECT_TRUE(ctx.log.problemsReported);
}

// The NOTE is a problem the save question counts, as every NOTE is: the texture stays named though
// the index lacks it.
TEST_F(TexturePhase, IgnoredTexturesAreNotedOnceAndCountAsAProblem)
{
    // The entries are matched in normalised form. No BMP is written for them and still no "could
    // not find" warning is expected, so an ignored texture is passed over before a missing file
    // could be reported.
    ctx.ignoreTextures = {"Map\\cave\\a.bmp", "Map\\cave\\b.bmp"};
    Mesh& mesh = addMesh("M", {{"a.bmp", "", ""}, {"b.bmp", "", ""}});
    collect(ReplacePolicy::AskOnce);
    EXPECT_EQ(windowText(), "\nLoading textures...\n"
                            "NOTE: Some textures known to cause verification problems were ignored. (see file "
                            "\"Pondrel.ignoretextures.txt\")\n"
                            "Added 0 new textures, replaced 0 textures, skipped 0 existing textures.\n");
    EXPECT_EQ(mesh.materials[1].colourMap, "Map\\cave\\b.bmp");
    EXPECT_TRUE(ctx.log.problemsReported);
}

TEST_F(TexturePhase, ARefusedBmpEmptiesANewTextureAndKeepsAnExistingOne)
{
    levelHas({"Map\\cave\\old.bmp"});
    // The files exist, so the lookup succeeds and the refusal comes from reading them: 16 bits per
    // pixel is neither of the two depths the message allows.
    test::writeFile(models + "new.bmp", test::bmpFile(8, 8, 16));
    test::writeFile(models + "old.bmp", test::bmpFile(8, 8, 16));
    Mesh& mesh = addMesh("M", {{"new.bmp", "", ""}, {"old.bmp", "", ""}});
    collect(ReplacePolicy::Replace);
    EXPECT_EQ(windowText(), "\nLoading textures...\n"
                            "      ERROR: \"" + models + "new.bmp\" is not a valid 8bit palette or 24bit RGB BMP file, "
                            "texture set to empty.\n"
                            "      ERROR: \"" + models + "old.bmp\" is not a valid 8bit palette or 24bit RGB BMP file, "
                            "keeping original texture.\n"
                            "Added 0 new textures, replaced 0 textures, skipped 0 existing textures.\n");
    EXPECT_TRUE(mesh.materials[0].colourMap.empty());
    EXPECT_EQ(mesh.materials[1].colourMap, "Map\\cave\\old.bmp");
}

TEST_F(TexturePhase, TheReplaceQuestionIsAskedOnceAndItsAnswerKept)
{
    levelHas({"Map\\cave\\a.bmp", "Map\\cave\\b.bmp"});
    test::writeFile(models + "a.bmp", test::bmpFile(8, 8, 8, 256));
    test::writeFile(models + "b.bmp", test::bmpFile(8, 8, 8, 256));
    addMesh("M", {{"a.bmp", "", ""}, {"b.bmp", "", ""}});
    // The answer is kept for one collect call and not beyond it, so the second round asks again
    // and can be answered differently.
    for (const Answer answer : {Answer::Yes, Answer::No}) {
        ui.expectMessageBox(QuestionId::ReplaceExistingTextures, answer);
        const TextureRequests requests = collect(ReplacePolicy::AskOnce);
        // With Yes both existing textures become requests marked as replacements; with No both are
        // skipped and nothing is requested.
        EXPECT_EQ(requests.size(), answer == Answer::Yes ? 2u : 0u);
        if (answer == Answer::Yes) {
            EXPECT_TRUE(requests.begin()->second.replace);
        }
    }
    // Two rounds over two textures give two boxes. Asking per texture would have given four.
    EXPECT_EQ(ui.messageBoxes().size(), 2u);
    EXPECT_EQ(ui.messageBoxes()[0].request.text, "Some textures already exist in level, replace them?");
    EXPECT_EQ(ui.messageBoxes()[0].request.defaultButton, 1);  // No
    EXPECT_NE(windowText().find("Added 0 new textures, replaced 0 textures, skipped 2 existing textures.\n"),
              std::string::npos);
}

TEST_F(TexturePhase, SavedTexturesReachTheIndexAndNothingIsWrittenWithoutRequests)
{
    const std::string pidBefore = fileText(level.pidPath);
    // Having nothing to save counts as success, not as an outcome of its own, and the index file
    // stays byte for byte the same.
    EXPECT_EQ(saveTextures(ctx, level, {}, {}), TexturesSaved::Saved);
    EXPECT_EQ(windowText(), "\nNo new textures, no need to save PID and SWP.\n");
    EXPECT_EQ(fileText(level.pidPath), pidBefore);

    test::writeFile(models + "a.bmp", test::bmpFile(8, 8, 8, 256));
    addMesh("M", {{"a.bmp", "", ""}});
    ctx.log.verbose = true;
    const TextureRequests requests = collect(ReplacePolicy::AskOnce);
    EXPECT_EQ(saveTextures(ctx, level, requests, {}), TexturesSaved::Saved);
    EXPECT_NE(windowText().find("\nSaving PID and SWP...\n  Added Texture: Map\\cave\\a.bmp  \n"), std::string::npos)
        << windowText();
    TextureDatabase pid;
    // The assertion has to come before front(), which is undefined on an empty list.
    ASSERT_TRUE(pid.readPid(level.pidPath));
    EXPECT_EQ(pid.entries.front().textureId, textureIdOf(1.0f, "Map\\cave\\a.bmp", ""));
}

TEST_F(TexturePhase, ATextureIndexThatCannotBeOpenedIsAFatalErrorAndNoSuccess)
{
    test::writeFile(models + "a.bmp", test::bmpFile(8, 8, 8, 256));
    addMesh("M", {{"a.bmp", "", ""}});
    const TextureRequests requests = collect(ReplacePolicy::AskOnce);
    // The SWP is removed after collecting, so the requests are valid and the failure belongs to
    // the save. The PID is still there: one missing file of the pair is enough to stop it.
    std::filesystem::remove(level.swpPath);
    EXPECT_EQ(saveTextures(ctx, level, requests, {}), TexturesSaved::Failed);
    EXPECT_NE(windowText().find("FATAL ERROR: could not open pid & swp for writing (BeginPidUpdate).\n"), std::string::npos);
}

}  // namespace
}  // namespace pondrel
