// Import Directory into a large level, beside the work it cannot avoid, measured in the same run:
// reading the level's GRF, writing it back, and parsing the same model files alone.
//
//   BM_ParseAlone/<dir>       SceneReader on the level's GRF, SceneWriter of that scene, then
//                             every model of the directory parsed on its own (readTextModel for a
//                             text model, ImportRegistry::load3dsModel into a throwaway registry
//                             for a 3DS file, SceneReader for a GRF); tearing down not timed. The
//                             models are parsed once the level's memory is handed back to the
//                             system: a 3DS file is read by a child process forked from this one,
//                             which costs in proportion to what this one maps, and parsing the
//                             models alone does not need the level
//   BM_ImportDirectory/<dir>  importModels(ctx, level, true) through the scripted platform: the
//                             file chooser, the Import Options dialog (Replace meshes on) and
//                             the save question answered Yes; the whole action, its save and
//                             the verification that follows included
//
// The level is the generator's large one (20,000 meshes, 100,000 instances, instances named as
// the verification expects), with a PID that holds every texture its meshes name, so that the
// verification after the save finds (almost) nothing to print, as in a level in use. Two import
// directories:
//   large  1,000 models (450 GRF, 100 3DS, 450 text models of the block version with their value
//          files) and 200 8-bit BMP textures that the models' materials name
//   small  100 models (45, 10, 45) and 20 textures
// Every model holds one small mesh and an instance of it; half of the meshes carry the name of a
// mesh of the level, which they replace, the other half are new (ImportDirectory.h). The level's
// files are put back from pristine copies before each run (not timed), so every run imports into
// the same level.
//
// Times are wall-clock (a save waits for the disk in fsync, and a 3DS file is read by a child
// process, neither of which CPU time would show). The counter "x_parse" of an import is its mean
// time over that of BM_ParseAlone on the same directory. The lines printed at the end compare
// the two directories: the level's own cost is the same for both, so what the nine hundred
// further models add to the import, over what they add to parsing alone, is the import's cost per
// model in units of the parsing it cannot avoid.
//
// Set PONDREL_IMPORT_BENCH_EMPTY_PID=1 to give the level an empty PID and SWP instead: the
// verification then prints a line for each textured material of the level (some 19,000).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImportDirectory.h"
#include "ImportSession.h"
#include "LevelGenerator.h"
#include "Ratios.h"
#include "actions/AppContext.h"
#include "actions/ImportModels.h"
#include "import/ImportRegistry.h"
#include "import/TextModel.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "faces/scripted/ScriptedUserInterface.h"

namespace pondrel {
namespace {

// ---- the import directories ----

struct ImportDirectory {
    ImportDirectory(std::string name, const ImportDirectoryShape& size) : label(std::move(name)), shape(size) {}
    std::string label;
    ImportDirectoryShape shape;
    fs::path folder;
    ImportDirectoryFiles files;
    // Means of the two benchmarks, for the comparison printed at the end.
    double importSeconds = 0;
    double parseSeconds = 0;
    double modelSeconds = 0;  // the models' part of parseSeconds
};

// ---- one run of the action ----

struct Bench {
    LowerCaseFolder folder;
    BenchLevel level;
    KnownValues knownValues;
    ImportDirectory large{"large_dir", {1000, 100, 200}};
    ImportDirectory small{"small_dir", {100, 10, 20}};
};

// One run outside the benchmarks: it proves that the script matches the questions the action
// asks and that every model is read, and shows the counts of the import. False on a problem.
bool checkImport(Bench& bench, ImportDirectory& dir)
{
    restoreLevel(bench.level);
    ImportSession session(bench.folder.path(), bench.knownValues, bench.level, dir.files.models.front().path);
    ImportResult result;
    try {
        QuietStdout quiet;
        result = importModels(session.ctx, bench.level.level, true);
    } catch (const ScriptError& error) {
        std::fprintf(stderr, "%s: the import asked what the script did not expect: %s\n", dir.label.c_str(),
                     error.what());
        return false;
    }
    const std::string text = session.ui.lastWindowLines();
    std::size_t lines = 0, problems = 0;
    std::string firstProblem;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        ++lines;
        for (const char* mark : {"ERROR", "WARNING", "NOTE"}) {
            if (line.find(mark) != std::string::npos) {
                if (problems++ == 0)
                    firstProblem = line;
                break;
            }
        }
        // "Added 500 new meshes, replaced ...": shown under "<dir> meshes".
        if (const auto kind = line.find(" new "); line.starts_with("Added ") && kind != std::string::npos)
            benchmark::AddCustomContext(dir.label + " " + line.substr(kind + 5, line.find(',', kind) - kind - 5), line);
    }
    std::string summary =
        std::to_string(lines) + " lines, " + std::to_string(problems) + " with ERROR, WARNING or NOTE";
    if (problems > 0)
        summary += ", the first: " + firstProblem;
    benchmark::AddCustomContext(dir.label + " messages", summary);
    const std::string problem = session.problem(result);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", dir.label.c_str(), problem.c_str());
        return false;
    }
    return true;
}

