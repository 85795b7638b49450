// The lines of an aerial tracker's log of about 200 MB, LF-ended and CR
// LF-ended, read by fileFormats::readLines: the ten header lines the
// work-order listing takes, and the whole file as the loaders take it, beside
// the plainest reading of the same lines in the same run (std::getline at LF
// into a vector). Goals: the header in well under a thousandth of the whole
// reading and within a few hundred kilobytes of heap, whatever ends the
// lines; the whole file within 1.5 times the plain reading.

#include "model/files/FileFormats.h"

#include "CountedHeap.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using CountedHeap::g_liveBytes;
using CountedHeap::g_peakBytes;

namespace {

constexpr long HeaderLines = 10;
constexpr std::size_t LogBytes = std::size_t(204) << 20;

std::string g_lfLog;
std::string g_crLfLog;
std::int64_t g_lfHeaderPeak = 0;
std::int64_t g_crLfHeaderPeak = 0;

// A log of the tracker's shape: its header, then one line of numbers per
// fix until the file holds about LogBytes.
bool writeLog(const std::string& path, const char* end)
{
    std::ofstream out(path, std::ios::binary);
    const char* header[] = {"TRACKER LOG FILE V1.5", "17", "LV-ABC", "08:15:00", "12/03/2025"};
    for (const char* line : header)
        out << line << end;
    std::size_t written = 0;
    char line[96];
    for (long fix = 0; written < LogBytes; ++fix) {
        const int length = std::snprintf(line, sizeof line, "%ld,-34.%06ld,-58.%06ld,%ld,%ld,1,0%s", fix,
                                         (fix * 37) % 1000000, (fix * 53) % 1000000, 120 + fix % 40, fix % 360, end);
        out.write(line, length);
        written += std::size_t(length);
    }
    return static_cast<bool>(out);
}

std::int64_t headerPeak(const std::string& path)
{
    const std::int64_t before = g_liveBytes.load();
    g_peakBytes.store(before);
    std::vector<std::string> lines = fileFormats::readLines(path, HeaderLines);
    benchmark::DoNotOptimize(lines);
    return g_peakBytes.load() - before;
}

void BM_HeaderLf(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fileFormats::readLines(g_lfLog, HeaderLines));
    g_lfHeaderPeak = headerPeak(g_lfLog);
    state.counters["peak_heap_bytes"] = double(g_lfHeaderPeak);
}

void BM_HeaderCrLf(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fileFormats::readLines(g_crLfLog, HeaderLines));
    g_crLfHeaderPeak = headerPeak(g_crLfLog);
    state.counters["peak_heap_bytes"] = double(g_crLfHeaderPeak);
}

void BM_WholeLf(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fileFormats::readLines(g_lfLog, -1));
}

void BM_WholeCrLf(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fileFormats::readLines(g_crLfLog, -1));
}

// The plainest reading of the same lines: the LF log split at LF.
void BM_PlainGetlineLf(benchmark::State& state)
{
    for (auto _ : state) {
        std::ifstream in(g_lfLog, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        benchmark::DoNotOptimize(lines);
    }
}

BENCHMARK(BM_HeaderLf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeaderCrLf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainGetlineLf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WholeLf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WholeCrLf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const fs::path folder = fs::temp_directory_path();
    const std::string stem = "fieldora-lines-bench-" + std::to_string(getpid());
    g_lfLog = (folder / (stem + "-lf.skv")).string();
    g_crLfLog = (folder / (stem + "-crlf.skv")).string();
    const bool written = writeLog(g_lfLog, "\n") && writeLog(g_crLfLog, "\r\n");
    int status = written ? 0 : 1;
    if (written) {
        RecordingReporter reporter;
        reporter.run(argc, argv);

        const double plain = reporter.seconds["BM_PlainGetlineLf"];
        const double wholeLf = reporter.seconds["BM_WholeLf"], wholeCrLf = reporter.seconds["BM_WholeCrLf"];
        const double headerLf = reporter.seconds["BM_HeaderLf"], headerCrLf = reporter.seconds["BM_HeaderCrLf"];
        if (plain > 0 && wholeLf > 0 && wholeCrLf > 0) {
            std::printf("\nlog of %.0f MB\n", double(fs::file_size(g_lfLog)) / (1 << 20));
            std::printf("header, LF ends: %.1f us, %.6f of the whole reading, %lld bytes of heap at most\n",
                        headerLf * 1e6, headerLf / wholeLf, static_cast<long long>(g_lfHeaderPeak));
            std::printf("header, CR LF ends: %.1f us, %.6f of the whole reading, %lld bytes of heap at most\n",
                        headerCrLf * 1e6, headerCrLf / wholeCrLf, static_cast<long long>(g_crLfHeaderPeak));
            std::printf("whole file / plain getline: LF %.2f times, CR LF %.2f times "
                        "(goal at most 1.5; plain %.0f ms)\n",
                        wholeLf / plain, wholeCrLf / plain, plain * 1000);
        }
    }
    fs::remove(g_lfLog);
    fs::remove(g_crLfLog);
    return status;
}
