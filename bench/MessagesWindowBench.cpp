// Appending 100,000 lines to the desktop program's messages window through the message log, as
// an action logs them (each line its own message, the window following the end), beside writing
// the same lines to the log file alone: what the window costs a long action.
//
// Runs on Qt's off-screen platform unless QT_QPA_PLATFORM names another (xcb under Xvfb shows the
// cost of a real display). Ratio: messages_window_100k over log_file.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "Ratios.h"
#include "platform/MessageLog.h"
#include "faces/qt/QtUserInterface.h"

namespace pondrel {
namespace {

constexpr int kLines = 100'000;

// Lines as an import logs them; every tenth is a problem line, which the window colours.
std::vector<std::string> importLines()
{
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        if (i % 10 == 9)
            lines.push_back("      WARNING: could not find \"wall" + std::to_string(i) + ".bmp\" in texture path.\n");
        else
            lines.push_back("  Added instance: Crate-" + std::to_string(i) + "\n");
    }
    return lines;
}

struct AlwaysOpen final : MessagesWindowLogic {
    std::optional<WindowPosition> savedPosition() override { return std::nullopt; }
    bool closeRequested(bool, bool, WindowPosition) override { return false; }
};

void BM_LogFile(benchmark::State& state)
{
    const std::vector<std::string> lines = importLines();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "pondrel-bench-log.txt";
    for (auto _ : state) {
        qt::QtUserInterface ui;  // no messages window open: the log writes the file alone
        MessageLog log(ui);
        log.openFile(file);
        for (const std::string& line : lines)
            log.logText(line);
        log.closeFile();
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_MessagesWindow(benchmark::State& state)
{
    const std::vector<std::string> lines = importLines();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "pondrel-bench-window.txt";
    AlwaysOpen logic;
    for (auto _ : state) {
        qt::QtUserInterface ui;
        MessageLog log(ui);
        log.openFile(file);
        ui.openMessagesWindow(logic);
        for (const std::string& line : lines)
            log.logText(line);
        QApplication::processEvents();  // the last picture of the window
        log.closeFile();
        ui.closeMessagesWindow();
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_LogFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MessagesWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    pondrel::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    times.printRatio("messages_window_100k", "BM_MessagesWindow", "BM_LogFile", "log_file");
    return 0;
}
