// Fuzzes the scene container reader. Any input may be refused; none may crash, leak, hang or
// run out of memory. An input that the reader accepts must also survive a round trip: written
// back with our writer, the file is read again and must give as many meshes and instances.
//
// Why the round trip has to hold for every accepted input:
// - The writer refuses names longer than 255 bytes. The game keeps names in 256-byte buffers,
//   the terminating zero included, and the reader refuses name entries that do not fit them, so
//   an accepted scene never holds a name the writer refuses.
// - Instance records whose mesh or name is unknown are dropped by the first read already, so
//   every instance left names a mesh of the scene and a name of the table, and the writer
//   writes a record for each.
// - Meshes keep their geometry and mapping words and their encoding (kind 1 or 2); the writer
//   only patches section references, so what the reader took once it takes again.
// - Value tables are written as they were read; their depth was checked by the first read.
// None of these leaves room for an accepted scene that cannot be written and read back, so any
// failure is a fault of the reader or the writer, and it traps.
//
// Every input is also read as a level's SCN. An accepted SCN whose GRF path fits the block the
// writer writes is written again with that path, and must read back with the same path.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "level/SceneFile.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"

namespace {

// One file per process, so that parallel fuzzing jobs never share it. Kept in a plain buffer:
// it is still needed by the exit handler that removes the file, after static objects are gone.
const char* roundTripPath()
{
    static char path[64];
    if (path[0] == 0) {
        std::snprintf(path, sizeof path, "/tmp/pondrel-fuzz-scene-%ld.grf", static_cast<long>(::getpid()));
        std::atexit([] { std::remove(path); });
    }
    return path;
}

[[noreturn]] void roundTripFails(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "round trip fails: %s: %s\n", what, detail.c_str());
    std::remove(roundTripPath());  // the trap skips the exit handler; the input reproduces the file
    __builtin_trap();
}

void levelScnRoundTrip(const std::uint8_t* data, std::size_t size)
{
    pondrel::LevelScn scn;
    if (!pondrel::readLevelScnBytes(scn, data, size) || scn.grfPath.size() > pondrel::kMaxScnGrfPath)
        return;
    pondrel::SceneWriter writer(nullptr);
    if (const pondrel::Result<> done = writer.writeLevelScn(roundTripPath(), scn.grfPath); !done)
        roundTripFails("the writer refuses an SCN that the reader accepted", done.message());
    pondrel::LevelScn again;
    pondrel::SceneReader reader(nullptr);
    if (const pondrel::Result<> read = reader.readLevelScn(roundTripPath(), again); !read)
        roundTripFails("the written SCN cannot be read back", read.message());
    if (again.grfPath != scn.grfPath)
        roundTripFails("the GRF path differs", "'" + scn.grfPath + "' became '" + again.grfPath + "'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    levelScnRoundTrip(data, size);
    pondrel::SceneFile scene;
    if (!pondrel::readSceneBytes(scene, data, size))
        return 0;

    const std::size_t meshes = scene.meshes.size();
    const std::size_t instances = scene.instances.size();
    pondrel::SceneWriter writer(nullptr);
    if (const pondrel::Result<> done = writer.write(scene, roundTripPath()); !done)
        roundTripFails("the writer refuses a scene that the reader accepted", done.message());

    pondrel::SceneFile again;
    pondrel::SceneReader reader(nullptr);
    if (const pondrel::Result<> read = reader.read(again, roundTripPath()); !read)
        roundTripFails("the written file cannot be read back", read.message());
    if (again.meshes.size() != meshes || again.instances.size() != instances)
        roundTripFails("the counts differ",
                       std::to_string(meshes) + " meshes and " + std::to_string(instances) + " instances became " +
                           std::to_string(again.meshes.size()) + " and " + std::to_string(again.instances.size()));
    return 0;
}
