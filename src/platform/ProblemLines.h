#pragma once
// The kinds of lines the messages window shows: a problem line starts, after its indent, with
// "FATAL ERROR", "ERROR", "WARNING" or "NOTE". The window colours them; at the end of an action
// it shows how many of each came. Also the one-line texts of an action's progress and counts.

#include <string>
#include <string_view>

#include "platform/UserInterface.h"

namespace pondrel {

enum class LineKind { Plain, FatalError, Error, Warning, Note };

// The kind of one line of the messages window (its text without the line end).
LineKind lineKindOf(std::string_view line);

// Counts the problem lines of text that arrives in pieces: a line may be logged in several
// messages ("      WARNING: could not find ...", ", texture set to empty", ".\n"); its kind is
// decided by the piece that starts it.
class ProblemLineCounter {
public:
    void add(std::string_view text);
    const ProblemCounts& counts() const { return counts_; }
    void reset() { counts_ = {}; }

private:
    void count(std::string_view lineStart);

    ProblemCounts counts_;
    bool atLineStart_ = true;
};

// "Loading models: 12 of 3000", or the phase alone when it counts nothing.
std::string progressText(const Progress& progress);
// "Problems reported: 0 FATAL ERROR, 1 ERROR, 2 WARNING, 0 NOTE"
std::string problemCountsText(const ProblemCounts& counts);

}  // namespace pondrel
