// One writer at a time, and saves that write only what they can finish: the level's lock and who
// holds it, the check that the files are still those the action read, and the checks before the
// first byte (textures that cannot be stored, scenes the GRF cannot hold, the verification's
// ERRORs counted before the question).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "actions/Backups.h"
#include "actions/ImportModels.h"
#include "actions/LevelLock.h"
#include "actions/UpdateSwp.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "support/ActionFixture.h"
#include "support/ByLabel.h"
#include "support/TextureBytes.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class OneWriter : public test::PlayableLevelAction {
protected:
    // A one-triangle model "Box", textured with paint.bmp, with its values.
    void writeBox(const std::string& meshName = "Box")
    {
        write(models + "box.tpm", "material Paint\n{\n    colormap = paint.bmp\n}\nmesh " + meshName +
                                      "\n{\n    m = Paint\n    v = 0, 0, 0\n    v = 1, 0, 0\n    v = 0, 1, 0\n"
                                      "    t = 0, 0\n    n = 0, 0, 1\n    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n}\n"
                                      "instance " + meshName + "\n{\n    mesh = " + meshName + "\n}\n");
        write(models + "box.values.txt", "group " + meshName + " = {\n    string Class = \"CInstance\"\n}\n");
        test::writeFile(models + "paint.bmp", test::bmpFile(8, 8, 8, 256));
    }
    void chooseBox()
    {
        ui.expectFileChooser("Select import file", models + "box.tpm");
        ui.expectImportOptions();
    }
    // Another program holding the level's lock, as it wrote itself into the lock file.
    void holdLock(FileLock& other) { ASSERT_EQ(other.tryTake(lockFileOf(level), "pondrel-cli").value(), FileLock::Attempt::Taken); }
    // A level without a player whose wall names paint.bmp, which its index lacks and models/ has:
    // Update SWP adds it, and asks first (the verification would report the missing player).
    void saveWallLackingItsPaint()
    {
        SceneFile withoutPlayer;
        Mesh& wall = test::addTriangleMesh(withoutPlayer, "Wall");
        wall.materials = {{"paint.bmp", "", ""}};
        test::placeMesh(withoutPlayer, "Wall", wall);
        saveLevel(withoutPlayer);
        test::writeFile(models + "paint.bmp", test::bmpFile(8, 8, 8, 256));
    }
};

TEST_F(OneWriter, ALevelAnotherProgramChangesIsRefusedWithItsHolderNamed)
{
    FileLock other;
    holdLock(other);
    const std::string holder = describeHolder(other.holder());
    ASSERT_NE(holder, "another program");
    LevelLock lock;

    ctx.lockWait = 0ms;  // pondrel-cli without --wait
    EXPECT_FALSE(lock.take(ctx, level));
    EXPECT_EQ(windowText(), "ERROR: level \"cave\" is being changed by " + holder + "; nothing was changed.\n");

    ctx.lockWait.reset();  // the window asks
    ui.expectMessageBox(QuestionId::LevelInUse, Answer::No);
    EXPECT_FALSE(lock.take(ctx, level));
    EXPECT_EQ(ui.messageBoxes().back().request.text,
              "The level \"cave\" is being changed by " + holder +
                  ".\n\nWait until it has finished? (No leaves the level as it is.)");
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(ctx.log.problemsReported);
}

TEST_F(OneWriter, WaitingTakesTheLockOnceTheOtherProgramHasFinished)
{
    for (const bool window : {false, true}) {
        FileLock other;
        holdLock(other);
        std::thread finishing([&other] {
            std::this_thread::sleep_for(300ms);
            other.release();
        });
        LevelLock lock;
        if (window) {
            ctx.lockWait.reset();
            ui.expectMessageBox(QuestionId::LevelInUse, Answer::Yes);
        } else {
            ctx.lockWait = 20s;
        }
        EXPECT_TRUE(lock.take(ctx, level));
        finishing.join();
        EXPECT_TRUE(lock.held());
        EXPECT_TRUE(windowText().ends_with("The level is free again.\n")) << windowText();
    }
    EXPECT_NE(windowText().find("Level \"cave\" is being changed by pondrel-cli (process "), std::string::npos);
    EXPECT_NE(windowText().find("; waiting up to 20 seconds for it...\n"), std::string::npos) << windowText();
}

