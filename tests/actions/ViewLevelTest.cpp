// View Level through the scripted platform: the lines it writes, the view it hands to the face
// (kept by the scripted face, which draws nothing) and the level's files left as they were.

#include "actions/ViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/ActionFixture.h"
#include "view/LevelView.h"

namespace pondrel {
namespace {

struct ViewCase {
    const char* name;
    bool faceShowsViews;
    std::function<void(const Level&)> prepare;  // what is wrong with the level, if anything
    ViewOutcome outcome;
    std::string firstLines;  // the window's text starts with them
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

class ViewLevelAction : public test::PlayableLevelAction, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ViewLevelAction, ShowsTheLevelOrSaysWhyNot)
{
    const ViewCase& c = GetParam();
    ui.showsLevelViews = c.faceShowsViews;
    if (c.prepare)
        c.prepare(level);
    const std::string before = levelBytes();
    EXPECT_EQ(viewLevel(ctx, level), c.outcome);
    EXPECT_THAT(windowText(), ::testing::StartsWith(c.firstLines));
    EXPECT_EQ(levelBytes(), before) << "the level is only read";
    if (c.outcome != ViewOutcome::Shown) {
        EXPECT_TRUE(ui.levelViews.empty());
        return;
    }
    // The playable level: sky, ground, hero and part, each placed once, without textures.
    ASSERT_EQ(ui.levelViewTitles, (std::vector<std::string>{"cave"}));
    const auto& view = dynamic_cast<const LevelView&>(*ui.levelViews.at(0));
    EXPECT_EQ(view.scene().instances.size(), 4u);
    EXPECT_FALSE(view.scene().anyHighlighted());
    EXPECT_THAT(windowText(), ::testing::EndsWith("Showing level \"cave\": 4 meshes, 4 instances, 0 of 0 textures found, " +
                                                  view.scaleText() + ".\n"));
}

const ViewCase kViewCases[] = {
    {"ShownWhereTheFaceHasWindows", true, {}, ViewOutcome::Shown, "Loading level...\nShowing level \"cave\""},
    {"WithoutTextureIndexInMeshColours", true, [](const Level& l) { std::filesystem::remove(l.pidPath); },
     ViewOutcome::Shown, "Loading level...\nNOTE: the texture index '"},
    {"AnUnreadableGrfShowsNothing", true, [](const Level& l) { std::ofstream(l.grfPath) << "x"; },
     ViewOutcome::LevelUnreadable, "Loading level...\nERROR: could not read the level's GRF \""},
    {"AFaceWithoutWindowsReadsNothing", false, {}, ViewOutcome::NoWindow,
     "A level is seen in the window of the desktop program; pondrel-cli render draws a picture of it.\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ViewLevelAction, ::testing::ValuesIn(kViewCases),
                         [](const ::testing::TestParamInfo<ViewCase>& row) { return std::string(row.param.name); });

TEST(PreviewBeforeSave, IsOnUnlessSetToZero)
{
    test::TemporaryFolder folder;
    ProfileFile settings(folder.path() / "Pondrel.ini");
    EXPECT_TRUE(previewBeforeSave(settings));
    for (const auto& [text, on] : {std::pair{"0", false}, std::pair{"1", true}, std::pair{"2", true}}) {
        ASSERT_TRUE(settings.writeString("View", "PreviewBeforeSave", text));
        EXPECT_EQ(previewBeforeSave(settings), on) << text;
    }
}

}  // namespace
}  // namespace pondrel
