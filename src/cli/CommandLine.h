#pragma once
// How pondrel-cli answers a command line it cannot run: one line on standard error that names the
// word at fault and the problem, and exit status 2 (kUsageError); `--help` prints the help, whose
// footers list the exit statuses, with status 0.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

namespace pondrel {

// The exit status of a command line that cannot be run: an unknown subcommand, a missing or
// unexpected argument, a value of the wrong form.
constexpr int kUsageError = 2;

// Parses the command line into `app`. Nothing when it can be run; otherwise the exit status, the
// help (on `out`) or the problem's line (on `err`) already printed.
std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv, std::FILE* out,
                                    std::FILE* err);

// "1 page", "2 pages": a count and its noun, in the singular for one.
std::string countOf(std::size_t count, const std::string& singular, const std::string& plural);

}  // namespace pondrel