// Closing the messages window while the program waits stops the wait.
TEST_F(OneWriter, ClosingTheWindowStopsTheWait)
{
    FileLock other;
    holdLock(other);
    ui.expectMessageBox(QuestionId::LevelInUse, Answer::Yes);
    ui.whenWindowShows("Waiting for", [this] { ctx.window.closePending = true; });
    LevelLock lock;
    EXPECT_FALSE(lock.take(ctx, level));
    EXPECT_TRUE(windowText().ends_with("(stopped waiting); nothing was changed.\n")) << windowText();
}

// Another program (not a Pondrel) changes one of the level's files while the save question is
// up: the save refuses and writes nothing, rather than write over that change with the level it
// read before. Every file of the level counts, and so does a rewrite in place at the same size
// within the same second, which only the nanoseconds of its time of change tell apart.
enum class Saver { Import, UpdateSwp };

struct ChangeCase {
    const char* label;
    Saver saver;
    std::string Level::*file;
    bool sameSizeWithinItsSecond;  // else the file grows
};

using test::PrintTo;

class ChangedSinceRead : public OneWriter, public ::testing::WithParamInterface<ChangeCase> {
protected:
    // The other program's change of `path`.
    static void change(const std::string& path, bool sameSizeWithinItsSecond)
    {
        if (!sameSizeWithinItsSecond) {
            std::ofstream(path, std::ios::binary | std::ios::app) << "another program's change";
            return;
        }
        // Its own bytes written again into the same file: only the time of the change tells.
        const std::string bytes = fileText(path);
        const fs::file_time_type time = fs::last_write_time(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const auto second = std::chrono::floor<std::chrono::seconds>(time);
        fs::last_write_time(path, second + (time - second == 250ms ? 750ms : 250ms));
    }
};

TEST_P(ChangedSinceRead, TheSaveRefusesAndWritesNothing)
{
    const ChangeCase& c = GetParam();
    if (c.file == &Level::spzPath) {
        level.spzPath = (dir / "data" / "cave-130.spz").string();
        write(level.spzPath, std::string(8, '\0'));
    }
    const std::string& changed = level.*c.file;
    std::string afterTheirChange;
    const auto theirChange = [&] {
        change(changed, c.sameSizeWithinItsSecond);
        afterTheirChange = levelBytes() + "|" + fileText(changed);
    };
    if (c.saver == Saver::Import) {
        writeBox();
        chooseBox();
        ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes, theirChange);
        EXPECT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::SaveFailed);
    } else {
        saveWallLackingItsPaint();
        ui.expectFileChooser("Select any file from import directory", models + "paint.bmp");
        ui.expectMessageBox(QuestionId::SaveSwpUpdate, Answer::Yes, theirChange);
        EXPECT_EQ(updateSwp(ctx, level).outcome, UpdateSwpOutcome::SaveFailed);
    }
    EXPECT_TRUE(windowText().ends_with("ERROR: \"" + changed +
                                       "\" was changed by another program after Pondrel read the level; nothing was "
                                       "saved, so that those changes are not lost.\n"))
        << windowText();
    EXPECT_EQ(levelBytes() + "|" + fileText(changed), afterTheirChange);
    EXPECT_TRUE(listBackups(level).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChangedSinceRead,
    ::testing::Values(ChangeCase{"ImportGrfGrown", Saver::Import, &Level::grfPath, false},
                      ChangeCase{"ImportScnWithinItsSecond", Saver::Import, &Level::scnPath, true},
                      ChangeCase{"ImportPidGrown", Saver::Import, &Level::pidPath, false},
                      ChangeCase{"ImportPidWithinItsSecond", Saver::Import, &Level::pidPath, true},
                      ChangeCase{"ImportSwpGrown", Saver::Import, &Level::swpPath, false},
                      ChangeCase{"ImportSpzGrown", Saver::Import, &Level::spzPath, false},
                      ChangeCase{"UpdateSwpPidGrown", Saver::UpdateSwp, &Level::pidPath, false},
                      ChangeCase{"UpdateSwpGrfWithinItsSecond", Saver::UpdateSwp, &Level::grfPath, true}),
    test::ByLabel{});

