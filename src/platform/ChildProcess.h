#pragma once
// A wall around a risky piece of work (a reader of untrusted files through a library that was not
// written for them): it runs in a child process, so that a fault it makes costs its input, not
// the program.
//
// The work is a job: a plain function and the bytes of its arguments. A function, not a closure,
// because the child may be forked from the reading host (ReadingHost.h) rather than from this
// process: the host is a fork of this program made at its start, so the function has the same
// address there, while anything a closure would point to lives only here. When no host runs (or
// it cannot be reached) the child is a fork of this process, as in pondrel-cli and the tests.
//
// The child gets limits on its address space and its processor time, and the caller kills it when
// it has not finished within a wall-clock time. It hands its results back through a pipe whose
// reading end the caller holds; the caller takes at most a given number of bytes, which it must
// treat as untrusted. The child ends with _exit: it never runs the exit handlers of the process it
// was forked from, and it never flushes the copies of the stdio buffers it was born with (its
// standard output and error go to /dev/null, so nothing it prints can flush them either). Anything
// the child would log must travel through the pipe: the child never writes to the MessageLog.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pondrel {

struct ChildLimits {
    // Address space the child may map beyond the process it is forked from (the reading host, or
    // this process). Not applied in builds with AddressSanitizer, which maps terabytes of shadow.
    std::uint64_t extraMemoryBytes = std::uint64_t{2} << 30;
    unsigned cpuSeconds = 30;                      // processor time of the child
    std::chrono::milliseconds wallClock{60'000};   // from the request to the child's end
    std::size_t maxOutputBytes = std::size_t{1} << 30;
};

// The child's end of the pipe.
class ChildPipe {
public:
    explicit ChildPipe(int fd) : fd_(fd) {}
    // Writes all the bytes; false when the parent no longer reads.
    bool send(std::span<const std::uint8_t> bytes);

private:
    int fd_;
};

// The work of a child: reads its arguments, sends its results through the pipe and says whether
// it succeeded. It may run in a process that has none of this process's memory beyond what was
// there at the program's start, so all it needs must be in `arguments` (a function pointer among
// them is fine: the program's code is at the same place in every fork of it).
using ChildJob = bool (*)(std::span<const std::uint8_t> arguments, ChildPipe& pipe);

enum class ChildEnd {
    Finished,        // the work returned true and the child exited normally
    WorkFailed,      // the work returned false
    OutOfMemory,     // an allocation of the work failed
    Killed,          // a signal ended the child (a crash, or a limit of the system)
    OutOfCpuTime,    // the processor-time limit ended it
    TimedOut,        // the wall-clock time ran out; the parent killed it
    TooMuchOutput,   // it sent more than maxOutputBytes; the parent killed it
    NotStarted,      // no pipe or no process could be made
};

struct ChildResult {
    ChildEnd end = ChildEnd::NotStarted;
    int signal = 0;                   // for Killed
    std::vector<std::uint8_t> output;  // what the child sent (complete only when Finished)
};

// Runs `job` over `arguments` in a child process under `limits` and waits for it: a child of the
// reading host when one runs, else a fork of this process. What the job sends through the pipe
// comes back in `output`. The caller goes on whatever the child does.
ChildResult runJobInChild(ChildJob job, std::span<const std::uint8_t> arguments, const ChildLimits& limits);

// A few words on how a child that reads a file ended, for messages: "its reader was stopped by
// signal 11", ...; `workFailed` is said when the work itself returned false.
std::string describeChildEnd(const ChildResult& result, const ChildLimits& limits, const std::string& workFailed);

}  // namespace pondrel
