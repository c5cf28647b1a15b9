// Reading and writing a large level, each beside the physical limit measured in the same run:
// reading the level against reading its bytes, writing it against writing as many bytes with
// the same save pattern. The level is generated and written once, before the benchmarks, so
// every read comes from the page cache and the figures compare parsing with copying.
//
// Times are wall-clock (a save waits for the disk in fsync, which CPU time would hide). The CPU
// column is shown too: on a machine that other jobs share, it is the steadier of the two.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LevelGenerator.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"

namespace pondrel {
namespace {

// The large level, its file, and the file's bytes, shared by every benchmark of the run.
struct LargeLevel {
    LevelShape shape;
    TemporaryDirectory directory;
    SceneFile scene;
    std::filesystem::path file;
    std::vector<char> bytes;
};

std::vector<char> readWhole(const std::filesystem::path& path)
{
    std::vector<char> bytes(std::filesystem::file_size(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    return bytes;
}

bool prepareLevel(LargeLevel& large)
{
    generateLevel(large.scene, large.shape);
    large.file = large.directory.path() / "large.grf";
    SceneWriter writer(nullptr);
    if (!writer.write(large.scene, large.file)) {
        std::fprintf(stderr, "cannot write the large level: %s\n", writer.error().c_str());
        return false;
    }
    // Also brings the whole file into the page cache before the first timed read.
    large.bytes = readWhole(large.file);
    return !large.bytes.empty();
}

void readLevel(benchmark::State& state, const LargeLevel& level)
{
    SceneReader reader(nullptr);
    for (auto _ : state) {
        auto scene = std::make_unique<SceneFile>();
        if (!reader.read(*scene, level.file)) {
            state.SkipWithError(reader.error().c_str());
            break;
        }
        if (scene->meshes.size() != level.scene.meshes.size() ||
            scene->instances.size() != level.scene.instances.size()) {
            state.SkipWithError("the level read back has other mesh or instance counts");
            break;
        }
        // Tearing the scene down is not part of reading it.
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * level.bytes.size()));
}

// The buffer is allocated and touched once, outside the timing: the limit is the copy out of
// the page cache, not the first faulting-in of fresh memory.
void rawRead(benchmark::State& state, const LargeLevel& level)
{
    std::vector<char> buffer(level.bytes.size(), 1);
    for (auto _ : state) {
        std::FILE* file = std::fopen(level.file.c_str(), "rb");
        const std::size_t got = file == nullptr ? 0 : std::fread(buffer.data(), 1, buffer.size(), file);
        if (file != nullptr)
            std::fclose(file);
        if (got != buffer.size()) {
            state.SkipWithError("cannot read the level's bytes");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void writeLevel(benchmark::State& state, LargeLevel& level)
{
    const std::filesystem::path target = level.directory.path() / "written.grf";
    SceneWriter writer(nullptr);
    for (auto _ : state) {
        if (!writer.write(level.scene, target)) {
            state.SkipWithError(writer.error().c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * level.bytes.size()));
}

// The save pattern of the writer, with nothing to generate: a temporary file beside the target,
// one write of every byte, fflush, fsync, rename over the target, fsync of the directory.
bool saveRaw(const std::filesystem::path& target, const std::vector<char>& bytes)
{
    std::string temporary = (target.parent_path() / ".raw.grf.XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(::fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    const int directory = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

void rawWrite(benchmark::State& state, const LargeLevel& level)
{
    const std::filesystem::path target = level.directory.path() / "raw.grf";
    for (auto _ : state) {
        if (!saveRaw(target, level.bytes)) {
            state.SkipWithError("cannot write the level's bytes");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * level.bytes.size()));
}

// Few iterations of whole-file operations: each one moves a few hundred megabytes.
void timeWholeFiles(benchmark::internal::Benchmark* registered, int iterations)
{
    registered->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations);
}

void registerBenchmarks(LargeLevel& level)
{
    using benchmark::RegisterBenchmark;
    using benchmark::State;
    timeWholeFiles(RegisterBenchmark("BM_ReadLevel", [&level](State& state) { readLevel(state, level); }), 5);
    timeWholeFiles(RegisterBenchmark("BM_RawRead", [&level](State& state) { rawRead(state, level); }), 10);
    timeWholeFiles(RegisterBenchmark("BM_WriteLevel", [&level](State& state) { writeLevel(state, level); }), 4);
    timeWholeFiles(RegisterBenchmark("BM_RawWrite", [&level](State& state) { rawWrite(state, level); }), 4);
}

std::string describe(const LevelShape& shape)
{
    return std::to_string(shape.meshCount) + " meshes of " + std::to_string(shape.trianglesPerMesh) +
           " triangles, " + std::to_string(shape.instanceCount) + " instances, " +
           std::to_string(shape.valuesPerMesh) + " values a mesh";
}

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pondrel::LargeLevel level;
    if (!pondrel::prepareLevel(level))
        return 1;
    pondrel::registerBenchmarks(level);
    benchmark::AddCustomContext("level", pondrel::describe(level.shape));
    benchmark::AddCustomContext("level file bytes", std::to_string(level.bytes.size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
