// Backups as whole runs: saves keep generations beside the level, an undo puts the last one back
// byte for byte and can itself be undone, and texture updates leave the pixels of kept
// generations alone.

#include "actions/ActionSettings.h"
#include "actions/Backups.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "actions/Actions.h"
#include "actions/ImportModels.h"
#include "actions/LevelLock.h"
#include "actions/UpdateSwp.h"
#include "platform/FileSystem.h"
#include "support/ActionFixture.h"
#include "support/TextureBytes.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

class Backups : public test::PlayableLevelAction {
protected:
    // Imports a one-triangle model whose mesh is `mesh`, textured with `texture` (a BMP in the
    // models folder), and saves.
    void importModel(const std::string& mesh, const std::string& texture = "paint.bmp")
    {
        writeModel(mesh, texture);
        ui.expectFileChooser("Select import file", models + mesh + ".tpm");
        ui.expectImportOptions([](ImportOptionsFields& f) { f.replaceMeshes = true; });
        ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
        ASSERT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::Saved) << windowText();
    }
    void writeModel(const std::string& mesh, const std::string& texture)
    {
        write(models + mesh + ".tpm", "fileinfo\n{\n    formatversion = 1.0.2\n}\nmaterial Paint\n{\n    colormap = " +
                                          texture + "\n}\nmesh " + mesh +
                                          "\n{\n    m = Paint\n    v = 0, 0, 0\n    v = 1, 0, 0\n    v = 0, 1, 0\n"
                                          "    t = 0, 0\n    n = 0, 0, 1\n    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n}\n"
                                          "instance " + mesh + "\n{\n    mesh = " + mesh + "\n}\n");
        if (!fs::exists(models + texture))
            test::writeFile(models + texture, test::bmpFile(8, 8, 8, 256));
    }
    std::vector<int> generationNumbers() const
    {
        std::vector<int> numbers;
        for (const BackupGeneration& generation : listBackups(level))
            numbers.push_back(generation.number);
        return numbers;
    }
    std::string wholeFiles() const
    {
        return fileText(level.scnPath) + "|" + fileText(level.grfPath) + "|" + fileText(level.pidPath);
    }
    std::filesystem::path backups() const { return dir / "data" / "cave.pondrel-backups"; }
    // Gives the level an index without primary texture space, so that the next texture does not
    // fit, and scripts an import of `mesh` up to the "Ran out of texture space" box. The level's
    // files before it.
    std::string importIntoFullPages(const std::string& mesh, const std::string& texture)
    {
        TextureDatabase full;
        full.availablePrimary = 0;
        EXPECT_TRUE(full.writePid(level.pidPath));
        writeModel(mesh, texture);
        ui.expectFileChooser("Select import file", models + mesh + ".tpm");
        ui.expectImportOptions();
        ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
        ui.expectMessageBox(QuestionId::OutOfTextureSpace);
        return levelBytes();
    }
    // The lines of the last run only.
    std::string lastRun(const std::string& start) const
    {
        const std::string text = windowText();
        return text.substr(std::min(text.rfind(start), text.size()));
    }
};

TEST_F(Backups, AnUndoGivesBackTheFilesByteForByteAndCanItselfBeUndone)
{
    const std::string original = wholeFiles();
    importModel("Box");
    const std::string imported = wholeFiles();
    ASSERT_NE(imported, original);
    ASSERT_EQ(listBackups(level).size(), 1u);
    EXPECT_EQ(listBackups(level)[0].what, "Import File: " + models + "Box.tpm");
    EXPECT_NE(windowText().find("Backup of the level's files: \"" + (dir / "data" / "cave.pondrel-backups" / "1").string()),
              std::string::npos);

    EXPECT_EQ(undoLastSave(ctx, level).outcome, UndoOutcome::Restored);
    EXPECT_EQ(wholeFiles(), original);
    EXPECT_NE(windowText().find("Going back to backup 1, made "), std::string::npos) << windowText();
    ASSERT_EQ(generationNumbers(), (std::vector<int>{2}));
    EXPECT_EQ(listBackups(level)[0].what, "Undo: the files before going back to backup 1");

    EXPECT_EQ(undoLastSave(ctx, level).outcome, UndoOutcome::Restored);
    EXPECT_EQ(wholeFiles(), imported);
}

