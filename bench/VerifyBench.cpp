// Verifying a level beside reading its GRF, measured in the same run: verification reads the GRF
// itself and then runs every check, so its time over the read's is what the checks cost.
//
//   BM_ReadGrf/<size>      SceneReader on the level's GRF (tearing the scene down not timed)
//   BM_VerifyLevel/<size>  verifyLevel on the whole level: GRF, PID, SWP, with the shipped
//                          known values plus the generator's value names; lines only counted
//
// Two levels: large (20,000 meshes, 100,000 instances) and small (ten times fewer of each), each
// mesh with a value table that names other instances ("Target", "TriggerActivate" = "a+b"), and
// a small PID that holds every texture the meshes name, so that every check runs and finds
// (almost) nothing to print. The counter "x_read" of a verification is its mean time over the
// mean time of reading the same GRF; "lines" is how many lines it printed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "LevelGenerator.h"
#include "Ratios.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureId.h"
#include "values/KnownValues.h"
#include "verify/LevelVerification.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct BenchLevel {
    std::string label;
    LevelShape shape;
    TemporaryDirectory directory;
    Level level;
    std::uint64_t grfBytes = 0;
    double readSeconds = 0;  // mean of the read benchmark, for the ratio
};

// A PID with a small 8-bit record for every texture identifier the meshes' materials give, all
// within one page of the SWP.
bool writeTextureFiles(const SceneFile& scene, const Level& level)
{
    TextureDatabase database;
    database.entries = smallTextureRecords(scene);
    std::ofstream swp(level.swpPath, std::ios::binary | std::ios::trunc);
    const std::string page(kSwpPageSize, '\0');
    swp.write(page.data(), static_cast<std::streamsize>(page.size()));
    swp.close();
    return swp && database.writePid(level.pidPath);
}

bool prepareLevel(BenchLevel& bench)
{
    const fs::path dir = bench.directory.path();
    bench.level.name = "bench";
    bench.level.scnPath = (dir / "bench.scn").string();
    bench.level.grfPath = (dir / "bench.grf").string();
    bench.level.pidPath = (dir / "bench-130.pid").string();
    bench.level.swpPath = (dir / "bench-130.swp").string();

    SceneFile scene;
    generateLevel(scene, bench.shape);
    SceneWriter writer(nullptr);
    Result<> written = writer.write(scene, bench.level.grfPath);
    if (written)
        written = writer.writeLevelScn(bench.level.scnPath, "bench.grf");
    if (!written) {
        std::fprintf(stderr, "cannot write the %s level: %s\n", bench.label.c_str(), written.message().c_str());
        return false;
    }
    if (!writeTextureFiles(scene, bench.level)) {
        std::fprintf(stderr, "cannot write the %s level's PID and SWP\n", bench.label.c_str());
        return false;
    }
    bench.grfBytes = fs::file_size(bench.level.grfPath);
    return true;
}

KnownValues benchKnownValues()
{
    KnownValues names;
    std::ifstream shipped(fs::path(PONDREL_SHARE) / "Pondrel.knownvalues.txt");
    readNameList(shipped, names);
    // The filler values of the generated tables.
    for (const char* name : {"Health", "Mass", "Solid", "Extra%02d"})
        names.insert(name);
    return names;
}

void readGrf(benchmark::State& state, BenchLevel& bench)
{
    SceneReader reader(nullptr);
    Clock::duration timed{};
    for (auto _ : state) {
        auto scene = std::make_unique<SceneFile>();
        const auto start = Clock::now();
        const Result<> read = reader.read(*scene, bench.level.grfPath);
        timed += Clock::now() - start;
        if (!read) {
            state.SkipWithError(read.message().c_str());
            break;
        }
        // Tearing the scene down is not part of reading it.
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    bench.readSeconds = std::chrono::duration<double>(timed).count() / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.grfBytes));
}

void verify(benchmark::State& state, const BenchLevel& bench, const KnownValues& knownValues)
{
    const IgnoreTextures ignoreTextures;
    std::size_t lines = 0;
    const PrintOperation count = [&lines](const std::string&) { ++lines; };
    Clock::duration timed{};
    for (auto _ : state) {
        lines = 0;
        const auto start = Clock::now();
        const VerificationOutcome outcome = verifyLevel(bench.level, knownValues, ignoreTextures, count, nullptr);
        timed += Clock::now() - start;
        if (!outcome.levelRead) {
            state.SkipWithError("the level could not be read");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(timed).count() / static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(lines);
    if (bench.readSeconds > 0)
        state.counters["x_read"] = seconds / bench.readSeconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.grfBytes));
}

void registerBenchmarks(BenchLevel& bench, const KnownValues& knownValues, int iterations)
{
    using benchmark::RegisterBenchmark;
    using benchmark::State;
    RegisterBenchmark(("BM_ReadGrf/" + bench.label).c_str(), [&bench](State& state) { readGrf(state, bench); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(iterations);
    RegisterBenchmark(("BM_VerifyLevel/" + bench.label).c_str(),
                      [&bench, &knownValues](State& state) { verify(state, bench, knownValues); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(iterations);
}

std::string describe(const LevelShape& shape)
{
    return std::to_string(shape.meshCount) + " meshes of " + std::to_string(shape.trianglesPerMesh) +
           " triangles, " + std::to_string(shape.instanceCount) + " instances, " +
           std::to_string(shape.valuesPerMesh) + " values and " + std::to_string(shape.referencesPerMesh) +
           " references a mesh";
}

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    using pondrel::BenchLevel;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const pondrel::KnownValues knownValues = pondrel::benchKnownValues();
    BenchLevel small, large;
    small.label = "small";
    large.label = "large";
    small.shape.referencesPerMesh = large.shape.referencesPerMesh = 2;
    small.shape.meshCount = large.shape.meshCount / 10;
    small.shape.instanceCount = large.shape.instanceCount / 10;
    for (BenchLevel* bench : {&small, &large}) {
        if (!pondrel::prepareLevel(*bench))
            return 1;
        benchmark::AddCustomContext(bench->label + " level", pondrel::describe(bench->shape));
        benchmark::AddCustomContext(bench->label + " GRF bytes", std::to_string(bench->grfBytes));
    }
    pondrel::registerBenchmarks(small, knownValues, 20);
    pondrel::registerBenchmarks(large, knownValues, 4);
    pondrel::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    for (const BenchLevel* bench : {&small, &large})
        times.printRatio("verify_level_" + bench->label, "BM_VerifyLevel/" + bench->label, "BM_ReadGrf/" + bench->label,
                         "read_grf");
    return 0;
}
