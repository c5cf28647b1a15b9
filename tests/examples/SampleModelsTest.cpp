// The sample models of examples/models load as the import loads them, with their companion files
// applied and nothing reported; barrel.3ds and lantern.gltf are what pondrel_make_models writes.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "import/ImportRegistry.h"
#include "import/ModelFormats.h"
#include "platform/MessageLog.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "support/CapturedLog.h"
#include "support/Files.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

const fs::path kModels = fs::path(PONDREL_EXAMPLES) / "models";

struct SampleCase {
    const char* file;
    // Also the key the test looks up in the registry and the suffix of the test's name, so it must
    // be unique among the cases and made only of letters, digits and underscores.
    const char* mesh;     // the mesh that gets its values from the model's value file
    const char* texture;  // its first material's colour map
    // Exact totals after the load, so an extra mesh or instance fails the test as a lost one does:
    // the stump must give 2 and 2.
    std::size_t meshes, instances;
};

// GoogleTest finds this by argument-dependent lookup and shows the file name for a failing case;
// without it the struct would be printed as raw bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

class SampleModels : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleModels, LoadWithTheirValuesAndNoProblem)
{
    const SampleCase& c = GetParam();
    ScriptedUserInterface ui;
    test::ClosableMessagesWindow window;
    ui.openMessagesWindow(window);
    MessageLog log(ui);
    log.verbose = false;
    ImportRegistry registry(log);
    const fs::path path = kModels / c.file;
    const ModelFormat* format = modelFormatOf(path.string());
    // Stops here if no format takes the file, as the next line calls through the pointer.
    ASSERT_NE(format, nullptr) << path;
    ASSERT_TRUE(format->load(registry, path.string()));
    const std::string text = ui.lastWindowLines();
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    // Narrower than the check above: only notes about values fail the test, other notes may
    // appear.
    EXPECT_EQ(text.find("NOTE: value"), std::string::npos) << text;
    EXPECT_EQ(registry.meshes.size(), c.meshes);
    EXPECT_EQ(registry.instances.size(), c.instances);
    // at() throws for a mesh that was not registered, which fails the test instead of
    // dereferencing a missing entry.
    const Mesh& mesh = *registry.meshes.at(c.mesh);
    EXPECT_EQ(getClassName(mesh.values.get()), "CInstance");
    ASSERT_FALSE(mesh.materials.empty());
    EXPECT_EQ(mesh.materials[0].colourMap, c.texture);
}

INSTANTIATE_TEST_SUITE_P(Files, SampleModels,
                         ::testing::Values(SampleCase{"crate.tpm", "Crate", "crate.bmp", 1, 1},
                                           SampleCase{"stump.tpm", "Stump", "bark.bmp", 2, 2},
                                           SampleCase{"barrel.3ds", "Barrel", "Barrel wood.bmp", 1, 1},
                                           SampleCase{"lantern.gltf", "Lantern", "lantern.png", 1, 1}),
                         [](const ::testing::TestParamInfo<SampleCase>& test) {
                             // The mesh's name serves because a file name has a dot, which
                             // GoogleTest does not allow in test names.
                             return std::string(test.param.mesh);
                         });

TEST(SampleModelFiles, BarrelLanternAndTexturesAreWhatTheGeneratorWrites)
{
    const test::TemporaryFolder folder;
    const fs::path& out = folder.path();
    const std::string command = std::string(PONDREL_MAKE_MODELS) + " " + out.string();
    const int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code: WEXITSTATUS means something only once
    // WIFEXITED holds, so a generator ended by a signal fails here too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The two .tpm files are not compared. Comparing inside EXPECT_TRUE keeps a failure to the
    // file's name instead of a dump of its bytes.
    for (const char* file : {"barrel.3ds", "crate.bmp", "Barrel wood.bmp", "bark.bmp", "lantern.gltf", "lantern.bin",
                             "lantern.png"})
        EXPECT_TRUE(test::fileBytes(out / file) == test::fileBytes(kModels / file)) << file;
}

}  // namespace
}  // namespace pondrel
