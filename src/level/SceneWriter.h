#pragma once
// Writes a SceneFile as a GRF, and the small SCN file that names a level's GRF. The whole file is
// generated from the model; meshes that came from a file keep their geometry and mapping words,
// with only their section references patched.
//
// Saving never writes over the old file in place: the new file is written beside it and renamed
// over it once it is complete and on disk, so a failed or interrupted save leaves the old file.

#include <cstdio>
#include <filesystem>
#include <string>

#include "level/Level.h"
#include "level/SceneFile.h"
#include "platform/Result.h"

namespace pondrel {

class SceneWriter {
public:
    // Progress lines ("Saving: ...", "Writing ...") go to `progress`; null prints none.
    explicit SceneWriter(std::FILE* progress = stdout) : progress_(progress) {}

    // Writes `scene` as a GRF at `path`. Assigns each mesh's `sectionId` and each written value's
    // `serialIndex`. Fails when the file cannot be created or replaced, or when writing it fails;
    // the old file is then untouched.
    Result<> write(SceneFile& scene, const std::filesystem::path& path);

    // Writes the level's SCN, whose only section names the GRF by `grfPath` (the path as the
    // game sees it). Paths longer than the 1343 bytes the SCN block holds are refused, since a
    // cut path would name another file.
    Result<> writeLevelScn(const std::filesystem::path& scnPath, const std::string& grfPath);

private:
    std::FILE* progress_;
};

// Rewrites the SCN of `level` to name its GRF as the game sees it: the GRF's absolute path under
// the Wine prefix `winePrefix` as that drive's path, any other as Wine's Z: path. Progress lines
// go to standard output.
Result<> writeLevelScnFor(const Level& level, const std::filesystem::path& winePrefix);

// Size of the SCN's header block, and the longest GRF path it holds.
constexpr std::size_t kScnBlockSize = 1348;
constexpr std::size_t kMaxScnGrfPath = kScnBlockSize - 5;

}  // namespace pondrel
