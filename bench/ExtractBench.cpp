// Extracting one model from a large level beside reading the level's GRF, measured in the same
// run: extraction reads the whole GRF itself, so its time over the read's is what finding the
// model, writing it and discarding the level cost.
//
//   BM_ReadGrf/large       SceneReader on the level's GRF (tearing the scene down not timed)
//   BM_ExtractModel/large  extractModel: the prompt answered, the GRF read, the model of 500 parts
//                          collected and written, the level's scene discarded
//   BM_CollectModel/large  on a scene already read: the sub-object index built and the model
//                          collected, nothing else
//
// The level is the generator's large one (20,000 meshes, 100,000 instances, two references a
// mesh) with a model of 500 instances added: the base instance "Rig", whose values name 100
// parts, each naming two sub-parts; 100 joints "$JRig..."; 50 magnets tied to "Rig" and 49 tied
// to parts. The counter "x_read" is a benchmark's mean time over the mean time of reading the
// same GRF; "instances" is the size of the model.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "LevelGenerator.h"
#include "Ratios.h"
#include "actions/ExtractModel.h"
#include "import/SubObjects.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"
#include "faces/scripted/ScriptedUserInterface.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kParts = 100;          // named by the base instance's values
constexpr std::size_t kJoints = 100;         // "$JRig" + number
constexpr std::size_t kBaseMagnets = 50;     // tied to "Rig"
constexpr std::size_t kPartMagnets = 49;     // each tied to one part
constexpr std::size_t kModelInstances = 1 + kParts + 2 * kParts + kJoints + kBaseMagnets + kPartMagnets;

struct BenchLevel {
    std::string label = "large";
    LevelShape shape;
    TemporaryDirectory directory;
    Level level;
    fs::path output;
    std::uint64_t grfBytes = 0;
    double readSeconds = 0;  // mean of the read benchmark, for the ratios
};

std::string numbered(const std::string& stem, std::size_t number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03zu", number);
    return stem + digits;
}

// A mesh with the geometry and materials of `shape` and a value table of its own.
Mesh& addMeshLike(SceneFile& scene, const Mesh& shape, const std::string& name)
{
    auto mesh = std::make_unique<Mesh>();
    mesh->name = name;
    mesh->faces = shape.faces;
    mesh->positions = shape.positions;
    mesh->texCoords = shape.texCoords;
    mesh->normals = shape.normals;
    mesh->materials = shape.materials;
    mesh->geometryPrefix = shape.geometryPrefix;
    mesh->colour = shape.colour;
    mesh->geometryKind = shape.geometryKind;
    mesh->values = std::make_unique<ValueTable>(ValueType::Group, name);
    scene.meshes.push_back(std::move(mesh));
    return *scene.meshes.back();
}

void place(SceneFile& scene, const std::string& name, Mesh& mesh, float x)
{
    auto instance = std::make_unique<Instance>();
    instance->name = name;
    instance->mesh = &mesh;
    instance->position = {x, 100.0f, 10.0f};
    scene.instances.push_back(std::move(instance));
}

void addMagnet(SceneFile& scene, const Mesh& shape, const std::string& name, const char* tie, const std::string& tied)
{
    Mesh& magnet = addMeshLike(scene, shape, name);
    setStringValue(*magnet.values, "Class", "CMagnet");
    setStringValue(*magnet.values, tie, tied);
}

// The model "Rig" of kModelInstances instances, added after the level's own meshes and instances.
void addModel(SceneFile& scene)
{
    const Mesh& shape = *scene.meshes.front();
    Mesh& rig = addMeshLike(scene, shape, "Rig");
    setStringValue(*rig.values, "Class", "CInstance");
    setIntValue(*rig.values, "NumJoints", static_cast<std::int32_t>(kJoints));
    place(scene, "Rig", rig, 0);
    Mesh& sub = addMeshLike(scene, shape, "RigSub");
    for (std::size_t i = 0; i < kParts; ++i) {
        const std::string part = numbered("RigPart", i);
        setStringValue(*rig.values, numbered("Part", i), part);
        Mesh& partMesh = addMeshLike(scene, shape, part);
        setStringValue(*partMesh.values, "Left", part + "a");
        setStringValue(*partMesh.values, "Right", part + "b");
        place(scene, part, partMesh, static_cast<float>(i));
        place(scene, part + "a", sub, static_cast<float>(i));
        place(scene, part + "b", sub, static_cast<float>(i));
    }
    Mesh& joint = addMeshLike(scene, shape, "RigJoint");
    for (std::size_t i = 0; i < kJoints; ++i)
        place(scene, numbered("$JRig", i), joint, static_cast<float>(i));
    addMagnet(scene, shape, "RigMagnet", "MasterObject", "Rig");
    Mesh& baseMagnet = *scene.meshes.back();
    for (std::size_t i = 0; i < kBaseMagnets; ++i)
        place(scene, numbered("RigMagnet", i), baseMagnet, static_cast<float>(i));
    for (std::size_t i = 0; i < kPartMagnets; ++i) {
        addMagnet(scene, shape, numbered("RigPartMagnet", i), "SlaveObject", numbered("RigPart", i));
        place(scene, numbered("RigPartMagnet", i), *scene.meshes.back(), static_cast<float>(i));
    }
}

