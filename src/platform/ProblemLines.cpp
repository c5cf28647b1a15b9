/*
 * Sorts message lines by the word they start with, keeps a tally of the problem ones, and words
 * the texts for progress and totals. Text passed to add is split at its line breaks; count gets
 * the start of each line and asks lineKindOf for its kind. Between calls atLineStart_ remembers
 * whether the last piece left a line open.
 */
#include "platform/ProblemLines.h"

namespace pondrel {

LineKind lineKindOf(std::string_view line)
{
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return LineKind::Plain;
    // Only spaces count as indent, and letter case matters: "  ERROR: x" is an Error, "error: x"
    // is Plain.
    const std::string_view text = line.substr(start);
    // "FATAL ERROR" first: it also holds "ERROR", but not at its start.
    if (text.starts_with("FATAL ERROR"))
        return LineKind::FatalError;
    if (text.starts_with("ERROR"))
        return LineKind::Error;
    if (text.starts_with("WARNING"))
        return LineKind::Warning;
    if (text.starts_with("NOTE"))
        return LineKind::Note;
    return LineKind::Plain;
}

void ProblemLineCounter::add(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // With "WARNING: a" then ", b\n", the first piece is counted and leaves the line open, so
        // the second is only searched for its line break.
        if (atLineStart_)
            count(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) {
            atLineStart_ = false;
            return;
        }
        atLineStart_ = true;
        at = end + 1;
    }
}

void ProblemLineCounter::count(std::string_view lineStart)
{
    switch (lineKindOf(lineStart)) {
    case LineKind::FatalError: ++counts_.fatalErrors; break;
    case LineKind::Error: ++counts_.errors; break;
    case LineKind::Warning: ++counts_.warnings; break;
    case LineKind::Note: ++counts_.notes; break;
    case LineKind::Plain: break;
    }
}

std::string progressText(const Progress& progress)
{
    if (progress.total == 0)
        return progress.phase;
    return progress.phase + ": " + std::to_string(progress.done) + " of " + std::to_string(progress.total);
}

std::string problemCountsText(const ProblemCounts& counts)
{
    return "Problems reported: " + std::to_string(counts.fatalErrors) + " FATAL ERROR, " + std::to_string(counts.errors) + " ERROR, " + std::to_string(counts.warnings) + " WARNING, " +
           std::to_string(counts.notes) + " NOTE";
}

}  // namespace pondrel
