#pragma once
// A level on disk for whole runs of the actions through the scripted platform: the playable
// level of the verification tests (a sky, a terrain placement, a player) with an empty texture
// index and texture pages, in a folder of the test's own, and a folder for the files to import.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "actions/AppContext.h"
#include "level/Level.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "platform/scripted/ScriptedUserInterface.h"
#include "textures/TextureDatabase.h"
#include "verify/PlayableLevel.h"

namespace pondrel::test {

class ActionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("pondrel-action-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "models");
        models = (dir / "models").string() + "/";
        ctx.workingDirectory = dir;
        ctx.baseDirectory = dir;
        ctx.winePrefix = dir / "no-wine";
        ctx.settings = std::make_unique<ProfileFile>(dir / "Pondrel.ini");
        ctx.log.verbose = false;
        ctx.knownValues = {"Anim%02d", "Class", "Diffuse", "File", "MipMap", "ext_ImportScale", "ext_GeometryType",
                           "Body", "Foot", "Hand", "A%02d"};
        ctx.valueNameIndex = ValueNameIndex(ctx.knownValues);
        ui.openMessagesWindow(window_);

        const std::string data = (dir / "data").string() + "/";
        level.name = "cave";
        level.scnPath = data + "cave.scn";
        level.grfPath = data + "cave.grf";
        level.pidPath = data + "cave-130.pid";
        level.swpPath = data + "cave-130.swp";
        SceneFile scene;
        buildPlayableLevel(scene);
        saveLevel(scene);
        TextureDatabase pid;
        ASSERT_TRUE(pid.writePid(level.pidPath));
        std::ofstream(level.swpPath, std::ios::binary);
    }
    void TearDown() override
    {
        EXPECT_TRUE(ui.scriptDone()) << "the script has steps the program never reached";
        std::filesystem::remove_all(dir);
    }

    void saveLevel(SceneFile& scene)
    {
        SceneWriter writer(nullptr);
        ASSERT_TRUE(writer.write(scene, level.grfPath)) << writer.error();
        ASSERT_TRUE(writer.writeLevelScn(level.scnPath, level.grfPath)) << writer.error();
    }
    // The level's GRF as the program reads it.
    std::unique_ptr<SceneFile> readLevel() const
    {
        auto scene = std::make_unique<SceneFile>();
        SceneReader reader(nullptr);
        EXPECT_TRUE(reader.read(*scene, level.grfPath)) << reader.error();
        return scene;
    }

    void write(const std::string& path, const std::string& text) const
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string fileText(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every file of the level, for "nothing changed" checks.
    std::string levelBytes() const
    {
        return fileText(level.scnPath) + "|" + fileText(level.grfPath) + "|" + fileText(level.pidPath) + "|" +
               fileText(level.swpPath);
    }

    std::string windowText() const { return ui.lastWindowLines(); }

    std::filesystem::path dir;
    std::string models;  // ends with "/"
    ScriptedUserInterface ui;
    AppContext ctx{ui};
    Level level;

private:
    struct NoWindowLogic final : MessagesWindowLogic {
        std::optional<WindowPosition> savedPosition() override { return std::nullopt; }
        bool closeRequested(bool, bool, WindowPosition) override { return true; }
    } window_;
};

}  // namespace pondrel::test
