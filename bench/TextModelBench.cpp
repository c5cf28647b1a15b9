// Reading a large text model of each version beside reading its bytes, in the same run: the
// physical limit of a text reader is the copy of the file out of the page cache. Each model has
// 200,000 faces in 100 meshes, with their vertices, texture coordinates and normals written as
// an exporter writes them (six decimals), a material each and an instance each. The models are
// generated and written once, before the benchmarks. The "MB" column is in megabytes (10^6) a
// second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LevelGenerator.h"
#include "Ratios.h"
#include "import/TextModel.h"
#include "platform/MessageLog.h"
#include "faces/scripted/ScriptedUserInterface.h"

namespace pondrel {
namespace {

// Both generators write by these counts and readModel checks what it reads against them, so a
// change here carries through to both. kFacesPerMesh has to stay even, because blockModel writes
// faces in pairs: with 2001 it would write only 2000 and the check would fail.
constexpr int kMeshes = 100;
constexpr int kFacesPerMesh = 2000;
constexpr int kVerticesPerMesh = 1002;  // a strip: face k uses vertices k, k + 1, k + 2

// The path and exact length of one generated file. The length sizes the raw read's buffer, tells a
// short read from a whole one, and gives both benchmarks their throughput.
struct LargeModel {
    std::filesystem::path file;
    std::size_t bytes = 0;
};

// The registered benchmarks keep pointers to blocks and sections, so this object must stay alive
// and in place until the run has ended.
struct Models {
    TemporaryDirectory directory;
    LargeModel blocks;
    LargeModel sections;
};

// Deterministic coordinates with six decimals, as exporters write them.
std::string number(int seed)
{
    char text[32];
    // The multiplier shares no factor with 20000, so values repeat only after 20000 seeds. Seed 0
    // gives -10000 / 997 = -10.030090 and seed 1 gives -2081 / 997 = -2.087262; the results stay
    // within about 10.03 of zero. The product is an int, which holds for seeds up to 271181; the
    // largest used here is 99 * 1002 + 1001 + 7 = 100206.
    std::snprintf(text, sizeof text, "%.6f", ((seed * 7919) % 20000 - 10000) / 997.0);
    return text;
}

std::string blockModel()
{
    std::string out = "fileinfo\n{\n    formatversion = 1.0.2\n}\n";
    for (int m = 0; m < kMeshes; ++m) {
        const std::string id = std::to_string(m);
        out += "material Mat" + id + "\n{\n    colormap = maps\\tex" + id + ".bmp\n}\n";
        out += "mesh Mesh" + id + "\n{\n    m = Mat" + id + "\n    c = ( 0.5 , 0.25 , 0.75 )\n";
        for (int v = 0; v < kVerticesPerMesh; ++v) {
            // The seed runs on from mesh to mesh, so mesh 1 starts at 1002 and meshes do not
            // repeat each other's vertex lines in step. Neighbouring vertices do share values: the
            // second coordinate of one is the first of the next.
            const int s = m * kVerticesPerMesh + v;
            out += "    v = ( " + number(s) + " , " + number(s + 1) + " , " + number(s + 2) + " )\n";
            out += "    t = ( " + number(s + 3) + " , " + number(s + 4) + " )\n";
            out += "    n = ( " + number(s + 5) + " , " + number(s + 6) + " , " + number(s + 7) + " )\n";
        }
        for (int f = 0; f < kFacesPerMesh / 2; ++f) {
            for (int k = f * 2; k < f * 2 + 2; ++k) {
                // Vertex numbers in the file start at 1. The remainder by 1000 keeps the last
                // corner within the 1002 vertices: k = 999 gives 1000, 1001, 1002, and k = 1000
                // starts again at 1, 2, 3, so the 2000 faces go over the strip twice.
                const std::string a = std::to_string(k % (kVerticesPerMesh - 2) + 1), b = std::to_string(k % (kVerticesPerMesh - 2) + 2),
                                  c = std::to_string(k % (kVerticesPerMesh - 2) + 3);
                const std::string triple = "( " + a + " , " + b + " , " + c + " )";
                // One triple serves three times because each vertex wrote one v, one t and one n
                // line, so a number valid in one list is valid in the others.
                out += "    f = " + triple + " , " + triple + " , " + triple + " , 1\n";
            }
        }
        out += "}\ninstance Inst" + id + "\n{\n    mesh = Mesh" + id + "\n    position = ( " + number(m) + " , 0 , " +
               number(m + 1) + " )\n    rotation = ( 0 , 0 , 90 )\n    scale = 1.5\n}\n";
    }
    return out;
}

// Holds the same geometry as blockModel, from the same seeds and face numbering, but grouped by
// kind: all materials, then all meshes, then all instances. A face names its material here, where
// a block mesh names it once.
std::string sectionedModel()
{
    std::string out = "[file info]\nfileversion = \"0.21\"\n[materials]\n";
    for (int m = 0; m < kMeshes; ++m)
        out += "m = \"Mat" + std::to_string(m) + "\" , \"maps\\tex" + std::to_string(m) + ".bmp\" , \"\" , \"\"\n";
    out += "[geometry]\n";
    for (int m = 0; m < kMeshes; ++m) {
        const std::string id = std::to_string(m);
        out += "m = \"Mesh" + id + "\" , ( 0 , 0 , 0 ) , ( 128 , 64 , 192 )\n";
        for (int v = 0; v < kVerticesPerMesh; ++v) {
            const int s = m * kVerticesPerMesh + v;
            out += "v = " + number(s) + " , " + number(s + 1) + " , " + number(s + 2) + " , -1\n";
            out += "t = " + number(s + 3) + " , " + number(s + 4) + "\n";
            out += "n = " + number(s + 5) + " , " + number(s + 6) + " , " + number(s + 7) + "\n";
        }
        for (int k = 0; k < kFacesPerMesh; ++k) {
            // Same wrap as in blockModel, so both versions describe the same triangles.
            const std::string a = std::to_string(k % (kVerticesPerMesh - 2) + 1), b = std::to_string(k % (kVerticesPerMesh - 2) + 2),
                              c = std::to_string(k % (kVerticesPerMesh - 2) + 3);
            const std::string triple = a + " , " + b + " , " + c;
            out += "f = " + triple + " , " + triple + " , " + triple + " , \"Mat" + id + "\"\n";
        }
    }
    out += "[objects]\n";
    for (int m = 0; m < kMeshes; ++m)
        out += "o = \"Inst" + std::to_string(m) + "\" , \"Mesh" + std::to_string(m) + "\" , ( " + number(m) +
               " , 0 , 0 ) , ( 0 , 0 , 90 ) , 1.5\n";
    // Only the first mesh gets a group of values.
    return out + "[values]\ngroup Mesh0 = { string Class = \"CInstance\" }\n";
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may reach the file only then, and fail there.
    return std::fclose(file) == 0 && ok;
}

bool prepareModel(LargeModel& model, const std::filesystem::path& directory, const std::string& name,
                  const std::string& text)
{
    // Both models share one directory, so their names must differ or the second would overwrite
    // the first.
    model.file = directory / (name + ".tpm");
    model.bytes = text.size();
    // An empty value file beside the model, so that reading it logs nothing.
    return writeFile(model.file, text) && writeFile(directory / (name + ".values.txt"), "");
}

void readModel(benchmark::State& state, const LargeModel& model)
{
    ScriptedUserInterface ui;
    // One log serves all iterations, so a problem reported in an earlier one still fails the check
    // below.
    MessageLog log(ui);
    log.verbose = false;
    for (auto _ : state) {
        auto scene = readTextModel(model.file, log);
        // The order matters: the scene is tested before it is used, and the mesh count before
        // back(), which needs at least one mesh. Of the face counts, only the last mesh's is
        // compared, which keeps the check cheap, as it runs inside the timing.
        if (!scene || scene->meshes.size() != kMeshes || scene->meshes.back()->faces.size() != kFacesPerMesh ||
            log.problemsReported) {
            state.SkipWithError("the model read back wrong");
            break;
        }
        // Tearing the scene down is not part of reading it.
        state.PauseTiming();
        // Without this explicit reset the scene would be destroyed at the end of the loop body,
        // after the timing has resumed.
        scene.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * model.bytes));
    // kIsRate divides the total by the elapsed time, which is wall-clock under UseRealTime. For
    // example, 5 iterations over 40,000,000 bytes make 200, and in 2 seconds that shows as 100.
    state.counters["MB"] = benchmark::Counter(static_cast<double>(state.iterations() * model.bytes) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// The buffer is allocated and touched once, outside the timing.
void rawRead(benchmark::State& state, const LargeModel& model)
{
    // Filling with 1 writes to every page, so page faults fall here and not in the first timed
    // read.
    std::vector<char> buffer(model.bytes, 1);
    for (auto _ : state) {
        std::FILE* file = std::fopen(model.file.c_str(), "rb");
        // A file that cannot be opened counts as 0 bytes read, so it ends in the same error as a
        // short read.
        const std::size_t got = file == nullptr ? 0 : std::fread(buffer.data(), 1, buffer.size(), file);
        if (file != nullptr)
            std::fclose(file);
        if (got != buffer.size()) {
            state.SkipWithError("cannot read the model's bytes");
            break;
        }
        // These two keep the compiler from treating the bytes read as unused.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * model.bytes));
    state.counters["MB"] = benchmark::Counter(static_cast<double>(state.iterations() * model.bytes) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void registerBenchmarks(Models& models)
{
    using benchmark::RegisterBenchmark;
    using benchmark::State;
    for (LargeModel* model : {&models.blocks, &models.sections}) {
        const std::string version = model == &models.blocks ? "1.0.2" : "0.21";
        // The lambda copies the pointer, since the loop variable is gone by the time the benchmark
        // runs. main builds the same names to look up the times, so the two must change together.
        RegisterBenchmark(("BM_ReadTextModel/" + version).c_str(), [model](State& state) { readModel(state, *model); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        RegisterBenchmark(("BM_RawRead/" + version).c_str(), [model](State& state) { rawRead(state, *model); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(20);
    }
}

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pondrel::Models models;
    if (!pondrel::prepareModel(models.blocks, models.directory.path(), "blocks", pondrel::blockModel()) ||
        !pondrel::prepareModel(models.sections, models.directory.path(), "sections", pondrel::sectionedModel()))
        return 1;
    pondrel::registerBenchmarks(models);
    benchmark::AddCustomContext("model", std::to_string(pondrel::kMeshes) + " meshes of " +
                                             std::to_string(pondrel::kFacesPerMesh) + " faces");
    benchmark::AddCustomContext("1.0.2 file bytes", std::to_string(models.blocks.bytes));
    benchmark::AddCustomContext("0.21 file bytes", std::to_string(models.sections.bytes));
    pondrel::RunTimes times;
    // RunTimes is passed as the reporter and so receives the results; the ratios can be printed
    // only after this call.
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    for (const char* version : {"1.0.2", "0.21"})
        times.printRatio(std::string("read_text_model_") + version, std::string("BM_ReadTextModel/") + version,
                         std::string("BM_RawRead/") + version, "touched_buffer");
    return 0;
}
