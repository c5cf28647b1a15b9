// Where the file choosers open: the last choice's folder while it is there, else the game's data
// folder, else the home folder, else the working folder; never the root. Each case runs the three
// choosers of the program (the level, the models of an import, the textures of Update SWP) through
// the scripted platform, which records the folder and file name each opened with.

#include "actions/ChooserStart.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ActionFixture.h"
#include "actions/ActionSettings.h"
#include "actions/ImportModels.h"
#include "actions/UpdateSwp.h"
#include "shell/LevelSelection.h"
#include "shell/ShellSettings.h"

namespace pondrel {
namespace {

// In the paths of a case, "@" stands for the test's own folder.
struct StartCase {
    const char* label;
    const char* remembered;  // the last choice; null for none
    const char* dataDrive;   // the registry's "Data Drive"; null for none
    std::vector<const char*> folders;
    const char* directory;  // where the choosers open
    const char* fileName;
    // Where the model and texture choosers, which come after the level's, open when it differs:
    // "=level" is the folder of the level chosen.
    const char* afterLevel = nullptr;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

const StartCase kStartCases[] = {
    {"NothingKnownOpensAtHomeThenAtTheLevel", nullptr, nullptr, {"home"}, "@/home/", "", "=level"},
    {"TheDataFolderTheRegistryNames", nullptr, "@/game/", {"home", "game/data"}, "@/game/data/", ""},
    {"TheDataFolderInAnotherLetterCase", nullptr, "@/game/", {"home", "game/Data"}, "@/game/Data/", ""},
    {"ADataDriveWithoutItsSeparator", nullptr, "@/game", {"home", "game/data"}, "@/game/data/", ""},
    {"ADataFolderThatIsNotThereOpensAtHome", nullptr, "@/game/", {"home", "game"}, "@/home/", "", "=level"},
    {"TheLastChoiceComesFirst", "@/levels/beach.scn", "@/game/", {"home", "game/data", "levels"}, "@/levels/",
     "beach.scn"},
    {"ALastChoiceWhoseFolderIsGone", "@/gone/beach.scn", "@/game/", {"home", "game/data"}, "@/game/data/", ""},
    {"ALastChoiceWithBackslashesInAnotherLetterCase", "@/Levels\\Beach.scn", nullptr, {"home", "levels"},
     "@/levels/", "Beach.scn"},
    {"TheRootIsNeverTheStart", "/beach.scn", nullptr, {"home"}, "@/home/", "", "=level"},
    {"ABackslashAloneIsNoFolder", "\\", nullptr, {"home"}, "@/home/", "", "=level"},
    {"WithoutAHomeTheWorkingFolder", nullptr, nullptr, {}, "@/", "", "=level"},
};

class ChooserStarts : public test::PlayableLevelAction, public ::testing::WithParamInterface<StartCase> {
protected:
    std::string at(const char* path) const
    {
        std::string text = path;
        if (const std::size_t mark = text.find('@'); mark != std::string::npos)
            text.replace(mark, 1, dir.string());
        return text;
    }
};

// The three choosers: the setting of each one's last choice and how to open it (each is
// cancelled).
struct Chooser {
    const Setting<std::string>* lastChoice;
    std::function<void(AppContext&, Level&)> open;
};

TEST_P(ChooserStarts, OpenWhereTheRuleSays)
{
    const StartCase& c = GetParam();
    for (const char* made : c.folders)
        std::filesystem::create_directories(dir / made);
    ctx.homeDirectory = dir / "home";
    if (c.dataDrive != nullptr)
        writeSetting(*ctx.settings, kRegistryDataDrive, at(c.dataDrive));

    const std::vector<Chooser> choosers = {
        {&kLevelLoadPath, [](AppContext& context, Level&) { Level chosen; chooseLevel(context, chosen); }},
        {&kImportModelsPath, [](AppContext& context, Level& chosen) { importModels(context, chosen, false); }},
        {&kUpdateSwpPath, [](AppContext& context, Level& chosen) { updateSwp(context, chosen); }},
    };
    for (std::size_t i = 0; i < choosers.size(); ++i) {
        if (c.remembered != nullptr)
            writeSetting(*ctx.settings, *choosers[i].lastChoice, at(c.remembered));
        ui.expectFileChooser(i == 0 ? "Select Level"
                                    : i == 1 ? "Select import file" : "Select any file from import directory",
                             "");
        choosers[i].open(ctx, level);
        ASSERT_EQ(ui.fileChoosers().size(), i + 1);
        const FileChooserRequest& shown = ui.fileChoosers().back();
        std::string expected = at(c.directory);
        if (i > 0 && c.afterLevel != nullptr)
            expected = std::filesystem::path(level.scnPath).parent_path().string() + "/";
        EXPECT_EQ(shown.initialDirectory, expected) << choosers[i].lastChoice->key;
        EXPECT_EQ(shown.initialFileName, c.fileName) << choosers[i].lastChoice->key;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooserStarts, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& test) { return std::string(test.param.label); });

TEST(GameDataFolder, IsTheDataDriveWithDataAppended)
{
    EXPECT_EQ(gameDataFolder({}), "");
    EXPECT_EQ(gameDataFolder({"/games/harrowmoor/", "", ""}), "/games/harrowmoor/data/");
    EXPECT_EQ(gameDataFolder({"/games/harrowmoor", "", ""}), "/games/harrowmoor/data/");
}

}  // namespace
}  // namespace pondrel
