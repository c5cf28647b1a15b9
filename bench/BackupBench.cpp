// A save with backups beside the same save without them, on the generator's large level.
//
//   BM_SaveWithoutBackup   the GRF, the SCN and the PID written whole, as an import saves them
//   BM_SaveWithBackup      the same, after keeping the three files as a backup generation (and
//                          dropping the oldest beyond five), as every save does by default
//
// A generation is made of hard links to the files the save then replaces, so its cost should be
// a few file-system operations, whatever the size of the level. The counter "x_plain" of the
// save with backups is its mean time over that of the save without (target: within 1.3).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "LevelGenerator.h"
#include "actions/Backups.h"
#include "level/SceneWriter.h"
#include "textures/TextureDatabase.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct BenchLevel {
    TemporaryDirectory directory;
    Level level;
    SceneFile scene;
    TextureDatabase pid;
    double plainSeconds = 0;
};

BenchLevel& benchLevel()
{
    static BenchLevel bench;
    static bool made = false;
    if (!made) {
        made = true;
        const fs::path dir = bench.directory.path();
        bench.level.name = "bench";
        bench.level.scnPath = (dir / "bench.scn").string();
        bench.level.grfPath = (dir / "bench.grf").string();
        bench.level.pidPath = (dir / "bench-130.pid").string();
        bench.level.swpPath = (dir / "bench-130.swp").string();
        generateLevel(bench.scene);
        // A texture index of some size: a record for each of a few thousand textures.
        for (std::uint32_t i = 0; i < 4000; ++i) {
            TextureEntry entry;
            entry.swpOffset = (i % 64) * 8 + (i / 64) * 8 * 512;
            entry.width = entry.height = 8;
            entry.pitch = 512;
            entry.bitsPerPixel = 8;
            entry.paletteIndex = kNoPalette;
            entry.textureId = 0x1000 + i;
            bench.pid.entries.push_back(entry);
        }
        std::ofstream(bench.level.swpPath, std::ios::binary) << std::string(kSwpPageSize, '\0');
    }
    return bench;
}

bool save(BenchLevel& bench)
{
    SceneWriter writer(nullptr);
    return bench.pid.writePid(bench.level.pidPath) && writer.write(bench.scene, bench.level.grfPath) &&
           writer.writeLevelScn(bench.level.scnPath, "bench.grf");
}

void BM_SaveWithoutBackup(benchmark::State& state)
{
    BenchLevel& bench = benchLevel();
    if (!save(bench)) {
        state.SkipWithError("cannot save the level");
        return;
    }
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!save(bench)) {
            state.SkipWithError("cannot save the level");
            break;
        }
        timed += Clock::now() - start;
    }
    bench.plainSeconds = std::chrono::duration<double>(timed).count() / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(bench.level.grfPath)));
}

void BM_SaveWithBackup(benchmark::State& state)
{
    BenchLevel& bench = benchLevel();
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const Result<fs::path> kept = keepBackup(bench.level, "benchmark save");
        if (!kept || !save(bench)) {
            state.SkipWithError(("cannot save with a backup: " + kept.message()).c_str());
            break;
        }
        timed += Clock::now() - start;
    }
    const double seconds = std::chrono::duration<double>(timed).count() / static_cast<double>(state.iterations());
    if (bench.plainSeconds > 0)
        state.counters["x_plain"] = seconds / bench.plainSeconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(bench.level.grfPath)));
}

BENCHMARK(BM_SaveWithoutBackup)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveWithBackup)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace pondrel

BENCHMARK_MAIN();
