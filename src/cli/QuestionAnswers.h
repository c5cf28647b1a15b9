#pragma once
// How pondrel-cli answers the questions an action asks: one rule per question it can meet, each
// decided by the command line's options (and, for the save questions, by what the action has
// reported when the question comes). Every command installs the same rules; a command's options
// fill in the choices.

#include <map>

#include "platform/MessageLog.h"
#include "platform/Questions.h"
#include "faces/console/ConsoleUserInterface.h"

namespace pondrel {

struct CliChoices {
    bool addUnusedInstances = false;  // import --add-unused-instances
    bool replaceTextures = false;     // import --replace-textures
    bool dryRun = false;              // import --dry-run: the save question is answered No
    bool force = false;               // import, update-swp --force: saved even after problems
    bool move = false;                // rename --move: the original files go
    bool replaceFiles = false;        // extract, export --force: the files of the model are replaced
};

using AnswerRule = Answer (*)(const CliChoices& choices, const MessageLog& log);

// The rules, by question.
const std::map<QuestionId, AnswerRule>& cliAnswerRules();

// Answers each question of the rules from `choices` and `log`, which must outlive `ui`'s questions.
void answerQuestions(ConsoleUserInterface& ui, const CliChoices& choices, const MessageLog& log);

}  // namespace pondrel
