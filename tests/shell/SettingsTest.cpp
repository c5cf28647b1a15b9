#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "actions/ActionSettings.h"
#include "shell/ShellSettings.h"
#include "support/Files.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

std::vector<SettingName> everyDeclaredName()
{
    std::vector<SettingName> names(std::begin(kPlatformSettingNames), std::end(kPlatformSettingNames));
    names.insert(names.end(), std::begin(kActionSettingNames), std::end(kActionSettingNames));
    names.insert(names.end(), std::begin(kShellSettingNames), std::end(kShellSettingNames));
    return names;
}

std::string lowered(std::string_view text)
{
    std::string low(text);
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return low;
}

// The settings file matches names without regard to letter case, so "Paths"/"levelloadpath" would
// be the same key as "Paths"/"LevelLoadPath".
TEST(SettingDeclarations, NoTwoDeclareOneKey)
{
    std::map<std::string, int> uses;
    for (const SettingName& name : everyDeclaredName())
        ++uses[lowered(name.section) + "/" + lowered(name.key)];
    for (const auto& [key, count] : uses)
        EXPECT_EQ(count, 1) << key;
}

// "inline constexpr Setting<int> k..." or "inline constexpr WindowPositionSetting k...": a line
// that declares a setting, of a type of the template or of a name for one.
bool declaresSetting(const std::string& line)
{
    const std::string_view start = "inline constexpr ";
    if (!line.starts_with(start))
        return false;
    const std::string type = line.substr(start.size(), line.find(' ', start.size()) - start.size());
    return type.starts_with("Setting<") || type.ends_with("Setting");
}

// A declaration that is missing from its layer's list would escape the test above.
TEST(SettingDeclarations, EveryDeclarationIsListed)
{
    const fs::path sources = fs::path(PONDREL_FIXTURES).parent_path().parent_path() / "src";
    std::size_t declared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        if (entry.path().extension() != ".h")
            continue;
        std::istringstream text(test::fileText(entry.path()));
        for (std::string line; std::getline(text, line);)
            declared += declaresSetting(line) ? 1 : 0;
    }
    EXPECT_EQ(declared, everyDeclaredName().size());
}

class SettingValues : public ::testing::Test {
protected:
    // Each value written through `setting` reads back as itself; absent, the setting reads as its
    // default.
    template <typename T, typename V>
    void expectReadBack(const Setting<T>& setting, const std::vector<V>& values)
    {
        ProfileFile settings(folder.path() / (std::string(setting.key) + ".ini"));
        EXPECT_EQ(readSetting(settings, setting), setting.defaultValue) << setting.key;
        for (const V& value : values) {
            ASSERT_TRUE(writeSetting(settings, setting, value)) << setting.key;
            EXPECT_EQ(readSetting(settings, setting), T(value)) << setting.key;
        }
    }

    test::TemporaryFolder folder;
};

TEST_F(SettingValues, TextsReadBackCutToTheirLength)
{
    expectReadBack(kLevelLoadPath, std::vector<std::string>{"/games/beach.scn", "C:\\Harrowmoor\\data\\", ""});
    expectReadBack(kRegistryDataDrive, std::vector<std::string>{"/games/", "D:\\"});
    ProfileFile settings(folder.path() / "long.ini");
    ASSERT_TRUE(writeSetting(settings, kUpdateSwpPath, std::string(300, 'a')));
    EXPECT_EQ(readSetting(settings, kUpdateSwpPath), std::string(kUpdateSwpPath.maxLength, 'a'));
}

TEST_F(SettingValues, NumbersReadBack)
{
    expectReadBack(kBackupGenerations, std::vector<int>{2, 0, -1, 2147483647});
    expectReadBack(kImportScale, std::vector<float>{2.5f, 0.125f, -3.0f, 100000.0f});
    expectReadBack(kImportXOffset, std::vector<float>{-0.5f, 1e-6f});
}

TEST_F(SettingValues, SwitchesReadBack)
{
    expectReadBack(kPreviewBeforeSave, std::vector<bool>{false, true});
    expectReadBack(kReplaceMeshes, std::vector<bool>{true, false});
    expectReadBack(kVerboseMessages, std::vector<bool>{false, true});
}

TEST_F(SettingValues, WindowPositionsReadBack)
{
    expectReadBack(kMessagesWindowPosition,
                   std::vector<WindowPosition>{{16, -16}, {0, 0}, {-2147483647 - 1, 2147483647}});
    expectReadBack(kSelectActionPosition, std::vector<WindowPosition>{{300, 200}});
}

// What a declaration writes is what the program has always written: the file moves between
// versions of the program and between systems.
TEST_F(SettingValues, AreWrittenAsTheFileHasAlwaysHeldThem)
{
    ProfileFile settings(folder.path() / "Pondrel.ini");
    ASSERT_TRUE(writeSetting(settings, kLevelLoadPath, std::string("/games/beach.scn")));
    ASSERT_TRUE(writeSetting(settings, kBackupGenerations, 2));
    ASSERT_TRUE(writeSetting(settings, kPreviewBeforeSave, false));
    ASSERT_TRUE(writeSetting(settings, kNormalizeTextureNames, true));
    ASSERT_TRUE(writeSetting(settings, kImportScale, 0.1f));
    ASSERT_TRUE(writeSetting(settings, kMessagesWindowPosition, WindowPosition{16, -16}));
    EXPECT_EQ(test::fileText(settings.path()),
              "[Paths]\nLevelLoadPath=/games/beach.scn\n"
              "[Backups]\nGenerations=2\n"
              "[View]\nPreviewBeforeSave=0\n"
              "[Import3ds]\nNormalizeTextureNames=1\nScale=0.1\n"
              "[WindowPosition]\nMainWindow=10000000F0FFFFFFFD\n");
}

}  // namespace
}  // namespace pondrel
