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
#include <iostream>

#include "cli/ActionCommand.h"
#include "cli/BackupCommands.h"
#include "cli/CommandLine.h"
#include "cli/ExtractCommand.h"
#include "cli/FileJson.h"
#include "cli/ImportCommand.h"
#include "cli/JsonText.h"
#include "cli/RenameCommand.h"
#include "cli/RenderCommand.h"
#include "cli/TexturePages.h"
#include "cli/VerifyCommand.h"
#include "import/ImportRegistry.h"
#include "import/ModelFormats.h"
#include "platform/MessageLog.h"
#include "platform/console/ConsoleUserInterface.h"
#include "platform/Registry.h"
#include "platform/FileSystem.h"
#include "platform/FileBytes.h"
#include "platform/ProgramFiles.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"

namespace {

std::string extensionOf(const std::string& path)
{
    return pondrel::toLowerAscii(std::filesystem::path(path).extension().string());
}

bool isPid(const std::string& path) { return extensionOf(path) == ".pid"; }

// Each file a command reads is checked first, so that a folder, a missing file or one that cannot
// be opened gets one line that names it and says why. False after that line.
bool readable(const std::string& path)
{
    const std::string problem = pondrel::fileReadProblem(path);
    if (!problem.empty())
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), problem.c_str());
    return problem.empty();
}

int inspectPid(const std::string& path, bool summary)
{
    const std::optional<std::vector<std::uint8_t>> bytes = pondrel::readFileBytes(path);
    pondrel::TextureDatabase db;
    if (!bytes) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), pondrel::fileReadProblem(path).c_str());
        return 1;
    }
    if (!db.readPidBytes(*bytes)) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), db.error().c_str());
        return 1;
    }
    std::cout << pondrel::pidToJson(db, *bytes, summary).dump(1) << '\n';
    return 0;
}

int pages(const std::string& pid, const std::string& swp, const std::string& png)
{
    if (!readable(pid) || !readable(swp))
        return 1;
    pondrel::TextureDatabase db;
    if (!db.readPid(pid)) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", pid.c_str(), db.error().c_str());
        return 1;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = pondrel::readFileBytes(swp);
    if (!bytes) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s'\n", swp.c_str());
        return 1;
    }
    pondrel::PagesPictureInfo info;
    std::string error;
    if (!pondrel::drawTexturePages(db, *bytes, png, info, error)) {
        std::fprintf(stderr, "pondrel-cli: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s, %s drawn to '%s'\n", pondrel::countOf(info.pages, "page", "pages").c_str(),
                pondrel::countOf(info.levels, "texture level", "texture levels").c_str(), png.c_str());
    if (info.pages < info.pagesInSwp)
        std::printf("only the first %zu of %zu pages are drawn\n", info.pages, info.pagesInSwp);
    return 0;
}

// A model file as the import loads it, with its companion files (value file, and for a converted
// model its names file) applied, and the textures it carries listed. Standard output carries the
// JSON alone; the loader's messages go to standard error.
int inspectModel(const pondrel::ModelFormat& format, const std::string& path, bool summary, bool verbose)
{
    pondrel::ConsoleUserInterface ui(stderr, false);
    ui.openMessagesWindow();
    pondrel::MessageLog log(ui);
    log.verbose = verbose;
    pondrel::ImportRegistry registry(log);
    if (!format.load(registry, path)) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s'\n", path.c_str());
        return 1;
    }
    const pondrel::EmbeddedTextures textures = std::move(registry.embeddedTextures);
    pondrel::SceneFile scene;
    registry.moveInto(scene);
    nlohmann::json json = pondrel::modelToJson(scene, summary);
    if (!textures.empty()) {
        nlohmann::json carried = nlohmann::json::array();
        for (const auto& [name, bytes] : textures)
            carried.push_back({{"name", pondrel::jsonText(name)}, {"bytes", bytes->size()}});
        json["embeddedTextures"] = std::move(carried);
    }
    std::cout << json.dump(1) << '\n';
    return 0;
}

