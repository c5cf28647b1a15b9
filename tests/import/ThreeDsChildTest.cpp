// The child process that reads 3DS files: how each way of ending is told apart, that the parent
// goes on after any of them, and that a 3DS conversion whose reader fails reports the file.
//
// Each ending is told by what the child reports (its exit status, the signal that ended it, the
// limit it reached), never by how fast it gets there: the wall-clock limit of every case is far
// beyond what a loaded machine needs, except in the cases of a child that never ends, which run
// out of any wall-clock time however fast the machine is.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "ThreeDsFixtures.h"
#include "import/ThreeDsChild.h"
#include "import/ThreeDsConversion.h"

namespace pondrel {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Limits that a child which ends by itself never reaches on the wall clock, however busy the
// machine; small enough in memory, processor time and output for the cases that reach them.
ChildLimits testLimits()
{
    ChildLimits limits;
    limits.wallClock = 10min;
    limits.cpuSeconds = 1;
    limits.extraMemoryBytes = 64u << 20;
    limits.maxOutputBytes = 1u << 20;
    return limits;
}

// For a child that waits forever: it is killed when this runs out, however fast the machine is.
void shortWallClock(ChildLimits& limits) { limits.wallClock = 300ms; }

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
    EXPECT_EQ(describeChildEnd(result, limits), GetParam().described);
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
        ChildCase{"WorkFails", [](ChildPipe&) { return false; }, {}, ChildEnd::WorkFailed, "lib3ds could not read it"},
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
TEST(ThreeDsChildTest, NeverFlushesTheParentsBuffers)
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

// ---- a conversion whose reader fails ----

struct FailureCase {
    const char* label;
    std::function<void()> inChild;
    std::function<void(ChildLimits&)> adjust;
    const char* reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class ReaderFailure : public ThreeDsTestBase, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReaderFailure, IsReportedAndTheProgramGoesOn)
{
    auto file = newLib3dsFile();
    addMesh(*file, "Box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, ""}});
    addObjectNode(*file, "Box", 0);
    const std::string path = (dir / "box.3ds").string();
    ASSERT_TRUE(save(*file, path));

    ThreeDsReadOptions options;
    options.limits = testLimits();
    if (GetParam().adjust)
        GetParam().adjust(options.limits);
    options.inChild = GetParam().inChild;
    int callbacks = 0;
    EXPECT_FALSE(convert3dsFile(
        path, [&callbacks](std::unique_ptr<Mesh>, const std::string&) { ++callbacks; },
        [&callbacks](std::unique_ptr<Instance>, const std::string&, const std::string&) -> Mesh* {
            ++callbacks;
            return nullptr;
        },
        log, options));
    const std::string report =
        "      ERROR: could not read 3DS file \"" + path + "\": " + GetParam().reason + ". (skipping)\n";
    EXPECT_EQ(logText(), report);
    EXPECT_TRUE(log.problemsReported);
    EXPECT_EQ(callbacks, 0);

    const auto scene = load3dsScene(path, log);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->meshes.size(), 1u);
    EXPECT_EQ(scene->instances.size(), 1u);
    EXPECT_EQ(logText(), report);
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderFailure,
                         ::testing::Values(FailureCase{"Crash", [] { std::raise(SIGSEGV); }, {},
                                                       "its reader was stopped by signal 11"},
                                           FailureCase{"Hang",
                                                       [] {
                                                           for (;;)
                                                               pause();
                                                       },
                                                       shortWallClock, "its reader did not finish within 0.3 s"}),
                         ByLabel{});

// A file that passes the check and that lib3ds still refuses (a material name too long for its
// buffer) is reported the same way.
TEST_F(ThreeDsTestBase, FileThatLib3dsRefusesIsReported)
{
    ChunkWriter w;
    w.open(0x4D4D).open(0x3D3D).open(0xAFFF).open(0xA000).name(std::string(80, 'M'));
    const std::vector<std::uint8_t> bytes = w.bytes();
    const std::string path = (dir / "long-name.3ds").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(load3dsScene(path, log), nullptr);
    EXPECT_EQ(logText(), "      ERROR: could not read 3DS file \"" + path + "\": lib3ds could not read it. (skipping)\n");
}

}  // namespace
}  // namespace pondrel
