#pragma once

// The console report of a benchmark run that also keeps the real time of each
// benchmark, in seconds by its function name and by its whole name (with its
// arguments), for the closing ratios.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1000; // milliseconds
                byName[run.benchmark_name()] = run.GetAdjustedRealTime() / 1000;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::map<std::string, double> byName;
};
