// pondrel-cli: Pondrel's level tools without a window.
//   inspect FILE        prints a level file or a model file as JSON
//   rewrite IN OUT      reads a scene file and writes it back as Pondrel saves levels
//   pages PID SWP PNG   draws a level's texture pages
//   render LEVEL.scn OUT.png  draws a picture of a level, as the View Level window shows it
//   verify LEVEL.scn    verifies a level as the Verify Level action does
//   import, update-swp, extract, rename: the actions of the same names, on a level's scene file
//   backups, undo       lists a level's backups, puts the last one back
// A command line that cannot be run gets one line on standard error and exit status 2 (see
// CommandLine.h); a file that cannot be read gets one line naming it and the reason.

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <utility>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Subcommand.h"

namespace {

const char* const kProgramStatuses =
    "  0  done; for verify: no ERROR line was printed\n"
    "  1  inspect, rewrite, pages: a file could not be read or written\n"
    "     render: the picture could not be drawn or written\n"
    "     verify: ERROR lines were printed\n"
    "     import, update-swp, rename: NOTE, WARNING or ERROR lines were printed\n"
    "     extract: no instance has that name, or none is named after its mesh\n"
    "     undo: the level has no backup, or the verification after it printed ERROR lines\n"
    "  2  the command line is wrong: an unknown subcommand, a missing or unexpected argument\n"
    "     the commands that take a level: the level or another input could not be opened or\n"
    "     read, another program is changing the level, or a save failed\n"
    "  3  import, update-swp: the texture pages ran out of space; nothing was saved\n"
    "Each subcommand's --help says more.";

}  // namespace

int runCommandLine(int argc, char** argv);

// No exception leaves the program: one that reaches here stopped a command before its save
// replaced any file.
int main(int argc, char** argv)
{
    try {
        return runCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "pondrel-cli: out of memory; no file was changed by the step that failed\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pondrel-cli: %s\n", error.what());
    }
    return 2;
}

int runCommandLine(int argc, char** argv)
{
    // A file size limit makes a write fail (and the save say so) instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{"Pondrel's level tools for Harrowmoor, without a window.", "pondrel-cli"};
    app.require_subcommand(1);
    std::vector<pondrel::Subcommand> commands;
    for (const pondrel::AddSubcommand add : pondrel::subcommands())
        commands.push_back(add(app));
    app.footer(pondrel::exitStatuses(kProgramStatuses));
    if (const std::optional<int> status = pondrel::parseCommandLine(app, argc, argv, stdout, stderr))
        return *status;
    for (const pondrel::Subcommand& command : commands)
        if (*command.command)
            return command.run();
    return 1;
}
