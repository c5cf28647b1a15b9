#pragma once
// A run of the program in a folder of the test's own, with the scripted platform answering: the
// program's context as start-up leaves it, its settings file and the lists it is shipped with.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "actions/AppContext.h"
#include "level/SceneWriter.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "support/Files.h"

namespace pondrel::test {

class ShellHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx.workingDirectory = dir;
        ctx.baseDirectory = dir;
        ctx.winePrefix = dir / "no-wine";
        ctx.settings = std::make_unique<ProfileFile>(dir / "Pondrel.ini");
        // The program's own lists, as it is shipped with them.
        std::ofstream(dir / "Pondrel.ignoretextures.txt") << "% textures to skip\n";
        std::ofstream(dir / "Pondrel.knownvalues.txt") << "% value names\nClass\nAnim%02d\n";
    }
    void TearDown() override { EXPECT_TRUE(ui.scriptDone()) << "the script has steps the program never reached"; }

    static std::string fileText(const std::filesystem::path& path) { return test::fileText(path); }
    static void touch(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    // A level's scene file as the program writes it, naming the GRF beside it.
    static void writeScn(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(SceneWriter().writeLevelScn(path.string(), (path.parent_path() / path.stem()).string() + ".grf"));
    }

    TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    ScriptedUserInterface ui;
    AppContext ctx{ui};
};

}  // namespace pondrel::test
