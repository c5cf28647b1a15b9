/*
 * Checks the table of answers pondrel-cli gives to the program's questions. One test walks every
 * question and compares whether it needs a rule with whether it has one. The other calls the rule
 * of one question per case, with options and a message log set up by hand, and compares the answer
 * it returns.
 */
#include "cli/QuestionAnswers.h"

#include <gtest/gtest.h>

#include "faces/scripted/ScriptedUserInterface.h"

namespace pondrel {
namespace {

// A box with a choice that pondrel-cli can meet must have its rule: without one it would be
// answered No or Cancel whatever the command line says.
TEST(QuestionAnswers, EveryChoiceTheCliCanMeetHasItsRule)
{
    const auto& rules = cliAnswerRules();
    for (const Question& question : questionTable()) {
        // The comparison below works both ways: a rule for a question with just an OK button, or
        // for one not asked in the CLI, fails as surely as a missing rule.
        const bool needsRule = question.askedInCli && question.buttons != Buttons::Ok;
        EXPECT_EQ(rules.contains(question.id), needsRule) << question.name;
    }
}

struct RuleCase {
    const char* label;
    QuestionId id;
    CliChoices choices;
    bool problemsReported;
    Answer answer;
};
// GoogleTest finds this by name and prints the label when a case fails.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.label; }

class QuestionRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(QuestionRule, AnswersFromTheOptions)
{
    const RuleCase& c = GetParam();
    ScriptedUserInterface ui;
    MessageLog log(ui);
    // The flag is set directly, so a case needs no real message to stand for reported problems.
    log.problemsReported = c.problemsReported;
    EXPECT_EQ(cliAnswerRules().at(c.id)(c.choices, log), c.answer);
}

// A dry run outranks force: with both set and nothing reported, the answer is still No. Force
// matters once problems were reported, where it turns No into Yes.
INSTANTIATE_TEST_SUITE_P(
    QuestionAnswers, QuestionRule,
    ::testing::Values(RuleCase{"SavedWhenNothingWasReported", QuestionId::SaveImportedLevel, {}, false, Answer::Yes},
                      RuleCase{"NotSavedAfterProblems", QuestionId::SaveImportedLevel, {}, true, Answer::No},
                      RuleCase{"ForcedAfterProblems", QuestionId::SaveSwpUpdate, {.force = true}, true, Answer::Yes},
                      RuleCase{"DryRunNeverSaves", QuestionId::SaveImportedLevel, {.dryRun = true, .force = true},
                               false, Answer::No},
                      RuleCase{"UnusedMeshesLeftAlone", QuestionId::AddUnusedInstances, {}, false, Answer::No},
                      RuleCase{"UnusedMeshesGetInstances", QuestionId::AddUnusedInstances,
                               {.addUnusedInstances = true}, false, Answer::Yes},
                      RuleCase{"TexturesKept", QuestionId::ReplaceExistingTextures, {}, false, Answer::No},
                      RuleCase{"TexturesReplaced", QuestionId::ReplaceExistingTextures, {.replaceTextures = true},
                               false, Answer::Yes},
                      RuleCase{"RenameCopies", QuestionId::KeepOriginalFiles, {}, false, Answer::Yes},
                      RuleCase{"RenameMoves", QuestionId::KeepOriginalFiles, {.move = true}, false, Answer::No},
                      RuleCase{"RenameGoesOn", QuestionId::RenameWarning, {}, false, Answer::Yes},
                      RuleCase{"ExtractEndsOnAMissingInstance", QuestionId::InstanceNotFound, {}, false,
                               Answer::Cancel},
                      RuleCase{"ExtractEndsOnAMissingBase", QuestionId::NoBaseInstance, {}, false, Answer::Cancel}),
    [](const ::testing::TestParamInfo<RuleCase>& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace pondrel
