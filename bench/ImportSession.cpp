#include "ImportSession.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <set>

#include "level/SceneWriter.h"
#include "values/KnownValues.h"
#include "textures/TextureDatabase.h"

namespace pondrel {
namespace {

std::array<const std::string*, 4> levelFiles(const Level& level)
{
    return {&level.scnPath, &level.grfPath, &level.pidPath, &level.swpPath};
}

// A PID with a small 8-bit record for every texture identifier the meshes' materials give, all
// within the first page of the SWP; or, when `empty`, a PID without records and an empty SWP.
bool writeTextureFiles(const SceneFile& scene, const Level& level, bool empty)
{
    TextureDatabase database;
    if (!empty)
        database.entries = smallTextureRecords(scene);
    std::ofstream swp(level.swpPath, std::ios::binary | std::ios::trunc);
    const std::string page(empty ? 0 : kSwpPageSize, '\0');
    swp.write(page.data(), static_cast<std::streamsize>(page.size()));
    swp.close();
    return swp && database.writePid(level.pidPath);
}

}  // namespace

bool prepareLevel(BenchLevel& bench, const fs::path& folder, bool emptyPid)
{
    const fs::path data = folder / "data";
    const fs::path pristine = folder / "pristine";
    fs::create_directories(data);
    fs::create_directories(pristine);
    bench.level.name = "bench";
    bench.level.scnPath = (data / "bench.scn").string();
    bench.level.grfPath = (data / "bench.grf").string();
    bench.level.pidPath = (data / "bench-130.pid").string();
    bench.level.swpPath = (data / "bench-130.swp").string();
    bench.pristine = pristine;

    // Instances named as the verification expects (mesh name, "-", number), which the generator
    // does for a level with references.
    bench.shape.referencesPerMesh = 2;
    SceneFile scene;
    generateLevel(scene, bench.shape);
    SceneWriter writer(nullptr);
    Result<> written = writer.write(scene, bench.level.grfPath);
    if (written)
        written = writer.writeLevelScn(bench.level.scnPath, bench.level.grfPath);
    if (!written) {
        std::fprintf(stderr, "cannot write the level: %s\n", written.message().c_str());
        return false;
    }
    if (!writeTextureFiles(scene, bench.level, emptyPid)) {
        std::fprintf(stderr, "cannot write the level's PID and SWP\n");
        return false;
    }
    std::set<const Mesh*> used;
    for (const auto& instance : scene.instances)
        used.insert(instance->mesh);
    for (const auto& mesh : scene.meshes) {
        bench.meshNames.push_back(mesh->name);
        bench.hasUnusedMeshes = bench.hasUnusedMeshes || !used.contains(mesh.get());
    }
    for (const std::string* file : levelFiles(bench.level))
        fs::copy_file(*file, pristine / fs::path(*file).filename());
    bench.grfBytes = fs::file_size(bench.level.grfPath);
    return true;
}

void restoreLevel(const BenchLevel& bench)
{
    for (const std::string* file : levelFiles(bench.level))
        fs::copy_file(bench.pristine / fs::path(*file).filename(), *file, fs::copy_options::overwrite_existing);
}

KnownValues benchKnownValues()
{
    KnownValues names;
    std::ifstream shipped(fs::path(PONDREL_SHARE) / "Pondrel.knownvalues.txt");
    readNameList(shipped, names);
    // The filler values of the generated tables.
    for (const char* name : {"Health", "Mass", "Solid", "Extra%02d"})
        names.insert(name);
    return names;
}

}  // namespace pondrel
