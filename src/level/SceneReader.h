#pragma once
// Reads a scene container file (GRF or SCN, plain or SZDD-compressed) into a SceneFile.
//
// Hostile files: every count, offset, index and id is checked before it is used. A file whose
// structure cannot be trusted (a section outside the file, a count larger than its section,
// an index or reference out of range, a value tree that is not a tree) is refused as a whole,
// so that a broken level is never half-read and then saved over the good parts of itself.
// Elements that the format itself lets go (unknown name handles, instance records whose mesh
// or name is unknown) are skipped as the format says.

#include <cstdio>
#include <filesystem>
#include <string>

#include "level/SceneFile.h"
#include "level/SceneFormat.h"

namespace pondrel {

class SceneReader {
public:
    // Progress lines ("Loading: ...", "Reading ...") go to `progress`; null prints none.
    explicit SceneReader(std::FILE* progress = stdout) : progress_(progress) {}

    // Clears `scene` and reads `path` into it. True when the file was read completely. On
    // failure the meshes read so far stay in `scene` and `error()` names the first problem and
    // its byte offset. `layout`, when given, receives the header, directory and name table.
    bool read(SceneFile& scene, const std::filesystem::path& path, SceneFileLayout* layout = nullptr);

    const std::string& error() const { return error_; }

private:
    std::FILE* progress_;
    std::string error_;
};

// Reads a scene container held in memory (for the tools and the fuzzer); same rules as above.
bool readSceneBytes(SceneFile& scene, const std::uint8_t* data, std::size_t size, std::string* error,
                    SceneFileLayout* layout = nullptr);

}  // namespace pondrel
