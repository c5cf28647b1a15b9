#pragma once
// The subcommands of pondrel-cli. Each one's file (XCommand.cpp) adds it to the program's CLI11
// app with its options and hands back what runs it; Subcommands.cpp lists them in the order of
// the program's help, and main.cpp adds them all, parses the line and runs the one it chose.
// The list is explicit rather than filled by static registrars: those would run in no defined
// order, and a static library's object that nothing names is left out of the program.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace pondrel {

struct Subcommand {
    CLI::App* command = nullptr;  // chosen when the parsed line names it (`*command` is true)
    std::function<int()> run;     // the exit status
};

// Adds one subcommand with its options to `app`; the values the options fill live in the
// returned `run`.
using AddSubcommand = Subcommand (*)(CLI::App& app);

Subcommand addPrintFileCommand(CLI::App& app);
Subcommand addRewriteCommand(CLI::App& app);
Subcommand addPagesCommand(CLI::App& app);
Subcommand addVerifyCommand(CLI::App& app);
Subcommand addRenderCommand(CLI::App& app);
Subcommand addImportCommand(CLI::App& app);
Subcommand addRenameCommand(CLI::App& app);
Subcommand addUpdateSwpCommand(CLI::App& app);
Subcommand addExtractCommand(CLI::App& app);
Subcommand addExportCommand(CLI::App& app);
Subcommand addBackupsCommand(CLI::App& app);
Subcommand addUndoCommand(CLI::App& app);
Subcommand addPlaceCommand(CLI::App& app);

// Every subcommand, in the order of the program's help.
std::span<const AddSubcommand> subcommands();

// ---- what the subcommands share ----

// The exit statuses each subcommand's help ends with: "Exit status:\n" and `statuses`.
std::string exitStatuses(const char* statuses);
extern const char* const kWaitHelp;  // --wait of the commands that change a level
extern const char* const kBaseHelp;  // --base
// The folder of Pondrel's own files: `given`, else the one defaultBaseDirectory chooses from
// where this program is (installed or built).
std::filesystem::path baseDirectoryOf(const std::string& given);
// Each file a command reads is checked first, so that a folder, a missing file or one that cannot
// be opened gets one line that names it and says why. False after that line.
bool readable(const std::string& path);

}  // namespace pondrel
