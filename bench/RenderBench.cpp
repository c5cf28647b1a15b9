// Pictures of a level beside reading it, measured in the same run, and the frame time of the
// level view.
//
//   BM_ReadGrf/large        SceneReader on the large level's GRF: the floor
//   BM_BuildView/large      the view made from the read scene: meshes gathered into one vertex
//                           array, textures decoded (part of BM_RenderPng)
//   BM_RenderPng/large      what pondrel-cli render does once the GRF is read: the view made from
//                           the scene (its meshes gathered, its textures decoded from the PID and
//                           SWP), drawn 1600 x 1200 with 4 samples a pixel, read back, saved as PNG
//   BM_RenderCommand/large  the whole of it: GRF, PID and SWP read, then BM_RenderPng's work
//   BM_Frame/demo, /large   one frame of the view (1280 x 800, 4 samples) in a context that has
//                           the level uploaded, as the View Level window redraws it when the
//                           camera moves: its time is the frame time. /large_close: zoomed in ten
//                           wheel steps, where most instances lie outside the picture. The counters
//                           say what the last frame drew: instances with their meshes, boxes,
//                           draw calls and triangles
//
// The large level is the generator's (20,000 meshes of 100 triangles, 100,000 instances), with a
// small texture for every texture it names. Without a display the pictures are drawn as the
// command draws them (Qt's EGL platform on Mesa's software renderer, unless a GPU is there): the
// figures say what a modder's machine without a graphics card gets. The ratios end the output
// as RATIO lines (Ratios.h).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "LevelGenerator.h"
#include "Ratios.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "view/LevelView.h"
#include "view/OffscreenPicture.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

struct BenchLevel {
    TemporaryDirectory directory;
    fs::path grf, pid, swp, png;
};

bool prepareLarge(BenchLevel& bench)
{
    bench.grf = bench.directory.path() / "large.grf";
    bench.pid = bench.directory.path() / "large-130.pid";
    bench.swp = bench.directory.path() / "large-130.swp";
    bench.png = bench.directory.path() / "large.png";
    SceneFile scene;
    generateLevel(scene, LevelShape{});
    SceneWriter writer(nullptr);
    if (const Result<> done = writer.write(scene, bench.grf); !done) {
        std::fprintf(stderr, "cannot write the large level: %s\n", done.message().c_str());
        return false;
    }
    TextureDatabase database;
    database.entries = smallTextureRecords(scene);
    // A palette of greys, so that the textures are drawn from it.
    TexturePalette greys;
    for (std::uint32_t i = 0; i < 256; ++i)
        greys.colours.push_back(i * 0x010101);
    database.palettes.push_back(greys);
    for (TextureEntry& entry : database.entries)
        entry.paletteIndex = 0;
    std::string pages(kSwpPageSize * 4, '\0');
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i] = static_cast<char>((i * 7) & 0xFF);
    std::ofstream(bench.swp, std::ios::binary).write(pages.data(), static_cast<std::streamsize>(pages.size()));
    return database.writePid(bench.pid).ok();
}

bool readLevel(const BenchLevel& bench, SceneFile& scene, TextureDatabase& db, std::vector<std::uint8_t>& swp)
{
    SceneReader reader(nullptr);
    std::string note;
    if (!reader.read(scene, bench.grf))
        return false;
    readViewTextures(bench.pid, bench.swp, db, swp, note);
    return note.empty();
}

bool renderPng(const SceneFile& scene, const TextureDatabase& db, const std::vector<std::uint8_t>& swp, const fs::path& png)
{
    LevelView view(scene, db, swp, "large");
    view.setViewAngle(ViewAngle::Iso);
    const Result<QImage> picture = renderPicture(view, 1600, 1200, 4);
    if (!picture) {
        std::fprintf(stderr, "%s\n", picture.message().c_str());
        return false;
    }
    return picture->save(QString::fromStdString(png.string()), "PNG");
}

void buildView(benchmark::State& state, const BenchLevel& bench)
{
    SceneFile scene;
    TextureDatabase db;
    std::vector<std::uint8_t> swp;
    readLevel(bench, scene, db, swp);
    for (auto _ : state)
        LevelView view(scene, db, swp, "large");
}

void readGrf(benchmark::State& state, const BenchLevel& bench)
{
    SceneReader reader(nullptr);
    for (auto _ : state) {
        auto scene = std::make_unique<SceneFile>();
        if (const Result<> read = reader.read(*scene, bench.grf); !read) {
            state.SkipWithError(read.message().c_str());
            break;
        }
        state.PauseTiming();  // tearing the scene down is not part of reading it
        scene.reset();
        state.ResumeTiming();
    }
}

void renderOnly(benchmark::State& state, const BenchLevel& bench)
{
    SceneFile scene;
    TextureDatabase db;
    std::vector<std::uint8_t> swp;
    if (!readLevel(bench, scene, db, swp)) {
        state.SkipWithError("the level cannot be read");
        return;
    }
    for (auto _ : state)
        if (!renderPng(scene, db, swp, bench.png)) {
            state.SkipWithError("the picture cannot be drawn");
            break;
        }
}

