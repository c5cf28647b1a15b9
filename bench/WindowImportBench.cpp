// Import Directory of 3,000 models in the desktop program, beside the same import with pondrel-cli:
// what the window (its messages, progress and repainting) adds to an action that logs a line or
// more for every model.
//
// Both programs run as users start them, on their own copy of the demo level and the same folder
// of models (bench/ImportDirectory.h: GRF, 3DS and text models, each with a mesh the level does
// not have, and their textures), with the Import Options as they start on a fresh install:
//   cli_import     pondrel-cli import LEVEL --directory DIR --force
//   window_import  the desktop program under its own virtual display (Xvfb), played by the
//                  desktop test's driver: Import Directory, the level, a model of the folder, the
//                  Import Options' OK, Yes to the save question, Close, Exit
// The window's time includes starting and ending the program and the driver's steps; the
// program's start alone is measured too (the greeting's OK, then Exit) and printed beside it.
// Times are wall-clock, the shortest of three rounds (each on fresh copies of the level), so that
// a moment of other load on the machine does not decide the ratio. Ratio: window_import_3000 over
// cli_import.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImportDirectory.h"
#include "Ratios.h"
#include "support/ProgramRunner.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kModels = 3000;
constexpr int kRounds = 3;

double secondsOf(const std::vector<std::string>& argv, const std::vector<std::string>& settings,
                 const fs::path& errors, int& status)
{
    const auto start = std::chrono::steady_clock::now();
    status = pondrel::test::runProgram(argv, settings, errors);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void copyDemo(const fs::path& to)
{
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(fs::path(PONDREL_EXAMPLES) / "demo"))
        fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main()
{
    const fs::path root = fs::temp_directory_path() / ("pondrel-window-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path home = root / "home", models = root / "models";
    fs::create_directories(home);
    // Without Wine, the game's installation comes from the settings.
    std::ofstream(home / "Pondrel.ini") << "[Registry]\nData Drive=\nInstalled Directory=\nPatch Dir=\n";

    // Every model brings a mesh of its own: half are named from this list, which no mesh of the
    // demo carries, the other half by the generator.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kModels / 2; ++i)
        names.push_back("Bench_" + std::to_string(i));
    pondrel::ImportDirectoryShape shape;
    shape.modelCount = kModels;
    shape.threeDsCount = kModels / 10;
    shape.textureCount = 20;
    pondrel::ImportDirectoryFiles files;
    std::string error;
    if (!pondrel::writeImportDirectory(models, shape, names, fs::path(PONDREL_EXAMPLES) / "models" / "barrel.3ds",
                                       files, error)) {
        std::fprintf(stderr, "cannot write the models: %s\n", error.c_str());
        return 1;
    }
    std::printf("%zu models into the demo level\n", files.models.size());

    const std::vector<std::string> common = {"PONDREL_HOME=" + home.string(), "HOME=" + root.string(),
                                             "WINEPREFIX=" + (root / "no-wine").string()};
    int status = 0;
    const pondrel::test::VirtualDisplay display;
    if (display.name().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    fs::create_directories(root / "out");
    std::vector<std::string> settings = common;
    settings.push_back("DISPLAY=" + display.name());
    settings.push_back("QT_QPA_PLATFORM=xcb");
    settings.push_back("PONDREL_DRIVER_OUT=" + (root / "out").string());
    const auto runScript = [&](const std::string& name, const std::string& steps) {
        const fs::path script = root / (name + ".txt");
        std::ofstream(script) << "box\tPondrel Technology Preview\tOK\n" << steps << "select\t2\n";
        std::vector<std::string> withScript = settings;
        withScript.push_back("PONDREL_DRIVER_SCRIPT=" + script.string());
        const double seconds = secondsOf({PONDREL_DRIVEN}, withScript, root / (name + "-errors.txt"), status);
        if (status != 0) {
            std::fprintf(stderr, "the desktop program ended with %d:\n%s", status,
                         readText(root / (name + "-errors.txt")).c_str());
            return -1.0;
        }
        return seconds;
    };

    double cli = 0, window = 0, start = 0;
    for (int round = 0; round < kRounds; ++round) {
        copyDemo(root / "cli");
        const double cliRound = secondsOf({PONDREL_CLI, "import", (root / "cli" / "demo.scn").string(), "--directory",
                                           models.string(), "--force"},
                                          common, root / "cli-errors.txt", status);
        if (status != 0 && status != 1) {
            std::fprintf(stderr, "pondrel-cli import ended with %d:\n%s", status,
                         readText(root / "cli-errors.txt").c_str());
            return 1;
        }
        copyDemo(root / "window");
        const double startRound = runScript("start", "");
        const double windowRound =
            runScript("import", "select\t1008\nchoose\t" + (root / "window" / "demo.scn").string() + "\nchoose\t" +
                                    files.models.front().path + "\noptions\nbox\tConfirm Save Level\tYes\nfinished\nclose\n");
        if (startRound < 0 || windowRound < 0)
            return 1;
        std::printf("round %d: cli_import %.2f s, window_import %.2f s\n", round + 1, cliRound, windowRound);
        cli = round == 0 ? cliRound : std::min(cli, cliRound);
        window = round == 0 ? windowRound : std::min(window, windowRound);
        start = round == 0 ? startRound : std::min(start, startRound);
    }

    std::printf("cli_import %.2f s, window_import %.2f s (of which starting and ending the program %.2f s)\n", cli,
                window, start);
    pondrel::printRatio("window_import_3000", window, cli, "cli_import");
    fs::remove_all(root);
    return 0;
}
