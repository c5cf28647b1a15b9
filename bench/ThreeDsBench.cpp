// Reading a large 3DS file (written by lib3ds: 100 meshes of 2,000 faces and 1,100 points, each
// with texels, a material group and smoothing groups, and a node per mesh), beside the physical
// limit of reading its bytes:
//
//   BM_ReadBytes       the file's bytes into one fresh buffer, as the import reads them: the floor
//                      (fresh_buffer) of the RATIO lines at the end
//   BM_Check           the chunk-tree check that runs before lib3ds
//   BM_Lib3dsLoad      lib3ds' reading of the bytes alone, in this process
//   BM_InProcess       lib3ds and the conversion in this process
//   BM_ImportRoad      the whole road of an import: read, check, lib3ds and the conversion in a
//                      child process, the records back through the pipe, the callbacks

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include "import/ThreeDsCheck.h"
#include "import/ThreeDsConversion.h"
#include "Ratios.h"
#include "platform/FileBytes.h"
#include "platform/MessageLog.h"
#include "faces/scripted/ScriptedUserInterface.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// Also the number of meshes and instances that the reading benchmarks expect back, so changing it
// here keeps their checks in step.
constexpr int kMeshes = 100;
constexpr int kGrid = 40;  // a 40 x 25 grid of quads: 1,000 quads, 2,000 faces, 1,066 points

// A wavy grid of quads, two triangles each.
void addGrid(Lib3dsFile& file, int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "Grid%03d", index);
    Lib3dsMesh* mesh = lib3ds_mesh_new(name);
    // One more point than quads in each direction: 41 x 26 = 1,066 points for 40 x 25 quads.
    constexpr int columns = kGrid + 1, rows = 26;
    lib3ds_mesh_new_point_list(mesh, columns * rows);
    lib3ds_mesh_new_texel_list(mesh, columns * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Points lie row by row: row 1, column 2 is point 43. The face loop below relies on
            // this layout.
            const int i = r * columns + c;
            // A grid is 40 units wide, so a step of 50 leaves a gap of 10 between neighbours: mesh
            // 1 spans 50 to 90.
            mesh->pointL[i].pos[0] = static_cast<float>(c + index * 50);
            mesh->pointL[i].pos[1] = static_cast<float>(r);
            mesh->pointL[i].pos[2] = static_cast<float>(std::sin(c * 0.3) * std::cos(r * 0.2));
            mesh->texelL[i][0] = static_cast<float>(c) / kGrid;
            mesh->texelL[i][1] = static_cast<float>(r) / (rows - 1);
        }
    // 2 * 40 * 25 = 2,000 faces, exactly as many as the loop fills through f; the two must change
    // together.
    lib3ds_mesh_new_face_list(mesh, 2 * kGrid * (rows - 1));
    int f = 0;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c < kGrid; ++c) {
            // The quad's corners, with d and e one row above a and b. The first quad has 0, 1, 41
            // and 42 and gives the triangles (0, 1, 42) and (0, 42, 41), which share a diagonal
            // and wind the same way. The highest index, 1,065, fits the 16-bit word.
            const Lib3dsWord a = static_cast<Lib3dsWord>(r * columns + c), b = static_cast<Lib3dsWord>(a + 1),
                             d = static_cast<Lib3dsWord>(a + columns), e = static_cast<Lib3dsWord>(d + 1);
            for (const auto& corners : {std::array<Lib3dsWord, 3>{a, b, e}, std::array<Lib3dsWord, 3>{a, e, d}}) {
                Lib3dsFace& face = mesh->faceL[f++];
                std::memcpy(face.points, corners.data(), sizeof face.points);
                // Columns 0 to 19 are Stone and the rest Moss, 1,000 faces each. The names must
                // match the materials that benchFile inserts, because 3DS faces refer to materials
                // by name.
                std::snprintf(face.material, sizeof face.material, "%s", c < kGrid / 2 ? "Stone" : "Moss");
                // Smoothing is a bit mask with a bit per group, so 1 puts the whole grid in the
                // first group.
                face.smoothing = 1;
            }
        }
    // From here the file owns the mesh, and lib3ds_file_free releases it with the rest.
    lib3ds_file_insert_mesh(&file, mesh);
    Lib3dsNode* node = lib3ds_node_new_object();
    // The node carries the mesh's name, which is how a 3DS object node refers to its mesh.
    std::snprintf(node->name, sizeof node->name, "%s", name);
    node->node_id = static_cast<Lib3dsWord>(index);
    node->parent_id = LIB3DS_NO_PARENT;
    // A single key of 1 on each axis states explicitly that the instance is unscaled.
    Lib3dsLin3Key* scale = lib3ds_lin3_key_new();
    scale->value[0] = scale->value[1] = scale->value[2] = 1;
    lib3ds_lin3_track_insert(&node->data.object.scl_track, scale);
    lib3ds_file_insert_node(&file, node);
}

