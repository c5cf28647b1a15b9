// What a save refuses before its first byte: data the level reader would refuse when the file is
// read again. Each case spoils one field of a level that saves, and the save must leave no file.

#include "level/SceneCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "support/Files.h"
#include "support/PlayableLevel.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

struct SpoiltCase {
    const char* name;
    std::function<void(SceneFile&)> spoil;
    const char* problem;
};

void PrintTo(const SpoiltCase& c, std::ostream* out) { *out << c.name; }

class UnwritableData : public ::testing::TestWithParam<SpoiltCase> {};

TEST_P(UnwritableData, IsRefusedBeforeAnythingIsWritten)
{
    SceneFile scene;
    test::buildPlayableLevel(scene);
    const test::TemporaryFolder folder;
    const fs::path path = folder.path() / "spoilt.grf";
    SceneWriter writer(nullptr);
    ASSERT_TRUE(writer.write(scene, path)) << writer.error();
    SceneFile back;
    ASSERT_TRUE(SceneReader(nullptr).read(back, path));
    fs::remove(path);

    GetParam().spoil(scene);
    EXPECT_EQ(findUnwritableData(scene), GetParam().problem);
    EXPECT_FALSE(writer.write(scene, path));
    EXPECT_EQ(writer.error(), GetParam().problem);
    EXPECT_FALSE(fs::exists(path));
}

using namespace std::string_literals;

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
    [](const ::testing::TestParamInfo<SpoiltCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pondrel
