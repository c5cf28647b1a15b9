// A piece of work in a child process: how each way of ending is told apart, and the limits it runs
// under, alike whether the child is a fork of this process or a child of the reading host; that
// the parent goes on after any of them; and that jobs fork this process again when the host is
// gone.
//
// Each ending is told by what the child reports (its exit status, the signal that ended it, the
// limit it reached), never by how fast it gets there: the wall-clock limit of every case is far
// beyond what a loaded machine needs, except in the cases of a child that never ends, which run
// out of any wall-clock time however fast the machine is.

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/ReadingHost.h"
#include "support/ChildLimits.h"

namespace pondrel {
namespace {

using namespace test;

struct ChildCase {
    const char* label;
    ChildJob job;
    void (*adjust)(ChildLimits&);
    ChildEnd end;
    const char* described;
};

void PrintTo(const ChildCase& c, std::ostream* os) { *os << c.label; }

// Where the child is forked from.
enum class Way { Fork, ReadingHost };

void PrintTo(Way way, std::ostream* os) { *os << (way == Way::Fork ? "a fork of this process" : "the reading host"); }

// The arguments every job of the table is given; the job that finishes sends them back.
std::vector<std::uint8_t> jobArguments() { return std::vector<std::uint8_t>(100000, 7); }

// The process the child was forked from, as the child sees it.
bool sendParent(std::span<const std::uint8_t>, ChildPipe& pipe)
{
    const pid_t parent = getppid();
    return pipe.send({reinterpret_cast<const std::uint8_t*>(&parent), sizeof parent});
}

pid_t parentOfAChild()
{
    const ChildResult result = runJobInChild(sendParent, {}, testLimits());
    EXPECT_EQ(result.end, ChildEnd::Finished);
    pid_t parent = 0;
    if (result.output.size() == sizeof parent)
        std::memcpy(&parent, result.output.data(), sizeof parent);
    return parent;
}

class ChildEnding : public ::testing::TestWithParam<std::tuple<ChildCase, Way>> {
protected:
    void SetUp() override
    {
        if (std::get<Way>(GetParam()) == Way::ReadingHost) {
            ASSERT_TRUE(startReadingHost());
        }
    }
    void TearDown() override { stopReadingHost(); }
};

TEST_P(ChildEnding, IsToldApart)
{
    const auto& [row, way] = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space up front, so an address-space limit
    // cannot be tried under it.
    if (row.end == ChildEnd::OutOfMemory)
        GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
#endif
    ChildLimits limits = testLimits();
    if (row.adjust)
        row.adjust(limits);
    const ChildResult result = runJobInChild(row.job, jobArguments(), limits);
    EXPECT_EQ(result.end, row.end);
    EXPECT_EQ(describeChildEnd(result, limits, "the work failed"), row.described);
    if (row.end == ChildEnd::Finished) {
        EXPECT_EQ(result.output, jobArguments());
    }
    // The parent goes on: a second child runs as if nothing had happened, forked where the first
    // one was.
    EXPECT_EQ(parentOfAChild() == getpid(), way == Way::Fork);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChildEnding,
    ::testing::Combine(
        ::testing::Values(
            ChildCase{"Finishes",
                      [](std::span<const std::uint8_t> arguments, ChildPipe& pipe) { return pipe.send(arguments); },
                      nullptr, ChildEnd::Finished, "it finished"},
            ChildCase{"WorkFails", [](std::span<const std::uint8_t>, ChildPipe&) { return false; }, nullptr,
                      ChildEnd::WorkFailed, "the work failed"},
            ChildCase{"Crashes",
                      [](std::span<const std::uint8_t>, ChildPipe&) {
                          std::raise(SIGSEGV);
                          return true;
                      },
                      nullptr, ChildEnd::Killed, "its reader was stopped by signal 11"},
            ChildCase{"Aborts", [](std::span<const std::uint8_t>, ChildPipe&) -> bool { std::abort(); }, nullptr,
                      ChildEnd::Killed, "its reader was stopped by signal 6"},
            ChildCase{"Hangs",
                      [](std::span<const std::uint8_t>, ChildPipe&) {
                          for (;;)
                              pause();
                          return true;
                      },
                      shortWallClock, ChildEnd::TimedOut, "its reader did not finish within 0.3 s"},
            // Told by the signal of the processor-time limit, SIGXCPU; the wall clock never runs
            // out first, however slowly the machine hands out that one second.
            ChildCase{"SpinsPastItsProcessorTime",
                      [](std::span<const std::uint8_t>, ChildPipe&) {
                          volatile unsigned long turns = 0;
                          for (;;)
                              turns = turns + 1;
                          return true;
                      },
                      nullptr, ChildEnd::OutOfCpuTime, "its reader ran out of processor time (1 s)"},
            // Told by the exit status of a failed allocation. The blocks are never touched: the
            // address-space limit refuses them however long it takes to get there.
            ChildCase{"RunsOutOfMemory",
                      [](std::span<const std::uint8_t>, ChildPipe&) {
                          std::vector<std::unique_ptr<char[]>> blocks;
                          for (int i = 0; i < 64; ++i)  // 1 GiB of address space at most, should the limit not hold
                              blocks.push_back(std::make_unique_for_overwrite<char[]>(16u << 20));
                          return true;
                      },
                      nullptr, ChildEnd::OutOfMemory, "its reader ran out of memory"},
            ChildCase{"SendsTooMuch",
                      [](std::span<const std::uint8_t>, ChildPipe& pipe) {
                          return pipe.send(std::vector<std::uint8_t>(2u << 20, 1));
                      },
                      nullptr, ChildEnd::TooMuchOutput, "its reader sent more than 1048576 bytes"}),
        ::testing::Values(Way::Fork, Way::ReadingHost)),
    [](const ::testing::TestParamInfo<std::tuple<ChildCase, Way>>& row) {
        return std::string(std::get<ChildCase>(row.param).label) +
               (std::get<Way>(row.param) == Way::Fork ? "InAFork" : "InTheReadingHost");
    });

// The limits a child runs under, as it reads them itself: the processor time, no core file, the
// address space. Told by the values, not by how long a child that spins takes to be stopped.
bool sendLimits(std::span<const std::uint8_t>, ChildPipe& pipe)
{
    std::array<rlimit, 3> limits{};
    getrlimit(RLIMIT_CPU, &limits[0]);
    getrlimit(RLIMIT_CORE, &limits[1]);
    getrlimit(RLIMIT_AS, &limits[2]);
    return pipe.send({reinterpret_cast<const std::uint8_t*>(limits.data()), sizeof limits});
}

class ChildLimitsOf : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override
    {
        if (GetParam() == Way::ReadingHost) {
            ASSERT_TRUE(startReadingHost());
        }
    }
    void TearDown() override { stopReadingHost(); }
};

TEST_P(ChildLimitsOf, AreThoseOfItsJob)
{
    const ChildLimits given = testLimits();
    const ChildResult result = runJobInChild(sendLimits, {}, given);
    ASSERT_EQ(result.end, ChildEnd::Finished);
    std::array<rlimit, 3> limits{};
    ASSERT_EQ(result.output.size(), sizeof limits);
    std::memcpy(limits.data(), result.output.data(), sizeof limits);
    EXPECT_EQ(limits[0].rlim_cur, rlim_t{given.cpuSeconds});
    EXPECT_EQ(limits[0].rlim_max, rlim_t{given.cpuSeconds} + 1);
    EXPECT_EQ(limits[1].rlim_max, rlim_t{0});
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_NE(limits[2].rlim_cur, RLIM_INFINITY);
    EXPECT_GE(limits[2].rlim_cur, given.extraMemoryBytes);
#endif
    EXPECT_EQ(parentOfAChild() == getpid(), GetParam() == Way::Fork);
}

INSTANTIATE_TEST_SUITE_P(Ways, ChildLimitsOf, ::testing::Values(Way::Fork, Way::ReadingHost),
                         [](const ::testing::TestParamInfo<Way>& way) {
                             return std::string(way.param == Way::Fork ? "InAFork" : "InTheReadingHost");
                         });

// A host that has died is left behind without a word: the next children are forked from this
// process, and a host started again serves them again.
TEST(ReadingHostTest, WhenItIsGoneChildrenAreForkedFromThisProcess)
{
    ASSERT_TRUE(startReadingHost());
    const pid_t host = parentOfAChild();
    ASSERT_NE(host, getpid());
    ASSERT_EQ(kill(host, SIGKILL), 0);
    EXPECT_EQ(parentOfAChild(), getpid());
    EXPECT_EQ(parentOfAChild(), getpid());
    ASSERT_TRUE(startReadingHost());
    EXPECT_NE(parentOfAChild(), getpid());
    stopReadingHost();
}

// The host ends with the program that started it, which need not stop it: here a fork of this
// process starts one, tells its pid and ends.
TEST(ReadingHostTest, EndsWithTheProgram)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        close(fds[0]);
        const pid_t host = startReadingHost() ? parentOfAChild() : 0;
        const bool told = write(fds[1], &host, sizeof host) == static_cast<ssize_t>(sizeof host);
        _exit(told ? 0 : 1);
    }
    close(fds[1]);
    pid_t host = 0;
    const bool read = ::read(fds[0], &host, sizeof host) == static_cast<ssize_t>(sizeof host);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_TRUE(read);
    ASSERT_GT(host, 0);
    ASSERT_NE(host, program);
    // Readable once the host has ended (or gone already, when it cannot be opened). Called through
    // syscall: the C library's declaration of pidfd_open cannot be linked from C++ here.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, host, 0));
    if (ended >= 0) {
        pollfd wait{ended, POLLIN, 0};
        EXPECT_EQ(poll(&wait, 1, -1), 1);
        close(ended);
    }
}

// The child ends with _exit: the copy of a stdio buffer it was born with is never written out, so
// text this process has not flushed yet reaches its file once.
TEST(ChildProcessTest, NeverFlushesTheParentsBuffers)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("parent", file);
    const ChildResult result = runJobInChild(
        [](std::span<const std::uint8_t>, ChildPipe&) {
            std::printf("child output goes nowhere\n");
            return true;
        },
        {}, testLimits());
    EXPECT_EQ(result.end, ChildEnd::Finished);
    std::fflush(file);
    std::rewind(file);
    char text[32] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(text, got), "parent");
}

}  // namespace
}  // namespace pondrel
