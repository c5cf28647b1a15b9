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
#include "platform/Result.h"

namespace pondrel {

// A level's SCN: a scene container whose "Header" section (type SectionType::SceneHeader) holds a
// block that starts with a byte (22 in every SCN the game's tools write) and three zero bytes,
// followed from byte 4 by the path of the level's GRF as the game sees it, ending at a zero byte.
struct LevelScn {
    SceneFileLayout layout;
    std::uint8_t headerByte = 0;
    std::string grfPath;
    std::uint32_t headerBlockSize = 0;
};

// Whether a container's directory is that of a level's SCN: a Header section, and no value table
// (which every GRF has).
bool isLevelScn(const SceneFileLayout& layout);

class SceneReader {
public:
    // Progress lines ("Loading: ...", "Reading ...") go to `progress`; null prints none.
    explicit SceneReader(std::FILE* progress = stdout) : progress_(progress) {}

    // Clears `scene` and reads `path` into it, or says why the file cannot be read: the first
    // problem and its byte offset, with the file as the error's place. On failure the meshes read
    // so far stay in `scene`. `layout`, when given, receives the header, directory and name table.
    Result<> read(SceneFile& scene, const std::filesystem::path& path, SceneFileLayout* layout = nullptr);

    // Reads the level's SCN at `path`; an error when it is not an SCN (no Header section) or is
    // malformed, naming the problem and its offset. `scn.layout` holds the header, directory and
    // name table whenever they could be read.
    Result<> readLevelScn(const std::filesystem::path& path, LevelScn& scn);

private:
    std::FILE* progress_;
};

// Reads a scene container held in memory (for the tools and the fuzzer); same rules as above.
Result<> readSceneBytes(SceneFile& scene, const std::uint8_t* data, std::size_t size,
                        SceneFileLayout* layout = nullptr);
// The same for a level's SCN held in memory.
Result<> readLevelScnBytes(LevelScn& scn, const std::uint8_t* data, std::size_t size);

}  // namespace pondrel
