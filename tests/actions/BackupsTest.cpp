// Backups as whole runs: saves keep generations beside the level, an undo puts the last one back
// byte for byte and can itself be undone, and texture updates leave the pixels of kept
// generations alone.

#include "actions/Backups.h"

#include <gtest/gtest.h>

#include "support/ActionFixture.h"
#include "actions/ImportModels.h"
#include "actions/UpdateSwp.h"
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
        write(models + mesh + ".tpm", "fileinfo\n{\n    formatversion = 1.0.2\n}\nmaterial Paint\n{\n    colormap = " +
                                          texture + "\n}\nmesh " + mesh +
                                          "\n{\n    m = Paint\n    v = 0, 0, 0\n    v = 1, 0, 0\n    v = 0, 1, 0\n"
                                          "    t = 0, 0\n    n = 0, 0, 1\n    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n}\n"
                                          "instance " + mesh + "\n{\n    mesh = " + mesh + "\n}\n");
        if (!fs::exists(models + texture))
            test::writeFile(models + texture, test::bmpFile(8, 8, 8, 256));
        ui.expectFileChooser("Select import file", models + mesh + ".tpm");
        ui.expectImportOptions([](ImportOptionsFields& f) { f.replaceMeshes = true; });
        ui.expectMessageBox("Confirm Save Level", Answer::Yes);
        ASSERT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::Saved) << windowText();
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

    EXPECT_EQ(undoLastSave(ctx, level), UndoOutcome::Restored);
    EXPECT_EQ(wholeFiles(), original);
    EXPECT_NE(windowText().find("Going back to backup 1, made "), std::string::npos) << windowText();
    ASSERT_EQ(generationNumbers(), (std::vector<int>{2}));
    EXPECT_EQ(listBackups(level)[0].what, "Undo: the files before going back to backup 1");

    EXPECT_EQ(undoLastSave(ctx, level), UndoOutcome::Restored);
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

    ctx.settings->writeString("Backups", "Generations", "2");
    importModel("Mesh7", "t7.bmp");
    EXPECT_EQ(generationNumbers(), (std::vector<int>{6, 7}));
    ctx.settings->writeString("Backups", "Generations", "0");
    importModel("Mesh8", "t8.bmp");
    EXPECT_EQ(generationNumbers(), (std::vector<int>{6, 7}));
    const std::string lastRun = windowText().substr(windowText().rfind("Loading level..."));
    EXPECT_EQ(lastRun.find("Backup of the level's files"), std::string::npos) << lastRun;
}

TEST_F(Backups, NothingToUndoSaysSoAndChangesNothing)
{
    const std::string before = levelBytes();
    EXPECT_EQ(undoLastSave(ctx, level), UndoOutcome::NothingToUndo);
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
    ui.expectMessageBox("Pondrel", Answer::Yes);
    ui.expectMessageBox("Confirm Save Level", Answer::Yes);
    ASSERT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::Saved);
    TextureDatabase second;
    ASSERT_TRUE(second.readPid(level.pidPath));
    const std::string pagesOfSecond = fileText(level.swpPath);

    ASSERT_EQ(undoLastSave(ctx, level), UndoOutcome::Restored);  // the first texture is back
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
