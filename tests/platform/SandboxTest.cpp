// The wall around a child's work (platform/Sandbox.h), alike whether the child is a fork of this
// process or a child of the reading host: the calls a hostile input could make a reader try end
// the child; it keeps no file of its program; the kernel shows it under no_new_privs and a seccomp
// filter; and it dies with its program, so the lock the program held is free at once.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/ReadingHost.h"
#include "support/ChildLimits.h"
#include "support/Files.h"

namespace pondrel {
namespace {

using namespace test;
using namespace std::chrono_literals;

enum class Way { Fork, ReadingHost };

class SandboxTest : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override
    {
        if (GetParam() == Way::ReadingHost) {
            ASSERT_TRUE(startReadingHost());
        }
    }
    void TearDown() override { stopReadingHost(); }
};

std::string wayName(Way way) { return way == Way::Fork ? "InAFork" : "InTheReadingHost"; }

// ---- what a reader may not do ----

struct CallCase {
    const char* label;
    ChildFiles files;
    ChildJob job;
    ChildEnd end;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.label; }

bool sendOne(ChildPipe& pipe)
{
    const std::uint8_t one = 1;
    return pipe.send({&one, 1});
}

class ForbiddenCall : public ::testing::TestWithParam<std::tuple<CallCase, Way>> {
protected:
    void SetUp() override
    {
        if (std::get<Way>(GetParam()) == Way::ReadingHost) {
            ASSERT_TRUE(startReadingHost());
        }
    }
    void TearDown() override { stopReadingHost(); }
};

// Each job returns true (and the child finishes) only when the call it tries went through. Its
// arguments are the path of a file that is not there, in a folder of the test's own.
TEST_P(ForbiddenCall, EndsTheChild)
{
    const CallCase& row = std::get<CallCase>(GetParam());
    ChildLimits limits = testLimits();
    limits.files = row.files;
    TemporaryFolder dir;
    const std::string made = (dir.path() / "made").string();
    const std::vector<std::uint8_t> path(made.begin(), made.end() + 1);
    const ChildResult result = runJobInChild(row.job, path, limits);
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_EQ(result.end, row.end) << describeChildEnd(result, limits, "the call failed");
    if (row.end == ChildEnd::ForbiddenCall) {
        EXPECT_EQ(describeChildEnd(result, limits, ""), "its reader made a system call that its sandbox forbids");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForbiddenCall,
    ::testing::Combine(
        ::testing::Values(
            CallCase{"ReadingAFileWhereFilesMayBeRead", ChildFiles::ReadOnly,
                     [](std::span<const std::uint8_t>, ChildPipe& pipe) {
                         const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
                         return fd >= 0 && ::close(fd) == 0 && sendOne(pipe);
                     },
                     ChildEnd::Finished},
            CallCase{"ReadingAFileWhereNoneMayBeOpened", ChildFiles::None,
                     [](std::span<const std::uint8_t>, ChildPipe&) { return ::open("/proc/self/status", O_RDONLY) >= 0; },
                     ChildEnd::ForbiddenCall},
            CallCase{"OpeningAFileToWrite", ChildFiles::ReadOnly,
                     [](std::span<const std::uint8_t>, ChildPipe&) { return ::open("/dev/null", O_WRONLY) >= 0; },
                     ChildEnd::ForbiddenCall},
            CallCase{"MakingAFile", ChildFiles::ReadOnly,
                     [](std::span<const std::uint8_t> path, ChildPipe&) {
                         return ::open(reinterpret_cast<const char*>(path.data()), O_RDONLY | O_CREAT, 0600) >= 0;
                     },
                     ChildEnd::ForbiddenCall},
            CallCase{"StartingAProgram", ChildFiles::ReadOnly,
                     [](std::span<const std::uint8_t>, ChildPipe&) {
                         char* const arguments[] = {const_cast<char*>("true"), nullptr};
                         ::execv("/bin/true", arguments);
                         return false;
                     },
                     ChildEnd::ForbiddenCall},
            CallCase{"MakingASocket", ChildFiles::ReadOnly,
                     [](std::span<const std::uint8_t>, ChildPipe&) { return ::socket(AF_INET, SOCK_STREAM, 0) >= 0; },
                     ChildEnd::ForbiddenCall},
            CallCase{"MakingAProcess", ChildFiles::None,
                     [](std::span<const std::uint8_t>, ChildPipe&) {
                         const pid_t pid = ::fork();
                         if (pid == 0)
                             ::_exit(0);
                         return pid > 0;
                     },
                     ChildEnd::ForbiddenCall},
            CallCase{"SignallingItsParent", ChildFiles::None,
                     [](std::span<const std::uint8_t>, ChildPipe&) { return ::kill(::getppid(), 0) == 0; },
                     ChildEnd::ForbiddenCall},
            CallCase{"BeingTraced", ChildFiles::None,
                     [](std::span<const std::uint8_t>, ChildPipe&) { return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0; },
                     ChildEnd::ForbiddenCall}),
        ::testing::Values(Way::Fork, Way::ReadingHost)),
    [](const ::testing::TestParamInfo<std::tuple<CallCase, Way>>& row) {
        return std::string(std::get<CallCase>(row.param).label) + wayName(std::get<Way>(row.param));
    });

// ---- what it keeps ----

// A file this process has open is not open in the child, and the child's standard input is
// /dev/null: reading it ends at once instead of waiting on the terminal or the pipe of whoever
// started the program.
TEST_P(SandboxTest, KeepsNoFileOfItsProgram)
{
    TemporaryFolder dir;
    const int mine = ::open((dir.path() / "mine").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(mine, 0);
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const int savedInput = ::dup(STDIN_FILENO);
    ::dup2(in[0], STDIN_FILENO);  // a standard input that never ends
    const std::vector<std::uint8_t> arguments(reinterpret_cast<const std::uint8_t*>(&mine),
                                              reinterpret_cast<const std::uint8_t*>(&mine) + sizeof mine);
    // A child that waited on its input would be stopped here, long after one that did not ended.
    ChildLimits limits = testLimits();
    limits.wallClock = std::chrono::seconds(20);
    const ChildResult result = runJobInChild(
        [](std::span<const std::uint8_t> argument, ChildPipe& pipe) {
            int fd = -1;
            std::memcpy(&fd, argument.data(), sizeof fd);
            char byte = 0;
            const std::uint8_t seen[2] = {static_cast<std::uint8_t>(::fcntl(fd, F_GETFD) == -1 && errno == EBADF),
                                          static_cast<std::uint8_t>(::read(STDIN_FILENO, &byte, 1) == 0)};
            return pipe.send(seen);
        },
        arguments, limits);
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    ::close(in[0]);
    ::close(in[1]);
    ::close(mine);
    ASSERT_EQ(result.end, ChildEnd::Finished);
    EXPECT_EQ(result.output, (std::vector<std::uint8_t>{1, 1}));
}

// ---- as the kernel shows it ----

// The value of `field` in /proc/PID/status ("" when there is none).
std::string statusField(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) {
            const auto value = line.find_first_not_of(" \t", field.size() + 1);
            return value == std::string::npos ? "" : line.substr(value);
        }
    return "";
}

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (statusField(std::stoi(name), "PPid") == std::to_string(parent))
            children.push_back(std::stoi(name));
    }
    return children;
}

