#include "platform/ReadingHost.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildWork.h"

namespace pondrel {
namespace {

using childwork::Clock;

// Both ends of the socket are this program, so its messages are plain structs (without padding,
// so that no byte of them is left unset).
struct JobRequest {
    ChildJob job;
    std::uint64_t extraMemoryBytes;
    std::uint64_t cpuSeconds;
    std::uint64_t argumentBytes;  // follow the request
};
// The host's answers: the child's pid as soon as it is forked (-errno when it could not be), then
// its wait status once it has ended.
struct ChildStarted {
    std::int32_t pid;
};
struct ChildEnded {
    std::int32_t status;
};
// This process's answer to ChildEnded: it has the status, and will not signal the child again.
constexpr std::uint8_t kReleased = 1;

// How long the host may take over what it does at once: take a request, fork, report a child that
// was killed. Past it the host is taken for lost.
constexpr std::chrono::seconds kHostAnswers{10};

// This process's link to its host. Process-wide, as the host is: there is one per process,
// started by main. The mutex keeps one job at a time on the socket.
struct HostLink {
    std::mutex mutex;
    std::atomic<int> socket{-1};
    pid_t pid = -1;
};
constinit HostLink hostLink;

enum class Transfer { Done, TimedOut, Lost };

// Waits until `fd` is ready for `events` or, when there is one, the deadline has passed.
Transfer waitFor(int fd, short events, std::optional<Clock::time_point> deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                return Transfer::TimedOut;
            timeout = static_cast<int>(std::min<long long>(left.count(), 1'000'000));
        }
        pollfd wait{fd, events, 0};
        const int ready = poll(&wait, 1, timeout);
        if (ready > 0)
            return Transfer::Done;  // readiness, a hang-up or an error: the next call tells which
        if (ready < 0 && errno != EINTR)
            return Transfer::Lost;
    }
}

// Sends all of `bytes`, with `attached` (when not -1) passed along with the first of them.
Transfer sendAll(int socket, std::span<const std::uint8_t> bytes, int attached,
                 std::optional<Clock::time_point> deadline)
{
    while (!bytes.empty()) {
        iovec part{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (attached >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &attached, sizeof(int));
        }
        const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno == EAGAIN) {
            if (const Transfer ready = waitFor(socket, POLLOUT, deadline); ready != Transfer::Done)
                return ready;
            continue;
        }
        if (sent <= 0)
            return Transfer::Lost;
        attached = -1;
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return Transfer::Done;
}

// Receives exactly `bytes.size()` bytes; a file passed along with them goes to `attached`.
Transfer receiveAll(int socket, std::span<std::uint8_t> bytes, int* attached,
                    std::optional<Clock::time_point> deadline)
{
    while (!bytes.empty()) {
        iovec part{bytes.data(), bytes.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN) {
            if (const Transfer ready = waitFor(socket, POLLIN, deadline); ready != Transfer::Done)
                return ready;
            continue;
        }
        if (got <= 0)
            return Transfer::Lost;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
            if (attached != nullptr && *attached < 0)
                *attached = fd;
            else
                close(fd);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
    return Transfer::Done;
}

template <class Message>
Transfer sendMessage(int socket, const Message& value, std::optional<Clock::time_point> deadline, int attached = -1)
{
    return sendAll(socket, {reinterpret_cast<const std::uint8_t*>(&value), sizeof value}, attached, deadline);
}

template <class Message>
Transfer receiveMessage(int socket, Message& value, std::optional<Clock::time_point> deadline, int* attached = nullptr)
{
    return receiveAll(socket, {reinterpret_cast<std::uint8_t*>(&value), sizeof value}, attached, deadline);
}

// ---- the host ----

// Waits for the end of the child `pid` without reaping it, so that its pid stays its own until
// the program has its status. The child's wait status.
int waitForEnd(pid_t pid)
{
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR)
            return W_EXITCODE(0, SIGKILL);  // cannot happen to a child not yet reaped
    }
    return info.si_code == CLD_EXITED ? W_EXITCODE(info.si_status, 0) : W_EXITCODE(0, info.si_status);
}

void reap(pid_t pid)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A child of the host, just forked: it leaves the socket to the host, dies with the host, then
// runs the job as a child forked from the program would.
[[noreturn]] void runJobForHost(int socket, pid_t host, int pipeFd, const JobRequest& request,
                                std::span<const std::uint8_t> arguments)
{
    close(socket);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != host)
        _exit(1);  // the host is gone already: nobody would report this child's end
    ChildLimits limits;
    limits.extraMemoryBytes = request.extraMemoryBytes;
    limits.cpuSeconds = static_cast<unsigned>(request.cpuSeconds);
    childwork::runJob(pipeFd, request.job, arguments, limits);
}

