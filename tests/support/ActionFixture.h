#pragma once
// Whole runs of the actions through the scripted platform: the program in a folder of the test's
// own (ShellHarness) with its messages window open and the paths of a level "cave" in the
// folder's data/.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "level/Level.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "support/CapturedLog.h"
#include "support/PlayableLevel.h"
#include "support/ShellHarness.h"
#include "textures/TextureDatabase.h"

namespace pondrel::test {

class ActionFixture : public ShellHarness {
protected:
    void SetUp() override
    {
        ShellHarness::SetUp();
        std::filesystem::create_directories(dir / "data");
        level = levelNamed("cave");
        ui.openMessagesWindow(messagesWindow);
    }

    // The paths of the level `name` in data/: its SCN, GRF, PID and SWP.
    Level levelNamed(const std::string& name) const
    {
        const std::string data = (dir / "data").string() + "/";
        Level named;
        named.name = name;
        named.scnPath = data + name + ".scn";
        named.grfPath = data + name + ".grf";
        named.pidPath = data + name + "-130.pid";
        named.swpPath = data + name + "-130.swp";
        return named;
    }

    // Writes `scene` as the level's GRF and an SCN that names it.
    void saveLevel(SceneFile& scene)
    {
        SceneWriter writer(nullptr);
        ASSERT_EQ(writer.write(scene, level.grfPath).message(), "");
        ASSERT_EQ(writer.writeLevelScn(level.scnPath, level.grfPath).message(), "");
    }
    // The level's GRF as the program reads it.
    std::unique_ptr<SceneFile> readLevel() const
    {
        auto scene = std::make_unique<SceneFile>();
        SceneReader reader(nullptr);
        EXPECT_EQ(reader.read(*scene, level.grfPath).message(), "");
        return scene;
    }

    void write(const std::string& path, const std::string& text) const
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Every file of the level, for "nothing changed" checks.
    std::string levelBytes() const
    {
        return fileText(level.scnPath) + "|" + fileText(level.grfPath) + "|" + fileText(level.pidPath) + "|" +
               fileText(level.swpPath);
    }

    std::string windowText() const { return ui.lastWindowLines(); }

    Level level;
    ClosableMessagesWindow messagesWindow;  // open from the start; a test may open it again
};

// The playable level of the verification tests (a sky, a terrain placement, a player) saved as
// "cave", with an empty texture index and empty texture pages, the known values of an import, and
// a folder models/ for the files to import.
class PlayableLevelAction : public ActionFixture {
protected:
    void SetUp() override
    {
        ActionFixture::SetUp();
        std::filesystem::create_directories(dir / "models");
        models = (dir / "models").string() + "/";
        ctx.log.verbose = false;
        ctx.knownValues = {"Anim%02d", "Class", "Diffuse", "File", "MipMap", "ext_ImportScale", "ext_GeometryType",
                           "Body", "Foot", "Hand", "A%02d"};
        ctx.valueNameIndex = ValueNameIndex(ctx.knownValues);
        SceneFile scene;
        buildPlayableLevel(scene);
        saveLevel(scene);
        TextureDatabase pid;
        ASSERT_EQ(pid.writePid(level.pidPath).message(), "");
        std::ofstream(level.swpPath, std::ios::binary);
    }

    std::string models;  // ends with "/"
};

}  // namespace pondrel::test
