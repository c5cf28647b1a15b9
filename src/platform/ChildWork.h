#pragma once
// The pieces of a child's work that a fork of this process (ChildProcess.cpp) and a child of the
// reading host (ReadingHost.cpp) share: the child's side (limits, then the job, then _exit with a
// status that tells how it went) and the parent's (the output, and the end told from the status).
// Only those two files use them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/ChildProcess.h"

namespace pondrel::childwork {

using Clock = std::chrono::steady_clock;

// A pipe for the child's output, closed on exec: fds[0] to read, fds[1] to write. False when the
// system has none to give.
bool makeOutputPipe(int fds[2]);

// In a freshly forked child: its standard output and error to /dev/null, default handling of the
// signals a handler of the program may have taken, no core files, the limits of `limits` (the
// address space counted from the size of the process just forked), then the job. Ends the
// process with an exit status that childEnd tells apart.
[[noreturn]] void runJob(int pipeFd, ChildJob job, std::span<const std::uint8_t> arguments, const ChildLimits& limits);

// Reads what the child sends until it closes the pipe (Finished), the time runs out (TimedOut) or
// it sends more than `maxBytes` (TooMuchOutput).
ChildEnd collectOutput(int fd, Clock::time_point deadline, std::size_t maxBytes, std::vector<std::uint8_t>& output);

// How a child ended: from how the reading of its output ended, whether it was killed when the
// deadline came after its output had ended, and its wait status.
ChildEnd childEnd(ChildEnd reading, bool killedAtDeadline, int status, int& signal);

// The job run by a child of the reading host; nothing when there is no host or it cannot be
// reached, and the job is then to be run by a fork of this process.
std::optional<ChildResult> runJobInReadingHost(ChildJob job, std::span<const std::uint8_t> arguments,
                                               const ChildLimits& limits);

// In a fork of this process: lets go of its end of the socket to the reading host, which only
// this process talks to.
void leaveReadingHost();

}  // namespace pondrel::childwork
