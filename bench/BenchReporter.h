#pragma once

// The console report of Google Benchmark, also keeping the real time of one
// iteration of each benchmark, for the closing lines that set a benchmark
// against its baseline of the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1000; // milliseconds
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds per iteration, by benchmark function name.
    std::map<std::string, double> seconds;
};
