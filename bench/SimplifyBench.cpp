// Bringing a mesh of a model site (60,000 triangles) to the game's limits, measured in the same
// run as the split that imports have always made of it:
//
//   BM_Split/60000     buildMeshParts as the import splits: 30 meshes of at most 2,048 triangles
//   BM_Simplify/60000  buildMeshParts with OverLimits::Simplify: one mesh of at most 2,048
//                      triangles, by meshoptimizer's simplifier
//
// The goal is a simplify under a second; the ratios end the output as RATIO lines (Ratios.h):
// the simplify over the split, and over that second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "Ratios.h"
#include "import/MeshParts.h"

namespace pondrel {
namespace {

// A textured ellipsoid of 60,000 triangles with a seam from pole to pole, as a model file gives
// it after Assimp: one position, normal and texture coordinate per vertex.
RawMesh ellipsoid()
{
    constexpr int kSlices = 200, kStacks = 151;
    RawMesh mesh;
    mesh.name = "statue";
    for (int j = 0; j <= kStacks; ++j) {
        const double v = static_cast<double>(j) / kStacks, theta = v * std::numbers::pi;
        for (int i = 0; i <= kSlices; ++i) {
            const double u = static_cast<double>(i) / kSlices, phi = u * 2 * std::numbers::pi;
            const double x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            mesh.positions.push_back({static_cast<float>(2 * x), static_cast<float>(3 * y), static_cast<float>(4 * z)});
            mesh.normals.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
            mesh.texCoords.push_back({static_cast<float>(u), static_cast<float>(v)});
        }
    }
    for (int j = 0; j < kStacks; ++j)
        for (int i = 0; i < kSlices; ++i) {
            const auto a = static_cast<std::uint32_t>(j * (kSlices + 1) + i), b = a + 1, c = a + kSlices + 1, d = c + 1;
            if (j > 0)
                mesh.triangles.push_back({a, b, c});
            if (j < kStacks - 1)
                mesh.triangles.push_back({b, d, c});
        }
    return mesh;
}

void build(benchmark::State& state, const RawMesh& raw, OverLimits overLimits)
{
    const Material material{"statue.bmp", "", ""};
    std::size_t parts = 0, triangles = 0;
    for (auto _ : state) {
        MeshParts made = buildMeshParts(raw, {1, 1, 1}, material, "statue", overLimits);
        parts = made.parts.size();
        triangles = 0;
        for (const auto& part : made.parts)
            triangles += part->faces.size();
        benchmark::DoNotOptimize(made);
    }
    state.counters["meshes"] = static_cast<double>(parts);
    state.counters["triangles"] = static_cast<double>(triangles);
}

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const pondrel::RawMesh raw = pondrel::ellipsoid();
    benchmark::AddCustomContext("mesh", std::to_string(raw.triangles.size()) + " triangles, " +
                                            std::to_string(raw.positions.size()) + " vertices");
    benchmark::RegisterBenchmark("BM_Split/60000",
                                 [&](benchmark::State& state) { pondrel::build(state, raw, pondrel::OverLimits::Split); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_Simplify/60000",
                                 [&](benchmark::State& state) { pondrel::build(state, raw, pondrel::OverLimits::Simplify); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    pondrel::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    times.printRatio("simplify_60000", "BM_Simplify/60000", "BM_Split/60000", "split");
    times.printRatio("simplify_60000", "BM_Simplify/60000", 1.0, "goal_1s");
    return 0;
}
