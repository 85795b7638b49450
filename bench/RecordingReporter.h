#pragma once

// The console report of a benchmark run that also keeps the real time and the
// CPU time of each benchmark, in seconds by its function name and the real
// time by its whole name (with its arguments), for the closing ratios; of
// repetitions, the least.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Takes the benchmark options off the command line and runs the benchmarks
    // they choose, reporting here.
    void run(int& argc, char** argv)
    {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks(this);
        benchmark::Shutdown();
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                keepLeast(seconds, run.run_name.function_name, run.GetAdjustedRealTime() / 1000); // milliseconds
                keepLeast(cpuSeconds, run.run_name.function_name, run.GetAdjustedCPUTime() / 1000);
                keepLeast(byName, run.benchmark_name(), run.GetAdjustedRealTime() / 1000);
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::map<std::string, double> byName;
    std::map<std::string, double> cpuSeconds;

private:
    static void keepLeast(std::map<std::string, double>& times, const std::string& name, double t)
    {
        const auto [at, added] = times.emplace(name, t);
        if (!added && t < at->second)
            at->second = t;
    }
};
