/*
 * Shared helpers for the subcommands: the heading of the exit status help, the help texts for
 * --wait and --base, the choice of the base folder, and a check that a file can be read.
 */
#include "cli/Subcommand.h"

#include <cstdio>

#include "cli/ActionCommand.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFiles.h"

namespace pondrel {

std::string exitStatuses(const char* statuses)
{
    return std::string("Exit status:\n") + statuses;
}

// A const pointer is private to its source file unless an included header has declared it extern,
// so that declaration must stay visible here.
const char* const kWaitHelp =
    "When another program is changing the level, wait up to SECONDS for it to finish (by default the "
    "command stops at once and changes nothing)";
const char* const kBaseHelp =
    "Folder of Pondrel's own files (Pondrel.knownvalues.txt, Pondrel.ignoretextures.txt, Pondrel.ini); by default "
    "the current folder when it has the lists, else the lists shipped with Pondrel";

std::filesystem::path baseDirectoryOf(const std::string& given)
{
    // A given folder is taken as it stands, without a check here.
    return given.empty() ? defaultBaseDirectory(shippedFilesDirectory(executablePath()))
                         : std::filesystem::path(given);
}

bool readable(const std::string& path)
{
    // The local result hides the function's own name. The failure is reported here, so callers
    // just return their status.
    const Result<> readable = canReadFile(path);
    if (!readable)
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), readable.message().c_str());
    return readable.ok();
}

}  // namespace pondrel
