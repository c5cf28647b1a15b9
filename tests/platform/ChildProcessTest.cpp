// A piece of work in a child process: how each way of ending is told apart, and that the parent
// goes on after any of them.
//
// Each ending is told by what the child reports (its exit status, the signal that ended it, the
// limit it reached), never by how fast it gets there: the wall-clock limit of every case is far
// beyond what a loaded machine needs, except in the cases of a child that never ends, which run
// out of any wall-clock time however fast the machine is.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/ChildProcess.h"
#include "support/ByLabel.h"
#include "support/ChildLimits.h"

namespace pondrel {
namespace {

using namespace test;

struct ChildCase {
    const char* label;
    std::function<bool(ChildPipe&)> work;
    std::function<void(ChildLimits&)> adjust;
    ChildEnd end;
    const char* described;
};

void PrintTo(const ChildCase& c, std::ostream* os) { *os << c.label; }

class ChildEnding : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ChildEnding, IsToldApart)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space up front, so an address-space limit
    // cannot be tried under it.
    if (GetParam().end == ChildEnd::OutOfMemory)
        GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
#endif
    ChildLimits limits = testLimits();
    if (GetParam().adjust)
        GetParam().adjust(limits);
    const ChildResult result = runInChild(GetParam().work, limits);
    EXPECT_EQ(result.end, GetParam().end);
    EXPECT_EQ(describeChildEnd(result, limits, "the work failed"), GetParam().described);
    // The parent goes on: a second child runs as if nothing had happened.
    const ChildResult next =
        runInChild([](ChildPipe& pipe) { return pipe.send(std::vector<std::uint8_t>{42}); }, testLimits());
    EXPECT_EQ(next.end, ChildEnd::Finished);
    EXPECT_EQ(next.output, (std::vector<std::uint8_t>{42}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChildEnding,
    ::testing::Values(
        ChildCase{"Finishes", [](ChildPipe& pipe) { return pipe.send(std::vector<std::uint8_t>(100000, 7)); }, {},
                  ChildEnd::Finished, "it finished"},
        ChildCase{"WorkFails", [](ChildPipe&) { return false; }, {}, ChildEnd::WorkFailed, "the work failed"},
        ChildCase{"Crashes",
                  [](ChildPipe&) {
                      std::raise(SIGSEGV);
                      return true;
                  },
                  {}, ChildEnd::Killed, "its reader was stopped by signal 11"},
        ChildCase{"Aborts",
                  [](ChildPipe&) -> bool { std::abort(); }, {}, ChildEnd::Killed, "its reader was stopped by signal 6"},
        ChildCase{"Hangs",
                  [](ChildPipe&) {
                      for (;;)
                          pause();
                      return true;
                  },
                  shortWallClock, ChildEnd::TimedOut, "its reader did not finish within 0.3 s"},
        // Told by the signal of the processor-time limit, SIGXCPU; the wall clock never runs out
        // first, however slowly the machine hands out that one second.
        ChildCase{"SpinsPastItsProcessorTime",
                  [](ChildPipe&) {
                      volatile unsigned long turns = 0;
                      for (;;)
                          turns = turns + 1;
                      return true;
                  },
                  {}, ChildEnd::OutOfCpuTime, "its reader ran out of processor time (1 s)"},
        // Told by the exit status of a failed allocation. The blocks are never touched: the
        // address-space limit refuses them however long it takes to get there.
        ChildCase{"RunsOutOfMemory",
                  [](ChildPipe&) {
                      std::vector<std::unique_ptr<char[]>> blocks;
                      for (int i = 0; i < 64; ++i)  // 1 GiB of address space at most, should the limit not hold
                          blocks.push_back(std::make_unique_for_overwrite<char[]>(16u << 20));
                      return true;
                  },
                  {}, ChildEnd::OutOfMemory, "its reader ran out of memory"},
        ChildCase{"SendsTooMuch", [](ChildPipe& pipe) { return pipe.send(std::vector<std::uint8_t>(2u << 20, 1)); }, {},
                  ChildEnd::TooMuchOutput, "its reader sent more than 1048576 bytes"}),
    ByLabel{});

// The child ends with _exit: the copy of a stdio buffer it was born with is never written out, so
// text this process has not flushed yet reaches its file once.
TEST(ChildProcessTest, NeverFlushesTheParentsBuffers)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("parent", file);
    const ChildResult result = runInChild(
        [](ChildPipe&) {
            std::printf("child output goes nowhere\n");
            return true;
        },
        testLimits());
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
