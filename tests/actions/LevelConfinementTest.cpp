// A level's files may lead only inside its folder: a link to a file elsewhere refuses every change
// before anything is written (and the file it leads to stays byte for byte); links inside the
// folder work as ever; the lock of a level reached through links is the lock of the real level;
// and every file is checked again just before a save replaces, writes or deletes it.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "actions/ActionSettings.h"
#include "actions/Actions.h"
#include "actions/Backups.h"
#include "actions/ImportModels.h"
#include "actions/LevelLock.h"
#include "actions/RenameLevel.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "support/ActionFixture.h"
#include "support/TextureBytes.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

class LevelConfinement : public test::PlayableLevelAction {
protected:
    void SetUp() override
    {
        PlayableLevelAction::SetUp();
        outside = dir / "outside";
        fs::create_directories(outside);
        thesis = outside / "thesis.dat";
        test::writeFile(thesis, std::vector<std::uint8_t>(3000, 0x5A));
    }
    // A one-triangle model "Box", textured with paint.bmp.
    void writeBox()
    {
        write(models + "box.tpm", "material Paint\n{\n    colormap = paint.bmp\n}\nmesh Box\n{\n    m = Paint\n"
                                  "    v = 0, 0, 0\n    v = 1, 0, 0\n    v = 0, 1, 0\n    t = 0, 0\n    n = 0, 0, 1\n"
                                  "    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n}\ninstance Box\n{\n    mesh = Box\n}\n");
        write(models + "box.values.txt", "group Box = {\n    string Class = \"CInstance\"\n}\n");
        test::writeFile(models + "paint.bmp", test::bmpFile(8, 8, 8, 256));
    }
    // Makes the level's file `path` a link to `target`, which gets the file's bytes first unless
    // it has some of its own.
    static void linkTo(const std::string& path, const fs::path& target)
    {
        if (!fs::exists(target))
            fs::copy_file(path, target);
        fs::remove(path);
        fs::create_symlink(target, path);
    }
    void allowLinksOutside() { ASSERT_TRUE(writeSetting(*ctx.settings, kFollowLinksOutsideLevel, true)); }

    fs::path outside, thesis;
};

// ---- links that lead outside ----

struct LinkedFile {
    const char* label;
    std::string Level::*file;
};

void PrintTo(const LinkedFile& c, std::ostream* os) { *os << c.label; }

class ALinkOutside : public LevelConfinement, public ::testing::WithParamInterface<LinkedFile> {};

// Every action that changes a level opens it for the change first: a file of it that leads outside
// refuses the change there with one line, before the lock file is made or anything is written.
TEST_P(ALinkOutside, RefusesEveryChange)
{
    const std::string& path = level.*(GetParam().file);
    linkTo(path, thesis);
    const std::string before = test::fileText(thesis);
    LevelLock lock;
    EXPECT_EQ(openLevelForChange(ctx, level, lock), LevelOpening::Refused);
    EXPECT_EQ(windowText(), "ERROR: the file \"" + path + "\" of level \"cave\" leads to \"" +
                                fs::canonical(thesis).string() + "\", outside the level's folder \"" +
                                fs::canonical(dir / "data").string() +
                                "\"; a level whose files lead outside its folder is only read, never changed. "
                                "Nothing was changed.\n");
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(fs::exists(dir / "data" / "cave.pondrel-lock"));
    EXPECT_FALSE(fs::exists(outside / "cave.pondrel-lock"));
    EXPECT_EQ(test::fileText(thesis), before);
}

INSTANTIATE_TEST_SUITE_P(Files, ALinkOutside,
                         ::testing::Values(LinkedFile{"TexturePages", &Level::swpPath},
                                           LinkedFile{"TextureIndex", &Level::pidPath},
                                           LinkedFile{"Geometry", &Level::grfPath},
                                           LinkedFile{"Scene", &Level::scnPath}),
                         [](const auto& p) { return std::string(p.param.label); });

