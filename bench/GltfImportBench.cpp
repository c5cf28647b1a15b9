// Import Directory of 200 glTF models of 1,000 triangles each, every one with a PNG texture of its
// own (128 x 128, with transparent pixels), into the generator's large level, beside the work it
// cannot avoid, measured in the same run:
//
//   BM_LevelAndAssimp/gltf_dir  the level's GRF read (SceneReader) and written (SceneWriter), then
//                               every model loaded by Assimp alone, in this process, with the
//                               import's own settings and post-processing; tearing down not timed
//   BM_GltfImport/gltf_dir      importModels(ctx, level, true) through the scripted platform: the
//                               models read in their child processes, the merge, the textures
//                               decoded and quantised, the save and the verification that follows
//
// The level is the generator's large one with a PID that holds every texture its meshes name (see
// import_bench). The models carry new names, so every mesh, instance and texture is added. Times
// are wall-clock. The program ends with the line "RATIO gltf_import_gltf_dir VALUE
// level_and_assimp" (goal: within 3x).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "GltfWriter.h"
#include "ImportSession.h"
#include "Ratios.h"
#include "import/AssimpReader.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"

namespace pondrel {
namespace {

constexpr int kModels = 200;
constexpr int kColumns = 25, kRows = 20;  // 25 x 20 squares: 1,000 triangles
constexpr std::uint32_t kTextureSide = 128;

std::string modelName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "gltf%03d", i);
    return name;
}

// A rippled sheet of 1,000 triangles, 4 x 3 m, standing at a place of its own.
demo::GltfMesh sheet(int i)
{
    demo::GltfMesh mesh;
    mesh.nodeName = "Sheet" + modelName(i).substr(4);
    mesh.texture = modelName(i) + ".png";
    mesh.translation = {static_cast<float>(i % 20) * 5.0f, 0.0f, static_cast<float>(i / 20) * 5.0f};
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kColumns; ++c) {
            const float x = 4.0f * static_cast<float>(c) / kColumns, y = 3.0f * static_cast<float>(r) / kRows;
            const float z = 0.1f * std::sin(x * 3.0f + static_cast<float>(i)) * std::cos(y * 2.0f);
            mesh.positions.push_back({x, y, z});
            mesh.normals.push_back({0, 0, 1});
            mesh.texCoords.push_back({static_cast<float>(c) / kColumns, 1.0f - static_cast<float>(r) / kRows});
        }
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const auto a = static_cast<std::uint16_t>(r * (kColumns + 1) + c);
            const auto b = static_cast<std::uint16_t>(a + 1), d = static_cast<std::uint16_t>(a + kColumns + 1),
                       e = static_cast<std::uint16_t>(d + 1);
            mesh.indices.insert(mesh.indices.end(), {a, b, e, a, e, d});
        }
    return mesh;
}

// A picture of its own for every model: rings around a point that moves with `i`, the outer
// corners transparent.
std::vector<std::uint8_t> picture(int i)
{
    std::vector<std::uint8_t> rgba(kTextureSide * kTextureSide * 4);
    const double cx = 30.0 + (i * 7) % 70, cy = 40.0 + (i * 13) % 50;
    for (std::uint32_t y = 0; y < kTextureSide; ++y)
        for (std::uint32_t x = 0; x < kTextureSide; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            std::uint8_t* p = &rgba[(y * kTextureSide + x) * 4];
            p[0] = static_cast<std::uint8_t>(128 + 127 * std::sin(d / 4.0));
            p[1] = static_cast<std::uint8_t>((x * 2 + static_cast<std::uint32_t>(i)) & 0xFF);
            p[2] = static_cast<std::uint8_t>((y * 2) & 0xFF);
            p[3] = x + y < 12 ? 0 : 255;
        }
    return rgba;
}

