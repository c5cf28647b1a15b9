// Renaming a large level, each way beside the physical limit measured in the same run:
//
//   BM_CopyFiles           copying the level's five files (GRF, SCN, PID, SWP, WTD) to new names,
//                          each as the rename copies a file: to a temporary file beside the
//                          target, flushed to disk (fsync) and renamed over it
//   BM_RenameCopy          the Rename Level action, keeping the original files
//   BM_ReadWriteGrfAndPid  reading the GRF and the PID and writing both under new names, with the
//                          writers' save pattern (what a rename must do whatever else it does)
//   BM_RenameMove          the Rename Level action, moving the files (one file system)
//   BM_VerifyLevel         the verification that ends the action, alone, on the same level
//
// The action's figures include all of it: reading the level, the questions (answered by the
// scripted platform), writing the new SCN, GRF and PID, taking the pages and the terrain file
// along, for a move removing the old files, and the verification of the new level. The counters
// "x_copy_files" and "x_read_write" are the action's mean time over the mean time of its limit.
// At the end the program prints both ratios, and both again without the closing verification
// (the action's mean less the verification's), which is the Verify Level action's own cost.
//
// The level is the generator's large level with a terrain placement and some animated textures
// (one mesh in a hundred), 8 MB of texture pages and a 1 MB terrain file. Files written by one
// iteration are removed outside the timing, so every iteration creates its files afresh. Times
// are wall-clock: the saves wait for the disk in fsync, which CPU time would hide.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LevelGenerator.h"
#include "Ratios.h"
#include "actions/AppContext.h"
#include "actions/RenameLevel.h"
#include "level/LevelPaths.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "platform/FileSystem.h"
#include "platform/SafeSave.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureId.h"
#include "textures/TexturePacker.h"
#include "verify/LevelVerification.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSwpBytes = 64 * kSwpPageSize;  // 8 MB of texture pages
constexpr std::size_t kWtdBytes = 1 << 20;

struct BenchLevel {
    LevelShape shape;
    TemporaryDirectory directory;
    std::uint64_t bytes = 0;  // the five files together
    std::size_t animatedMeshes = 0;
    // Mean seconds of each benchmark, for the ratios.
    double copyFiles = 0, renameCopy = 0, readWrite = 0, renameMove = 0, verify = 0;
};

Level levelNamed(const BenchLevel& bench, const std::string& name)
{
    const fs::path dir = bench.directory.path();
    Level level;
    level.name = name;
    level.scnPath = (dir / (name + ".scn")).string();
    level.grfPath = (dir / (name + ".grf")).string();
    level.pidPath = (dir / (name + "-130.pid")).string();
    level.swpPath = (dir / (name + "-130.swp")).string();
    return level;
}

std::vector<std::string> levelFiles(const BenchLevel& bench, const std::string& name)
{
    const Level level = levelNamed(bench, name);
    return {level.grfPath, level.scnPath, level.pidPath, level.swpPath,
            (bench.directory.path() / (name + ".wtd")).string()};
}

void removeLevelFiles(const BenchLevel& bench, const std::string& name)
{
    std::error_code ignored;
    for (const std::string& file : levelFiles(bench, name))
        fs::remove(file, ignored);
}

// The generated level with what a rename rewrites: a terrain placement naming the terrain file,
// and one mesh in a hundred animating the texture of its first material.
void addRenamedParts(SceneFile& scene, BenchLevel& bench)
{
    for (std::size_t i = 0; i < scene.meshes.size(); i += 100) {
        Mesh& mesh = *scene.meshes[i];
        if (mesh.values == nullptr || mesh.materials.empty() || mesh.materials[0].colourMap.empty())
            continue;
        setStringValue(*mesh.values, "Anim00", fileNamePart(mesh.materials[0].colourMap));
        ++bench.animatedMeshes;
    }
    auto terrain = std::make_unique<Mesh>();
    terrain->name = "Terrain";
    terrain->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    terrain->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    terrain->texCoords = {{0, 0}};
    terrain->faces = {Face{{0, 1, 2}, {0, 0, 0}, {0, 1, 2}, 0, 4}};
    terrain->values = std::make_unique<ValueTable>(ValueType::Group, "Terrain");
    setStringValue(*terrain->values, "Class", "TerrainPlacement");
    setStringValue(*terrain->values, "File", "level");
    auto instance = std::make_unique<Instance>();
    instance->name = "Terrain";
    instance->mesh = terrain.get();
    scene.meshes.push_back(std::move(terrain));
    scene.instances.push_back(std::move(instance));
}

