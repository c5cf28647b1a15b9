#include "platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildWork.h"

#if defined(__SANITIZE_ADDRESS__)
#define PONDREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PONDREL_ADDRESS_SANITIZER 1
#endif
#endif

namespace pondrel {
namespace childwork {
namespace {

// Exit statuses of the child.
constexpr int kStatusFinished = 0;
constexpr int kStatusWorkFailed = 1;
constexpr int kStatusOutOfMemory = 2;
constexpr int kStatusException = 3;

#ifndef PONDREL_ADDRESS_SANITIZER
// The address space this process has mapped now, in bytes; 0 when it cannot be told.
std::uint64_t mappedBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    unsigned long long pages = 0;
    const int got = std::fscanf(statm, "%llu", &pages);
    std::fclose(statm);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return got == 1 && pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}
#endif

void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

// In the child, before the work: limits, default signal handling (a handler this process
// installed must not run in the child) and no core files.
void prepareChild(const ChildLimits& limits)
{
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        close(devNull);
    }
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU, SIGPIPE, SIGTERM})
        std::signal(signal, SIG_DFL);
    setLimit(RLIMIT_CORE, 0, 0);
    setLimit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1);
#ifndef PONDREL_ADDRESS_SANITIZER
    if (const std::uint64_t mapped = mappedBytes(); mapped > 0)
        setLimit(RLIMIT_AS, mapped + limits.extraMemoryBytes, mapped + limits.extraMemoryBytes);
#endif
}

// Waits for the child's end until the deadline, then kills it. The status of its end.
int reap(pid_t pid, Clock::time_point deadline, bool& killed)
{
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return status;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            killed = true;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        usleep(1000);
    }
}

}  // namespace

bool makeOutputPipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // A larger pipe lets the child write whole meshes without waiting for the parent (Linux allows
    // 1 MiB to anyone; when refused, the pipe keeps its 64 KiB).
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    return true;
}

[[noreturn]] void runJob(int pipeFd, ChildJob job, std::span<const std::uint8_t> arguments, const ChildLimits& limits)
{
    prepareChild(limits);
    int status = kStatusWorkFailed;
    try {
        ChildPipe pipe(pipeFd);
        status = job(arguments, pipe) ? kStatusFinished : kStatusWorkFailed;
    } catch (const std::bad_alloc&) {
        status = kStatusOutOfMemory;
    } catch (...) {
        status = kStatusException;
    }
    _exit(status);
}

ChildEnd collectOutput(int fd, Clock::time_point deadline, std::size_t maxBytes, std::vector<std::uint8_t>& output)
{
    // Not cleared: a read touches only the pages it fills. Clearing a megabyte for every child
    // wrote to pages the parent still shares with the child it has just forked, and each such
    // write copies a page: that cost more than reading a small model.
    constexpr std::size_t kBlock = 1 << 20;
    const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return ChildEnd::TimedOut;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 1'000'000)));
        if (ready <= 0)
            continue;  // a signal or the time: checked again above
        const ssize_t got = read(fd, block.get(), kBlock);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return ChildEnd::Finished;  // closed: how the child ended is told by its status
        if (static_cast<std::size_t>(got) > maxBytes - output.size())
            return ChildEnd::TooMuchOutput;
        output.insert(output.end(), block.get(), block.get() + got);
    }
}

ChildEnd childEnd(ChildEnd reading, bool killedAtDeadline, int status, int& signal)
{
    if (reading != ChildEnd::Finished)
        return reading;
    if (killedAtDeadline)
        return ChildEnd::TimedOut;
    if (WIFSIGNALED(status)) {
        signal = WTERMSIG(status);
        return signal == SIGXCPU ? ChildEnd::OutOfCpuTime : ChildEnd::Killed;
    }
    switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
    case kStatusFinished: return ChildEnd::Finished;
    case kStatusWorkFailed: return ChildEnd::WorkFailed;
    case kStatusOutOfMemory: return ChildEnd::OutOfMemory;
    default: return ChildEnd::WorkFailed;
    }
}

namespace {

// The job in a fork of this process.
ChildResult runJobInFork(ChildJob job, std::span<const std::uint8_t> arguments, const ChildLimits& limits)
{
    ChildResult result;
    int fds[2];
    if (!makeOutputPipe(fds))
        return result;
    const auto deadline = Clock::now() + limits.wallClock;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        leaveReadingHost();
        runJob(fds[1], job, arguments, limits);
    }
    close(fds[1]);
    const ChildEnd reading = collectOutput(fds[0], deadline, limits.maxOutputBytes, result.output);
    close(fds[0]);
    if (reading != ChildEnd::Finished)
        kill(pid, SIGKILL);
    bool killed = false;
    const int status = reap(pid, deadline, killed);
    result.end = childEnd(reading, killed, status, result.signal);
    return result;
}

}  // namespace
}  // namespace childwork

bool ChildPipe::send(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

ChildResult runJobInChild(ChildJob job, std::span<const std::uint8_t> arguments, const ChildLimits& limits)
{
    if (std::optional<ChildResult> result = childwork::runJobInReadingHost(job, arguments, limits))
        return std::move(*result);
    return childwork::runJobInFork(job, arguments, limits);
}

std::string describeChildEnd(const ChildResult& result, const ChildLimits& limits, const std::string& workFailed)
{
    switch (result.end) {
    case ChildEnd::Finished: return "it finished";
    case ChildEnd::WorkFailed: return workFailed;
    case ChildEnd::OutOfMemory: return "its reader ran out of memory";
    case ChildEnd::Killed: return "its reader was stopped by signal " + std::to_string(result.signal);
    case ChildEnd::OutOfCpuTime:
        return "its reader ran out of processor time (" + std::to_string(limits.cpuSeconds) + " s)";
    case ChildEnd::TimedOut: {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(limits.wallClock.count()) / 1000.0);
        return std::string("its reader did not finish within ") + seconds + " s";
    }
    case ChildEnd::TooMuchOutput: return "its reader sent more than " + std::to_string(limits.maxOutputBytes) + " bytes";
    case ChildEnd::NotStarted: return "no process could be started to read it";
    }
    return "";
}

}  // namespace pondrel
