// Update SWP as whole runs through the scripted platform: new textures are added, existing ones
// skipped, missing ones reported, and the scene file is never written.

#include "actions/UpdateSwp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/FileSystem.h"
#include "support/ActionFixture.h"
#include "support/TextureBytes.h"
#include "textures/TextureId.h"

namespace pondrel {
namespace {

// Runs updateSwp against a level on disk and checks its outcome, the window text and the level's
// files. SetUp gives the level one texture for each fate: skipped, added and missing. A test
// scripts the file chooser, and the message box where a question is due, before it calls
// updateSwp, since the run consumes those answers. The text up to the question is the same for the
// runs on this level, so expectedCollection holds it and the tests append their own endings.
class UpdateSwp : public test::PlayableLevelAction {
protected:
    void SetUp() override
    {
        // The base class goes first, because the lines below already use the level's paths and the
        // models folder.
        PlayableLevelAction::SetUp();
        // The level's meshes name three textures: one already in the index, one with its BMP in
        // the texture folder, one missing.
        SceneFile scene;
        test::buildPlayableLevel(scene);
        scene.meshes[0]->materials = {{"Map\\cave\\old.bmp", "", ""}};
        scene.meshes[1]->materials = {{"Map\\cave\\new.bmp", "", ""}};
        scene.meshes[2]->materials = {{"Map\\cave\\gone.bmp", "", ""}};
        saveLevel(scene);
        test::writeFile(level.pidPath, test::pidOf({test::level(0, 8, 8, 8, kNoPalette,
                                                                textureIdOf(1.0f, "Map\\cave\\old.bmp", ""), 0)}));
        test::writeFile(models + "new.bmp", test::bmpFile(8, 8, 8, 256));
        // old.bmp has a usable file as well, so it is skipped for being in the index and not for
        // lack of a BMP.
        test::writeFile(models + "old.bmp", test::bmpFile(8, 8, 8, 256));
    }
    // The level's texture index holds the texture of this name (with the diffuse factor 1).
    bool pidHolds(const std::string& name) const
    {
        // The index is read from disk again at each call, so the answer reflects what the run
        // wrote.
        TextureDatabase pid;
        // An ASSERT cannot be used in a function that returns a value. A failed read is recorded
        // as a test failure, and the search still goes on over whatever entries there are.
        EXPECT_EQ(pid.readPid(level.pidPath).message(), "");
        return std::any_of(pid.entries.begin(), pid.entries.end(),
                           [&](const TextureEntry& e) { return e.textureId == textureIdOf(1.0f, name, ""); });
    }
    std::string expectedCollection() const
    {
        // The folder in the warning is in lower case, unlike the "File:" line. The counts cover
        // new.bmp (1 added) and old.bmp (1 skipped), while gone.bmp appears in the warning alone.
        // That warning is also what brings up the closing paragraph about problems.
        return "Loading level...\nFile: \"" + level.scnPath +
               "\"\n\nLoading textures...\n"
               "      WARNING: could not find \"gone.bmp\" in texture path \"" + toLowerAscii(models) +
               "\", texture set to empty.\n"
               "Added 1 new textures, replaced 0 textures, skipped 1 existing textures.\n"
               "\nThere were NOTEs, WARNINGs, or ERRORs.\nPlease review the above messages and then select an option "
               "from the message box.\n";
    }
};

TEST_F(UpdateSwp, AddsNewTexturesSkipsExistingOnesAndLeavesTheSceneAlone)
{
    ctx.log.verbose = true;  // switched off while collecting, on for the save
    const std::string grf = fileText(level.grfPath);
    // The chosen file merely points at its folder: old.bmp and gone.bmp are looked for there too.
    // The setting checked at the end keeps the full path of the file, not the folder.
    ui.expectFileChooser("Select any file from import directory", models + "new.bmp");
    ui.expectMessageBox(QuestionId::SaveSwpUpdate, Answer::Yes);
    const UpdateSwpResult result = updateSwp(ctx, level);
    EXPECT_EQ(result.outcome, UpdateSwpOutcome::Saved);
    const std::string text = windowText();
    // Cuts the text just after the first "done." line, the 6 being its five characters and the
    // line break. Without such a line npos + 6 wraps round to 5, leaving five characters that
    // cannot match.
    EXPECT_EQ(text.substr(0, text.find("done.\n") + 6),
              expectedCollection() + "Backup of the level's files: \"" +
                  (dir / "data" / "cave.pondrel-backups" / "1").string() +
                  "\"\n\nSaving PID and SWP...\n  Added Texture: Map\\cave\\new.bmp  \ndone.\n");
    EXPECT_NE(text.find("Finished verification."), std::string::npos);
    EXPECT_EQ(ui.messageBoxes()[0].request.text,
              "Some textures were not found, however Pondrel can't accurately determine which\ntextures are already in "
              "a level, so it may be safe to ignore this warning.\n\nDo you want to continue and update the PID and SWP?");
    EXPECT_EQ(fileText(level.grfPath), grf);
    EXPECT_TRUE(ctx.log.verbose);
    TextureDatabase pid;
    ASSERT_EQ(pid.readPid(level.pidPath).message(), "");
    // The entry that was there keeps its place at the front when the new one is added.
    EXPECT_EQ(pid.entries[0].textureId, textureIdOf(1.0f, "Map\\cave\\old.bmp", ""));
    EXPECT_TRUE(pidHolds("Map\\cave\\new.bmp"));
    EXPECT_EQ(ctx.settings->getString("Paths", "BmpImportPath", "", 260), models + "new.bmp");
}

// The meshes are taken by name, as an import takes them: of two meshes of one name the later one
// is the one whose textures are looked at.
TEST_F(UpdateSwp, OfTwoMeshesOfOneNameTheLaterOneGivesTheTextures)
{
    // This scene takes the place of the one from SetUp, so its three texture names are gone. With
    // nothing missing there is no warning, and the save goes ahead without a message box.
    SceneFile scene;
    test::buildPlayableLevel(scene);
    test::addTriangleMesh(scene, "Twin").materials = {{"Map\\cave\\first.bmp", "", ""}};
    test::addTriangleMesh(scene, "Twin").materials = {{"Map\\cave\\second.bmp", "", ""}};
    saveLevel(scene);
    // Both files exist, so first.bmp can stay out of the index only because its mesh was passed
    // over.
    test::writeFile(models + "first.bmp", test::bmpFile(8, 8, 8, 256));
    test::writeFile(models + "second.bmp", test::bmpFile(8, 8, 8, 256));
    ui.expectFileChooser("Select any file from import directory", models + "second.bmp");
    EXPECT_EQ(updateSwp(ctx, level).outcome, UpdateSwpOutcome::Saved);
    const std::string text = windowText();
    EXPECT_EQ(text.substr(0, text.find("done.\n") + 6),
              "Loading level...\nFile: \"" + level.scnPath +
                  "\"\n\nLoading textures...\n"
                  "Added 1 new textures, replaced 0 textures, skipped 0 existing textures.\n"
                  "Backup of the level's files: \"" + (dir / "data" / "cave.pondrel-backups" / "1").string() +
                  "\"\n\nSaving PID and SWP...\n  Added Texture: Map\\cave\\second.bmp  \ndone.\n");
    EXPECT_TRUE(pidHolds("Map\\cave\\second.bmp"));
    EXPECT_FALSE(pidHolds("Map\\cave\\first.bmp"));
}

TEST_F(UpdateSwp, AnsweringNoChangesNothing)
{
    const std::string before = levelBytes();
    ui.expectFileChooser("Select any file from import directory", models + "new.bmp");
    ui.expectMessageBox(QuestionId::SaveSwpUpdate, Answer::No);
    EXPECT_EQ(updateSwp(ctx, level).outcome, UpdateSwpOutcome::Declined);
    // The cancel line follows the collection text directly, with no backup line between them: the
    // backup is made after the question is answered with Yes.
    EXPECT_EQ(windowText(), expectedCollection() + "Save level canceled.\n");
    EXPECT_EQ(levelBytes(), before);
}

TEST_F(UpdateSwp, NothingNewMeansNothingWritten)
{
    // Now new.bmp is missing like gone.bmp, and old.bmp is already in the index, so no request
    // remains. The run ends before the save question, which is why no message box is scripted
    // despite the warnings.
    std::filesystem::remove(models + "new.bmp");
    const std::string before = levelBytes();
    ui.expectFileChooser("Select any file from import directory", models + "old.bmp");
    EXPECT_EQ(updateSwp(ctx, level).outcome, UpdateSwpOutcome::NothingToAdd);
    EXPECT_NE(windowText().find("\nNo new textures to add to level.\n"), std::string::npos) << windowText();
    EXPECT_EQ(levelBytes(), before);

    ui.expectFileChooser("Select any file from import directory", "");
    // The second run stops at the chooser. The check looks at the end of the window text alone,
    // since the first run has written there as well.
    EXPECT_EQ(updateSwp(ctx, level).outcome, UpdateSwpOutcome::Aborted);
    EXPECT_TRUE(windowText().ends_with("Load aborted.\n"));
}

}  // namespace
}  // namespace pondrel