// A texture that cannot be stored stops the save before the GRF: a saved GRF would name a texture
// the saved index lacks. Nothing is replaced and the backup made for the save goes again.
TEST_F(OneWriter, ATextureThatCannotBeStoredStopsTheSaveBeforeTheGrf)
{
    writeBox();
    chooseBox();
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes,
                        [this] { write(models + "paint.bmp", "no longer a BMP"); });
    const std::string before = levelBytes();
    EXPECT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::SaveFailed);
    EXPECT_EQ(levelBytes(), before);
    const std::string text = windowText();
    EXPECT_NE(text.find("      ERROR: failed to add texture: " + toLowerAscii(models) + "paint.bmp\n"
                        "FATAL ERROR: a texture could not be stored; the PID and SWP were not saved.\n"
                        "ERROR: the level was not saved: its textures could not be stored. The GRF and SCN are "
                        "unchanged.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Saving GRF"), std::string::npos) << text;
    EXPECT_TRUE(listBackups(level).empty());
}

// What the verification after the save would call an ERROR is counted before the question; what
// the GRF cannot hold is refused before anything is written.
TEST_F(OneWriter, ProblemsOfTheSavedLevelAreKnownBeforeTheQuestion)
{
    // A mesh without vertices: the verification would report it.
    write(models + "box.tpm", "mesh Empty\n{\n}\ninstance Empty\n{\n    mesh = Empty\n}\n");
    write(models + "box.values.txt", "group Empty = {\n    string Class = \"CInstance\"\n}\n");
    chooseBox();
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::No);
    EXPECT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::Declined);
    EXPECT_NE(windowText().find("\nThe verification of the saved level would report:\n"
                                "ERROR: 0 vertices in mesh Empty (can't be more than 6144)\n"
                                "ERROR: 0 triangles in mesh Empty (can't be more than 2048)\n"
                                "\nThere were NOTEs, WARNINGs, or ERRORs.\n"),
              std::string::npos)
        << windowText();
    EXPECT_TRUE(ctx.log.problemsReported);

    // A mesh name longer than the GRF holds: refused before the question, nothing written.
    const std::string longName(300, 'L');
    writeBox(longName);
    chooseBox();
    const std::string before = levelBytes();
    EXPECT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::SaveFailed);
    EXPECT_TRUE(windowText().ends_with("\nERROR: the level cannot be saved: the name '" + longName.substr(0, 40) +
                                       "...' is longer than 255 bytes.\nNothing was saved.\n"))
        << windowText();
    EXPECT_EQ(levelBytes(), before);
    EXPECT_TRUE(listBackups(level).empty());
}

// Update SWP asks too when the level it saves would fail its verification (here: no player).
TEST_F(OneWriter, UpdateSwpCountsTheErrorsOfTheLevelItSaves)
{
    saveWallLackingItsPaint();
    const std::string before = levelBytes();
    ui.expectFileChooser("Select any file from import directory", models + "paint.bmp");
    ui.expectMessageBox(QuestionId::SaveSwpUpdate, Answer::No);
    EXPECT_EQ(updateSwp(ctx, level).outcome, UpdateSwpOutcome::Declined);
    EXPECT_NE(windowText().find("\nThe verification of the saved level would report:\n"), std::string::npos)
        << windowText();
    EXPECT_NE(windowText().find("ERROR: No class Player found\n"), std::string::npos) << windowText();
    EXPECT_EQ(levelBytes(), before);
}

}  // namespace
}  // namespace pondrel
