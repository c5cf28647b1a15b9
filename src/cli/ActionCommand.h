#pragma once
// What every pondrel-cli command that runs an action has in common: the console platform (the
// messages window's lines on `out`, message boxes on `boxes`), the program's context with its
// lists from the base directory, a private copy of the settings file (a command reads the user's
// Pondrel.ini but never changes it), and the choice of the level from its scene file exactly as
// the desktop program makes it.

#include <cstdio>
#include <filesystem>
#include <string>

#include "actions/AppContext.h"
#include "actions/LevelLock.h"
#include "level/Level.h"
#include "cli/QuestionAnswers.h"
#include "faces/console/ConsoleUserInterface.h"

namespace pondrel {

// Exit statuses shared by the commands that run an action.
enum CommandStatus : int {
    kCommandClean = 0,       // done (or nothing to do) with no problem reported
    kCommandProblems = 1,    // NOTE, WARNING or ERROR lines were printed
    kCommandUnreadable = 2,  // the level (or a named input) could not be opened or read, or a save failed
    kCommandOutOfSpace = 3,  // the texture pages ran out of space; nothing was saved
};

class ActionCommand {
public:
    ActionCommand(const std::filesystem::path& baseDirectory, const std::filesystem::path& winePrefix, std::FILE* out,
                  std::FILE* boxes);
    ~ActionCommand();
    ActionCommand(const ActionCommand&) = delete;
    ActionCommand& operator=(const ActionCommand&) = delete;

    // Sets up the settings copy and loads the lists; false (with a line on `boxes`) when the
    // settings cannot be read.
    bool start();
    // Chooses the level of `scnPath` as the program does; `readOnly` for commands that only read
    // it (no write check). A command that changes the level then holds its lock until the command
    // ends (waiting for another program as long as `waitSeconds` says) and first completes an
    // undo that a stop interrupted. False when it cannot be chosen or locked: a line on `boxes`
    // says why when `scnPath` itself cannot be opened, else the message box of the level's file
    // check or the lines of the lock.
    bool chooseLevel(const std::string& scnPath, Level& level, bool readOnly);
    // `start`, then `chooseLevel`; when either fails, `finish` too. False: the command ends with
    // kCommandUnreadable.
    bool open(const std::string& scnPath, Level& level, bool readOnly);
    // Ends the messages window and flushes both streams.
    void finish();
    // How long a command that changes the level waits for another program that is changing it.
    void setLockWait(double seconds);
    // Whether opening the level completed an undo that a stop had interrupted.
    bool undoCompleted() const { return undoCompleted_; }

    ConsoleUserInterface ui;
    AppContext ctx;
    // What the command's options say to the action's questions (QuestionAnswers.h).
    CliChoices choices;

private:
    LevelLock lock_;
    bool undoCompleted_ = false;
    std::FILE* out_;
    std::FILE* boxes_;
    std::filesystem::path scratch_;
};

// The folder of the program's own files: the current folder when it holds the known-values list
// (as the desktop program uses its working folder), else `shipped` (the lists shipped with the
// program), else, when no shipped lists were found, the current folder.
std::filesystem::path defaultBaseDirectory(const std::filesystem::path& shipped);

}  // namespace pondrel