// A link that appears while the save prepares its files (here in place of the GRF, once the
// texture index is written) is found just before the GRF would be replaced: the file it leads
// to is not touched.
TEST_F(LevelConfinement, ALinkThatAppearsDuringTheSaveIsNotWrittenThrough)
{
    writeBox();
    ui.expectFileChooser("Select import file", models + "box.tpm");
    ui.expectImportOptions();
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    const std::string grf = level.grfPath;
    std::string before;
    ui.whenWindowShows("Saving GRF", [&] {
        test::writeFile(thesis, test::fileBytes(grf));
        before = test::fileText(thesis);
        fs::remove(grf);
        fs::create_symlink(thesis, grf);
    });
    EXPECT_EQ(importModels(ctx, level, false).outcome, ImportOutcome::SaveFailed);
    EXPECT_EQ(test::fileText(thesis), before);
    EXPECT_NE(windowText().find("ERROR: could not save \"" + grf + "\": \"" + grf + "\" was changed by another program "
                                "after Pondrel read the level\n"),
              std::string::npos)
        << windowText();
}

// Links outside are the user's own set-up when the settings say so.
TEST_F(LevelConfinement, TheSettingAllowsLinksOutside)
{
    allowLinksOutside();
    linkTo(level.swpPath, thesis);
    LevelLock lock;
    EXPECT_EQ(openLevelForChange(ctx, level, lock), LevelOpening::Ready);
    EXPECT_EQ(windowText(), "");
}

// ---- the lock ----

// The same level reached through a folder of links is locked by the lock of its real folder: a
// program that holds the real level keeps the other one out.
TEST_F(LevelConfinement, ALevelReachedThroughLinksIsLockedWithTheRealOne)
{
    allowLinksOutside();
    const fs::path links = dir / "links";
    fs::create_directories(links);
    Level linked = level;
    for (std::string* path : {&linked.scnPath, &linked.grfPath, &linked.pidPath, &linked.swpPath}) {
        const fs::path link = links / fs::path(*path).filename();
        fs::create_symlink(*path, link);
        *path = link.string();
    }
    FileLock other;
    ASSERT_EQ(other.tryTake(lockFileOf(level), "pondrel-cli").value(), FileLock::Attempt::Taken);
    EXPECT_EQ(lockFileOf(linked), lockFileOf(level));
    LevelLock lock;
    ctx.lockWait = std::chrono::milliseconds(0);  // pondrel-cli without --wait
    EXPECT_FALSE(lock.take(ctx, linked));
    EXPECT_TRUE(windowText().starts_with("ERROR: level \"cave\" is being changed by pondrel-cli (process ")) << windowText();
    EXPECT_FALSE(fs::exists(links / "cave.pondrel-lock"));
}

// What is locked is what is written: when the lock file this program holds is taken away and
// another program locks the level anew (a user removed the lock file), the save stops before the
// next file it would replace.
TEST_F(LevelConfinement, ASaveStopsWhenItsLockIsNoLongerTheLevels)
{
    LevelLock lock;
    ASSERT_EQ(openLevelForChange(ctx, level, lock), LevelOpening::Ready);
    writeBox();
    ui.expectFileChooser("Select import file", models + "box.tpm");
    ui.expectImportOptions();
    ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    pid_t other = -1;
    ui.whenWindowShows("Saving GRF", [&] {
        fs::remove(lockFileOf(level));
        // Another program: a process of its own that takes the lock and holds it.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        other = ::fork();
        if (other == 0) {
            FileLock taken;
            const bool held = taken.tryTake(lockFileOf(level), "pondrel-cli").ok();
            const char done = held ? 1 : 0;
            (void)!::write(ready[1], &done, 1);
            for (;;)
                ::pause();
        }
        char done = 0;
        ASSERT_EQ(::read(ready[0], &done, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_EQ(done, 1);
    });
    const std::string grf = fileText(level.grfPath);
    const ImportOutcome outcome = importModels(ctx, level, false).outcome;
    if (other > 0) {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
    }
    EXPECT_EQ(outcome, ImportOutcome::SaveFailed);
    EXPECT_EQ(fileText(level.grfPath), grf);
    EXPECT_NE(windowText().find("ERROR: could not save \"" + level.grfPath + "\": the lock \"" + lockFileOf(level).string() +
                                "\" that this program holds is no longer the lock of level \"cave\"\n"),
              std::string::npos)
        << windowText();
}

}  // namespace
}  // namespace pondrel