void renderCommand(benchmark::State& state, const BenchLevel& bench)
{
    for (auto _ : state) {
        SceneFile scene;
        TextureDatabase db;
        std::vector<std::uint8_t> swp;
        if (!readLevel(bench, scene, db, swp) || !renderPng(scene, db, swp, bench.png)) {
            state.SkipWithError("the picture cannot be drawn");
            break;
        }
    }
}

// A context with the level uploaded, drawing into a framebuffer of the window's usual size.
void frames(benchmark::State& state, LevelView& view, double zoomSteps)
{
    view.setViewAngle(ViewAngle::Iso);
    QOpenGLContext context;
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    context.setFormat(format);
    QOffscreenSurface surface;
    if (!context.create() || (surface.setFormat(context.format()), surface.create(), !context.makeCurrent(&surface))) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    {
        QOpenGLFramebufferObjectFormat fboFormat;
        fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
        fboFormat.setSamples(4);
        QOpenGLFramebufferObject framebuffer(1280, 800, fboFormat);
        if (const Result<> initialised = view.initialise(); !initialised) {
            state.SkipWithError(initialised.message().c_str());
            return;
        }
        framebuffer.bind();
        view.draw(1280, 800);  // frames the level
        view.zoom(zoomSteps);
        context.functions()->glFinish();
        for (auto _ : state) {
            view.turn(3, 0);  // the camera moves, as it does while the mouse drags
            view.draw(1280, 800);
            context.functions()->glFinish();
        }
        const FrameCounts& drawn = view.renderer().lastFrame();
        state.counters["instances"] = static_cast<double>(drawn.instances);
        state.counters["boxes"] = static_cast<double>(drawn.boxes);
        state.counters["draw_calls"] = static_cast<double>(drawn.drawCalls);
        state.counters["triangles"] = static_cast<double>(drawn.triangles);
        view.release();
    }
    context.doneCurrent();
}

std::unique_ptr<LevelView> demoView()
{
    SceneFile scene;
    TextureDatabase db;
    std::vector<std::uint8_t> swp;
    std::string note;
    const fs::path demo = fs::path(PONDREL_EXAMPLES) / "demo";
    if (!SceneReader(nullptr).read(scene, demo / "demo.grf"))
        return nullptr;
    readViewTextures(demo / "demo-130.pid", demo / "demo-130.swp", db, swp, note);
    return std::make_unique<LevelView>(scene, db, swp, "demo");
}

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    using benchmark::RegisterBenchmark;
    using benchmark::State;
    pondrel::prepareHeadlessOpenGl();
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pondrel::BenchLevel large;
    if (!pondrel::prepareLarge(large))
        return 1;
    benchmark::AddCustomContext("large level", "20000 meshes of 100 triangles, 100000 instances");
    benchmark::AddCustomContext("renderer", "set QT_QPA_PLATFORM to draw through another of Qt's platforms");
    const std::unique_ptr<pondrel::LevelView> demo = pondrel::demoView();
    std::unique_ptr<pondrel::LevelView> largeView;
    {
        pondrel::SceneFile scene;
        pondrel::TextureDatabase db;
        std::vector<std::uint8_t> swp;
        if (pondrel::readLevel(large, scene, db, swp))
            largeView = std::make_unique<pondrel::LevelView>(scene, db, swp, "large");
    }
    if (!demo || !largeView)
        return 1;

    RegisterBenchmark("BM_ReadGrf/large", [&](State& state) { pondrel::readGrf(state, large); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    RegisterBenchmark("BM_BuildView/large", [&](State& state) { pondrel::buildView(state, large); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    RegisterBenchmark("BM_RenderPng/large", [&](State& state) { pondrel::renderOnly(state, large); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    RegisterBenchmark("BM_RenderCommand/large", [&](State& state) { pondrel::renderCommand(state, large); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
    RegisterBenchmark("BM_Frame/demo", [&](State& state) { pondrel::frames(state, *demo, 0); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(30);
    RegisterBenchmark("BM_Frame/large", [&](State& state) { pondrel::frames(state, *largeView, 0); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    RegisterBenchmark("BM_Frame/large_close", [&](State& state) { pondrel::frames(state, *largeView, 10); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10);
    pondrel::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    times.printRatio("build_view_large", "BM_BuildView/large", "BM_ReadGrf/large", "read_grf");
    times.printRatio("render_png_large", "BM_RenderPng/large", "BM_ReadGrf/large", "read_grf");
    times.printRatio("render_command_large", "BM_RenderCommand/large", "BM_ReadGrf/large", "read_grf");
    times.printRatio("frame_large", "BM_Frame/large", "BM_Frame/demo", "frame_demo");
    // The frame times against the goals: 100 ms for the large level, 16 ms (60 frames a second)
    // for the demo. Under 1, the goal is met.
    times.printRatio("frame_large", "BM_Frame/large", 0.100, "goal_100ms");
    times.printRatio("frame_demo", "BM_Frame/demo", 0.016, "goal_16ms");
    return 0;
}
