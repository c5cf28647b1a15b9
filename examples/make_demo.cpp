// Writes the demo level "demo" (demo.scn, demo.grf, demo-130.pid, demo-130.swp, demo.wtd) into a
// folder:
//
//   pondrel_make_demo LEVEL_DIR [BITMAP_DIR]
//
// The BMP sources of its textures go to BITMAP_DIR when one is given (to look at or to edit), else
// to a scratch folder that is removed afterwards. examples/demo/README.md says what the level
// holds.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "DemoLevel.h"
#include "faces/console/ConsoleUserInterface.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary directory, removed with its files at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "pondrel-demo-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s LEVEL_DIR [BITMAP_DIR]\n", argv[0]);
        return 2;
    }
    ScratchFolder scratch;
    pondrel::demo::DemoLevelPaths paths;
    paths.levelDir = argv[1];
    paths.bitmapDir = argc == 3 ? fs::path(argv[2]) : scratch.path();
    if (paths.bitmapDir.empty()) {
        std::fprintf(stderr, "cannot create a scratch folder for the bitmaps\n");
        return 1;
    }
    pondrel::ConsoleUserInterface ui(stdout, false);
    std::string error;
    if (!pondrel::demo::writeDemoLevel(paths, ui, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("Wrote the level \"demo\" to %s\n", paths.levelDir.string().c_str());
    return 0;
}
