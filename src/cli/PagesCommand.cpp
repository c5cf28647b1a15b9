// `pondrel-cli pages PID SWP PNG`: a picture of a level's texture pages.

#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/Subcommand.h"
#include "cli/TexturePages.h"
#include "platform/FileBytes.h"
#include "textures/TextureDatabase.h"

namespace pondrel {
namespace {

// PID is parsed first, then SWP is loaded whole, and the PNG path goes to drawTexturePages alone,
// so a bad input ends the command before any drawing. The function returns 0 or 1; each failure
// has printed its own line by then.
int pages(const std::string& pid, const std::string& swp, const std::string& png)
{
    // readable prints the reason itself. The || stops at the first failure, so when both files are
    // bad only PID is reported.
    if (!readable(pid) || !readable(swp))
        return 1;
    TextureDatabase db;
    if (const Result<> read = db.readPid(pid); !read) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", pid.c_str(), read.message().c_str());
        return 1;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(swp);
    if (!bytes) {
        // The empty optional carries no reason, so canReadFile is asked again just for its
        // message.
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", swp.c_str(), canReadFile(swp).message().c_str());
        return 1;
    }
    PagesPictureInfo info;
    if (const Result<> drawn = drawTexturePages(db, *bytes, png, info); !drawn) {
        std::fprintf(stderr, "pondrel-cli: %s\n", drawn.message().c_str());
        return 1;
    }
    std::printf("%s, %s drawn to '%s'\n", countOf(info.pages, "page", "pages").c_str(),
                countOf(info.levels, "texture level", "texture levels").c_str(), png.c_str());
    // A shortened picture still counts as success: with 8 of 10 pages drawn this line is added and
    // the status stays 0.
    if (info.pages < info.pagesInSwp)
        std::printf("only the first %zu of %zu pages are drawn\n", info.pages, info.pagesInSwp);
    return 0;
}

}  // namespace

Subcommand addPagesCommand(CLI::App& app)
{
    struct Options {
        std::string pid, swp, png;
    };
    // The parser writes into these strings after this function has returned, so they live on the
    // heap and the callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("pages", "Draw a level's texture pages as a PNG picture");
    command->footer(exitStatuses("  0  the picture was written\n"
                                 "  1  PID or SWP could not be read, or PNG could not be written\n"
                                 "  2  the command line is wrong"));
    command->add_option("PID", options->pid, "The level's texture index (LEVEL-130.pid)")->required();
    command->add_option("SWP", options->swp, "The level's texture pages (LEVEL-130.swp)")->required();
    command->add_option("PNG", options->png, "The picture to write")->required();
    return {command, [options] { return pages(options->pid, options->swp, options->png); }};
}

}  // namespace pondrel
