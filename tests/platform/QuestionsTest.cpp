#include "platform/Questions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <utility>

#include "faces/console/ConsoleUserInterface.h"
#include "faces/scripted/ScriptedUserInterface.h"

namespace pondrel {
namespace {

// questionOf finds a row by its place: each row must sit at its id, one row for each id up to
// the last (KeepOriginalFiles).
TEST(Questions, EachIdHasOneRowInTheEnumsOrder)
{
    const auto table = questionTable();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(QuestionId::SaveArrangedLevel) + 1);
    for (std::size_t index = 0; index < table.size(); ++index) {
        EXPECT_EQ(static_cast<std::size_t>(table[index].id), index) << table[index].name;
        EXPECT_EQ(&questionOf(table[index].id), &table[index]);
    }
}

// Titles are shared ("Pondrel", "Confirm Save Level"), which is why boxes are answered by id; two
// ids for one box would leave a face's answer to the chance of which is asked.
TEST(Questions, NoTwoRowsShareANameOrABox)
{
    std::set<std::string> names;
    std::set<std::pair<std::string, std::string>> boxes;
    for (const Question& question : questionTable()) {
        EXPECT_TRUE(names.insert(question.name).second) << question.name;
        EXPECT_TRUE(boxes.insert({question.title, question.text}).second) << question.name;
    }
}

struct FillCase {
    const char* label;
    QuestionId id;
    std::vector<std::string> parts;
    const char* text;  // nullptr: refused, the count of parts is wrong
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.label; }

class QuestionFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(QuestionFill, PartsFillThePatternInOrder)
{
    const FillCase& c = GetParam();
    auto build = [&c] {
        switch (c.parts.size()) {
        case 0: return questionBox(c.id);
        case 1: return questionBox(c.id, {c.parts[0]});
        default: return questionBox(c.id, {c.parts[0], c.parts[1]});
        }
    };
    if (c.text == nullptr) {
        EXPECT_THROW(build(), std::logic_error);
        return;
    }
    const MessageBoxRequest box = build();
    const Question& question = questionOf(c.id);
    EXPECT_EQ(box.id, c.id);
    EXPECT_EQ(box.title, question.title);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.buttons, question.buttons);
    EXPECT_EQ(box.defaultButton, question.defaultButton);
    EXPECT_EQ(box.owner, question.owner);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, QuestionFill,
    ::testing::Values(
        FillCase{"WithoutParts", QuestionId::ReplaceExistingTextures, {},
                 "Some textures already exist in level, replace them?"},
        FillCase{"TwoPartsInOrder", QuestionId::LevelInUse, {"bog", "pondrel-cli (process 7)"},
                 "The level \"bog\" is being changed by pondrel-cli (process 7).\n\nWait until it has finished? (No "
                 "leaves the level as it is.)"},
        FillCase{"APartHoldingTheMarkStaysAsItIs", QuestionId::LevelFileNotFound, {"/a{}/b.scn"},
                 "File \"/a{}/b.scn\"\ndoes not exist, cannot load level."},
        FillCase{"TooFewParts", QuestionId::NotLevelScene, {"/a/b.scn"}, nullptr},
        FillCase{"TooManyParts", QuestionId::OptionsNotNumeric, {"x"}, nullptr}),
    [](const ::testing::TestParamInfo<FillCase>& test) { return std::string(test.param.label); });

// Two boxes of one title ("Pondrel") are told apart by the faces that answer without a user.
TEST(Questions, TheScriptMatchesByIdNotByTitle)
{
    ScriptedUserInterface ui;
    ui.expectMessageBox(QuestionId::ReplaceExistingTextures, Answer::Yes);
    EXPECT_THROW(ui.showMessageBox(questionBox(QuestionId::OptionsNotNumeric)), ScriptError);

    ScriptedUserInterface renamed;
    renamed.expectMessageBox(QuestionId::ReplaceExistingTextures, Answer::Yes);
    MessageBoxRequest box = questionBox(QuestionId::ReplaceExistingTextures);
    box.title = "Textures";  // a reworded title keeps its answer
    EXPECT_EQ(renamed.showMessageBox(box), Answer::Yes);
}

TEST(Questions, TheConsoleAnswersById)
{
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    ConsoleUserInterface ui(sink, false);
    ui.setAnswer(QuestionId::ReplaceExistingTextures, [] { return Answer::Yes; });
    MessageBoxRequest box = questionBox(QuestionId::ReplaceExistingTextures);
    box.title = "Textures";
    EXPECT_EQ(ui.showMessageBox(box), Answer::Yes);
    // Same title, another question: the general answer.
    EXPECT_EQ(ui.showMessageBox(questionBox(QuestionId::InstanceNotFound)), Answer::Cancel);
    std::fclose(sink);
}

}  // namespace
}  // namespace pondrel
