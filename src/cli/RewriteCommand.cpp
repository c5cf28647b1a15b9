// `pondrel-cli rewrite IN OUT`: a scene file read and written back as Pondrel saves levels.

#include <cstdio>

#include "cli/Subcommand.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"

namespace pondrel {
namespace {

// The scene is read completely before a writer exists, so an IN that cannot be read or parsed
// leaves OUT untouched. The SceneFile is the only thing passed between the two halves: OUT is
// written from what the reader stored there, not copied from the bytes of IN.
int rewrite(const std::string& in, const std::string& out)
{
    if (!readable(in))
        return 1;
    SceneFile scene;
    SceneReader reader;
    if (const Result<> read = reader.read(scene, in); !read) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", in.c_str(), read.message().c_str());
        return 1;
    }
    SceneWriter writer;
    // The writer's message is printed with OUT's name, so the user can tell a failed save from a
    // failed read, which share status 1.
    if (const Result<> done = writer.write(scene, out); !done) {
        std::fprintf(stderr, "pondrel-cli: cannot save '%s': %s\n", out.c_str(), done.message().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

Subcommand addRewriteCommand(CLI::App& app)
{
    struct Options {
        std::string in, out;
    };
    // Kept alive by the callback's copy of the pointer, since both paths are filled in during
    // parsing.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("rewrite", "Read a scene file and write it back as Pondrel saves levels");
    command->footer(exitStatuses("  0  OUT was written\n"
                                 "  1  IN could not be read, or OUT could not be written\n"
                                 "  2  the command line is wrong"));
    command->add_option("IN", options->in, "The file to read")->required();
    command->add_option("OUT", options->out, "The file to write")->required();
    return {command, [options] { return rewrite(options->in, options->out); }};
}

}  // namespace pondrel