void importDirectory(benchmark::State& state, Bench& bench, ImportDirectory& dir)
{
    double total = 0;
    for (auto _ : state) {
        restoreLevel(bench.level);
        // The memory that earlier runs freed is handed back, so that every run starts alike.
        ::malloc_trim(0);
        auto session = std::make_unique<ImportSession>(bench.folder.path(), bench.knownValues, bench.level, dir.files.models.front().path);
        ImportResult result;
        {
            QuietStdout quiet;
            const auto start = Clock::now();
            result = importModels(session->ctx, bench.level.level, true);
            const double seconds = secondsSince(start);
            state.SetIterationTime(seconds);
            total += seconds;
        }
        const std::string problem = session->problem(result);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
        // The merged level in the context is destroyed here, outside the timing.
        session.reset();
    }
    dir.importSeconds = total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["models"] = static_cast<double>(dir.files.models.size());
    if (dir.parseSeconds > 0)
        state.counters["x_parse"] = dir.importSeconds / dir.parseSeconds;
}

// Every model of the directory read on its own, in the import's order, adding the time of each
// to that of its kind; false when one cannot be read.
bool parseModels(const ImportDirectory& dir, MessageLog& log, ImportRegistry& registry, double (&seconds)[3])
{
    for (const ModelFile& model : dir.files.models) {
        const auto start = Clock::now();
        bool read = false;
        switch (model.kind) {
        case ModelKind::Grf: {
            SceneFile scene;
            read = SceneReader(nullptr).read(scene, model.path).ok();
            break;
        }
        case ModelKind::ThreeDs:
            read = registry.load3dsModel(model.path);
            registry.clear();
            break;
        case ModelKind::Text:
            read = readTextModel(model.path, log) != nullptr;
            break;
        }
        seconds[static_cast<int>(model.kind)] += secondsSince(start);
        if (!read)
            return false;
    }
    return true;
}

