#pragma once
// What the crash and fault tests share: pondrel-cli run through the shell (and strace), the files
// of a level's folder, and what makes a level one the game loads.

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "level/SceneReader.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureId.h"

namespace pondrel::crash {

namespace fs = std::filesystem;

inline const std::string kCli = PONDREL_CLI;
inline const fs::path kExamples = PONDREL_EXAMPLES;
inline const std::string kBase = std::string(" --base ") + PONDREL_SHARE;
inline const char* const kWritingCalls[] = {"write",  "pwrite64", "writev",  "fsync",    "fdatasync", "rename",
                                     "renameat", "renameat2", "link",  "linkat",   "unlink",    "unlinkat",
                                     "ftruncate", "copy_file_range"};

struct ShellRun {
    int status = -1;
    std::string out;
};

inline ShellRun shell(const std::string& command)
{
    ShellRun run;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

inline std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of a level's folder (its backups aside), by name.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const fs::path& folder)
{
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = bytesOf(entry.path());
    return files;
}

// A level's folder with its backups.
inline void copyFolder(const fs::path& from, const fs::path& to)
{
    fs::remove_all(to);
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
}

// How often the command makes each writing call, over all its processes.
inline std::map<std::string, int> countCalls(const std::string& command)
{
    std::string set;
    for (const char* call : kWritingCalls)
        set += std::string(set.empty() ? "" : ",") + call;
    const fs::path trace = fs::temp_directory_path() / "calls.trace";
    shell("strace -f -qq -o " + trace.string() + " -e trace=" + set + " " + command + " >/dev/null");
    std::map<std::string, int> counts;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string pid, call;
        words >> pid >> call;
        call = call.substr(0, call.find('('));
        for (const char* known : kWritingCalls)
            if (call == known)
                ++counts[call];
    }
    return counts;
}

inline bool levelReads(const fs::path& folder, const std::string& name)
{
    SceneFile scene;
    TextureDatabase pid;
    return SceneReader(nullptr).read(scene, folder / (name + ".grf")) && pid.readPid(folder / (name + "-130.pid"));
}

inline int verifyStatus(const fs::path& folder, const std::string& name)
{
    return shell(kCli + " verify " + (folder / (name + ".scn")).string() + kBase + " >/dev/null").status;
}

// The sample models of examples/ without the one in the older text format (whose NOTE would need
// --force, and --force would save a level without a model whose reading child was stopped), and
// a block-format model "log.tpm" of its own, textured with the stump's bark. Made once per test
// program.
inline fs::path sampleModels()
{
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / "sample-models";
        fs::remove_all(made);
        fs::create_directories(made);
        for (const auto& entry : fs::directory_iterator(kExamples / "models"))
            if (entry.path().filename() != "stump.tpm")
                fs::copy_file(entry.path(), made / entry.path().filename());
        std::ofstream(made / "log.tpm") << "material Bark\n{\n    colormap = bark.bmp\n}\nmesh Log\n{\n    m = Bark\n"
                                           "    v = 0, 0, 0\n    v = 1, 0, 0\n    v = 0, 1, 0\n    t = 0, 0\n"
                                           "    n = 0, 0, 1\n    f = 1, 2, 3, 1, 1, 1, 1, 1, 1, 1\n}\n"
                                           "instance Log\n{\n    mesh = Log\n}\n";
        std::ofstream(made / "log.values.txt") << "group Log = {\n    string Class = \"CInstance\"\n}\n";
        return made;
    }();
    return folder;
}

// The textures the level's scene names that its index lacks: a level that loads has none that
// its last saved state did not have. (A scene ahead of its index shows missing textures.)
inline std::set<std::uint32_t> missingTextures(const fs::path& folder, const std::string& name)
{
    SceneFile scene;
    TextureDatabase pid;
    std::set<std::uint32_t> missing;
    if (!SceneReader(nullptr).read(scene, folder / (name + ".grf")) || !pid.readPid(folder / (name + "-130.pid")))
        return missing;
    std::set<std::uint32_t> held;
    for (const TextureEntry& entry : pid.entries)
        held.insert(entry.textureId);
    for (const auto& mesh : scene.meshes) {
        const Value* diffuse = findValue(mesh->values.get(), "Diffuse");
        const float factor = diffuse != nullptr ? diffuse->floatValue() : 1.0f;
        for (const Material& material : mesh->materials)
            if (!material.colourMap.empty() && !held.contains(textureIdOf(factor, material.colourMap, material.bumpMap)))
                missing.insert(textureIdOf(factor, material.colourMap, material.bumpMap));
    }
    return missing;
}

// The same for a level's files as a snapshot holds them.
inline std::set<std::uint32_t> missingTextures(const Snapshot& files)
{
    const fs::path scratch = fs::temp_directory_path() / "missing-textures";
    fs::create_directories(scratch);
    for (const char* file : {"demo.grf", "demo-130.pid"})
        std::ofstream(scratch / file, std::ios::binary) << files.at(file);
    std::set<std::uint32_t> missing = missingTextures(scratch, "demo");
    fs::remove_all(scratch);
    return missing;
}

// The files a save replaces whole, as one text.
inline std::string wholeFiles(const Snapshot& files)
{
    return files.at("demo.scn") + "|" + files.at("demo.grf") + "|" + files.at("demo-130.pid");
}

// The numbers of the level's kept backups.
inline std::vector<std::string> generations(const fs::path& folder, const std::string& name)
{
    std::vector<std::string> numbers;
    const fs::path backups = folder / (name + ".pondrel-backups");
    if (fs::is_directory(backups))
        for (const auto& entry : fs::directory_iterator(backups))
            if (entry.is_directory() && entry.path().filename().string().find('.') == std::string::npos)
                numbers.push_back(entry.path().filename().string());
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace pondrel::crash
