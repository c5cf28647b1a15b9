// Arranging the generator's large level (20,000 meshes, 100,000 instances) as the View Level window
// does, beside one frame of its view and beside the import's save of the same level.
//
//   BM_Frame/large       one frame of the view (1280 x 800, 4 samples) with the level uploaded:
//                        what the window spends on each picture while the mouse moves
//   BM_Move/large        one instance, selected by name, moved through the panel: the change,
//                        its undo record, the view following it and the panel shown again
//   BM_Undo/large        one of the moves above undone
//   BM_ArrangeSave/large the save after the moves: lock, changed-since-read check, backup, GRF
//                        replaced whole, verification
//   BM_ImportSave/large  the same steps as an import's save of the level without textures:
//                        check, backup, GRF and SCN replaced whole, verification
//
// A change must cost one instance, not the level: RATIO move_large and undo_large compare one
// move and one undo with one frame (goal: far below 1), RATIO arrange_save_large the arranging
// save with the import's (goal: at most 1).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "LevelGenerator.h"
#include "Ratios.h"
#include "actions/ArrangeSession.h"
#include "actions/Backups.h"
#include "actions/LevelSnapshot.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "verify/LevelVerification.h"
#include "view/OffscreenPicture.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

struct BenchLevel {
    TemporaryDirectory directory;
    Level level;
};

bool prepareLarge(BenchLevel& bench)
{
    const fs::path dir = bench.directory.path();
    Level& level = bench.level;
    level.name = "large";
    level.scnPath = (dir / "large.scn").string();
    level.grfPath = (dir / "large.grf").string();
    level.pidPath = (dir / "large-130.pid").string();
    level.swpPath = (dir / "large-130.swp").string();
    SceneFile scene;
    generateLevel(scene, LevelShape{});
    SceneWriter writer(nullptr);
    if (!writer.write(scene, level.grfPath) || !writer.writeLevelScn(level.scnPath, level.grfPath))
        return false;
    TextureDatabase database;
    database.entries = smallTextureRecords(scene);
    TexturePalette greys;
    for (std::uint32_t i = 0; i < 256; ++i)
        greys.colours.push_back(i * 0x010101);
    database.palettes.push_back(greys);
    for (TextureEntry& entry : database.entries)
        entry.paletteIndex = 0;
    std::ofstream(level.swpPath, std::ios::binary) << std::string(kSwpPageSize, '\x40');
    return database.writePid(level.pidPath).ok();
}

// The program's context as the desktop program has it, its lines kept by the scripted face.
struct Context {
    explicit Context(const fs::path& dir) : ctx(ui)
    {
        ctx.settings = std::make_unique<ProfileFile>(dir / "Pondrel.ini");
        ctx.log.verbose = false;
    }
    ScriptedUserInterface ui;
    AppContext ctx;
};

std::unique_ptr<ArrangeSession> openSession(AppContext& ctx, const Level& level)
{
    auto scene = std::make_unique<SceneFile>();
    const LevelSnapshot snapshot = LevelSnapshot::of(level);
    if (!SceneReader(nullptr).read(*scene, level.grfPath))
        return nullptr;
    std::string note;
    return std::make_unique<ArrangeSession>(ctx, level, std::move(scene), snapshot, note);
}

void frames(benchmark::State& state, LevelView& view)
{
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
        view.draw(1280, 800);
        context.functions()->glFinish();
        for (auto _ : state) {
            view.turn(3, 0);
            view.draw(1280, 800);
            context.functions()->glFinish();
        }
        view.release();
    }
    context.doneCurrent();
}

void moves(benchmark::State& state, ArrangeSession& session)
{
    float x = 0;
    for (auto _ : state) {
        ArrangeFields fields = session.fields();
        fields.position[0] = formatNumber(x += 1);
        if (!session.applyFields(fields)) {
            state.SkipWithError(session.status().c_str());
            break;
        }
    }
}

void undos(benchmark::State& state, ArrangeSession& session)
{
    for (auto _ : state) {
        if (!session.undo()) {
            state.SkipWithError("nothing to undo");
            break;
        }
    }
}

void arrangeSave(benchmark::State& state, ArrangeSession& session)
{
    for (auto _ : state) {
        state.PauseTiming();
        session.redo();  // a change to save
        state.ResumeTiming();
        if (!session.save()) {
            state.SkipWithError(session.status().c_str());
            break;
        }
    }
}

// The steps of an import's save of a level without new textures (ImportModels.cpp).
void importSave(benchmark::State& state, AppContext& ctx, const Level& level)
{
    SceneFile scene;
    if (!SceneReader(nullptr).read(scene, level.grfPath)) {
        state.SkipWithError("the level cannot be read");
        return;
    }
    for (auto _ : state) {
        const LevelSnapshot snapshot = LevelSnapshot::of(level);
        if (!checkLevelUnchanged(ctx, snapshot) || !backUpBeforeSaving(ctx, level, "Import File: bench")) {
            state.SkipWithError("no backup");
            break;
        }
        SceneWriter writer(nullptr);
        if (!writer.write(scene, level.grfPath) || !writeLevelScnFor(level, ctx.winePrefix)) {
            state.SkipWithError("cannot save");
            break;
        }
        pruneBackups(ctx, level);
        verifyLevel(level, ctx.knownValues, ctx.ignoreTextures, printTo(ctx.log));
    }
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
    pondrel::Context context(large.directory.path());
    std::unique_ptr<pondrel::ArrangeSession> session = pondrel::openSession(context.ctx, large.level);
    if (!session || !session->selectNamed(session->arrangement().instance(50'000).name))
        return 1;
    constexpr int kChanges = 1000;
    RegisterBenchmark("BM_Frame/large", [&](State& state) { pondrel::frames(state, session->view()); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    RegisterBenchmark("BM_Move/large", [&](State& state) { pondrel::moves(state, *session); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Iterations(kChanges);
    RegisterBenchmark("BM_Undo/large", [&](State& state) { pondrel::undos(state, *session); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Iterations(kChanges);
    RegisterBenchmark("BM_ArrangeSave/large", [&](State& state) { pondrel::arrangeSave(state, *session); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    RegisterBenchmark("BM_ImportSave/large",
                      [&](State& state) { pondrel::importSave(state, context.ctx, large.level); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    pondrel::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    times.printRatio("move_large", "BM_Move/large", "BM_Frame/large", "frame");
    times.printRatio("undo_large", "BM_Undo/large", "BM_Frame/large", "frame");
    times.printRatio("arrange_save_large", "BM_ArrangeSave/large", "BM_ImportSave/large", "import_save");
    return 0;
}