bool prepareLevel(BenchLevel& bench)
{
    const fs::path dir = bench.directory.path();
    bench.level.name = "bench";
    bench.level.scnPath = (dir / "bench.scn").string();
    bench.level.grfPath = (dir / "bench.grf").string();
    bench.output = dir / "models";
    fs::create_directories(bench.output);

    SceneFile scene;
    generateLevel(scene, bench.shape);
    addModel(scene);
    SceneWriter writer(nullptr);
    Result<> written = writer.write(scene, bench.level.grfPath);
    if (written)
        written = writer.writeLevelScn(bench.level.scnPath, "bench.grf");
    if (!written) {
        std::fprintf(stderr, "cannot write the %s level: %s\n", bench.label.c_str(), written.message().c_str());
        return false;
    }
    bench.grfBytes = fs::file_size(bench.level.grfPath);
    return true;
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

void setRatio(benchmark::State& state, const BenchLevel& bench, Clock::duration timed)
{
    const double seconds = std::chrono::duration<double>(timed).count() / static_cast<double>(state.iterations());
    if (bench.readSeconds > 0)
        state.counters["x_read"] = seconds / bench.readSeconds;
}

void extract(benchmark::State& state, const BenchLevel& bench)
{
    ScriptedUserInterface ui;
    AppContext ctx(ui);
    struct NoWindow final : MessagesWindowLogic {
        std::optional<WindowPosition> savedPosition() override { return std::nullopt; }
        bool closeRequested(bool, bool, WindowPosition) override { return true; }
    } window;
    Clock::duration timed{};
    for (auto _ : state) {
        state.PauseTiming();
        ui.openMessagesWindow(window);  // a fresh window each time, as the action loop opens one
        ui.expectTextPrompt("Rig");
        state.ResumeTiming();
        const auto start = Clock::now();
        const ExtractOutcome outcome = extractModel(ctx, bench.level, bench.output, nullptr);
        timed += Clock::now() - start;
        if (outcome != ExtractOutcome::Written) {
            state.SkipWithError(ui.lastWindowLines().c_str());
            break;
        }
    }
    setRatio(state, bench, timed);
    SceneFile model;
    if (SceneReader(nullptr).read(model, bench.output / "Rig.grf"))
        state.counters["instances"] = static_cast<double>(model.instances.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench.grfBytes));
}

void collect(benchmark::State& state, const BenchLevel& bench)
{
    SceneFile scene;
    SceneReader reader(nullptr);
    if (const Result<> read = reader.read(scene, bench.level.grfPath); !read) {
        state.SkipWithError(read.message().c_str());
        return;
    }
    const Instance* rig = nullptr;
    for (const auto& instance : scene.instances) {
        if (instance->name == "Rig")
            rig = instance.get();
    }
    std::size_t collected = 0;
    Clock::duration timed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const SubObjectIndex index(scene);
        InstanceSet model{rig};
        collectSubObjects(model, index, *rig);
        timed += Clock::now() - start;
        collected = model.size();
    }
    setRatio(state, bench, timed);
    state.counters["instances"] = static_cast<double>(collected);
    if (collected != kModelInstances)
        state.SkipWithError("the model is not the size it was built with");
}

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    using benchmark::RegisterBenchmark;
    using benchmark::State;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pondrel::BenchLevel bench;
    bench.shape.referencesPerMesh = 2;
    if (!pondrel::prepareLevel(bench))
        return 1;
    const std::string shape = std::to_string(bench.shape.meshCount) + " meshes, " +
                              std::to_string(bench.shape.instanceCount) + " instances and a model of " +
                              std::to_string(pondrel::kModelInstances) + " instances";
    benchmark::AddCustomContext("large level", shape);
    benchmark::AddCustomContext("large GRF bytes", std::to_string(bench.grfBytes));
    RegisterBenchmark("BM_ReadGrf/large", [&bench](State& state) { pondrel::readGrf(state, bench); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    RegisterBenchmark("BM_ExtractModel/large", [&bench](State& state) { pondrel::extract(state, bench); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    RegisterBenchmark("BM_CollectModel/large", [&bench](State& state) { pondrel::collect(state, bench); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    pondrel::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    times.printRatio("extract_model", "BM_ExtractModel/large", "BM_ReadGrf/large", "read_grf");
    times.printRatio("collect_model", "BM_CollectModel/large", "BM_ReadGrf/large", "read_grf");
    return 0;
}
