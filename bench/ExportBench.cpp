// The export of a whole level as a glTF model beside reading the level, measured in the same run,
// and the size of the file beside the size of the level's GRF.
//
//   BM_ReadGrf/large     SceneReader on the large level's GRF (tearing the scene down not timed):
//                        the floor
//   BM_BuildScene/large  on a scene already read: the model made of it (every mesh's corners made
//                        vertices, the textures decoded and made PNG pictures), nothing written
//   BM_WriteGlb/large    on a model already made: the .glb laid out and saved whole (written beside,
//                        flushed to disk, renamed over)
//   BM_ExportGlb/large   what pondrel-cli export does: the GRF, the texture index and pages read,
//                        the model made and written whole as a .glb
//
// The large level is the generator's (20,000 meshes of 100 triangles, 100,000 instances), with a
// small texture for every texture it names; every mesh is one the game draws, so every instance
// is a node. The ratio "export_glb" is the export's time over the read's (the goal: within 2x);
// "glb_size" the file's size over the GRF's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "LevelGenerator.h"
#include "Ratios.h"
#include "actions/ExportLevel.h"
#include "actions/ModelOutput.h"
#include "export/LevelExport.h"
#include "export/OutputFiles.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "textures/TexturePacker.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct BenchLevel {
    TemporaryDirectory directory;
    Level level;
    fs::path glb;
    std::uint64_t grfBytes = 0, glbBytes = 0;
};

bool prepareLarge(BenchLevel& bench)
{
    const fs::path dir = bench.directory.path();
    bench.level.name = "large";
    bench.level.scnPath = (dir / "large.scn").string();
    bench.level.grfPath = (dir / "large.grf").string();
    bench.level.pidPath = (dir / "large-130.pid").string();
    bench.level.swpPath = (dir / "large-130.swp").string();
    bench.glb = dir / "large.glb";
    SceneFile scene;
    generateLevel(scene, LevelShape{});
    SceneWriter writer(nullptr);
    Result<> written = writer.write(scene, bench.level.grfPath);
    if (written)
        written = writer.writeLevelScn(bench.level.scnPath, "large.grf");
    if (!written) {
        std::fprintf(stderr, "cannot write the large level: %s\n", written.message().c_str());
        return false;
    }
    bench.grfBytes = fs::file_size(bench.level.grfPath);
    TextureDatabase database;
    database.entries = smallTextureRecords(scene);
    TexturePalette colours;
    for (std::uint32_t i = 0; i < 256; ++i)
        colours.colours.push_back(i * 0x010203);
    database.palettes.push_back(colours);
    for (TextureEntry& entry : database.entries)
        entry.paletteIndex = 0;
    std::string pages(kSwpPageSize * 4, '\0');
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i] = static_cast<char>((i * 7) & 0xFF);
    std::ofstream(bench.level.swpPath, std::ios::binary).write(pages.data(), static_cast<std::streamsize>(pages.size()));
    return database.writePid(bench.level.pidPath).ok();
}

void readGrf(benchmark::State& state, const BenchLevel& bench)
{
    SceneReader reader(nullptr);
    for (auto _ : state) {
        auto scene = std::make_unique<SceneFile>();
        if (const Result<> read = reader.read(*scene, bench.level.grfPath); !read) {
            state.SkipWithError(read.message().c_str());
            break;
        }
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.grfBytes));
}

struct NoWindow final : MessagesWindowLogic {
    std::optional<WindowPosition> savedPosition() override { return std::nullopt; }
    bool closeRequested(bool, bool, WindowPosition) override { return true; }
};

void buildScene(benchmark::State& state, const BenchLevel& bench)
{
    ScriptedUserInterface ui;
    NoWindow window;
    ui.openMessagesWindow(window);
    MessageLog log(ui);
    SceneFile scene;
    if (!SceneReader(nullptr).read(scene, bench.level.grfPath)) {
        state.SkipWithError("cannot read the level");
        return;
    }
    const LevelTexturesRead textures(bench.level);
    ExportRequest request;
    request.levelName = request.rootName = "large";
    request.valuesOnNodes = false;  // as the export of a level has them
    for (const auto& instance : scene.instances)
        request.instances.push_back(instance.get());
    std::size_t nodes = 0;
    for (auto _ : state) {
        const ExportScene model = buildExportScene(request, textures.textures(), log);
        nodes = model.nodes.size();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}

void writeGlb(benchmark::State& state, const BenchLevel& bench)
{
    ScriptedUserInterface ui;
    NoWindow window;
    ui.openMessagesWindow(window);
    MessageLog log(ui);
    SceneFile scene;
    if (!SceneReader(nullptr).read(scene, bench.level.grfPath)) {
        state.SkipWithError("cannot read the level");
        return;
    }
    const LevelTexturesRead textures(bench.level);
    ExportRequest request;
    request.levelName = request.rootName = "large";
    request.valuesOnNodes = false;
    for (const auto& instance : scene.instances)
        request.instances.push_back(instance.get());
    const ExportScene model = buildExportScene(request, textures.textures(), log);
    const fs::path out = bench.directory.path() / "written.glb";
    for (auto _ : state) {
        if (const Result<> written = writeOutputFiles(model, OutputFormat::Glb, out); !written) {
            state.SkipWithError(written.message().c_str());
            break;
        }
    }
}

void exportGlb(benchmark::State& state, BenchLevel& bench)
{
    ScriptedUserInterface ui;
    AppContext ctx(ui);
    NoWindow window;
    ExportLevelOptions options;
    options.replace = true;
    for (auto _ : state) {
        state.PauseTiming();
        ui.openMessagesWindow(window);
        state.ResumeTiming();
        if (exportLevel(ctx, bench.level, bench.glb, options, nullptr) != ExportOutcome::Written) {
            state.SkipWithError(ui.lastWindowLines().c_str());
            break;
        }
    }
    bench.glbBytes = fs::file_size(bench.glb);
    state.counters["glb_bytes"] = static_cast<double>(bench.glbBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.grfBytes));
}

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    using benchmark::RegisterBenchmark;
    using benchmark::State;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pondrel::BenchLevel bench;
    if (!pondrel::prepareLarge(bench))
        return 1;
    benchmark::AddCustomContext("large level", "20,000 meshes of 100 triangles, 100,000 instances");
    benchmark::AddCustomContext("large GRF bytes", std::to_string(bench.grfBytes));
    RegisterBenchmark("BM_ReadGrf/large", [&bench](State& state) { pondrel::readGrf(state, bench); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    RegisterBenchmark("BM_BuildScene/large", [&bench](State& state) { pondrel::buildScene(state, bench); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    RegisterBenchmark("BM_WriteGlb/large", [&bench](State& state) { pondrel::writeGlb(state, bench); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    RegisterBenchmark("BM_ExportGlb/large", [&bench](State& state) { pondrel::exportGlb(state, bench); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    pondrel::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    times.printRatio("export_glb", "BM_ExportGlb/large", "BM_ReadGrf/large", "read_grf");
    times.printRatio("build_export_scene", "BM_BuildScene/large", "BM_ReadGrf/large", "read_grf");
    times.printRatio("write_glb", "BM_WriteGlb/large", "BM_ReadGrf/large", "read_grf");
    if (bench.glbBytes > 0)
        pondrel::printRatio("glb_size", static_cast<double>(bench.glbBytes) / static_cast<double>(bench.grfBytes), "grf_size");
    return 0;
}
