// Peak memory of an import whose texture is a hostile or a large picture, against an import with a
// small one: pondrel-cli imports a one-triangle model into a copy of the demo level, its texture a
// TGA file of
//   hostile: 1 MiB of run-length packets under a header that declares 8192 x 8192 pixels (a
//            decoder without a budget allocates 256 MiB for the picture, and as much again, before
//            it finds the packets too few),
//   budget:  4096 x 4096 pixels in run-length packets, the largest picture the budget takes,
//            decoded, scaled and stored,
//   floor:   64 x 64 pixels.
// The peak is the largest resident set of pondrel-cli and of any child it had (wait4's
// ru_maxrss: the reader children are reaped by pondrel-cli before it ends, so their peaks count).
// The target is "under 300 MiB" for each; the RATIO lines give each peak over the floor's.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Ratios.h"

extern char** environ;

namespace pondrel {
namespace {

namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;

// A TGA of `width` x `height` 32-bit pixels in run-length packets of 128 grey pixels each, as many
// as `packets` (all the picture needs when 0).
std::vector<char> runLengthTga(unsigned width, unsigned height, std::size_t packets = 0)
{
    std::vector<char> file = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(width & 0xFF),
                              static_cast<char>(width >> 8), static_cast<char>(height & 0xFF),
                              static_cast<char>(height >> 8), 32, 8};
    if (packets == 0)
        packets = (std::size_t{width} * height + 127) / 128;
    for (std::size_t i = 0; i < packets; ++i)
        file.insert(file.end(), {static_cast<char>(0xFF), 0x40, 0x60, static_cast<char>(0x80), static_cast<char>(0xFF)});
    return file;
}

class Folder {
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "pondrel-picture-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The peak resident set, in bytes, of a pondrel-cli import of a model textured with `tga`; 0 when
// it could not run.
double importPeak(const std::vector<char>& tga)
{
    Folder folder;
    const fs::path level = folder.path() / "level", models = folder.path() / "models";
    fs::create_directories(level);
    fs::create_directories(models);
    for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_EXAMPLES) / "demo"))
        fs::copy_file(entry.path(), level / entry.path().filename());
    std::ofstream(models / "wall.tpm") << "material Paint\n{\n    colormap = wall.tga\n}\nmesh Wall\n{\n    m = Paint\n"
                                         "    v = 0, 0, 0\n    v = 1, 0, 0\n    v = 0, 1, 0\n    t = 0, 0\n"
                                         "    n = 0, 0, 1\n    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n}\n"
                                         "instance Wall\n{\n    mesh = Wall\n}\n";
    std::ofstream(models / "wall.tga", std::ios::binary).write(tga.data(), static_cast<std::streamsize>(tga.size()));

    std::vector<std::string> words = {PONDREL_CLI, "import", (level / "demo.scn").string(), (models / "wall.tpm").string(),
                                      "--force", "--base", PONDREL_SHARE};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (started != 0)
        return 0;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return 0;
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

std::map<std::string, double>& peaks()
{
    static std::map<std::string, double> measured;
    return measured;
}

void measure(benchmark::State& state, const std::string& name, const std::vector<char>& tga)
{
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, importPeak(tga));
    if (peak == 0) {
        state.SkipWithError("pondrel-cli could not import the model");
        return;
    }
    state.counters["peak_MiB"] = peak / kMiB;
    peaks()[name] = peak;
}

void BM_HostileTga(benchmark::State& state) { measure(state, "hostile", runLengthTga(8192, 8192, (1u << 20) / 5)); }
void BM_BudgetTga(benchmark::State& state) { measure(state, "budget", runLengthTga(4096, 4096)); }
void BM_SmallTga(benchmark::State& state) { measure(state, "floor", runLengthTga(64, 64)); }

BENCHMARK(BM_SmallTga)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostileTga)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BudgetTga)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    pondrel::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    const auto& peaks = pondrel::peaks();
    for (const auto& [name, peak] : peaks)
        std::printf("peak of the import, %-8s %8.1f MiB  (%s 300 MiB)\n", (name + ":").c_str(), peak / pondrel::kMiB,
                    peak < 300 * pondrel::kMiB ? "under" : "OVER");
    if (const auto floor = peaks.find("floor"); floor != peaks.end()) {
        for (const char* name : {"hostile", "budget"})
            if (const auto measured = peaks.find(name); measured != peaks.end())
                pondrel::printRatio(std::string("picture_peak_") + name, measured->second / floor->second,
                                    "small_picture_import");
    }
    return 0;
}