TEST_F(Backups, TheLastGenerationsAreKeptAsTheSettingSays)
{
    for (int save = 1; save <= 3; ++save)
        importModel("Mesh" + std::to_string(save), "t" + std::to_string(save) + ".bmp");
    EXPECT_EQ(generationNumbers(), (std::vector<int>{1, 2, 3}));
    for (int save = 4; save <= 6; ++save)
        importModel("Mesh" + std::to_string(save), "t" + std::to_string(save) + ".bmp");
    EXPECT_EQ(generationNumbers(), (std::vector<int>{2, 3, 4, 5, 6}));

    writeSetting(*ctx.settings, kBackupGenerations, 2);
    importModel("Mesh7", "t7.bmp");
    EXPECT_EQ(generationNumbers(), (std::vector<int>{6, 7}));
    writeSetting(*ctx.settings, kBackupGenerations, 0);
    importModel("Mesh8", "t8.bmp");
    EXPECT_EQ(generationNumbers(), (std::vector<int>{6, 7}));
    const std::string lastRun = windowText().substr(windowText().rfind("Loading level..."));
    EXPECT_EQ(lastRun.find("Backup of the level's files"), std::string::npos) << lastRun;
}

// With backups turned off, an undo of an older backup still keeps the files it replaces: without
// them the undo could not be undone.
TEST_F(Backups, WithoutGenerationsAnUndoStillKeepsTheWayBack)
{
    importModel("Box");
    const std::string imported = wholeFiles();
    writeSetting(*ctx.settings, kBackupGenerations, 0);
    ASSERT_EQ(undoLastSave(ctx, level).outcome, UndoOutcome::Restored);
    EXPECT_EQ(generationNumbers(), (std::vector<int>{2}));
    ASSERT_EQ(undoLastSave(ctx, level).outcome, UndoOutcome::Restored);
    EXPECT_EQ(wholeFiles(), imported);
}

// The oldest generation goes only once the save that made a new one has succeeded: a save that
// fails keeps every generation it found, and drops the one it made.
TEST_F(Backups, OlderGenerationsGoOnlyAfterTheSaveSucceeded)
{
    writeSetting(*ctx.settings, kBackupGenerations, 2);
    importModel("Mesh1", "t1.bmp");
    importModel("Mesh2", "t2.bmp");
    ASSERT_EQ(generationNumbers(), (std::vector<int>{1, 2}));

    const std::string before = importIntoFullPages("Mesh3", "t3.bmp");
    EXPECT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::OutOfTextureSpace);
    EXPECT_EQ(generationNumbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(levelBytes(), before);  // the pages too: cut back to the length they had
    EXPECT_NE(lastRun("Saving PID").find("FATAL ERROR: Ran out of texture space; the PID and SWP were not saved.\n"),
              std::string::npos)
        << windowText();
    EXPECT_NE(ui.messageBoxes().back().request.text.find("Pondrel now ends (exit status 3)."), std::string::npos);
}

// In the window, the action that ran out of space ends the program with status 3 once it has left
// the level's files as they were.
TEST_F(Backups, RunningOutOfTextureSpaceEndsTheProgramWithStatus3)
{
    const std::string before = importIntoFullPages("Box", "paint.bmp");
    try {
        runAction(ctx, Action::ImportFile, level);
        FAIL() << "the program did not end";
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.code, 3);
    }
    EXPECT_EQ(levelBytes(), before);
    EXPECT_TRUE(listBackups(level).empty());
}