// The host's life: a job at a time, until the program closes the socket.
[[noreturn]] void serveJobs(int socket)
{
    const pid_t host = getpid();
    for (;;) {
        JobRequest request{};
        int pipeFd = -1;
        if (receiveMessage(socket, request, std::nullopt, &pipeFd) != Transfer::Done || pipeFd < 0)
            _exit(0);
        std::vector<std::uint8_t> arguments(request.argumentBytes);
        if (receiveAll(socket, arguments, nullptr, std::nullopt) != Transfer::Done)
            _exit(0);
        const pid_t pid = fork();
        if (pid == 0)
            runJobForHost(socket, host, pipeFd, request, arguments);
        const ChildStarted started{pid < 0 ? -errno : pid};
        close(pipeFd);
        std::vector<std::uint8_t>().swap(arguments);
        if (sendMessage(socket, started, std::nullopt) != Transfer::Done) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                reap(pid);
            }
            _exit(0);
        }
        if (pid < 0)
            continue;
        const ChildEnded ended{waitForEnd(pid)};
        std::uint8_t released = 0;
        const bool told = sendMessage(socket, ended, std::nullopt) == Transfer::Done &&
                          receiveMessage(socket, released, std::nullopt) == Transfer::Done;
        reap(pid);
        if (!told)
            _exit(0);
    }
}

// Every signal to its default action and none blocked: a handler the program installed before
// it started the host belongs to the program.
void defaultSignals()
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &byDefault, nullptr);  // refused for the few that the C library keeps
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The standard streams to /dev/null, every other file closed but the socket; the socket's new
// number. The socket is moved above the standard streams first: one of them may have been closed
// when the program started, and the socket may have taken its number.
int keepOnlySocket(int socket)
{
    const int kept = fcntl(socket, F_DUPFD_CLOEXEC, 3);
    if (kept < 0)
        _exit(0);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull >= 0) {
        for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(devNull, stream);
    }
    if (kept > 3)
        close_range(3, static_cast<unsigned>(kept) - 1, 0);
    close_range(static_cast<unsigned>(kept) + 1, ~0U, 0);
    return kept;
}

[[noreturn]] void becomeHost(int socket, pid_t program)
{
    // Should the program die without its socket being closed, the host goes with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program)
        _exit(0);
    prctl(PR_SET_NAME, "pondrel-host");
    // A job's arguments are as large as its model file. With the threshold fixed, every large
    // block is mapped for its job and handed back after it; the C library would otherwise raise
    // the threshold to the largest block freed and keep such blocks in its heap, and the host,
    // whose size each fork copies and each child's address-space limit counts from, would stay
    // as large as the largest file it was given.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    defaultSignals();
    serveJobs(keepOnlySocket(socket));
}

// The host failed or does not answer: it is ended, and jobs fork this process from now on.
void dropHost()
{
    close(hostLink.socket.exchange(-1));
    kill(hostLink.pid, SIGKILL);
    reap(hostLink.pid);
    hostLink.pid = -1;
}

}  // namespace

bool startReadingHost()
{
    const std::lock_guard lock(hostLink.mutex);
    if (hostLink.socket >= 0)
        return true;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    const pid_t program = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        becomeHost(ends[1], program);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    hostLink.pid = pid;
    hostLink.socket = ends[0];
    return true;
}

void stopReadingHost()
{
    const std::lock_guard lock(hostLink.mutex);
    if (hostLink.socket < 0)
        return;
    close(hostLink.socket.exchange(-1));  // the host sees the end of its socket and ends
    reap(hostLink.pid);
    hostLink.pid = -1;
}

namespace childwork {

std::optional<ChildResult> runJobInReadingHost(ChildJob job, std::span<const std::uint8_t> arguments,
                                               const ChildLimits& limits)
{
    std::unique_lock lock(hostLink.mutex, std::try_to_lock);
    if (!lock.owns_lock() || hostLink.socket < 0)
        return std::nullopt;
    const int socket = hostLink.socket;
    int fds[2];
    if (!makeOutputPipe(fds))
        return std::nullopt;
    const auto deadline = Clock::now() + limits.wallClock;
    const auto answers = Clock::now() + kHostAnswers;
    const JobRequest request{job, limits.extraMemoryBytes, limits.cpuSeconds, arguments.size()};
    const bool asked = sendMessage(socket, request, answers, fds[1]) == Transfer::Done &&
                       sendAll(socket, arguments, -1, answers) == Transfer::Done;
    close(fds[1]);
    ChildStarted started{-1};
    if (!asked || receiveMessage(socket, started, answers) != Transfer::Done) {
        close(fds[0]);
        dropHost();
        return std::nullopt;
    }
    if (started.pid <= 0) {
        close(fds[0]);
        return std::nullopt;  // the host could not fork; this process may still
    }

    ChildResult result;
    const ChildEnd reading = collectOutput(fds[0], deadline, limits.maxOutputBytes, result.output);
    close(fds[0]);
    if (reading != ChildEnd::Finished)
        kill(started.pid, SIGKILL);
    bool killed = false;
    ChildEnded ended{0};
    Transfer told = receiveMessage(socket, ended, deadline);
    if (told == Transfer::TimedOut) {
        kill(started.pid, SIGKILL);
        killed = true;
        told = receiveMessage(socket, ended, Clock::now() + kHostAnswers);
    }
    if (told != Transfer::Done || sendMessage(socket, kReleased, Clock::now() + kHostAnswers) != Transfer::Done)
        dropHost();
    // The host died before it told how a child that closed its pipe ended: the job runs again.
    if (told != Transfer::Done && reading == ChildEnd::Finished && !killed)
        return std::nullopt;
    result.end = childEnd(reading, killed, ended.status, result.signal);
    return result;
}

void leaveReadingHost()
{
    if (const int socket = hostLink.socket.load(); socket >= 0)
        close(socket);
}

}  // namespace childwork
}  // namespace pondrel
