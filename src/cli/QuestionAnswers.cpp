#include "cli/QuestionAnswers.h"

namespace pondrel {
namespace {

Answer yesIf(bool yes)
{
    return yes ? Answer::Yes : Answer::No;
}

// Saved when nothing was reported, or with --force; never for a dry run.
Answer saveAnswer(const CliChoices& choices, const MessageLog& log)
{
    if (choices.dryRun)
        return Answer::No;
    return yesIf(!log.problemsReported || choices.force);
}

}  // namespace

const std::map<QuestionId, AnswerRule>& cliAnswerRules()
{
    using enum QuestionId;
    static const std::map<QuestionId, AnswerRule> rules{
        {AddUnusedInstances, [](const CliChoices& c, const MessageLog&) { return yesIf(c.addUnusedInstances); }},
        {ReplaceExistingTextures, [](const CliChoices& c, const MessageLog&) { return yesIf(c.replaceTextures); }},
        {SaveImportedLevel, saveAnswer},
        {SaveSwpUpdate, saveAnswer},
        // OK and Cancel end Extract Model alike.
        {InstanceNotFound, [](const CliChoices&, const MessageLog&) { return Answer::Cancel; }},
        {NoBaseInstance, [](const CliChoices&, const MessageLog&) { return Answer::Cancel; }},
        {ReplaceModelFiles, [](const CliChoices& c, const MessageLog&) { return yesIf(c.replaceFiles); }},
        // The command line has named the new level: the warning is passed.
        {RenameWarning, [](const CliChoices&, const MessageLog&) { return Answer::Yes; }},
        {KeepOriginalFiles, [](const CliChoices& c, const MessageLog&) { return yesIf(!c.move); }},
    };
    return rules;
}

void answerQuestions(ConsoleUserInterface& ui, const CliChoices& choices, const MessageLog& log)
{
    for (const auto& [id, rule] : cliAnswerRules())
        ui.setAnswer(id, [rule, &choices, &log] { return rule(choices, log); });
}

}  // namespace pondrel