// A level whose files are the user's links to files elsewhere: the backup keeps the files the
// links lead to, and the undo puts them back there, the links staying links.
TEST_F(Backups, ALevelOfLinksIsKeptAndPutBackThroughTheLinks)
{
    const std::filesystem::path real = dir / "real";
    std::filesystem::create_directories(real);
    for (const std::string* path : {&level.scnPath, &level.grfPath, &level.pidPath}) {
        const std::filesystem::path file = real / std::filesystem::path(*path).filename();
        std::filesystem::rename(*path, file);
        std::filesystem::create_symlink(file, *path);
    }
    const std::string original = wholeFiles();
    const std::string originalGrf = fileText(level.grfPath);
    importModel("Box");
    ASSERT_NE(wholeFiles(), original);
    const BackupGeneration kept = listBackups(level).at(0);
    EXPECT_EQ(entryKind(kept.folder / "cave.grf"), EntryKind::File);
    EXPECT_EQ(fileText(kept.folder / "cave.grf"), originalGrf);

    ASSERT_EQ(undoLastSave(ctx, level).outcome, UndoOutcome::Restored) << windowText();
    EXPECT_EQ(wholeFiles(), original);
    for (const std::string* path : {&level.scnPath, &level.grfPath, &level.pidPath})
        EXPECT_EQ(entryKind(*path), EntryKind::Link) << *path;
}

// Level folders are passed around with their backups. A generation is put back only when it
// holds the level's three files as regular files that read; otherwise it is named, with why, and
// nothing changes.
struct Tampered {
    const char* label;
    std::function<void(const std::filesystem::path& generation, const std::filesystem::path& outside)> tamper;
    std::string reason;  // the start of what the ERROR line says of it
};

void PrintTo(const Tampered& c, std::ostream* out) { *out << c.label; }

class TamperedGenerations : public Backups, public ::testing::WithParamInterface<Tampered> {};

TEST_P(TamperedGenerations, AreRefusedAndChangeNothing)
{
    importModel("Box");
    const std::filesystem::path generation = listBackups(level).at(0).folder;
    const std::filesystem::path outside = dir / "outside.grf";
    write(outside.string(), "someone else's file");
    GetParam().tamper(generation, outside);
    const std::string before = levelBytes();
    const UndoResult result = undoLastSave(ctx, level);
    EXPECT_EQ(result.outcome, UndoOutcome::Refused);
    const std::string start = "ERROR: backup 1 (\"" + generation.string() + "\") cannot be put back: " + GetParam().reason;
    const std::string run = lastRun("Going back");
    EXPECT_NE(run.find(start), std::string::npos) << run;
    EXPECT_TRUE(run.ends_with(".\nNothing was changed.\n")) << run;
    EXPECT_EQ(levelBytes(), before);
    EXPECT_EQ(generationNumbers(), (std::vector<int>{1}));
    EXPECT_EQ(fileText(outside), "someone else's file");
}

INSTANTIATE_TEST_SUITE_P(
    Backups, TamperedGenerations,
    ::testing::Values(
        Tampered{"GrfIsALinkOutside",
                 [](const auto& generation, const auto& outside) {
                     std::filesystem::remove(generation / "cave.grf");
                     std::filesystem::create_symlink(outside, generation / "cave.grf");
                 },
                 "its \"cave.grf\" is a symbolic link"},
        Tampered{"PidIsAPipe",
                 [](const auto& generation, const auto&) {
                     std::filesystem::remove(generation / "cave-130.pid");
                     ::mkfifo((generation / "cave-130.pid").c_str(), 0600);
                 },
                 "its \"cave-130.pid\" is not a regular file"},
        Tampered{"ScnIsAFolder",
                 [](const auto& generation, const auto&) {
                     std::filesystem::remove(generation / "cave.scn");
                     std::filesystem::create_directories(generation / "cave.scn");
                 },
                 "its \"cave.scn\" is a folder"},
        Tampered{"ScnIsMissing", [](const auto& generation, const auto&) { std::filesystem::remove(generation / "cave.scn"); },
                 "it has no \"cave.scn\""},
        Tampered{"GrfDoesNotRead",
                 [](const auto& generation, const auto&) {
                     std::filesystem::remove(generation / "cave.grf");
                     std::ofstream(generation / "cave.grf") << "not a scene";
                 },
                 "its \"cave.grf\" does not read: "},
        Tampered{"PidDoesNotRead",
                 [](const auto& generation, const auto&) {
                     std::filesystem::remove(generation / "cave-130.pid");
                     std::ofstream(generation / "cave-130.pid") << "not an index";
                 },
                 "its \"cave-130.pid\" does not read: "}),
    [](const ::testing::TestParamInfo<Tampered>& test) { return std::string(test.param.label); });