bool writeModels(const fs::path& folder, std::vector<std::string>& paths)
{
    fs::create_directories(folder);
    for (int i = 0; i < kModels; ++i) {
        const demo::GltfMesh mesh = sheet(i);
        if (!demo::writeGltf(folder, modelName(i), mesh))
            return false;
        const std::vector<std::uint8_t> png = demo::pngFile(kTextureSide, kTextureSide, picture(i));
        std::ofstream(folder / (modelName(i) + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        std::ofstream(folder / (modelName(i) + ".values.txt"))
            << "group " << mesh.nodeName << " = {\n    string Class = \"CInstance\"\n}\n";
        paths.push_back((folder / (modelName(i) + ".gltf")).string());
    }
    return true;
}

struct Bench {
    LowerCaseFolder folder;
    BenchLevel level;
    KnownValues knownValues;
    std::vector<std::string> models;
    double importSeconds = 0, floorSeconds = 0;
};

void levelAndAssimp(benchmark::State& state, Bench& bench)
{
    const fs::path written = fs::path(bench.level.level.grfPath).parent_path() / "written.grf";
    double total = 0, level = 0, assimp = 0;
    for (auto _ : state) {
        ::malloc_trim(0);
        auto scene = std::make_unique<SceneFile>();
        auto start = Clock::now();
        SceneReader reader(nullptr);
        SceneWriter writer(nullptr);
        if (!reader.read(*scene, bench.level.level.grfPath) || !writer.write(*scene, written)) {
            state.SkipWithError("the level could not be read or written");
            break;
        }
        const double levelSeconds = secondsSince(start);
        scene.reset();
        start = Clock::now();
        std::size_t triangles = 0;
        for (const std::string& model : bench.models) {
            Assimp::Importer importer;
            configureAssimpImporter(importer);
            const aiScene* read = importer.ReadFile(model, assimpReadFlags());
            if (read == nullptr || read->mNumMeshes == 0) {
                state.SkipWithError("Assimp could not read a model");
                return;
            }
            triangles += read->mMeshes[0]->mNumFaces;
        }
        const double assimpSeconds = secondsSince(start);
        benchmark::DoNotOptimize(triangles);
        state.SetIterationTime(levelSeconds + assimpSeconds);
        level += levelSeconds;
        assimp += assimpSeconds;
        total += levelSeconds + assimpSeconds;
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    bench.floorSeconds = total / n;
    state.counters["level_ms"] = level / n * 1e3;
    state.counters["assimp_ms"] = assimp / n * 1e3;
}

void gltfImport(benchmark::State& state, Bench& bench)
{
    double total = 0;
    for (auto _ : state) {
        restoreLevel(bench.level);
        ::malloc_trim(0);
        auto session = std::make_unique<ImportSession>(bench.folder.path(), bench.knownValues, bench.level,
                                                       bench.models.front());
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
        session.reset();
    }
    bench.importSeconds = total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    if (bench.floorSeconds > 0)
        state.counters["x_floor"] = bench.importSeconds / bench.floorSeconds;
}

// One run outside the benchmarks: the script matches the questions, and every model, mesh,
// instance and texture gets in without an ERROR. False on a problem.
bool checkImport(Bench& bench)
{
    restoreLevel(bench.level);
    ImportSession session(bench.folder.path(), bench.knownValues, bench.level, bench.models.front());
    ImportResult result;
    {
        QuietStdout quiet;
        result = importModels(session.ctx, bench.level.level, true);
    }
    // The generated level lacks what a playable one has (a sky, a player): its verification's
    // lines are not the import's.
    // The import counts the ERRORs the saved level would show before it asks, so those three lines
    // come before the question too, and with them the line that says there were problems.
    const std::string whole = session.ui.lastWindowLines();
    std::string text = whole.substr(0, whole.find("Loading level for verification"));
    for (const char* levelLine : {"ERROR: No class CSky found\n", "ERROR: No class TerrainPlacement found\n",
                                  "ERROR: No class Player found\n", "There were NOTEs, WARNINGs, or ERRORs.\n"}) {
        if (const auto at = text.find(levelLine); at != std::string::npos)
            text.erase(at, std::string(levelLine).size());
    }
    const std::string problem = session.problem(result);
    const std::string counts = "Added " + std::to_string(kModels) + " new meshes";
    if (!problem.empty() || text.find("ERROR") != std::string::npos || text.find(counts) == std::string::npos ||
        text.find("Added " + std::to_string(kModels) + " new textures") == std::string::npos) {
        std::fprintf(stderr, "gltf_dir: the import did not do what it should (%s):\n", problem.c_str());
        for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
            end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            for (const char* mark : {"ERROR", "WARNING", "NOTE", "Added"})
                if (line.find(mark) != std::string::npos) {
                    std::fprintf(stderr, "%s\n", line.c_str());
                    break;
                }
        }
        return false;
    }
    return true;
}

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    auto bench = std::make_unique<pondrel::Bench>();
    bench->knownValues = pondrel::benchKnownValues();
    if (!pondrel::prepareLevel(bench->level, bench->folder.path(), false) ||
        !pondrel::writeModels(bench->folder.path() / "gltf_dir", bench->models) || !pondrel::checkImport(*bench))
        return 1;
    benchmark::AddCustomContext("gltf_dir", std::to_string(pondrel::kModels) +
                                                " glTF models of 1000 triangles, each with a 128 x 128 PNG texture");
    using benchmark::State;
    benchmark::RegisterBenchmark("BM_LevelAndAssimp/gltf_dir", [&](State& state) { pondrel::levelAndAssimp(state, *bench); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_GltfImport/gltf_dir", [&](State& state) { pondrel::gltfImport(state, *bench); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pondrel::printRatio("gltf_import_gltf_dir", bench->importSeconds, bench->floorSeconds, "level_and_assimp");
    return 0;
}
