// What a save refuses before its first byte: data the level reader would refuse when the file is
// read again. Each case spoils one field of a level that saves, and the save must leave no file.

#include "level/SceneCheck.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "support/Files.h"
#include "support/PlayableLevel.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// One way to spoil a level that saves: `spoil` changes the scene in place, `name` becomes the
// test's name, and `problem` is compared with the whole message, so a change of wording fails the
// case.
struct SpoiltCase {
    const char* name;
    std::function<void(SceneFile&)> spoil;
    const char* problem;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const SpoiltCase& c, std::ostream* out) { *out << c.name; }

class UnwritableData : public ::testing::TestWithParam<SpoiltCase> {};

TEST_P(UnwritableData, IsRefusedBeforeAnythingIsWritten)
{
    SceneFile scene;
    test::buildPlayableLevel(scene);
    const test::TemporaryFolder folder;
    const fs::path path = folder.path() / "spoilt.grf";
    SceneWriter writer(nullptr);
    // The untouched level must save and read back first; otherwise the refusal below could come
    // from the fixture instead of the spoilt field.
    ASSERT_EQ(writer.write(scene, path).message(), "");
    SceneFile back;
    ASSERT_TRUE(SceneReader(nullptr).read(back, path));
    // The good save has to go, or the last check would find its file instead of showing that the
    // refused save made none.
    fs::remove(path);

    GetParam().spoil(scene);
    EXPECT_EQ(checkWritable(scene).message(), GetParam().problem);
    EXPECT_EQ(writer.write(scene, path).message(), GetParam().problem);
    EXPECT_FALSE(fs::exists(path));
}

using namespace std::string_literals;

// The s suffix keeps the text after the zero byte: "Sk\0y"s holds four characters, while a plain
// literal turned into a string would stop at two. The messages quote only the part before the
// zero. The index cases cover both ends: -1 lies below the range, and 3 or 1 lies past the end of
// a list of 'Part'.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableData,
    ::testing::Values(
        SpoiltCase{"MeshName", [](SceneFile& s) { s.meshes[0]->name = "Sk\0y"s; }, "the mesh name 'Sk' holds a zero byte"},
        SpoiltCase{"InstanceName", [](SceneFile& s) { s.instances[1]->name = "Gro\0und"s; },
                   "the instance name 'Gro' holds a zero byte"},
        SpoiltCase{"TextureName", [](SceneFile& s) { s.meshes[1]->materials = {{"a\0b.bmp"s, "", ""}}; },
                   "mesh 'Ground': a texture name holds a zero byte"},
        SpoiltCase{"ValueText", [](SceneFile& s) { setStringValue(*s.meshes[1]->values, "File", "ca\0ve"s); },
                   "mesh 'Ground': the value 'File' holds a zero byte"},
        SpoiltCase{"ValueName", [](SceneFile& s) { setStringValue(*s.meshes[2]->values, "Bo\0dy"s, "Part"); },
                   "mesh 'Hero': the value 'Bo' holds a zero byte"},
        SpoiltCase{"PositionIndex", [](SceneFile& s) { s.meshes[3]->faces[0].position[2] = 3; },
                   "mesh 'Part': face 0 uses an index outside the mesh"},
        SpoiltCase{"NegativeIndex", [](SceneFile& s) { s.meshes[3]->faces[0].position[0] = -1; },
                   "mesh 'Part': face 0 uses an index outside the mesh"},
        SpoiltCase{"TexCoordIndex", [](SceneFile& s) { s.meshes[3]->faces[0].texCoord[1] = 1; },
                   "mesh 'Part': face 0 uses an index outside the mesh"},
        SpoiltCase{"NormalIndex", [](SceneFile& s) { s.meshes[3]->faces[0].normal[0] = 3; },
                   "mesh 'Part': face 0 uses an index outside the mesh"}),
    [](const ::testing::TestParamInfo<SpoiltCase>& test) { return std::string(test.param.name); });

// A file of a gigabyte whose directory claims every byte of it: the counts are all within the
// file, but its tables do not fit in the memory the reader may have. The read is refused with a
// reason instead of ending the program.
TEST(SceneReaderMemory, AFileWhoseTablesDoNotFitInMemoryIsRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    const fs::path path = fs::temp_directory_path() / "huge.grf";
    {
        std::ofstream out(path, std::ios::binary);
        const std::uint64_t size = std::uint64_t{1} << 30;
        // The directory follows the 48-byte header and takes 32 bytes an entry, so (2^30 - 48) /
        // 32 claims 33554430 sections.
        const std::uint32_t header[12] = {0xACEBABE, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>((size - 48) / 32),
                                          0, 0, 48};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        // Seeking to the last byte and writing one gives the file its full size without writing
        // the gap.
        out.seekp(static_cast<std::streamoff>(size - 1));
        out.put('\0');
    }
    // The read runs in a child, so the memory limit does not bind the test program and a crash
    // shows up as a signal in the child's status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{std::uint64_t{512} << 20, std::uint64_t{512} << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        SceneFile scene;
        SceneReader reader(nullptr);
        // The child leaves through _exit, so it neither returns into the test runner nor flushes
        // output buffers copied from the parent.
        const Result<> read = reader.read(scene, path);
        ::_exit(read ? 1 : read.message().find("not enough memory") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove(path);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the file was read; 2: refused for another reason";
}

}  // namespace
}  // namespace pondrel