// What else may come with a folder: a pipe where the backups keep their notes, a folder numbered
// at the top of the numbers, a note or a backups folder that is a link. None hangs, overflows or
// leads a write outside the level.
TEST_F(Backups, WhatCameWithTheFolderIsNeverFollowed)
{
    importModel("Box");
    std::filesystem::remove(backups() / "1" / "save.txt");
    ::mkfifo((backups() / "1" / "save.txt").c_str(), 0600);
    std::filesystem::create_directories(backups() / "2147483647");
    ASSERT_EQ(listBackups(level).size(), 1u);  // read without waiting; the huge number is no generation
    EXPECT_EQ(listBackups(level)[0].when, "");
    importModel("Other", "other.bmp");
    EXPECT_EQ(generationNumbers(), (std::vector<int>{1, 2}));

    // An undo note that leads elsewhere stops every change until it is removed; nothing is
    // written where it leads.
    const std::filesystem::path outside = dir / "outside-note";
    std::filesystem::create_symlink(outside, backups() / "undo-in-progress");
    const std::string before = levelBytes();
    LevelLock lock;
    EXPECT_EQ(openLevelForChange(ctx, level, lock), LevelOpening::Refused);
    EXPECT_FALSE(lock.held());
    EXPECT_NE(lastRun("ERROR").find("ERROR: an interrupted undo of this level could not be completed: its note \"" +
                                    (backups() / "undo-in-progress").string() +
                                    "\" is not a file Pondrel wrote; remove it to go on\n"),
              std::string::npos)
        << windowText();
    EXPECT_EQ(levelBytes(), before);
    EXPECT_FALSE(std::filesystem::exists(outside));

    // A backups folder that is a link: no backup is made through it, and the level is not saved.
    std::filesystem::remove_all(backups());
    const std::filesystem::path elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, backups());
    write(models + "Third.tpm", fileText(models + "Box.tpm"));
    ui.expectFileChooser("Select import file", models + "Third.tpm");
    ui.expectImportOptions([](ImportOptionsFields& f) { f.replaceMeshes = true; });
    ui.expectMessageBox(QuestionId::ReplaceExistingTextures, Answer::No);  // its texture is there already
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    EXPECT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::SaveFailed);
    EXPECT_NE(lastRun("Loading level").find("ERROR: could not back up the level's files: cannot make the folder " +
                                            backups().string() + ": it is a symbolic link, not a folder\n"),
              std::string::npos)
        << windowText();
    EXPECT_EQ(levelBytes(), before);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(listBackups(level).empty());
}