// The job of the child that waits to be looked at.
bool waitForever(std::span<const std::uint8_t>, ChildPipe&)
{
    for (;;)
        ::pause();
}

// Whether the first child of `parent` that has entered its filter shows it, found within 20 s
// (a child that never enters one is never found).
std::optional<pid_t> filteredChildOf(pid_t parent)
{
    for (const auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        for (const pid_t child : childrenOf(parent))
            if (statusField(child, "Seccomp") == "2")
                return child;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

pid_t parentOfChildren(Way way)
{
    if (way == Way::Fork)
        return ::getpid();
    // The host is this process's own child; it has no other.
    const std::vector<pid_t> host = childrenOf(::getpid());
    return host.size() == 1 ? host.front() : -1;
}

TEST_P(SandboxTest, RunsUnderNoNewPrivsAndASeccompFilter)
{
    for (const ChildFiles files : {ChildFiles::None, ChildFiles::ReadOnly}) {
        const pid_t parent = parentOfChildren(GetParam());
        ASSERT_GT(parent, 0);
        ChildLimits limits = testLimits();
        limits.files = files;
        ChildResult result;
        std::thread waiting([&] { result = runJobInChild(waitForever, {}, limits); });
        const std::optional<pid_t> child = filteredChildOf(parent);
        if (child) {
            EXPECT_EQ(statusField(*child, "NoNewPrivs"), "1");
            EXPECT_EQ(statusField(*child, "Seccomp"), "2");
            ::kill(*child, SIGKILL);
        } else {
            ADD_FAILURE() << "no child under a seccomp filter was found";
            for (const pid_t other : childrenOf(parent))
                if (other != parent)
                    ::kill(other, SIGKILL);
        }
        waiting.join();
        EXPECT_EQ(result.end, ChildEnd::Killed);
    }
}

// ---- with its program ----

// A program that holds a lock and waits for a child which never ends is killed: the child goes
// with it and the lock is free at once, whatever the child was doing.
TEST_P(SandboxTest, DiesWithItsProgramAndHoldsNoLock)
{
    TemporaryFolder dir;
    const std::filesystem::path lockFile = dir.path() / "level.pondrel-lock";
    const Way way = GetParam();
    stopReadingHost();  // the program below starts its own
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        if (way == Way::ReadingHost && !startReadingHost())
            ::_exit(1);
        const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
            ::_exit(1);
        ChildLimits limits = testLimits();
        (void)runJobInChild(waitForever, {}, limits);
        ::_exit(0);
    }
    // The child's parent is the program, or the program's host.
    std::optional<pid_t> child;
    for (const auto until = std::chrono::steady_clock::now() + 20s; !child && std::chrono::steady_clock::now() < until;) {
        for (const pid_t direct : childrenOf(program)) {
            if (way == Way::Fork && statusField(direct, "Seccomp") == "2")
                child = direct;
            if (way == Way::ReadingHost)
                child = filteredChildOf(direct);
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(child.has_value()) << "the program's reader never started";
    ASSERT_EQ(::kill(program, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);

    const int lock = ::open(lockFile.c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    bool taken = false;
    for (const auto until = std::chrono::steady_clock::now() + 1s; !taken && std::chrono::steady_clock::now() < until;) {
        taken = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
        if (!taken)
            std::this_thread::sleep_for(10ms);
    }
    ::close(lock);
    EXPECT_TRUE(taken) << "the lock was still held a second after its program was killed";
    bool gone = false;
    for (const auto until = std::chrono::steady_clock::now() + 1s; !gone && std::chrono::steady_clock::now() < until;) {
        gone = statusField(*child, "State").empty() || statusField(*child, "State").starts_with("Z");
        if (!gone)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << "the reader outlived its program";
    if (!gone)
        ::kill(*child, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Ways, SandboxTest, ::testing::Values(Way::Fork, Way::ReadingHost),
                         [](const ::testing::TestParamInfo<Way>& row) { return wayName(row.param); });

}  // namespace
}  // namespace pondrel