int inspect(const std::string& path, bool summary, bool verbose)
{
    if (!readable(path))
        return 1;
    if (isPid(path))
        return inspectPid(path, summary);
    if (const pondrel::ModelFormat* format = pondrel::findModelFormat(path);
        format != nullptr && format->view == pondrel::ModelFormat::View::Model)
        return inspectModel(*format, path, summary, verbose);
    // Standard output carries the JSON alone, and a file that cannot be read gets one line: the
    // readers print no progress lines here.
    pondrel::SceneReader reader(nullptr);
    // A level's SCN only names its GRF; any other scene file is read whole.
    pondrel::LevelScn scn;
    if (reader.readLevelScn(path, scn)) {
        std::cout << pondrel::levelScnToJson(scn, summary).dump(1) << '\n';
        return 0;
    }
    if (pondrel::isLevelScn(scn.layout)) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), reader.error().c_str());
        return 1;
    }
    pondrel::SceneFile scene;
    pondrel::SceneFileLayout layout;
    if (!reader.read(scene, path, &layout)) {
        std::fprintf(stderr, "pondrel-cli: cannot read '%s': %s\n", path.c_str(), reader.error().c_str());
        return 1;
    }
    std::cout << pondrel::sceneToJson(scene, layout, summary).dump(1) << '\n';
    return 0;
}

