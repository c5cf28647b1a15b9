#pragma once
// Large synthetic levels for the benchmarks. The same shape always gives the same level, byte for
// byte: the generator draws from its own seeded sequence, never from the system's entropy, so
// figures from two runs or two machines measure the same file.
//
// The level looks like a real one at scale: half the meshes in the first geometry encoding
// (shared positions, texture coordinates, one or two textured materials), half in the second
// (some textured, some only coloured), each with a small value table that has a "Class", and
// instances that place every mesh at least once. Meshes are made in memory (no raw geometry), so
// the writer generates every section from the model, as it does for imported meshes.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "level/SceneFile.h"
#include "textures/TextureDatabase.h"

namespace pondrel {

struct LevelShape {
    std::size_t meshCount = 20000;
    std::size_t trianglesPerMesh = 100;
    std::size_t instanceCount = 100000;
    // Values in each mesh's table, not counting the table itself; a nested group and its two
    // children count as three.
    std::size_t valuesPerMesh = 8;
    // References between instances, for the verification benchmark. When not 0, instances are
    // named as verification expects (mesh name, "-", number) and every mesh's table gets this
    // many more string values naming instances, alternately "Target" (one instance) and
    // "TriggerActivate" (two, joined by "+"). 0 leaves the level as it always was.
    std::size_t referencesPerMesh = 0;
    std::uint64_t seed = 0x5EEDBA5E0F1E7E15ull;
};

// Clears `scene` and fills it with a level of the given shape.
void generateLevel(SceneFile& scene, const LevelShape& shape = {});

// A small 8-bit record for every texture identifier the scene's materials give (in ascending
// order), all within the first page of the SWP: a texture index that holds every texture the
// level names.
std::vector<TextureEntry> smallTextureRecords(const SceneFile& scene);

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes. The benchmarks write their levels here rather than into the source tree.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace pondrel
