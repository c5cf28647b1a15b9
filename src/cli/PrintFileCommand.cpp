// The pondrel-cli command that prints a file as JSON: a level file (GRF or SCN, plain or
// compressed, or a PID), or a model file as the import loads it.

#include <iostream>

#include "cli/FileJson.h"
#include "values/JsonText.h"
#include "cli/Subcommand.h"
#include "import/ImportRegistry.h"
#include "import/ModelFormats.h"
#include "level/SceneReader.h"
#include "platform/FileBytes.h"
#include "platform/FileSystem.h"
#include "platform/MessageLog.h"
#include "faces/console/ConsoleUserInterface.h"
#include "textures/TextureDatabase.h"

namespace pondrel {
namespace {

std::string extensionOf(const std::string& path)
{
    return toLowerAscii(std::filesystem::path(path).extension().string());
}

bool isPid(const std::string& path) { return extensionOf(path) == ".pid"; }

int printPid(const std::string& path, bool summary)
{
    const std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    TextureDatabase db;
    if (!bytes) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), canReadFile(path).message().c_str());
        return 1;
    }
    if (const Result<> read = db.readPidBytes(*bytes); !read) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), read.message().c_str());
        return 1;
    }
    std::cout << pidToJson(db, *bytes, summary).dump(1) << '\n';
    return 0;
}

// A model file as the import loads it, with its companion files (value file, and for a converted
// model its names file) applied, and the textures it carries listed. Standard output carries the
// JSON alone; the loader's messages go to standard error.
int printModel(const ModelFormat& format, const std::string& path, bool summary, bool verbose)
{
    ConsoleUserInterface ui(stderr, false);
    ui.openMessagesWindow();
    MessageLog log(ui);
    log.verbose = verbose;
    ImportRegistry registry(log);
    if (!format.load(registry, path)) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s'\n", path.c_str());
        return 1;
    }
    const EmbeddedTextures textures = std::move(registry.embeddedTextures);
    SceneFile scene;
    registry.moveInto(scene);
    nlohmann::json json = modelToJson(scene, summary);
    if (!textures.empty()) {
        nlohmann::json carried = nlohmann::json::array();
        for (const auto& [name, bytes] : textures)
            carried.push_back({{"name", jsonText(name)}, {"bytes", bytes->size()}});
        json["embeddedTextures"] = std::move(carried);
    }
    std::cout << json.dump(1) << '\n';
    return 0;
}

int printFile(const std::string& path, bool summary, bool verbose)
{
    if (!readable(path))
        return 1;
    if (isPid(path))
        return printPid(path, summary);
    if (const ModelFormat* format = findModelFormat(path);
        format != nullptr && format->view == ModelFormat::View::Model)
        return printModel(*format, path, summary, verbose);
    // Standard output carries the JSON alone, and a file that cannot be read gets one line: the
    // readers print no progress lines here.
    SceneReader reader(nullptr);
    // A level's SCN only names its GRF; any other scene file is read whole.
    LevelScn scn;
    const Result<> scnRead = reader.readLevelScn(path, scn);
    if (scnRead) {
        std::cout << levelScnToJson(scn, summary).dump(1) << '\n';
        return 0;
    }
    if (isLevelScn(scn.layout)) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), scnRead.message().c_str());
        return 1;
    }
    SceneFile scene;
    SceneFileLayout layout;
    if (const Result<> read = reader.read(scene, path, &layout); !read) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), read.message().c_str());
        return 1;
    }
    std::cout << sceneToJson(scene, layout, summary).dump(1) << '\n';
    return 0;
}

// The extensions of the model files that the command shows as the import loads them (a GRF is shown
// as the level file it is).
std::string modelExtensionsOfModels()
{
    std::string list;
    for (const ModelFormat& format : modelFormats()) {
        if (format.view != ModelFormat::View::Model)
            continue;
        for (const std::string& pattern : format.patterns)
            list += (list.empty() ? "" : ", ") + pattern.substr(1);
    }
    return list;
}

}  // namespace

Subcommand addPrintFileCommand(CLI::App& app)
{
    struct Options {
        std::string path;
        bool summary = false;
        bool verbose = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command =
        app.add_subcommand("inspect", "Print a level file (GRF or SCN, plain or compressed, or a PID) or a model file "
                                      "(" + modelExtensionsOfModels() + ", with its value and names files) as JSON");
    command->footer(exitStatuses("  0  the file was printed\n"
                                 "  1  the file could not be read\n"
                                 "  2  the command line is wrong"));
    command->add_option("FILE", options->path, "The file to show")->required();
    command->add_flag("--summary", options->summary, "Print counts instead of the arrays");
    command->add_flag("--verbose", options->verbose, "With a model, also print the loader's verbose lines");
    return {command, [options] { return printFile(options->path, options->summary, options->verbose); }};
}

}  // namespace pondrel
