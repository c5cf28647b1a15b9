// The demo level shipped in examples/demo: it passes verification without a single remark, and
// its files are exactly what its generator writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "DemoLevel.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "support/CapturedLog.h"
#include "values/KnownValues.h"
#include "verify/LevelVerification.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

const fs::path kDemoDir = fs::path(PONDREL_EXAMPLES) / "demo";
const std::vector<std::string> kLevelFiles{"demo.scn", "demo.grf", "demo-130.pid", "demo-130.swp", "demo.wtd"};

Level demoLevel()
{
    Level level;
    level.name = "demo";
    level.scnPath = (kDemoDir / "demo.scn").string();
    level.grfPath = (kDemoDir / "demo.grf").string();
    level.pidPath = (kDemoDir / "demo-130.pid").string();
    level.swpPath = (kDemoDir / "demo-130.swp").string();
    level.spzPath = "";
    return level;
}

KnownValues shippedKnownValues()
{
    std::ifstream in(fs::path(PONDREL_SHARE) / "Pondrel.knownvalues.txt");
    KnownValues names;
    readNameList(in, names);
    return names;
}

// The lines that would tell a user something is wrong with the level: a NOTE, WARNING or ERROR,
// an unused mesh, or an instance not named after its mesh.
std::vector<std::string> remarks(const std::string& output)
{
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::string text = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
        if (text.starts_with("ERROR") || text.starts_with("WARNING") || text.starts_with("NOTE") ||
            text.find("is not used") != std::string::npos || text.find("does not match") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

TEST(DemoLevel, VerifiesWithoutRemarks)
{
    const KnownValues knownValues = shippedKnownValues();
    ASSERT_TRUE(knownValues.contains("Class"));
    std::string output;
    const VerificationOutcome outcome =
        verifyLevel(demoLevel(), knownValues, IgnoreTextures{}, [&](const std::string& text) { output += text; }, nullptr);

    EXPECT_TRUE(outcome.levelRead);
    EXPECT_FALSE(outcome.errorPrinted);
    EXPECT_EQ(remarks(output), std::vector<std::string>{}) << output;
    // The texture index and the pages were both there to check.
    EXPECT_NE(output.find("  Verifying PID...\n    Used "), std::string::npos) << output;
    EXPECT_NE(output.find("  Verifying SWP and SPZ...\n"), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with("Finished verification.\n\n")) << output;
}

TEST(DemoLevel, CommittedFilesAreWhatTheGeneratorWrites)
{
    test::TemporaryFolder folder;
    demo::DemoLevelPaths paths;
    paths.levelDir = folder.path() / "level";
    paths.bitmapDir = folder.path() / "bitmaps";
    ScriptedUserInterface ui;  // no dialog is expected: the textures fit easily
    std::string error;
    ASSERT_TRUE(demo::writeDemoLevel(paths, ui, error)) << error;

    for (const std::string& name : kLevelFiles) {
        const std::string committed = test::fileText(kDemoDir / name), generated = test::fileText(paths.levelDir / name);
        EXPECT_FALSE(committed.empty()) << name;
        EXPECT_EQ(committed.size(), generated.size()) << name;
        EXPECT_TRUE(committed == generated) << name << " differs from what pondrel_make_demo writes";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(paths.levelDir), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(kLevelFiles.size()));
}

}  // namespace
}  // namespace pondrel
