/*
 * Loads a level's texture index and pages for an export, and writes the exported model with its
 * companion files. Loading stops at the first failure and keeps it as text, which is handed out in
 * place of the textures. Writing first gathers the paths it will touch, asks once about those
 * already there, and then stops at the first file that fails.
 */
#include "actions/ModelOutput.h"

#include "platform/FileBytes.h"
#include "platform/FileSystem.h"
#include "platform/Questions.h"
#include "platform/SafeSave.h"

namespace pondrel {

namespace fs = std::filesystem;

LevelTexturesRead::LevelTexturesRead(const Level& level)
{
    if (const Result<> read = database_.readPid(level.pidPath); !read) {
        problem_ = "the texture index \"" + level.pidPath + "\" cannot be read: " + read.message();
        return;
    }
    if (level.swpPath.empty()) {
        problem_ = "the level has no texture pages";
        return;
    }
    std::optional<std::vector<std::uint8_t>> pages = readFileBytes(level.swpPath);
    if (!pages) {
        // The failed read gives no reason, so canReadFile is called to get one for the message.
        problem_ = "the texture pages \"" + level.swpPath + "\" cannot be read: " + canReadFile(level.swpPath).message();
        return;
    }
    pages_ = std::move(*pages);
}

LevelTextures LevelTexturesRead::textures() const
{
    if (!problem_.empty())
        return {nullptr, {}, problem_};
    // Gives out the address of database_, so this object must outlive the result.
    return {&database_, pages_, {}};
}

OutputWrite writeModelOutput(AppContext& ctx, const ExportScene& scene, OutputFormat format, const fs::path& target,
                             bool replace, const std::vector<CompanionFile>& companions)
{
    MessageLog& log = ctx.log;
    const OutputFormatInfo& info = outputFormatInfo(format);
    log.logMessage("Writing %s to: \"%s\"\n", std::string(info.word).c_str(), target.c_str());
    std::vector<fs::path> paths;
    for (const CompanionFile& companion : companions)
        paths.push_back(companion.path);
    for (const fs::path& path : outputFilePaths(scene, format, target))
        paths.push_back(path);
    std::string there;
    for (const fs::path& path : paths)
        if (pathExists(path))
            there += (there.empty() ? "" : "\n") + path.string();
    if (!there.empty() && !replace &&
        ctx.ui.showMessageBox(questionBox(QuestionId::ReplaceModelFiles, {there})) != Answer::Yes) {
        log.logMessage("Nothing was written: the files are there already.\n");
        return OutputWrite::NotReplaced;
    }
    // `written` starts as a success and stays failed after the first error, so the model file is
    // not written once a companion has failed. Nothing here removes the companions saved before
    // that.
    Result<> written;
    for (const CompanionFile& companion : companions)
        if (written)
            written = saveFileWhole(companion.path, companion.text.data(), companion.text.size());
    if (written)
        written = writeOutputFiles(scene, format, target);
    if (!written) {
        log.problemsReported = true;
        log.logMessage("ERROR: could not write \"%s\": %s\n", target.c_str(), written.message().c_str());
        return OutputWrite::Failed;
    }
    log.logMessage("done.\n");
    log.logMessage("The file is \"%s\"; to open it %s.\n", target.c_str(), std::string(info.openWith).c_str());
    return OutputWrite::Written;
}

}  // namespace pondrel