// A PID with a small 8-bit record for every texture identifier the materials give.
bool writePid(const SceneFile& scene, const Level& level)
{
    TextureDatabase database;
    database.entries = smallTextureRecords(scene);
    return database.writePid(level.pidPath).ok();
}

bool writeBytes(const std::string& path, std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i * 31));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool prepareLevel(BenchLevel& bench)
{
    SceneFile scene;
    generateLevel(scene, bench.shape);
    addRenamedParts(scene, bench);
    const Level level = levelNamed(bench, "level");
    SceneWriter writer(nullptr);
    Result<> written = writer.write(scene, level.grfPath);
    if (written)
        written = writer.writeLevelScn(level.scnPath, "level.grf");
    if (!written) {
        std::fprintf(stderr, "cannot write the large level: %s\n", written.message().c_str());
        return false;
    }
    if (!writePid(scene, level) || !writeBytes(level.swpPath, kSwpBytes, 1) ||
        !writeBytes((bench.directory.path() / "level.wtd").string(), kWtdBytes, 2)) {
        std::fprintf(stderr, "cannot write the large level's PID, SWP or terrain file\n");
        return false;
    }
    for (const std::string& file : levelFiles(bench, "level"))
        bench.bytes += fs::file_size(file);
    return true;
}

// The scene reader and writer print their progress to standard output, as the program does; in
// a benchmark those lines would only bury the figures.
class QuietStandardOutput {
public:
    QuietStandardOutput()
    {
        std::cout.flush();
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStandardOutput()
    {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

private:
    int saved_ = -1;
};

double seconds(Clock::duration timed, benchmark::State& state)
{
    return std::chrono::duration<double>(timed).count() / static_cast<double>(state.iterations());
}

void copyFiles(benchmark::State& state, BenchLevel& bench)
{
    const std::vector<std::string> from = levelFiles(bench, "level"), to = levelFiles(bench, "copied");
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < from.size(); ++i) {
            if (const Result<> copied = copyFileWhole(from[i], to[i]); !copied) {
                state.SkipWithError(copied.message().c_str());
                return;
            }
        }
        timed += Clock::now() - start;
        state.PauseTiming();
        removeLevelFiles(bench, "copied");
        state.ResumeTiming();
    }
    bench.copyFiles = seconds(timed, state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.bytes));
}

// One Rename Level action from `from` to `to`, its questions answered.
bool renameOnce(const Level& from, const std::string& to, bool keepOriginals)
{
    ScriptedUserInterface ui;
    AppContext ctx(ui);
    ctx.winePrefix = "/nonexistent-wine-prefix";
    ui.expectMessageBox(QuestionId::RenameWarning, Answer::Yes);
    ui.expectTextPrompt(to);
    ui.expectMessageBox(QuestionId::KeepOriginalFiles, keepOriginals ? Answer::Yes : Answer::No);
    QuietStandardOutput quiet;
    return renameLevel(ctx, from).outcome == RenameOutcome::Renamed;
}

void renameCopy(benchmark::State& state, BenchLevel& bench)
{
    const Level level = levelNamed(bench, "level");
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!renameOnce(level, "renamed", true)) {
            state.SkipWithError("the rename failed");
            return;
        }
        timed += Clock::now() - start;
        state.PauseTiming();
        removeLevelFiles(bench, "renamed");
        state.ResumeTiming();
    }
    bench.renameCopy = seconds(timed, state);
    if (bench.copyFiles > 0)
        state.counters["x_copy_files"] = bench.renameCopy / bench.copyFiles;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.bytes));
}

void readWriteGrfAndPid(benchmark::State& state, BenchLevel& bench)
{
    const Level from = levelNamed(bench, "level"), to = levelNamed(bench, "written");
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            SceneFile scene;
            SceneReader reader(nullptr);
            SceneWriter writer(nullptr);
            TextureDatabase pid;
            if (!reader.read(scene, from.grfPath) || !writer.write(scene, to.grfPath) || !pid.readPid(from.pidPath) ||
                !pid.writePid(to.pidPath)) {
                state.SkipWithError("cannot read or write the GRF and PID");
                return;
            }
        }
        timed += Clock::now() - start;
        state.PauseTiming();
        removeLevelFiles(bench, "written");
        state.ResumeTiming();
    }
    bench.readWrite = seconds(timed, state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.bytes));
}

