/*
 * Gives a test a fresh directory named after it and an AppContext whose paths and settings file
 * all lie inside. A test queues the answers it expects on the scripted interface, then runs
 * program code with the context; teardown fails the test if answers are left over, and deletes the
 * directory.
 */
#pragma once
// A run of the program in a temporary directory, with the scripted platform answering.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/scripted/ScriptedUserInterface.h"
#include "actions/AppContext.h"

namespace pondrel::test {

class ShellHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("pondrel-shell-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that ended before its teardown may have left.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ctx.workingDirectory = dir;
        ctx.baseDirectory = dir;
        ctx.winePrefix = dir / "no-wine";
        ctx.settings = std::make_unique<ProfileFile>(dir / "Pondrel.ini");
        // The program's own lists, as it is shipped with them.
        std::ofstream(dir / "Pondrel.ignoretextures.txt") << "% textures to skip\n";
        std::ofstream(dir / "Pondrel.knownvalues.txt") << "% value names\nClass\nAnim%02d\n";
    }
    void TearDown() override
    {
        // EXPECT rather than ASSERT, which would return here and leave the directory behind.
        EXPECT_TRUE(ui.scriptDone()) << "the script has steps the program never reached";
        std::filesystem::remove_all(dir);
    }

    std::string fileText(const std::filesystem::path& path) const
    {
        // Binary, so that line ends are compared as they were written.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void touch(const std::filesystem::path& path) const
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }

    std::filesystem::path dir;
    // Declared before ctx, which is constructed from it.
    ScriptedUserInterface ui;
    AppContext ctx{ui};
};

}  // namespace pondrel::test
