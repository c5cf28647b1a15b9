#pragma once
// The ratios of the benchmark programs: how long an operation takes over how long its floor takes,
// the physical limit measured in the same run (reading the file's bytes, writing as many bytes).
// Each program prints its ratios as lines
//     RATIO name value floor
// (no blanks inside the three words), and scripts/bench gathers the lines of every program into
// one table at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace pondrel {

inline void printRatio(const std::string& name, double value, const std::string& floor)
{
    // Two decimals, or two significant digits for a ratio far below one, which would print as 0.00.
    if (value >= 0.01)
        std::printf("RATIO %s %.2f %s\n", name.c_str(), value, floor.c_str());
    else if (value > 0)
        std::printf("RATIO %s %.2g %s\n", name.c_str(), value, floor.c_str());
}

inline void printRatio(const std::string& name, double seconds, double floorSeconds, const std::string& floor)
{
    if (seconds > 0 && floorSeconds > 0)
        printRatio(name, seconds / floorSeconds, floor);
}

// The usual console output, and the mean wall-clock seconds of an iteration of every benchmark
// that ran without an error, by its name as registered (with its arguments, without the
// "iterations:" and "real_time" parts), for the ratios of benchmarks that time nothing themselves.
class RunTimes : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the default console output has them.
    RunTimes() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !failed(run))
                seconds_[nameOf(run)] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The ratio of the benchmark `name` over the benchmark `floorBenchmark`, printed as the ratio
    // `ratio` against `floor`; nothing when either did not run.
    void printRatio(const std::string& ratio, const std::string& name, const std::string& floorBenchmark,
                    const std::string& floor) const
    {
        const auto measured = seconds_.find(name), limit = seconds_.find(floorBenchmark);
        if (measured != seconds_.end() && limit != seconds_.end())
            pondrel::printRatio(ratio, measured->second, limit->second, floor);
    }

    // The same against a fixed number of seconds (a goal rather than a floor).
    void printRatio(const std::string& ratio, const std::string& name, double floorSeconds, const std::string& floor) const
    {
        const auto measured = seconds_.find(name);
        if (measured != seconds_.end())
            pondrel::printRatio(ratio, measured->second, floorSeconds, floor);
    }

private:
    static std::string nameOf(const Run& run)
    {
        const auto& name = run.run_name;
        return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
    }

    // Google Benchmark 1.8 calls a run that stopped with an error "skipped".
    template <class R>
    static bool failed(const R& run)
    {
        if constexpr (requires { run.skipped; })
            return static_cast<bool>(run.skipped);
        else
            return run.error_occurred;
    }

    std::map<std::string, double> seconds_;
};

}  // namespace pondrel
