#pragma once
// A wall around a risky piece of work (a reader of untrusted files through a library that was not
// written for them): it runs in a child process, so that a fault it makes costs its input, not
// the program.
//
// The child is a fork of this process. It gets limits on its address space and its processor
// time, and the parent kills it when it has not finished within a wall-clock time. It hands its
// results back through a pipe; the parent takes at most a given number of bytes, which the caller
// must treat as untrusted. The child ends with _exit: it never runs this process's exit handlers,
// and it never flushes the copies of the stdio buffers it was born with (its standard output and
// error go to /dev/null, so nothing it prints can flush them either). Anything the child would
// log must travel through the pipe: the child never writes to the MessageLog.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pondrel {

struct ChildLimits {
    // Address space the child may map beyond the copy of this process it starts as. Not applied in
    // builds with AddressSanitizer, which maps terabytes of shadow.
    std::uint64_t extraMemoryBytes = std::uint64_t{2} << 30;
    unsigned cpuSeconds = 30;                      // processor time of the child
    std::chrono::milliseconds wallClock{60'000};   // from the fork to the child's end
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

// Runs `work` in a child process under `limits` and waits for it. What the work sends through the
// pipe comes back in `output`. The parent goes on whatever the child does.
ChildResult runInChild(const std::function<bool(ChildPipe&)>& work, const ChildLimits& limits);

// A few words on how a child that reads a file ended, for messages: "its reader was stopped by
// signal 11", ...; `workFailed` is said when the work itself returned false.
std::string describeChildEnd(const ChildResult& result, const ChildLimits& limits, const std::string& workFailed);

}  // namespace pondrel
