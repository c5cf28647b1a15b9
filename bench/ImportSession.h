#pragma once
// What the import benchmarks share: the generator's large level written into a folder of its own
// with pristine copies to put back before each run, the program's state for one scripted Import
// Directory, and standard output kept quiet while the action runs.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LevelGenerator.h"
#include "actions/AppContext.h"
#include "actions/ImportModels.h"
#include "level/Level.h"
#include "platform/ProfileFile.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "values/KnownValues.h"

namespace pondrel {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A fresh folder under the system's temporary directory whose own name is in lower case, removed
// with everything in it at the end. The import lower-cases the folder it is given; in a folder
// with capitals every file lookup would go through the search that ignores case, and a random
// name would make the figures depend on the letters drawn.
class LowerCaseFolder {
public:
    LowerCaseFolder()
    {
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0;; ++attempt) {
            path_ = base / ("pondrel-import-bench-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
            if (fs::create_directory(path_))
                return;
        }
    }
    ~LowerCaseFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    LowerCaseFolder(const LowerCaseFolder&) = delete;
    LowerCaseFolder& operator=(const LowerCaseFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct BenchLevel {
    LevelShape shape;
    Level level;
    fs::path pristine;  // the four files as generated
    std::vector<std::string> meshNames;
    bool hasUnusedMeshes = false;
    std::uint64_t grfBytes = 0;
};

// Writes the generator's large level (instances named as the verification expects) into
// `folder`/data with its PID and SWP: a PID that holds every texture its meshes name, or, when
// `emptyPid`, an empty one; and a pristine copy of the files beside. False after a line on
// standard error.
bool prepareLevel(BenchLevel& bench, const fs::path& folder, bool emptyPid);
// Puts the pristine files back.
void restoreLevel(const BenchLevel& bench);

// The known values shipped with the program and the filler values of the generated tables.
KnownValues benchKnownValues();

// The program's state for one Import Directory, set up as the action tests set it up, with the
// answers of the run scripted.
struct ImportSession {
    ImportSession(const fs::path& base, const KnownValues& knownValues, const BenchLevel& bench,
                  const std::string& chosenModel)
    {
        ctx.workingDirectory = base;
        ctx.baseDirectory = base;
        ctx.winePrefix = base / "no-wine";
        ctx.settings = std::make_unique<ProfileFile>(base / "Pondrel.ini");
        ctx.log.verbose = false;
        ctx.knownValues = knownValues;
        ctx.valueNameIndex = ValueNameIndex(ctx.knownValues);
        ui.openMessagesWindow(window);
        ui.expectFileChooser("Select any file from import directory", chosenModel);
        ui.expectImportOptions([](ImportOptionsFields& fields) { fields.replaceMeshes = true; });
        // Every model places its mesh, so only meshes the level left unplaced bring this question.
        if (bench.hasUnusedMeshes)
            ui.expectMessageBox(QuestionId::AddUnusedInstances, Answer::Yes);
        ui.expectMessageBox(QuestionId::SaveImportedLevel, Answer::Yes);
    }

    // Empty when the run went as scripted and saved the level, else what went wrong.
    std::string problem(const ImportResult& result) const
    {
        if (result.outcome != ImportOutcome::Saved)
            return "the level was not saved";
        if (result.modelUnreadable)
            return "a model could not be read";
        if (!ui.scriptDone())
            return "a scripted dialog never came";
        return {};
    }

    struct NoWindowLogic final : MessagesWindowLogic {
        std::optional<WindowPosition> savedPosition() override { return std::nullopt; }
        bool closeRequested(bool, bool, WindowPosition) override { return true; }
    } window;
    ScriptedUserInterface ui;
    AppContext ctx{ui};
};

// The scene reader and writer print progress lines to standard output; while the action runs
// they go to /dev/null, so that the benchmark's table stays readable.
class QuietStdout {
public:
    QuietStdout()
    {
        std::cout.flush();
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

}  // namespace pondrel
