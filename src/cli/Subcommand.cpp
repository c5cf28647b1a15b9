#include "cli/Subcommand.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "cli/ActionCommand.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFiles.h"

namespace pondrel {

std::string exitStatuses(const char* statuses)
{
    return std::string("Exit status:\n") + statuses;
}

CLI::Option* addWaitOption(CLI::App* command, double& seconds)
{
    static const std::string maximum = std::to_string(static_cast<long>(kMaxWaitSeconds));
    const CLI::Validator waitSeconds(
        [](std::string& text) -> std::string {
            double value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (error != std::errc() || stop != end || !std::isfinite(value) || value < 0)
                return "'" + text + "' is no number of seconds from 0 to " + maximum;
            if (value > kMaxWaitSeconds)
                return "'" + text + "' seconds are more than the " + maximum + " (a day) that a command waits for a level";
            return {};
        },
        "", "SECONDS");
    return command
        ->add_option("--wait", seconds,
                     "When another program is changing the level, wait up to SECONDS (at most " + maximum +
                         ", a day) for it to finish (by default the command stops at once and changes nothing)")
        ->type_name("SECONDS")
        ->check(waitSeconds);
}
const char* const kBaseHelp =
    "Folder of Pondrel's own files (Pondrel.knownvalues.txt, Pondrel.ignoretextures.txt, Pondrel.ini); by default "
    "the current folder when it has the lists, else the lists shipped with Pondrel";

std::filesystem::path baseDirectoryOf(const std::string& given)
{
    return given.empty() ? defaultBaseDirectory(shippedFilesDirectory(executablePath()))
                         : std::filesystem::path(given);
}

bool readable(const std::string& path)
{
    const Result<> readable = canReadFile(path);
    if (!readable)
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), readable.message().c_str());
    return readable.ok();
}

}  // namespace pondrel
