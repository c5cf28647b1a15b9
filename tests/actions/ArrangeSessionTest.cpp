// Arranging a level as the View Level window does, through the scripted platform: the lock taken
// by the first change (or refused, leaving the session read-only), the save of the GRF alone with
// its backup and verification, a level changed by another program, the panel's numbers, the view
// following copies, deletions and undos, a drag, and closing with changes.

#include "actions/ArrangeSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "actions/Backups.h"
#include "actions/LevelLock.h"
#include "platform/FileLock.h"
#include "support/ActionFixture.h"

namespace pondrel {
namespace {

using ::testing::HasSubstr;

// Runs an ArrangeSession against a level on disk and judges it from outside: by the level's files
// as they read afterwards, by the text of the messages window and by whether a second FileLock can
// take the level's lock. Tests open a session from a freshly read scene, select an instance,
// change it through the panel, a copy, a deletion or a drag, and then save, undo or close. The
// checks rely on the order of the scene's instances: Sky is 0, Ground 1, Hero 2 and Part 3. An
// answer to a question must be scripted before the call that asks it.
class ArrangeLevel : public test::PlayableLevelAction {
protected:
    // The scene and the snapshot both come from the files as they are at this call, so a test that
    // needs a different level has to save it first. The session owns the scene from here on, which
    // is why later checks read the level anew.
    std::unique_ptr<ArrangeSession> open()
    {
        auto scene = readLevel();
        std::string note;
        return std::make_unique<ArrangeSession>(ctx, level, std::move(scene), LevelSnapshot::of(level), note);
    }
    // Moves the selected instance to (x, y, z) through the panel.
    static bool moveTo(ArrangeSession& session, float x, float y, float z)
    {
        // Starting from the fields as shown leaves everything but the position as it was, so a
        // refusal can only come from the position or the lock.
        ArrangeFields fields = session.fields();
        fields.position = {formatNumber(x), formatNumber(y), formatNumber(z)};
        return session.applyFields(fields);
    }
    FileLock::Attempt tryLockFromOutside(FileLock& other)
    {
        // A lock held by someone else is an ordinary answer, Busy; value() is there for the
        // attempt that could not be made at all.
        return other.tryTake(lockFileOf(level), "pondrel-cli").value();
    }
    // The GRF is left out because it is the one file a save of an arrangement rewrites.
    std::string otherFiles() const { return fileText(level.scnPath) + fileText(level.pidPath) + fileText(level.swpPath); }
};

TEST_F(ArrangeLevel, TheFirstChangeTakesTheLockAndTheSaveWritesTheGrfWithABackup)
{
    auto session = open();
    FileLock other;
    ASSERT_EQ(tryLockFromOutside(other), FileLock::Attempt::Taken) << "looking takes no lock";
    // The lock has to be free again here, or the session's first change below would be refused.
    other.release();
    const std::string untouched = otherFiles();

    ASSERT_TRUE(session->selectNamed("Part"));
    ASSERT_TRUE(moveTo(*session, 10, 20, 30)) << session->status();
    EXPECT_EQ(session->windowTitle(), "View Level - cave *");
    EXPECT_EQ(tryLockFromOutside(other), FileLock::Attempt::Busy) << "a change holds the lock";

    ASSERT_TRUE(session->save()) << session->status();
    EXPECT_EQ(session->windowTitle(), "View Level - cave");
    EXPECT_EQ(tryLockFromOutside(other), FileLock::Attempt::Taken) << "a save gives the lock up";
    other.release();
    auto saved = readLevel();
    EXPECT_EQ(saved->instances.at(3)->name, "Part");
    EXPECT_EQ(saved->instances.at(3)->position, (Vec3{10, 20, 30}));
    EXPECT_EQ(otherFiles(), untouched) << "the SCN, PID and SWP stay as they are";
    ASSERT_EQ(listBackups(level).size(), 1u);
    EXPECT_EQ(listBackups(level).front().what, "View Level: arranged instances");
    EXPECT_THAT(windowText(), HasSubstr("Saving GRF \"" + level.grfPath + "\"...\ndone.\n"));
    EXPECT_THAT(windowText(), HasSubstr("Finished verification."));

    // The history stays: more changes, and another save.
    ASSERT_TRUE(session->undo());
    // The undo goes back past the saved point, so the level in memory differs from the file again
    // and the next save has something to write.
    EXPECT_TRUE(session->arrangement().modified());
    ASSERT_TRUE(session->save());
    EXPECT_EQ(readLevel()->instances.at(3)->position, (Vec3{0, 0, 0}));
    EXPECT_EQ(listBackups(level).size(), 2u);
}

TEST_F(ArrangeLevel, AnotherProgramsLockKeepsTheLevelReadOnlyAndSaysWhoHasIt)
{
    FileLock other;
    ASSERT_EQ(tryLockFromOutside(other), FileLock::Attempt::Taken);
    // Described while the lock is held, because the session's messages are compared with this text
    // word for word.
    const std::string holder = describeHolder(other.holder());
    const std::string before = levelBytes();
    auto session = open();
    ASSERT_TRUE(session->selectNamed("Part"));

    EXPECT_FALSE(moveTo(*session, 10, 20, 30));
    EXPECT_FALSE(session->copySelection());
    EXPECT_FALSE(session->deleteSelection());
    EXPECT_EQ(session->readOnlyReason(), "Read only: level \"cave\" is being changed by " + holder + ".");
    EXPECT_THAT(windowText(), HasSubstr("ERROR: level \"cave\" is being changed by " + holder + "; nothing was changed.\n"));
    EXPECT_FALSE(session->arrangement().modified());
    // A copy that got through would make five instances, a deletion three.
    EXPECT_EQ(session->arrangement().size(), 4u);
    EXPECT_EQ(levelBytes(), before);

    other.release();
    // The session tries for the lock again at the next change, so a refusal does not last: the
    // same move now works in the same session and clears the reason.
    EXPECT_TRUE(moveTo(*session, 10, 20, 30)) << "once the other program has finished, changes are made";
    EXPECT_EQ(session->readOnlyReason(), "");
}

TEST_F(ArrangeLevel, ALevelChangedByAnotherProgramIsNotSavedOverAndTheChangesStay)
{
    auto session = open();
    ASSERT_TRUE(session->selectNamed("Part"));
    ASSERT_TRUE(moveTo(*session, 10, 20, 30));
    // Another program (an editor, the game's tools) rewrites the GRF meanwhile.
    {
        // saveLevel writes the files without asking for the lock, so it gets through although the
        // session holds it. The lock only stops programs that ask for it, and the save has to
        // notice the changed file by itself.
        auto theirs = readLevel();
        theirs->instances.at(0)->position = {5, 5, 5};
        saveLevel(*theirs);
    }
    const std::string theirs = fileText(level.grfPath);
    EXPECT_FALSE(session->save());
    EXPECT_THAT(windowText(), HasSubstr("was changed by another program after Pondrel read the level"));
    EXPECT_EQ(fileText(level.grfPath), theirs);
    EXPECT_TRUE(session->arrangement().modified());
    // The refused save must not cost the user any work: the move stays in memory and still counts
    // as unsaved.
    EXPECT_EQ(session->arrangement().instance(3).position, (Vec3{10, 20, 30}));
    EXPECT_TRUE(listBackups(level).empty());
}

TEST_F(ArrangeLevel, ThePanelChangesOnlyWhatWasTyped)
{
    auto session = open();
    ASSERT_TRUE(session->selectNamed("Hero"));
    ArrangeFields fields = session->fields();
    EXPECT_EQ(fields.className, "Player");
    EXPECT_EQ(fields.rotation[2], "0");
    fields.rotation[2] = "30";
    fields.scale = "2";
    ASSERT_TRUE(session->applyFields(fields)) << session->status();
    // The panel takes degrees and the arrangement keeps radians: 30 typed becomes about 0.5236.
    const float turn = session->arrangement().instance(2).rotation.z;
    EXPECT_NEAR(turn, std::numbers::pi / 6, 1e-6);

    // The turn shows rounded; applying the panel with only a new y keeps the stored turn exactly.
    fields = session->fields();
    EXPECT_EQ(fields.rotation[2], "30");
    fields.position[1] = "7.5";
    ASSERT_TRUE(session->applyFields(fields));
    // Compared exactly on purpose. Turning the shown "30" into radians again could give a slightly
    // different float, so a field whose text was not touched has to keep its stored value.
    EXPECT_EQ(session->arrangement().instance(2).rotation.z, turn);
    EXPECT_EQ(session->arrangement().instance(2).position.y, 7.5f);
    EXPECT_EQ(session->arrangement().instance(2).scale, 2.0f);

    // Refused values name the field and change nothing.
    fields = session->fields();
    fields.position[0] = "ten";
    EXPECT_FALSE(session->applyFields(fields));
    EXPECT_EQ(session->status(), "Not changed: the position's x \"ten\" is not a number.");
    // Unlike "ten", "inf" does read as a number. It is refused one step later, by the check of the
    // placing, and so the message names the instance.
    fields.position[0] = "inf";
    EXPECT_FALSE(session->applyFields(fields));
    EXPECT_EQ(session->status(), "Not changed: instance Hero: the position's x is not a finite number.");
    // Each spoiled field is put right before the next one is spoiled, so that every message has a
    // single cause.
    fields.position[0] = "0";
    fields.name = "Sky";
    EXPECT_FALSE(session->applyFields(fields));
    EXPECT_EQ(session->status(), "Not changed: instance Hero: the name Sky is taken by another instance.");
    fields.name = "Hero";
    fields.mesh = "Nothing";
    EXPECT_FALSE(session->applyFields(fields));
    EXPECT_EQ(session->status(), "Not changed: the level has no mesh named \"Nothing\".");
    EXPECT_EQ(session->arrangement().instance(2).position.y, 7.5f);
}

TEST_F(ArrangeLevel, TheViewFollowsCopiesDeletionsAndUndos)
{
    auto session = open();
    auto viewNames = [&] {
        std::vector<std::string> names;
        for (const ViewInstance& instance : session->view().scene().instances)
            names.push_back(instance.name + (instance.selected ? "*" : ""));
        return names;
    };
    ASSERT_TRUE(session->selectNamed("Part"));
    // Adds Sky to the selection after Part. The copies are appended in the order of selecting, so
    // Part-1 comes before Sky-1 although Sky has the lower index.
    session->toggleSelected(0);
    ASSERT_TRUE(session->copySelection());
    EXPECT_THAT(viewNames(), ::testing::ElementsAre("Sky", "Ground", "Hero", "Part", "Part-1*", "Sky-1*"));
    ASSERT_TRUE(session->selectNamed("Ground"));
    ASSERT_TRUE(session->deleteSelection());
    EXPECT_THAT(viewNames(), ::testing::ElementsAre("Sky", "Hero", "Part", "Part-1", "Sky-1"));
    // Ground returns to its old index 1, not to the end, and is selected again.
    ASSERT_TRUE(session->undo());
    EXPECT_THAT(viewNames(), ::testing::ElementsAre("Sky", "Ground*", "Hero", "Part", "Part-1", "Sky-1"));
    // Undoing the copy takes both copies off the end. Ground was not part of that change and stays
    // selected.
    ASSERT_TRUE(session->undo());
    EXPECT_THAT(viewNames(), ::testing::ElementsAre("Sky", "Ground*", "Hero", "Part"));
    ASSERT_TRUE(session->redo());
    EXPECT_THAT(viewNames(), ::testing::ElementsAre("Sky", "Ground", "Hero", "Part", "Part-1*", "Sky-1*"));
    // Index 4 is Part-1. Part stands at x 0, so the x of its copy is the step itself.
    EXPECT_EQ(session->arrangement().instance(4).position.x, session->moveStep()) << "one grid step aside";
}

TEST_F(ArrangeLevel, ADragMovesTheSelectionAlongTheGroundOntoTheGrid)
{
    {
        // Saved before open(), which reads the file. Part is enlarged so that a point a little
        // inside it can be picked by pixel.
        auto scene = readLevel();
        scene->instances.at(3)->position = {100, 100, 0};
        scene->instances.at(3)->scale = 10;
        saveLevel(*scene);
    }
    auto session = open();
    ASSERT_TRUE(session->selectNamed("Part"));
    LevelView& view = session->view();
    view.setViewAngle(ViewAngle::Top);
    // The angle and the framing both change the camera, so the pixel is worked out only after
    // them.
    session->frameSelection();
    const int width = 800, height = 600;
    const std::optional<QPointF> at =
        view.camera().pixelOf({103, 103, 0}, width, height, view.scene().allBounds());
    ASSERT_TRUE(at);
    const int x = static_cast<int>(at->x()), y = static_cast<int>(at->y());
    ASSERT_EQ(session->instanceAt(x, y, width, height), std::optional<std::size_t>(3));
    ASSERT_TRUE(session->beginDrag(DragKind::Move, x, y, width, height));
    session->dragTo(x + 200, y, width, height, true);
    session->endDrag();
    const Vec3 moved = session->arrangement().instance(3).position;
    const float step = session->moveStep();
    EXPECT_GE(moved.x, 100 + step);
    // std::remainder gives the signed distance to the nearest multiple. With a step of 16, x 112
    // would give 0 and x 100 would give 4.
    EXPECT_FLOAT_EQ(std::remainder(moved.x, step), 0) << "snapped to the grid";
    // The starting y of 100 need not lie on the grid, so snapping may shift it by up to half a
    // step. With a step of 16 it would go to 96, which is 4 away and within the 8 allowed.
    EXPECT_NEAR(moved.y, 100, step / 2 + 1e-3) << "a drag to the right moves along x in the map";
    EXPECT_EQ(moved.z, 0);
    EXPECT_EQ(session->arrangement().undoText(), "move Part");
}

TEST_F(ArrangeLevel, ClosingWithChangesAsksToSaveThemThrowThemAwayOrStay)
{
    const std::string before = levelBytes();
    auto session = open();
    ASSERT_TRUE(session->selectNamed("Part"));
    ASSERT_TRUE(moveTo(*session, 1, 2, 3));

    ui.expectMessageBox(QuestionId::SaveArrangedLevel, Answer::Cancel);
    // Cancel leaves the changes in place, which is why the next mayClose() asks again.
    EXPECT_FALSE(session->mayClose());
    EXPECT_EQ(ui.messageBoxes().back().request.text,
              "The level \"cave\" has changes that are not saved.\n\nSave them before the window closes?");
    ui.expectMessageBox(QuestionId::SaveArrangedLevel, Answer::Discard);
    EXPECT_TRUE(session->mayClose());
    EXPECT_EQ(levelBytes(), before);
    FileLock other;
    // The session object still exists here, so it is mayClose() that gave the lock up and not the
    // end of the session.
    EXPECT_EQ(tryLockFromOutside(other), FileLock::Attempt::Taken) << "closing gives the lock up";
    other.release();

    auto again = open();
    ASSERT_TRUE(again->selectNamed("Part"));
    ASSERT_TRUE(moveTo(*again, 1, 2, 3));
    ui.expectMessageBox(QuestionId::SaveArrangedLevel, Answer::Save);
    EXPECT_TRUE(again->mayClose());
    EXPECT_EQ(readLevel()->instances.at(3)->position, (Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace pondrel