// The level moves from "level" to "moved" and back, so that every iteration moves a whole level.
void renameMove(benchmark::State& state, BenchLevel& bench)
{
    const Level names[2] = {levelNamed(bench, "level"), levelNamed(bench, "moved")};
    int at = 0;
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!renameOnce(names[at], names[1 - at].name, false)) {
            state.SkipWithError("the rename failed");
            return;
        }
        timed += Clock::now() - start;
        at = 1 - at;
    }
    // The level goes back under its first name for whatever runs next.
    if (at == 1 && !renameOnce(names[1], names[0].name, false))
        std::fprintf(stderr, "cannot move the level back to its first name\n");
    bench.renameMove = seconds(timed, state);
    if (bench.readWrite > 0)
        state.counters["x_read_write"] = bench.renameMove / bench.readWrite;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.bytes));
}

void verifyAlone(benchmark::State& state, BenchLevel& bench)
{
    const Level level = levelNamed(bench, "level");
    const KnownValues knownValues;  // as the benchmark's actions have them: the value-name check is off
    const IgnoreTextures ignoreTextures;
    const PrintOperation print = [](const std::string&) {};
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!verifyLevel(level, knownValues, ignoreTextures, print, nullptr).levelRead) {
            state.SkipWithError("the level could not be read");
            return;
        }
        timed += Clock::now() - start;
    }
    bench.verify = seconds(timed, state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.bytes));
}

void registerBenchmarks(BenchLevel& bench)
{
    using benchmark::State;
    auto add = [](const char* name, auto run, int iterations) {
        benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
    };
    add("BM_CopyFiles", [&bench](State& state) { copyFiles(state, bench); }, 5);
    add("BM_RenameCopy", [&bench](State& state) { renameCopy(state, bench); }, 4);
    add("BM_ReadWriteGrfAndPid", [&bench](State& state) { readWriteGrfAndPid(state, bench); }, 4);
    add("BM_RenameMove", [&bench](State& state) { renameMove(state, bench); }, 4);
    add("BM_VerifyLevel", [&bench](State& state) { verifyAlone(state, bench); }, 4);
}

std::string describe(const BenchLevel& bench)
{
    const LevelShape& shape = bench.shape;
    return std::to_string(shape.meshCount) + " meshes of " + std::to_string(shape.trianglesPerMesh) +
           " triangles, " + std::to_string(shape.instanceCount) + " instances, " +
           std::to_string(bench.animatedMeshes) + " animated textures, " + std::to_string(kSwpBytes) +
           " bytes of pages, " + std::to_string(kWtdBytes) + " bytes of terrain";
}

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pondrel::BenchLevel bench;
    if (!pondrel::prepareLevel(bench))
        return 1;
    benchmark::AddCustomContext("level", pondrel::describe(bench));
    benchmark::AddCustomContext("level files bytes", std::to_string(bench.bytes));
    pondrel::registerBenchmarks(bench);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto ratios = [&bench](const char* what, double action, double limit) {
        if (action > 0 && limit > 0)
            std::printf("%s: %.2f, without the closing verification %.2f (target 1.5)\n", what, action / limit,
                        (action - bench.verify) / limit);
    };
    ratios("Rename with copy / copying the files", bench.renameCopy, bench.copyFiles);
    ratios("Rename with move / reading and writing the GRF and PID", bench.renameMove, bench.readWrite);
    pondrel::printRatio("rename_copy", bench.renameCopy, bench.copyFiles, "copy_files");
    pondrel::printRatio("rename_copy_unverified", bench.renameCopy - bench.verify, bench.copyFiles, "copy_files");
    pondrel::printRatio("rename_move", bench.renameMove, bench.readWrite, "read_write_grf_pid");
    pondrel::printRatio("rename_move_unverified", bench.renameMove - bench.verify, bench.readWrite,
                        "read_write_grf_pid");
    return 0;
}
