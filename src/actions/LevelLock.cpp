/*
 * Takes a level's lock before a change and, when another program holds it, refuses, waits up to a
 * deadline or asks the user whether to wait. Waiting is polling: the lock is tried again at short
 * intervals while window messages are handled in between. Each refusal goes through one function,
 * which marks the run as having problems and logs the reason. Opening a level for change adds the
 * completion of an interrupted undo, which runs only once the lock is held.
 */
#include "actions/LevelLock.h"

#include <thread>

#include "actions/Backups.h"
#include "level/LevelPaths.h"
#include "platform/FileSystem.h"

namespace pondrel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(100);

void refuse(AppContext& ctx, const Level& level, const std::string& why)
{
    ctx.log.problemsReported = true;
    ctx.log.logMessage("ERROR: level \"%s\" %s; nothing was changed.\n", level.name.c_str(), why.c_str());
}

}  // namespace

std::filesystem::path lockFileOf(const Level& level)
{
    // The level's folder as it is on disk (the level's paths are lower-cased).
    return resolveCase(std::filesystem::path(splitPath(level.scnPath).first)) / (level.name + ".pondrel-lock");
}

bool LevelLock::take(AppContext& ctx, const Level& level, Waiting waiting)
{
    const std::filesystem::path file = lockFileOf(level);
    const Result<FileLock::Attempt> attempt = lock_.tryTake(file, ctx.programName);
    // A failed attempt means the lock could not be tried at all, unlike a busy lock, so waiting
    // would not help and it is refused at once.
    if (!attempt) {
        refuse(ctx, level, "cannot be locked for this program (\"" + file.string() + "\": " + attempt.message() + ")");
        return false;
    }
    if (*attempt == FileLock::Attempt::Taken)
        return true;
    if (waiting == Waiting::Never) {
        refuse(ctx, level, "is being changed by " + describeHolder(lock_.holder()));
        return false;
    }
    return waitForIt(ctx, level);
}

bool LevelLock::waitForIt(AppContext& ctx, const Level& level)
{
    MessageLog& log = ctx.log;
    const std::string holder = describeHolder(lock_.holder());
    std::optional<Clock::time_point> deadline;
    if (ctx.lockWait) {
        // A wait of zero or less refuses without a waiting message or a further try.
        if (ctx.lockWait->count() <= 0) {
            refuse(ctx, level, "is being changed by " + holder);
            return false;
        }
        // Rounded up, so a wait of 1500 ms is announced as 2 seconds and a short one never as 0.
        log.logMessage("Level \"%s\" is being changed by %s; waiting up to %lld seconds for it...\n",
                       level.name.c_str(), holder.c_str(),
                       static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(*ctx.lockWait).count()));
        deadline = Clock::now() + *ctx.lockWait;
    } else {
        // With no wait time set the user decides, and a Yes leaves the deadline empty: the loop
        // then ends only when the lock is taken, fails or the user stops it.
        const Answer answer = ctx.ui.showMessageBox(questionBox(QuestionId::LevelInUse, {level.name, holder}));
        if (answer != Answer::Yes) {
            refuse(ctx, level, "is being changed by " + holder);
            return false;
        }
        log.logMessage("Waiting for %s to finish with level \"%s\" (close this window to stop waiting)...\n",
                       holder.c_str(), level.name.c_str());
    }
    const std::filesystem::path file = lockFileOf(level);
    for (;;) {
        const auto now = Clock::now();
        if (deadline && now >= *deadline) {
            // The holder is asked for again, since the level may have passed to another program
            // during the wait.
            refuse(ctx, level, "is still being changed by " + describeHolder(lock_.holder()));
            return false;
        }
        // The last sleep is cut to the time left, so a final try still comes at the deadline: a
        // 250 ms wait tries after about 100, 200 and 250 ms.
        std::this_thread::sleep_for(deadline ? std::min<Clock::duration>(kPollInterval, *deadline - now) : kPollInterval);
        const Result<FileLock::Attempt> attempt = lock_.tryTake(file, ctx.programName);
        if (!attempt) {
            refuse(ctx, level, "cannot be locked for this program (\"" + file.string() + "\": " + attempt.message() + ")");
            return false;
        }
        if (*attempt == FileLock::Attempt::Taken) {
            log.logMessage("The level is free again.\n");
            return true;
        }
        // Messages are handled once per round, so a request to close is noticed after about one
        // poll interval.
        if (!ctx.ui.pumpMessages())
            log.quitRequested = true;
        if (log.quitRequested || ctx.window.closePending) {
            refuse(ctx, level, "is still being changed by " + describeHolder(lock_.holder()) + " (stopped waiting)");
            return false;
        }
    }
}

LevelOpening openLevelForChange(AppContext& ctx, const Level& level, LevelLock& lock)
{
    if (!lock.take(ctx, level))
        return LevelOpening::Refused;
    switch (finishInterruptedUndo(ctx, level)) {
    case UndoCompletion::None: return LevelOpening::Ready;
    case UndoCompletion::Completed: return LevelOpening::UndoCompleted;
    case UndoCompletion::Failed: break;
    }
    // The caller is told to change nothing, so the lock is given back rather than keeping other
    // programs out.
    lock.release();
    return LevelOpening::Refused;
}

}  // namespace pondrel