int rewrite(const std::string& in, const std::string& out)
{
    if (!readable(in))
        return 1;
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

// The extensions of the model files that inspect shows as the import loads them (a GRF is shown
// as the level file it is).
std::string modelExtensionsOfModels()
{
    std::string list;
    for (const pondrel::ModelFormat& format : pondrel::modelFormats()) {
        if (format.view != pondrel::ModelFormat::View::Model)
            continue;
        for (const std::string& pattern : format.patterns)
            list += (list.empty() ? "" : ", ") + pattern.substr(1);
    }
    return list;
}

// The exit statuses each subcommand's help ends with.
std::string exitStatuses(const char* statuses)
{
    return std::string("Exit status:\n") + statuses;
}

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

    std::string inspectPath;
    bool summary = false;
    CLI::App* inspectCommand =
        app.add_subcommand("inspect", "Print a level file (GRF or SCN, plain or compressed, or a PID) or a model file "
                                      "(" + modelExtensionsOfModels() + ", with its value and names files) as JSON");
    inspectCommand->footer(exitStatuses("  0  the file was printed\n"
                                        "  1  the file could not be read\n"
                                        "  2  the command line is wrong"));
    inspectCommand->add_option("FILE", inspectPath, "The file to show")->required();
    inspectCommand->add_flag("--summary", summary, "Print counts instead of the arrays");
    bool verbose = false;
    inspectCommand->add_flag("--verbose", verbose, "With a model, also print the loader's verbose lines");

    std::string rewriteIn, rewriteOut;
    CLI::App* rewriteCommand =
        app.add_subcommand("rewrite", "Read a scene file and write it back as Pondrel saves levels");
    rewriteCommand->footer(exitStatuses("  0  OUT was written\n"
                                        "  1  IN could not be read, or OUT could not be written\n"
                                        "  2  the command line is wrong"));
    rewriteCommand->add_option("IN", rewriteIn, "The file to read")->required();
    rewriteCommand->add_option("OUT", rewriteOut, "The file to write")->required();

    std::string pagesPid, pagesSwp, pagesPng;
    CLI::App* pagesCommand = app.add_subcommand("pages", "Draw a level's texture pages as a PNG picture");
    pagesCommand->footer(exitStatuses("  0  the picture was written\n"
                                      "  1  PID or SWP could not be read, or PNG could not be written\n"
                                      "  2  the command line is wrong"));
    pagesCommand->add_option("PID", pagesPid, "The level's texture index (LEVEL-130.pid)")->required();
    pagesCommand->add_option("SWP", pagesSwp, "The level's texture pages (LEVEL-130.swp)")->required();
    pagesCommand->add_option("PNG", pagesPng, "The picture to write")->required();

    std::string verifyPath, verifyBase;
    CLI::App* verifyCommand = app.add_subcommand("verify", "Verify a level as the Verify Level action does");
    verifyCommand->footer(exitStatuses("  0  no ERROR line was printed\n"
                                       "  1  ERROR lines were printed\n"
                                       "  2  the level could not be chosen or its GRF read, or the command line is "
                                       "wrong"));
    verifyCommand->add_option("LEVEL", verifyPath, "The level's scene file (LEVEL.scn)")->required();
    verifyCommand->add_option("--base", verifyBase,
                              "Folder of Pondrel's own files (Pondrel.knownvalues.txt, Pondrel.ignoretextures.txt, "
                              "Pondrel.ini); by default the current folder when it has the lists, else the lists "
                              "shipped with Pondrel");

    const char* const waitHelp =
        "When another program is changing the level, wait up to SECONDS for it to finish (by default the "
        "command stops at once and changes nothing)";
    const char* const baseHelp =
        "Folder of Pondrel's own files (Pondrel.knownvalues.txt, Pondrel.ignoretextures.txt, Pondrel.ini); by default "
        "the current folder when it has the lists, else the lists shipped with Pondrel";

    pondrel::RenderCommandOptions render;
    std::string renderBase;
    std::vector<int> renderSize;
    CLI::App* renderCommand = app.add_subcommand(
        "render", "Draw a picture of a level (PNG) as the View Level window shows it, without a window");
    renderCommand->footer(exitStatuses("  0  the picture was written\n"
                                       "  1  the picture could not be drawn (no OpenGL) or written\n"
                                       "  2  the level could not be chosen or its GRF read, or the command line is "
                                       "wrong"));
    renderCommand->add_option("LEVEL", render.level, "The level's scene file (LEVEL.scn)")->required();
    renderCommand->add_option("OUT", render.output, "The picture to write (PNG)")->required();
    renderCommand->add_option("--view", render.view, "top (a map, north up), front, side or iso (the default)")
        ->check(CLI::IsMember({"top", "front", "side", "iso"}));
    renderCommand->add_option("--size", renderSize, "Width and height of the picture in pixels (default 1600 1200)")
        ->expected(2)
        ->type_name("W H");
    renderCommand->add_option("--highlight", render.highlight,
                              "Instances (or meshes, with all their instances) to highlight; the rest is dimmed")
        ->expected(1, -1)
        ->type_name("NAME...");
    renderCommand->add_flag("--show-hidden", render.showHidden,
                            "Also draw the meshes the game does not draw (collision geometry, invisible meshes)");
    renderCommand->add_option("--base", renderBase, baseHelp);

    pondrel::ImportCommandOptions import;
    std::string importBase;
    CLI::App* importCommand = app.add_subcommand(
        "import", "Import model files (" + pondrel::modelFileExtensions() + ") into a level as Import File and Import "
                  "Directory do");
    importCommand->footer(exitStatuses("  0  saved (or nothing to save), with no problem reported\n"
                                       "  1  NOTE, WARNING or ERROR lines were printed; nothing was saved unless "
                                       "--force was given\n"
                                       "  2  the level, a model or the folder could not be opened or read, another "
                                       "program is changing\n"
                                       "     the level, a save failed (the level's files are then as they were),\n"
                                       "     or the command line is wrong\n"
                                       "  3  the texture pages ran out of space; nothing was saved"));
    importCommand->add_option("LEVEL", import.level, "The level's scene file (LEVEL.scn)")->required();
    CLI::Option* modelsOption = importCommand->add_option("MODEL", import.models, "Model files, imported one after another");
    CLI::Option* directoryOption =
        importCommand->add_option("--directory", import.directory, "Import every model file of this folder");
    modelsOption->excludes(directoryOption);
    importCommand->add_flag("--replace-meshes", import.replaceMeshes, "Replace the level's meshes of the same name");
    importCommand->add_flag("--replace-instances", import.replaceInstances,
                            "Replace the level's instances of the same name");
    importCommand->add_option("--offset", import.offset, "Added to every imported instance's position")
        ->expected(3)
        ->type_name("X Y Z");
    importCommand->add_option("--scale", import.scale, "Import scale of instances whose mesh has no ext_ImportScale");
    importCommand->add_flag("--use-ext-import-scale", import.useExtImportScale,
                            "A replacing mesh takes the replaced mesh's ext_ImportScale");
    importCommand->add_flag("--add-ext-import-scale", import.addExtImportScale,
                            "Write the scale used into each mesh's ext_ImportScale");
    importCommand->add_flag("--keep-texture-names", import.keepTextureNames,
                            "Keep texture names as the models give them (by default Map\\<level>\\<file>)");
    importCommand->add_flag("--add-unused-instances", import.addUnusedInstances,
                            "Add an instance at <0,0,0> for every mesh that no instance uses");
    importCommand->add_flag("--replace-textures", import.replaceTextures, "Replace textures the level already has");
    importCommand->add_flag("--dry-run", import.dryRun, "Do everything up to the save question, and write nothing");
    importCommand->add_flag("--force", import.force, "Save even when NOTE, WARNING or ERROR lines were printed");
    importCommand->add_option("--wait", import.waitSeconds, waitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
    importCommand->add_option("--base", importBase, baseHelp);

    pondrel::RenameCommandOptions rename;
    std::string renameBase;
    CLI::App* renameCommand = app.add_subcommand(
        "rename", "Copy (or move) a level's files to a new level name and rewrite the names inside them, as Rename "
                  "Level does, then verify the new level");
    renameCommand->footer(exitStatuses("  0  renamed, and the new level verifies cleanly\n"
                                       "  1  renamed, with NOTE, WARNING or ERROR lines\n"
                                       "  2  nothing was renamed (the level could not be chosen, locked or read, "
                                       "the name was\n"
                                       "     refused, files of the new name exist), a copy, move or write failed,\n"
                                       "     or the command line is wrong"));
    renameCommand->add_option("LEVEL", rename.level, "The level's scene file (LEVEL.scn)")->required();
    renameCommand->add_option("NEW_NAME", rename.newName, "The new level name")->required();
    renameCommand->add_flag("--move", rename.move, "Move the files (by default they are copied)");
    renameCommand->add_option("--wait", rename.waitSeconds, waitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
    renameCommand->add_option("--base", renameBase, baseHelp);

    std::string swpLevel, swpTextures, swpBase;
    bool swpForce = false;
    double swpWait = 0;
    CLI::App* updateSwpCommand = app.add_subcommand(
        "update-swp", "Add the textures the level's meshes name and its texture index lacks, as Update SWP does");
    updateSwpCommand->footer(exitStatuses("  0  the textures were added (or there were none to add), with no problem "
                                          "reported\n"
                                          "  1  problems were reported; nothing was saved unless --force was given\n"
                                          "  2  the level or TEXTURE_DIR could not be opened, another program is "
                                          "changing the level,\n"
                                          "     a save failed, or the command line is wrong\n"
                                          "  3  the texture pages ran out of space; nothing was saved"));
    updateSwpCommand->add_option("LEVEL", swpLevel, "The level's scene file (LEVEL.scn)")->required();
    updateSwpCommand->add_option("TEXTURE_DIR", swpTextures, "The folder of the texture files (BMP, PNG, JPEG, TGA)")->required();
    updateSwpCommand->add_flag("--force", swpForce, "Save even when textures were missing or refused");
    updateSwpCommand->add_option("--wait", swpWait, waitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
    updateSwpCommand->add_option("--base", swpBase, baseHelp);

    pondrel::ExtractCommandOptions extract;
    std::string extractBase;
    CLI::App* extractCommand = app.add_subcommand(
        "extract", "Write the model of an instance, with its sub-objects, as a GRF named INSTANCE.grf, as Extract "
                   "Model does");
    extractCommand->footer(exitStatuses("  0  the model was written\n"
                                        "  1  no instance has that name, or none is named after its mesh\n"
                                        "  2  the level could not be chosen or read, INSTANCE cannot be a file name, "
                                        "the file could not\n"
                                        "     be written, or the command line is wrong"));
    extractCommand->add_option("LEVEL", extract.level, "The level's scene file (LEVEL.scn)")->required();
    extractCommand->add_option("INSTANCE", extract.instance, "The name of an instance of the model")->required();
    extractCommand->add_option("--output", extract.output,
                               "Folder the GRF is written to; by default the --base folder when one is given, else "
                               "the current folder");
    extractCommand->add_option("--base", extractBase, baseHelp);

    std::string backupsLevel, backupsBase;
    CLI::App* backupsCommand = app.add_subcommand(
        "backups", "List the kept backups of a level's files, with when each save was made and what it did");
    backupsCommand->footer(exitStatuses("  0  listed (or none to list)\n"
                                        "  2  the level could not be chosen, or the command line is wrong"));
    backupsCommand->add_option("LEVEL", backupsLevel, "The level's scene file (LEVEL.scn)")->required();
    backupsCommand->add_option("--base", backupsBase, baseHelp);

    std::string undoLevel, undoBase;
    double undoWait = 0;
    CLI::App* undoCommand = app.add_subcommand(
        "undo", "Put the level's last backup back in place of its files (the files in place are kept as a backup "
                "first, so an undo can be undone)");
    undoCommand->footer(exitStatuses("  0  the last backup was put back, and the level verifies without ERROR\n"
                                     "  1  the level has no backup, or the verification printed ERROR lines\n"
                                     "  2  the level could not be chosen or locked, the last backup cannot be put back "
                                     "(nothing\n"
                                     "     was changed), a file could not be put back, or the command line is wrong"));
    undoCommand->add_option("LEVEL", undoLevel, "The level's scene file (LEVEL.scn)")->required();
    undoCommand->add_option("--wait", undoWait, waitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
    undoCommand->add_option("--base", undoBase, baseHelp);

    app.footer(exitStatuses(kProgramStatuses));
    if (const std::optional<int> status = pondrel::parseCommandLine(app, argc, argv, stdout, stderr))
        return *status;
    // The lists shipped with Pondrel are found from where this program is (installed or built).
    auto baseOf = [](const std::string& given) {
        return given.empty() ? pondrel::defaultBaseDirectory(pondrel::shippedFilesDirectory(pondrel::executablePath()))
                             : std::filesystem::path(given);
    };
    if (*backupsCommand)
        return pondrel::runBackupsCommand(backupsLevel, baseOf(backupsBase), pondrel::winePrefix(), stdout, stderr);
    if (*undoCommand)
        return pondrel::runUndoCommand(undoLevel, undoWait, baseOf(undoBase), pondrel::winePrefix(), stdout, stderr);
    if (*verifyCommand)
        return pondrel::runVerifyCommand(verifyPath, baseOf(verifyBase), pondrel::winePrefix(), stdout, stderr);
    if (*importCommand) {
        if (import.models.empty() && import.directory.empty()) {
            std::fprintf(stderr, "pondrel-cli import: name at least one MODEL, or --directory DIR (see pondrel-cli "
                                 "import --help)\n");
            return pondrel::kUsageError;
        }
        return pondrel::runImportCommand(import, baseOf(importBase), pondrel::winePrefix(), stdout, stderr);
    }
    if (*renameCommand)
        return pondrel::runRenameCommand(rename, baseOf(renameBase), pondrel::winePrefix(), stdout, stderr);
    if (*updateSwpCommand)
        return pondrel::runUpdateSwpCommand(swpLevel, swpTextures, swpForce, swpWait, baseOf(swpBase),
                                            pondrel::winePrefix(), stdout, stderr);
    if (*extractCommand) {
        // Extracted models go where the program's own files are, never into the shipped lists' folder.
        if (extract.output.empty())
            extract.output = extractBase.empty() ? std::filesystem::current_path().string() : extractBase;
        return pondrel::runExtractCommand(extract, baseOf(extractBase), pondrel::winePrefix(), stdout, stderr);
    }
    if (*renderCommand) {
        if (renderSize.size() == 2) {
            render.width = renderSize[0];
            render.height = renderSize[1];
        }
        return pondrel::runRenderCommand(render, baseOf(renderBase), pondrel::winePrefix(), stdout, stderr);
    }
    if (*inspectCommand)
        return inspect(inspectPath, summary, verbose);
    if (*rewriteCommand)
        return rewrite(rewriteIn, rewriteOut);
    if (*pagesCommand)
        return pages(pagesPid, pagesSwp, pagesPng);
    return 1;
}
