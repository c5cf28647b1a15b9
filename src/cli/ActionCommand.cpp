#include "cli/ActionCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/FileSystem.h"
#include "shell/LevelSelection.h"

namespace pondrel {

ActionCommand::ActionCommand(const std::filesystem::path& baseDirectory, const std::filesystem::path& winePrefix,
                             std::FILE* out, std::FILE* boxes)
    : ui(out, false), ctx(ui), out_(out), boxes_(boxes)
{
    ui.setMessageBoxStream(boxes);
    // The steps of the action and their counts, on the terminal only: a pipe or a file gets
    // exactly the lines the messages window would show.
    if (boxes != nullptr && ::isatty(::fileno(boxes)))
        ui.setProgressTerminal(boxes);
    std::string base = baseDirectory.string();
    if (base.empty() || base.back() != '/')
        base += '/';
    ctx.baseDirectory = base;
    ctx.workingDirectory = base;
    ctx.winePrefix = winePrefix;
    ctx.programName = "pondrel-cli";
    ctx.lockWait = std::chrono::milliseconds(0);
    answerQuestions(ui, choices, ctx.log);
}

void ActionCommand::setLockWait(double seconds)
{
    ctx.lockWait = std::chrono::milliseconds(static_cast<long long>(std::max(seconds, 0.0) * 1000.0));
}

ActionCommand::~ActionCommand()
{
    std::error_code ignored;
    if (!scratch_.empty())
        std::filesystem::remove_all(scratch_, ignored);
}

bool ActionCommand::start()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pondrel-cli-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(boxes_, "pondrel-cli: cannot create a temporary directory\n");
        return false;
    }
    scratch_ = pattern;
    const std::filesystem::path settings = ctx.baseDirectory / "Pondrel.ini";
    if (fileExists(settings)) {
        if (const Result<> copied = copyFile(settings, scratch_ / "Pondrel.ini"); !copied) {
            std::fprintf(boxes_, "pondrel-cli: cannot read '%s': %s\n", settings.c_str(), copied.message().c_str());
            return false;
        }
    }
    ctx.settings = std::make_unique<ProfileFile>(scratch_ / "Pondrel.ini");
    loadNameList(ctx.baseDirectory / "Pondrel.ignoretextures.txt", ctx.ignoreTextures, ctx.ui, ctx.log);
    loadNameList(ctx.baseDirectory / "Pondrel.knownvalues.txt", ctx.knownValues, ctx.ui, ctx.log);
    ctx.valueNameIndex = ValueNameIndex(ctx.knownValues);
    ui.openMessagesWindow();  // standard output stands in for the messages window
    return true;
}

bool ActionCommand::chooseLevel(const std::string& scnPath, Level& level, bool readOnly)
{
    // The scene file named on the command line is checked first: a folder, or a file that is not
    // there or cannot be opened, is said in one line with the reason, rather than as a file of
    // the level that does not exist.
    if (const Result<> readable = canReadFile(scnPath); !readable) {
        std::fprintf(boxes_, "pondrel-cli: cannot open the level '%s': %s\n", scnPath.c_str(),
                     readable.message().c_str());
        return false;
    }
    ui.addChosenFile(scnPath);
    bool chosen = pondrel::chooseLevel(ctx, level, !readOnly);
    if (chosen && !readOnly) {
        const LevelOpening opening = openLevelForChange(ctx, level, lock_);
        undoCompleted_ = opening == LevelOpening::UndoCompleted;
        chosen = opening != LevelOpening::Refused;
    }
    std::fflush(out_);
    return chosen;
}

bool ActionCommand::open(const std::string& scnPath, Level& level, bool readOnly)
{
    if (!start())
        return false;
    if (chooseLevel(scnPath, level, readOnly))
        return true;
    finish();
    return false;
}

void ActionCommand::finish()
{
    ui.showProgress({});
    ui.showProblemCounts(ctx.log.problemCounts());
    std::fflush(out_);
    ui.closeMessagesWindow();
    std::fflush(boxes_);
}

std::filesystem::path defaultBaseDirectory(const std::filesystem::path& shipped)
{
    const std::filesystem::path current = std::filesystem::current_path();
    if (fileExists(current / "Pondrel.knownvalues.txt") || shipped.empty())
        return current;
    return shipped;
}

}  // namespace pondrel
