#pragma once
// The seven actions of the Select Action dialog and their dispatch.

#include <exception>
#include <new>
#include <string>

#include "actions/AppContext.h"
#include "level/Level.h"

namespace pondrel {

enum class Action { ImportFile, ImportDirectory, UpdateSwp, VerifyLevel, ExtractModel, RenameLevel, ViewLevel };

// Runs the action on the chosen level; every line goes to the messages window. An action that
// ran out of texture space has left the level's files as they were; the program then ends with
// exit status 3.
void runAction(AppContext& ctx, Action action, const Level& level);

// Whether the action writes the level (Verify Level, Extract Model and View Level only read it).
bool changesLevel(Action action);

// Runs `action` (a call of one action on a level) with `ctx.filesWritten` emptied first. An
// exception that stops it (an allocation that failed, say) does not leave: it is said in one ERROR
// line, which names the files of the level that had been written by then (or says that none had).
// False when the action was stopped so.
template <class Action>
bool runStoppable(AppContext& ctx, Action&& action);

// The ERROR line of an action stopped by an exception (`stopped`: "the action was stopped: ..."):
// what had been written, and that the level's other files are as they were.
void reportStoppedAction(AppContext& ctx, const std::string& stopped);

template <class Action>
bool runStoppable(AppContext& ctx, Action&& action)
{
    ctx.filesWritten.clear();
    try {
        action();
        return true;
    } catch (const std::bad_alloc&) {
        reportStoppedAction(ctx, "the action ran out of memory and was stopped");
    } catch (const std::exception& error) {
        reportStoppedAction(ctx, std::string("the action was stopped: ") + error.what());
    }
    return false;
}

}  // namespace pondrel
