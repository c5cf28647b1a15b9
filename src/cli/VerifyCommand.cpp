#include "cli/VerifyCommand.h"

#include <cstdlib>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/console/ConsoleUserInterface.h"
#include "actions/AppContext.h"
#include "shell/LevelSelection.h"
#include "verify/LevelVerification.h"

namespace pondrel {
namespace {

// A directory of its own for the copy of the settings, removed with its contents.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pondrel-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

int runVerifyCommand(const std::string& scnPath, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* boxes)
{
    ConsoleUserInterface ui(out, false);
    ui.setMessageBoxStream(boxes);
    ui.addChosenFile(scnPath);
    AppContext ctx(ui);
    std::string base = baseDirectory.string();
    if (base.empty() || base.back() != '/')
        base += '/';
    ctx.baseDirectory = base;
    ctx.workingDirectory = base;
    ctx.winePrefix = winePrefix;

    ScratchDirectory scratch;
    if (scratch.path().empty()) {
        std::fprintf(boxes, "pondrel-cli: cannot create a temporary directory\n");
        return kVerifyUnreadable;
    }
    const std::filesystem::path settings = ctx.baseDirectory / "Pondrel.ini";
    if (fileExists(settings) && !copyFile(settings, scratch.path() / "Pondrel.ini")) {
        std::fprintf(boxes, "pondrel-cli: cannot read '%s'\n", settings.c_str());
        return kVerifyUnreadable;
    }
    ctx.settings = std::make_unique<ProfileFile>(scratch.path() / "Pondrel.ini");

    loadNameList(ctx.baseDirectory / "Pondrel.ignoretextures.txt", ctx.ignoreTextures, ctx.ui, ctx.log);
    loadNameList(ctx.baseDirectory / "Pondrel.knownvalues.txt", ctx.knownValues, ctx.ui, ctx.log);

    ui.openMessagesWindow();  // standard output stands in for the messages window

    Level level;
    if (!chooseLevel(ctx, level)) {
        std::fflush(out);
        return kVerifyUnreadable;
    }
    // The scene reader writes its progress lines straight to `out`, between the logged lines.
    std::fflush(out);
    const VerificationOutcome outcome = verifyLevel(level, ctx.knownValues, ctx.ignoreTextures, printTo(ctx.log), out);
    std::fflush(out);
    ui.closeMessagesWindow();
    if (!outcome.levelRead)
        return kVerifyUnreadable;
    return outcome.errorPrinted ? kVerifyErrors : kVerifyClean;
}

}  // namespace pondrel
