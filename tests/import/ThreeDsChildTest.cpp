// The child process that reads 3DS files: a 3DS conversion whose reader fails reports the file,
// and the program goes on. (How the endings of a child are told apart: tests/platform.)
//
// The wall-clock limit is far beyond what a loaded machine needs, except for the reader that
// never ends, which runs out of any wall-clock time however fast the machine is.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "ThreeDsFixtures.h"
#include "import/ThreeDsChild.h"
#include "import/ThreeDsConversion.h"
#include "support/ChildLimits.h"

namespace pondrel {
namespace {

using namespace test;
struct FailureCase {
    const char* label;
    void (*inChild)(const std::string& path);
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
                         ::testing::Values(FailureCase{"Crash", [](const std::string&) { std::raise(SIGSEGV); }, {},
                                                       "its reader was stopped by signal 11"},
                                           FailureCase{"Hang",
                                                       [](const std::string&) {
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
