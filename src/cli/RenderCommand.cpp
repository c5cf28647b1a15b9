/*
 * Draws a level into an image without a window and saves it as PNG. The options are checked first,
 * then the level is opened to learn its file paths, its GRF and textures are read, and a LevelView
 * built from them is set up and passed to renderPicture. Qt is started only just before drawing,
 * so a wrong option or an unreadable level ends the command without it. Failures before that point
 * return kRenderUnreadable, later ones kRenderFailed.
 */
#include "cli/RenderCommand.h"

#include <QGuiApplication>

#include <memory>

#include "cli/ActionCommand.h"
#include "cli/Subcommand.h"
#include "level/SceneReader.h"
#include "platform/Registry.h"
#include "view/LevelView.h"
#include "view/OffscreenPicture.h"

namespace pondrel {
namespace {

// The picture needs a QGuiApplication; a program that has one already (a test) keeps it.
std::unique_ptr<QGuiApplication> guiApplication()
{
    // Qt allows one application object at a time. Null therefore means "one is already running",
    // not a failure, and the caller only holds the pointer without using it.
    if (QGuiApplication::instance() != nullptr)
        return nullptr;
    // Has to come before the constructor below, because Qt chooses its platform plugin while the
    // application object is being built.
    prepareHeadlessOpenGl();
    // QGuiApplication keeps references to argc and argv for its whole life, which outlasts this
    // function, so they are static. The name is a writable array because argv is made of char*,
    // and the list ends with a null pointer as in main.
    static int argc = 1;
    static char name[] = "pondrel-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

int runRenderCommand(const RenderCommandOptions& options, const std::filesystem::path& baseDirectory,
                     const std::filesystem::path& winePrefix, std::FILE* out, std::FILE* err)
{
    // The parser already limits --view to the four names, but a caller that fills
    // RenderCommandOptions itself does not pass through the parser.
    const std::optional<ViewAngle> angle = viewAngleNamed(options.view);
    if (!angle) {
        std::fprintf(err, "pondrel-cli render: --view is top, front, side or iso, not '%s'\n", options.view.c_str());
        return kRenderUnreadable;
    }
    // Both ends are allowed, 1 and kMaxPictureSide; `--size 0 600` fails on its width. The parser
    // checks only that two numbers were given, so the range is kept here.
    if (options.width <= 0 || options.height <= 0 || options.width > kMaxPictureSide || options.height > kMaxPictureSide) {
        std::fprintf(err, "pondrel-cli render: --size takes a width and a height from 1 to %d\n", kMaxPictureSide);
        return kRenderUnreadable;
    }
    ActionCommand command(baseDirectory, winePrefix, out, err);
    Level level;
    // The picture only reads the level: read-only level files are fine.
    if (!command.open(options.level, level, true))
        return kRenderUnreadable;
    // The command object is needed only to choose the level. From here on just the paths and the
    // name in `level` are used.
    command.finish();

    SceneFile scene;
    SceneReader reader(nullptr);
    if (const Result<> read = reader.read(scene, level.grfPath); !read) {
        std::fprintf(err, "pondrel-cli: cannot read '%s': %s\n", level.grfPath.c_str(), read.message().c_str());
        return kRenderUnreadable;
    }
    TextureDatabase db;
    std::vector<std::uint8_t> swp;
    std::string note;
    // Texture trouble does not stop the picture: it comes back as text in `note`, which is printed
    // to `out`, and the drawing goes on with what was read.
    readViewTextures(level.pidPath, level.swpPath, db, swp, note);
    if (!note.empty())
        std::fprintf(out, "%s\n", note.c_str());

    LevelView view(scene, db, std::move(swp), level.name);
    // Nothing below may use `scene`; the view has its own, which the closing message reads through
    // view.scene().
    scene.clear();
    if (!view.textureNote().empty())
        std::fprintf(out, "%s\n", view.textureNote().c_str());
    // highlight returns the names that matched nothing. Each gets a line on `err`, but the picture
    // is still drawn and the exit status does not change.
    for (const std::string& name : view.highlight(options.highlight))
        std::fprintf(err, "pondrel-cli render: no instance or mesh is named '%s'\n", name.c_str());
    view.setViewAngle(*angle, false);
    view.setShowHidden(options.showHidden);

    // Must stay alive while the picture is drawn and saved. Being declared before `picture`, it is
    // also destroyed after it.
    const std::unique_ptr<QGuiApplication> application = guiApplication();
    const Result<QImage> picture = renderPicture(view, options.width, options.height, options.samples);
    if (!picture) {
        std::fprintf(err, "pondrel-cli render: %s\n", picture.message().c_str());
        return kRenderFailed;
    }
    // The format is named outright, so the output's extension has no say: a file called map.jpg
    // would still hold PNG data.
    if (!picture->save(QString::fromStdString(options.output), "PNG")) {
        std::fprintf(err, "pondrel-cli render: cannot write '%s'\n", options.output.c_str());
        return kRenderFailed;
    }
    std::fprintf(out, "%d x %d picture of level '%s' written to '%s': %zu instances, %zu of %zu textures found, %s\n",
                 options.width, options.height, level.name.c_str(), options.output.c_str(), view.scene().instances.size(),
                 view.texturesFound(), view.texturesNamed(), view.scaleText().c_str());
    return kRenderWritten;
}


Subcommand addRenderCommand(CLI::App& app)
{
    struct Options {
        RenderCommandOptions render;
        std::string base;
        // The parser collects both numbers in one list, which the callback copies into width and
        // height.
        std::vector<int> size;
    };
    auto options = std::make_shared<Options>();
    RenderCommandOptions& render = options->render;
    CLI::App* command = app.add_subcommand(
        "render", "Draw a picture of a level (PNG) as the View Level window shows it, without a window");
    command->footer(exitStatuses("  0  the picture was written\n"
                                 "  1  the picture could not be drawn (no OpenGL) or written\n"
                                 "  2  the level could not be chosen or its GRF read, or the command line is "
                                 "wrong"));
    command->add_option("LEVEL", render.level, "The level's scene file (LEVEL.scn)")->required();
    command->add_option("OUT", render.output, "The picture to write (PNG)")->required();
    command->add_option("--view", render.view, "top (a map, north up), front, side or iso (the default)")
        ->check(CLI::IsMember({"top", "front", "side", "iso"}));
    command->add_option("--size", options->size, "Width and height of the picture in pixels (default 1600 1200)")
        ->expected(2)
        ->type_name("W H");
    // The -1 lifts the upper limit, so `--highlight a b c` collects three names.
    command->add_option("--highlight", render.highlight,
                        "Instances (or meshes, with all their instances) to highlight; the rest is dimmed")
        ->expected(1, -1)
        ->type_name("NAME...");
    command->add_flag("--show-hidden", render.showHidden,
                      "Also draw the meshes the game does not draw (collision geometry, invisible meshes)");
    command->add_option("--base", options->base, kBaseHelp);
    return {command, [options] {
                RenderCommandOptions& picture = options->render;
                // Without --size the list is empty, and the 1600 by 1200 set in
                // RenderCommandOptions stays. The sample count has no option here, so it keeps its
                // default of 4.
                if (options->size.size() == 2) {
                    picture.width = options->size[0];
                    picture.height = options->size[1];
                }
                return runRenderCommand(picture, baseDirectoryOf(options->base), winePrefix(), stdout, stderr);
            }};
}

}  // namespace pondrel
