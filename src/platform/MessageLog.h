#pragma once
// The one reporting operation of the program, with the two flags its callers consult:
// `verbose` (callers log their verbose-only lines only when it is set) and `problemsReported`
// (set by whoever logs a NOTE, WARNING or ERROR on an import or texture path, cleared when an
// action starts, tested before a level is saved).
// each message goes to the log file
// "Pondrel_log.txt" and to the current messages window, which follows new text while its caret
// is at the end and otherwise leaves the user's view and selection where they are. After every
// message the waiting window events are processed, which keeps the windows alive during long
// actions.

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ProblemLines.h"
#include "platform/UserInterface.h"

namespace pondrel {

class MessageLog {
public:
    explicit MessageLog(UserInterface& ui) : ui_(ui) {}
    ~MessageLog() { closeFile(); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // Opens (truncating) the log file; false when it cannot be created: the program then runs
    // without one.
    bool openFile(const std::filesystem::path& path);
    void closeFile();

    // printf-like. The formatted text is cut to 4095 characters.
    void logMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void logText(const std::string& text);

    static constexpr std::size_t kMaxMessage = 4095;

    // The problem lines logged since the last reset (the action loop resets it for each action).
    const ProblemCounts& problemCounts() const { return problemLines_.counts(); }
    void resetProblemCounts() { problemLines_.reset(); }

    bool verbose = true;
    bool problemsReported = false;
    // Set when the window system asked the program to quit while a message was shown: the
    // request is kept for the action loop, which honours it when the action has finished.
    bool quitRequested = false;

private:
    void appendToWindow(const std::string& text);

    UserInterface& ui_;
    std::FILE* file_ = nullptr;
    ProblemLineCounter problemLines_;
};

}  // namespace pondrel
