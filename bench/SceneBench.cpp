// Reading and writing a large level, each beside the physical limit measured in the same run.
// The level is generated and written once, before the benchmarks, so every read comes from the
// page cache. Reading the level has two floors:
//   touched_buffer  its bytes copied out of the page cache into a buffer that was allocated and
//                   touched before the timing: the copy alone;
//   fresh_buffer    its bytes read into one buffer allocated afresh in each iteration, whose pages
//                   the read faults in: the least a reader that keeps the file's data must pay.
// Writing the level has one: raw_save, as many bytes written with the same save pattern. Each
// floor runs before what it bounds, which gets a counter x_FLOOR (its time over the floor's); the
// same ratios end the output as RATIO lines (Ratios.h), which scripts/bench gathers into one table.
//
// Times are wall-clock (a save waits for the disk in fsync, which CPU time would hide). The CPU
// column is shown too: on a machine that other jobs share, it is the steadier of the two.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LevelGenerator.h"
#include "Ratios.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"

namespace pondrel {
namespace {

using Clock = std::chrono::steady_clock;

// The large level, its file, and the file's bytes, shared by every benchmark of the run, with
// the mean seconds of the floors for the ratios.
struct LargeLevel {
    LevelShape shape;
    TemporaryDirectory directory;
    SceneFile scene;
    std::filesystem::path file;
    std::vector<char> bytes;
    double touchedBufferSeconds = 0;
    double freshBufferSeconds = 0;
    double rawSaveSeconds = 0;
    double readSeconds = 0;
    double writeSeconds = 0;
};

double meanSeconds(Clock::duration timed, const benchmark::State& state)
{
    return std::chrono::duration<double>(timed).count() / static_cast<double>(state.iterations());
}

// The counter x_FLOOR: the benchmark's mean time over the floor's.
void setRatio(benchmark::State& state, const char* floor, double seconds, double floorSeconds)
{
    if (seconds > 0 && floorSeconds > 0)
        state.counters[std::string("x_") + floor] = seconds / floorSeconds;
}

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
    if (const Result<> done = writer.write(large.scene, large.file); !done) {
        std::fprintf(stderr, "cannot write the large level: %s\n", done.message().c_str());
        return false;
    }
    // Also brings the whole file into the page cache before the first timed read.
    large.bytes = readWhole(large.file);
    return !large.bytes.empty();
}

void readLevel(benchmark::State& state, LargeLevel& level)
{
    SceneReader reader(nullptr);
    Clock::duration timed{};
    for (auto _ : state) {
        auto scene = std::make_unique<SceneFile>();
        const auto start = Clock::now();
        const Result<> read = reader.read(*scene, level.file);
        timed += Clock::now() - start;
        if (!read) {
            state.SkipWithError(read.message().c_str());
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
    level.readSeconds = meanSeconds(timed, state);
    setRatio(state, "touched_buffer", level.readSeconds, level.touchedBufferSeconds);
    setRatio(state, "fresh_buffer", level.readSeconds, level.freshBufferSeconds);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * level.bytes.size()));
}

// Reads the whole file into `buffer`; false when it cannot.
bool readInto(const std::filesystem::path& path, char* buffer, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const std::size_t got = file == nullptr ? 0 : std::fread(buffer, 1, size, file);
    if (file != nullptr)
        std::fclose(file);
    return got == size;
}

// Floor touched_buffer: the buffer is allocated and touched once, outside the timing, so that
// only the copy out of the page cache is measured.
void rawReadTouched(benchmark::State& state, LargeLevel& level)
{
    std::vector<char> buffer(level.bytes.size(), 1);
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool read = readInto(level.file, buffer.data(), buffer.size());
        timed += Clock::now() - start;
        if (!read) {
            state.SkipWithError("cannot read the level's bytes");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    level.touchedBufferSeconds = meanSeconds(timed, state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

// Floor fresh_buffer: one buffer of the file's size allocated (not initialised) in each
// iteration, so that the read also faults its pages in, as any reader that keeps the data does.
void rawReadFresh(benchmark::State& state, LargeLevel& level)
{
    const std::size_t size = level.bytes.size();
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto buffer = std::make_unique_for_overwrite<char[]>(size);
        const bool read = readInto(level.file, buffer.get(), size);
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
        timed += Clock::now() - start;
        state.PauseTiming();
        buffer.reset();  // giving the pages back is not part of the floor
        state.ResumeTiming();
        if (!read) {
            state.SkipWithError("cannot read the level's bytes");
            break;
        }
    }
    level.freshBufferSeconds = meanSeconds(timed, state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void writeLevel(benchmark::State& state, LargeLevel& level)
{
    const std::filesystem::path target = level.directory.path() / "written.grf";
    SceneWriter writer(nullptr);
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const Result<> written = writer.write(level.scene, target);
        timed += Clock::now() - start;
        if (!written) {
            state.SkipWithError(written.message().c_str());
            break;
        }
    }
    level.writeSeconds = meanSeconds(timed, state);
    setRatio(state, "raw_save", level.writeSeconds, level.rawSaveSeconds);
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

// Floor raw_save.
void rawWrite(benchmark::State& state, LargeLevel& level)
{
    const std::filesystem::path target = level.directory.path() / "raw.grf";
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool saved = saveRaw(target, level.bytes);
        timed += Clock::now() - start;
        if (!saved) {
            state.SkipWithError("cannot write the level's bytes");
            break;
        }
    }
    level.rawSaveSeconds = meanSeconds(timed, state);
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
    // Each floor before what it bounds.
    timeWholeFiles(RegisterBenchmark("BM_RawRead/touched_buffer", [&level](State& state) { rawReadTouched(state, level); }),
                   10);
    timeWholeFiles(RegisterBenchmark("BM_RawRead/fresh_buffer", [&level](State& state) { rawReadFresh(state, level); }),
                   10);
    timeWholeFiles(RegisterBenchmark("BM_ReadLevel", [&level](State& state) { readLevel(state, level); }), 5);
    timeWholeFiles(RegisterBenchmark("BM_RawWrite/raw_save", [&level](State& state) { rawWrite(state, level); }), 4);
    timeWholeFiles(RegisterBenchmark("BM_WriteLevel", [&level](State& state) { writeLevel(state, level); }), 4);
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
    benchmark::AddCustomContext("floor touched_buffer", "the file's bytes copied from the page cache into a touched buffer");
    benchmark::AddCustomContext("floor fresh_buffer", "the file's bytes read into one fresh buffer");
    benchmark::AddCustomContext("floor raw_save", "the file's bytes saved whole: temporary file, fsync, rename");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pondrel::printRatio("read_level", level.readSeconds, level.touchedBufferSeconds, "touched_buffer");
    pondrel::printRatio("read_level", level.readSeconds, level.freshBufferSeconds, "fresh_buffer");
    pondrel::printRatio("write_level", level.writeSeconds, level.rawSaveSeconds, "raw_save");
    return 0;
}