// An undo stopped after its note: the next opening of the level for a change completes it (the
// files of the backup it went to, the backup of the files it replaced in place), and says so.
TEST_F(Backups, AnUndoStoppedHalfwayIsCompletedWhenTheLevelIsOpened)
{
    const std::string original = wholeFiles();
    importModel("Box");
    const std::string imported = wholeFiles();
    // As a stop left it: the files before the undo made into "2.partial", the note written, the
    // scene already put back.
    std::filesystem::create_directories(backups() / "2.partial");
    for (const char* file : {"cave.scn", "cave.grf", "cave-130.pid"})
        std::filesystem::copy_file(dir / "data" / file, backups() / "2.partial" / file);
    write((backups() / "undo-in-progress").string(), "1 2\n");
    std::filesystem::copy_file(backups() / "1" / "cave.scn", level.scnPath, std::filesystem::copy_options::overwrite_existing);

    LevelLock lock;
    ASSERT_EQ(openLevelForChange(ctx, level, lock), LevelOpening::UndoCompleted) << windowText();
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(wholeFiles(), original);
    EXPECT_EQ(generationNumbers(), (std::vector<int>{2}));
    EXPECT_FALSE(std::filesystem::exists(backups() / "undo-in-progress"));
    EXPECT_EQ(lastRun("An undo"), "An undo of this level that was stopped has been completed: its files are those of "
                                  "backup 1 again.\n");
    lock.release();
    // Once more: nothing left to complete, and the undo of the undo gives the import back.
    ASSERT_EQ(openLevelForChange(ctx, level, lock), LevelOpening::Ready);
    ASSERT_EQ(undoLastSave(ctx, level).outcome, UndoOutcome::Restored);
    EXPECT_EQ(wholeFiles(), imported);
}

// The undo ends with the verification, and says when it printed an ERROR (pondrel-cli then exits 1).
TEST_F(Backups, AnUndoTellsWhetherItsVerificationFoundAnError)
{
    SceneFile withoutPlayer;
    test::placeMesh(withoutPlayer, "Sky", test::addTriangleMesh(withoutPlayer, "Sky", "CSky"));
    saveLevel(withoutPlayer);
    importModel("Box");
    const UndoResult result = undoLastSave(ctx, level);
    EXPECT_EQ(result.outcome, UndoOutcome::Restored);
    EXPECT_TRUE(result.verificationErrors);
    EXPECT_NE(lastRun("done.").find("ERROR: No class Player found\n"), std::string::npos) << windowText();
}

TEST_F(Backups, NothingToUndoSaysSoAndChangesNothing)
{
    const std::string before = levelBytes();
    EXPECT_EQ(undoLastSave(ctx, level).outcome, UndoOutcome::NothingToUndo);
    EXPECT_EQ(windowText(), "There is no backup of level \"cave\" to go back to.\n");
    EXPECT_EQ(levelBytes(), before);
}

// A texture replaced by one save and put back by an undo: the pixels of the index that the undo
// set aside stay where that index says, though the index in place no longer uses them.
TEST_F(Backups, ATextureUpdateAfterAnUndoKeepsThePixelsOfKeptGenerations)
{
    importModel("Box", "one.bmp");
    TextureDatabase first;
    ASSERT_TRUE(first.readPid(level.pidPath));
    // The same texture name with other pixels, replacing the first.
    test::writeFile(models + "one.bmp", test::bmpFile(16, 16, 8, 256));
    ui.expectFileChooser("Select import file", models + "Box.tpm");
    ui.expectImportOptions([](ImportOptionsFields& f) { f.replaceMeshes = true; });
    ui.expectMessageBox(QuestionId::ReplaceExistingTextures, Answer::Yes);
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    ASSERT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::Saved);
    TextureDatabase second;
    ASSERT_TRUE(second.readPid(level.pidPath));
    const std::string pagesOfSecond = fileText(level.swpPath);

    ASSERT_EQ(undoLastSave(ctx, level).outcome, UndoOutcome::Restored);  // the first texture is back
    importModel("Other", "two.bmp");                              // a new texture is stored
    const std::string pages = fileText(level.swpPath);
    // Every level of the set-aside index still reads as it did.
    for (const TextureEntry& entry : second.entries) {
        if (hasPackerMarkerFields(entry) || entry.height == 0)
            continue;
        for (std::uint32_t row = 0; row < entry.height; ++row) {
            const std::size_t at = entry.swpOffset + std::size_t{row} * entry.pitch;
            const std::size_t length = entry.width * entry.bitsPerPixel / 8;
            ASSERT_LE(at + length, pages.size());
            EXPECT_EQ(pages.substr(at, length), pagesOfSecond.substr(at, length)) << "row " << row;
        }
    }
}

}  // namespace
}  // namespace pondrel