void parseAlone(benchmark::State& state, Bench& bench, ImportDirectory& dir)
{
    ScriptedUserInterface ui;
    MessageLog log(ui);
    log.verbose = false;
    ImportRegistry registry(log);
    const fs::path written = fs::path(bench.level.level.grfPath).parent_path() / "written.grf";
    double total = 0, read = 0, write = 0, models = 0;
    double byKind[3] = {};
    for (auto _ : state) {
        ::malloc_trim(0);  // every run starts from the same memory, as an import run does
        auto scene = std::make_unique<SceneFile>();
        auto start = Clock::now();
        SceneReader reader(nullptr);
        if (const Result<> levelRead = reader.read(*scene, bench.level.level.grfPath); !levelRead) {
            state.SkipWithError(levelRead.message().c_str());
            break;
        }
        const double readSeconds = secondsSince(start);
        start = Clock::now();
        SceneWriter writer(nullptr);
        if (const Result<> done = writer.write(*scene, written); !done) {
            state.SkipWithError(done.message().c_str());
            break;
        }
        const double writeSeconds = secondsSince(start);
        // Tearing the scene down is not part of the work. The models are parsed without the
        // level in memory, as a tool that only reads them would: its freed pages are handed back
        // too, since the 3DS reader's child process costs in proportion to what this one maps.
        scene.reset();
        ::malloc_trim(0);
        start = Clock::now();
        if (!parseModels(dir, log, registry, byKind)) {
            state.SkipWithError("a model could not be read");
            break;
        }
        const double modelSeconds = secondsSince(start);
        state.SetIterationTime(readSeconds + writeSeconds + modelSeconds);
        read += readSeconds;
        write += writeSeconds;
        models += modelSeconds;
        total += readSeconds + writeSeconds + modelSeconds;
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    dir.parseSeconds = total / n;
    dir.modelSeconds = models / n;
    state.counters["read_ms"] = read / n * 1e3;
    state.counters["write_ms"] = write / n * 1e3;
    state.counters["models_ms"] = models / n * 1e3;
    state.counters["grf_ms"] = byKind[static_cast<int>(ModelKind::Grf)] / n * 1e3;
    state.counters["3ds_ms"] = byKind[static_cast<int>(ModelKind::ThreeDs)] / n * 1e3;
    state.counters["text_ms"] = byKind[static_cast<int>(ModelKind::Text)] / n * 1e3;
    state.counters["models"] = static_cast<double>(dir.files.models.size());
}

void registerBenchmarks(Bench& bench, ImportDirectory& dir, int iterations)
{
    using benchmark::RegisterBenchmark;
    using benchmark::State;
    RegisterBenchmark(("BM_ParseAlone/" + dir.label).c_str(),
                      [&bench, &dir](State& state) { parseAlone(state, bench, dir); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(iterations);
    RegisterBenchmark(("BM_ImportDirectory/" + dir.label).c_str(),
                      [&bench, &dir](State& state) { importDirectory(state, bench, dir); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(iterations);
}

// The ratio of each directory, then how the import grows with the directory. The level is the
// same for both, so what the larger directory adds is the cost of its further models; it is set
// beside what they add to parsing alone (the models' part only: the level's read and write are
// the same work for both, and on a shared machine their noise would hide the models' share).
void printComparison(const Bench& bench)
{
    const ImportDirectory& large = bench.large;
    const ImportDirectory& small = bench.small;
    auto ran = [](const ImportDirectory& dir) { return dir.importSeconds > 0 && dir.parseSeconds > 0; };
    for (const ImportDirectory* dir : {&large, &small})
        if (ran(*dir))
            std::printf("%-9s import %8.1f ms, parsing alone %8.1f ms (of which the models %6.1f ms): "
                        "import / parsing alone = %.2fx (target: within 3x)\n",
                        dir->label.c_str(), dir->importSeconds * 1e3, dir->parseSeconds * 1e3, dir->modelSeconds * 1e3,
                        dir->importSeconds / dir->parseSeconds);
    if (!ran(large) || !ran(small))
        return;
    const std::size_t smallCount = small.files.models.size(), largeCount = large.files.models.size();
    const double further = static_cast<double>(largeCount - smallCount);
    const double importGrowth = large.importSeconds - small.importSeconds;
    const double parseGrowth = large.modelSeconds - small.modelSeconds;
    std::printf("%zu -> %zu models: import x%.2f, +%.1f ms (%.3f ms a further model); the models parsed alone "
                "+%.1f ms (%.3f ms a model): the import adds %.1fx what parsing them adds\n",
                smallCount, largeCount, large.importSeconds / small.importSeconds, importGrowth * 1e3,
                importGrowth / further * 1e3, parseGrowth * 1e3, parseGrowth / further * 1e3,
                importGrowth / parseGrowth);
}

std::string describeLevel(const LevelShape& shape)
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const char* emptyPidSetting = std::getenv("PONDREL_IMPORT_BENCH_EMPTY_PID");
    const bool emptyPid = emptyPidSetting != nullptr && std::string(emptyPidSetting) == "1";
    auto bench = std::make_unique<pondrel::Bench>();
    bench->knownValues = pondrel::benchKnownValues();
    if (!pondrel::prepareLevel(bench->level, bench->folder.path(), emptyPid))
        return 1;
    benchmark::AddCustomContext("level", pondrel::describeLevel(bench->level.shape));
    benchmark::AddCustomContext("level GRF bytes", std::to_string(bench->level.grfBytes));
    benchmark::AddCustomContext("level PID", emptyPid ? "empty" : "the level's textures");
    const std::filesystem::path barrel = std::filesystem::path(PONDREL_EXAMPLES) / "models" / "barrel.3ds";
    for (pondrel::ImportDirectory* dir : {&bench->large, &bench->small}) {
        dir->folder = bench->folder.path() / dir->label;
        std::string error;
        const auto& names = bench->level.meshNames;
        if (!pondrel::writeImportDirectory(dir->folder, dir->shape, names, barrel, dir->files, error)) {
            std::fprintf(stderr, "%s: %s\n", dir->label.c_str(), error.c_str());
            return 1;
        }
        if (!pondrel::checkImport(*bench, *dir))
            return 1;
        benchmark::AddCustomContext(dir->label, pondrel::describe(dir->files) + ", " +
                                                    std::to_string(dir->shape.textureCount) + " textures");
    }
    pondrel::registerBenchmarks(*bench, bench->large, 3);
    pondrel::registerBenchmarks(*bench, bench->small, 3);
    benchmark::RunSpecifiedBenchmarks();
    pondrel::printComparison(*bench);
    benchmark::Shutdown();
    for (const pondrel::ImportDirectory* dir : {&bench->large, &bench->small})
        pondrel::printRatio("import_directory_" + dir->label, dir->importSeconds, dir->parseSeconds, "parse_alone");
    return 0;
}