// The file is written on the first call, and later calls return the same path. The process id in
// the name keeps simultaneous runs from overwriting each other's file.
const fs::path& benchFile()
{
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / ("pondrel-3ds-bench-" + std::to_string(getpid()) + ".3ds");
        // The deleter frees the file with its materials, meshes and nodes when the lambda returns,
        // after the save.
        std::unique_ptr<Lib3dsFile, void (*)(Lib3dsFile*)> file(lib3ds_file_new(), lib3ds_file_free);
        for (const char* name : {"Stone", "Moss"}) {
            Lib3dsMaterial* material = lib3ds_material_new();
            std::snprintf(material->name, sizeof material->name, "%s", name);
            // Only the name of the texture goes into the 3DS file; no such bitmap is written here.
            std::snprintf(material->texture1_map.name, sizeof material->texture1_map.name, "%s.bmp", name);
            lib3ds_file_insert_material(file.get(), material);
        }
        for (int i = 0; i < kMeshes; ++i)
            addGrid(*file, i);
        lib3ds_file_save(file.get(), p.c_str());
        return p;
    }();
    return path;
}

// A file that cannot be read yields an empty vector instead of an error.
std::vector<std::uint8_t> fileBytes() { return readFileBytes(benchFile()).value_or(std::vector<std::uint8_t>{}); }

void BM_ReadBytes(benchmark::State& state)
{
    std::size_t size = 0;
    for (auto _ : state) {
        // The vector lives for one iteration, so allocating and releasing the buffer count towards
        // the floor, as does the reading.
        const auto bytes = fileBytes();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_Check(benchmark::State& state)
{
    // Read before the loop, so the figure holds the check alone and not the file access.
    const auto bytes = fileBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(check3dsBytes(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Lib3dsLoad(benchmark::State& state)
{
    const auto bytes = fileBytes();
    // The result is a temporary, so destroying it is timed together with the load.
    for (auto _ : state)
        benchmark::DoNotOptimize(load3dsBytes(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_InProcess(benchmark::State& state)
{
    const auto bytes = fileBytes();
    for (auto _ : state) {
        auto content = read3dsContent(bytes);
        // Without this check, a read that gave up early would pass for a very fast one.
        if (!content || content->meshes.size() != kMeshes)
            state.SkipWithError("lib3ds could not read the file");
        benchmark::DoNotOptimize(content);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ImportRoad(benchmark::State& state)
{
    ScriptedUserInterface ui;
    MessageLog log(ui);
    // Needed only for the throughput; convert3dsFile gets the path and not these bytes.
    const std::size_t size = fileBytes().size();
    for (auto _ : state) {
        // Fresh counters for each pass, so the comparison with kMeshes below applies to one import
        // and not to a running total.
        std::size_t meshes = 0, instances = 0;
        // The callbacks only count. Each takes ownership of its object and lets it go on return,
        // so nothing piles up between iterations, and the time for freeing these objects is
        // included.
        convert3dsFile(
            benchFile().string(), [&meshes](std::unique_ptr<Mesh>, const std::string&) { ++meshes; },
            [&instances](std::unique_ptr<Instance>, const std::string&, const std::string&) -> Mesh* {
                ++instances;
                return nullptr;
            },
            log);
        // addGrid makes one node per mesh, so a complete import reports 100 of both.
        if (meshes != kMeshes || instances != kMeshes)
            state.SkipWithError("the import did not read the whole file");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// No iteration count is fixed, so the library chooses one for each benchmark. BM_ReadBytes is the
// divisor of all three ratios in main.
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lib3dsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportRoad)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    pondrel::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    // Removed only after the run, because the benchmarks share this one file. When none of them
    // has asked for it, this call writes it first and then deletes it.
    std::filesystem::remove(pondrel::benchFile());
    times.printRatio("threeds_check", "BM_Check", "BM_ReadBytes", "fresh_buffer");
    times.printRatio("threeds_in_process", "BM_InProcess", "BM_ReadBytes", "fresh_buffer");
    times.printRatio("threeds_import_road", "BM_ImportRoad", "BM_ReadBytes", "fresh_buffer");
    return 0;
}
