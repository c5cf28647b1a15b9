// pondrel-cli: Pondrel's level tools without a window.
//   inspect FILE        prints a level file as JSON
//   rewrite IN OUT      reads a scene file and writes it back as Pondrel saves levels

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "cli/Inspect.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"

namespace {

int inspect(const std::string& path, bool summary)
{
    pondrel::SceneFile scene;
    pondrel::SceneFileLayout layout;
    // Standard output carries the JSON alone; the reader's progress lines go to standard error.
    pondrel::SceneReader reader(stderr);
    if (!reader.read(scene, path, &layout)) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), reader.error().c_str());
        return 1;
    }
    std::cout << pondrel::sceneToJson(scene, layout, summary).dump(1) << '\n';
    return 0;
}

int rewrite(const std::string& in, const std::string& out)
{
    pondrel::SceneFile scene;
    pondrel::SceneReader reader;
    if (!reader.read(scene, in)) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", in.c_str(), reader.error().c_str());
        return 1;
    }
    pondrel::SceneWriter writer;
    if (!writer.write(scene, out)) {
        std::fprintf(stderr, "pondrel-cli: cannot save '%s': %s\n", out.c_str(), writer.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Pondrel's level tools for Harrowmoor, without a window."};
    app.require_subcommand(1);

    std::string inspectPath;
    bool summary = false;
    CLI::App* inspectCommand = app.add_subcommand("inspect", "Print a level file (GRF or SCN, plain or compressed) as JSON");
    inspectCommand->add_option("FILE", inspectPath, "The file to show")->required();
    inspectCommand->add_flag("--summary", summary, "Print counts instead of the arrays");

    std::string rewriteIn, rewriteOut;
    CLI::App* rewriteCommand =
        app.add_subcommand("rewrite", "Read a scene file and write it back as Pondrel saves levels");
    rewriteCommand->add_option("IN", rewriteIn, "The file to read")->required();
    rewriteCommand->add_option("OUT", rewriteOut, "The file to write")->required();

    CLI11_PARSE(app, argc, argv);
    if (*inspectCommand)
        return inspect(inspectPath, summary);
    if (*rewriteCommand)
        return rewrite(rewriteIn, rewriteOut);
    return 1;
}
