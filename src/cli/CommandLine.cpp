#include "cli/CommandLine.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "platform/Result.h"

namespace pondrel {
namespace {

std::string subcommandList(const CLI::App& app)
{
    std::string list;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        list += (list.empty() ? "" : ", ") + sub->get_name();
    return list;
}

// Whether the command line names a subcommand: the first argument that is not an option names it
// (the program itself takes no option but --help).
Result<> checkSubcommand(const CLI::App& app, int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h")
            return {};
        if (word.starts_with("-"))
            continue;
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
            if (sub->check_name(word))
                return {};
        }
        return Error("'" + word + "' is not a subcommand; the subcommands are " + subcommandList(app));
    }
    return Error("a subcommand is required: " + subcommandList(app));
}

// CLI11's messages start with a capital ("The following argument was not expected"); within a
// line that starts with the program's name they read on in lower case. A word in capitals (an
// argument's name, "FILE is required") keeps them.
std::string continuing(std::string message)
{
    if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
        std::islower(static_cast<unsigned char>(message[1])))
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    return message;
}

}  // namespace

std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv, std::FILE* out,
                                    std::FILE* err)
{
    if (const Result<> named = checkSubcommand(app, argc, argv); !named) {
        std::fprintf(err, "%s: %s\n", app.get_name().c_str(), named.message().c_str());
        return kUsageError;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            std::ostringstream help;
            const int status = app.exit(error, help, help);
            std::fputs(help.str().c_str(), out);
            return status;
        }
        // The subcommand whose line it was, when the parse got that far.
        std::string who = app.get_name();
        if (const std::vector<CLI::App*> used = app.get_subcommands(); !used.empty())
            who += " " + used.back()->get_name();
        std::fprintf(err, "%s: %s (see %s --help)\n", who.c_str(), continuing(error.what()).c_str(), who.c_str());
        return kUsageError;
    }
    return std::nullopt;
}

std::string countOf(std::size_t count, const std::string& singular, const std::string& plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace pondrel
