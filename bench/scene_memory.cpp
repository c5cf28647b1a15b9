// Peak memory of reading a large level, against the size of its file.
//
// How the figures come about: a child process generates the level and writes it into a
// temporary directory, then exits, so none of the generated level's memory is ever part of this
// process. This process then notes its peak resident set (getrusage's ru_maxrss, a high-water
// mark that only grows), reads the file once, and notes the peak again. The growth of the peak
// is the most memory the read needed at any moment, the finished scene and every buffer that
// was alive at the worst point included; the resident set after the read is what the scene
// keeps. The file's bytes in the page cache belong to the kernel, not to this process, so they
// are not counted.
//
// The target is "peak growth within 1.5x the file size"; the last lines say whether it is met, and
// give the ratio as a RATIO line (Ratios.h) for the table of scripts/bench.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "LevelGenerator.h"
#include "Ratios.h"
#include "level/SceneReader.h"
#include "level/SceneWriter.h"

namespace pondrel {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Peak resident set of this process so far, in bytes (Linux reports kibibytes).
double peakResidentBytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// Resident set of this process now, in bytes: the second field of /proc/self/statm, in pages.
double currentResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Generates and writes the level in a child process, so that this one never holds it.
bool writeLevelInChild(const std::filesystem::path& file, const LevelShape& shape)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        SceneFile scene;
        generateLevel(scene, shape);
        SceneWriter writer(nullptr);
        const Result<> ok = writer.write(scene, file);
        if (!ok)
            std::fprintf(stderr, "cannot write the large level: %s\n", ok.message().c_str());
        std::fflush(stderr);
        ::_exit(ok ? 0 : 1);  // no destructors: the temporary directory belongs to the parent
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void printFigure(const char* what, double bytes, double fileBytes)
{
    std::printf("%-34s %10.1f MiB  %5.2fx the file\n", what, bytes / kMiB, bytes / fileBytes);
}

int measureReading()
{
    const LevelShape shape;
    TemporaryDirectory directory;
    const std::filesystem::path file = directory.path() / "large.grf";
    if (!writeLevelInChild(file, shape))
        return 1;
    const double fileBytes = static_cast<double>(std::filesystem::file_size(file));

    const double peakBefore = peakResidentBytes();
    const double residentBefore = currentResidentBytes();
    SceneFile scene;
    SceneReader reader(nullptr);
    if (const Result<> read = reader.read(scene, file); !read) {
        std::fprintf(stderr, "cannot read the large level: %s\n", read.message().c_str());
        return 1;
    }
    const double peakGrowth = peakResidentBytes() - peakBefore;
    const double kept = currentResidentBytes() - residentBefore;

    std::printf("level: %zu meshes of %zu triangles, %zu instances, %zu values a mesh\n", shape.meshCount,
                shape.trianglesPerMesh, shape.instanceCount, shape.valuesPerMesh);
    std::printf("%-34s %10.1f MiB\n", "file size", fileBytes / kMiB);
    std::printf("%-34s %10.1f MiB\n", "peak resident set before reading", peakBefore / kMiB);
    std::printf("%-34s %10.1f MiB\n", "peak resident set after reading", peakResidentBytes() / kMiB);
    printFigure("peak growth while reading", peakGrowth, fileBytes);
    printFigure("resident growth kept by the scene", kept, fileBytes);
    std::printf("peak memory within 1.5x the file size: %s\n", peakGrowth <= 1.5 * fileBytes ? "yes" : "no");
    printRatio("read_level_peak_memory", peakGrowth / fileBytes, "file_size");
    return 0;
}

}  // namespace
}  // namespace pondrel

int main() { return pondrel::measureReading(); }
