// The RPT reader on a generated four-channel job of 1,000,000 records (56 MB),
// read from a warm cache, beside the plainest decode of the same bytes in the
// same run: the file mapped into memory and a loop over its fixed records.
// Goals: the reader within 3 times the plain decode, and at most 48 bytes of
// memory held per record, counted on the warm heap of this process and in a
// fresh process (the rpt-memory tool, run as a child on the same file). The
// whole rpt-summary process on a job of 10,000,000 records is timed beside
// the plain decode of that file, goal within 5 times. The closing lines give
// the figures and the rows of the file's summary, checked against what the
// rpt-summary tool prints for the same file.

#include "model/FileProperties.h"
#include "model/MessageSink.h"
#include "model/ReaderHost.h"
#include "model/RptReader.h"

#include "BenchJob.h"
#include "JobGenerator.h"
#include "CountedHeap.h"
#include "MappedFile.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using CountedHeap::g_liveBytes;

namespace {

constexpr std::int64_t Records = 1000000;
constexpr std::size_t RecordSize = 56;
constexpr std::size_t HeaderSize = 32;

std::string g_path;

using BenchHost = BenchJob::QuietHost;
using SilentMessages = BenchJob::PrintedMessages;

constexpr auto longAt = MappedFile::longAt;
constexpr auto singleAt = MappedFile::singleAt;

struct Decoded {
    float lat, lon;
    std::array<std::int32_t, 4> applied, specified;
    std::int32_t speed, alarms, width, time;
};

// Every field of every record of the file at path decoded from a mapping of
// the file, nothing kept; the number of records.
std::int64_t plainDecode(const std::string& path)
{
    const MappedFile file(path);
    if (!file.bytes())
        return -1;
    const unsigned char* bytes = file.bytes();
    const std::size_t size = file.size();
    std::int64_t count = 0;
    double sum = 0;
    for (std::size_t pos = HeaderSize; size - pos >= RecordSize; pos += RecordSize) {
        const unsigned char* p = bytes + pos;
        Decoded d;
        d.lat = singleAt(p);
        d.lon = singleAt(p + 4);
        for (std::size_t k = 0; k < 4; ++k) {
            d.applied[k] = longAt(p + 8 + 8 * k);
            d.specified[k] = longAt(p + 12 + 8 * k);
        }
        d.speed = longAt(p + 40);
        d.alarms = longAt(p + 44);
        d.width = longAt(p + 48);
        d.time = longAt(p + 52);
        benchmark::DoNotOptimize(d);
        sum += d.lat + d.lon + d.applied[0] + d.specified[3] + d.speed + d.width;
        ++count;
    }
    benchmark::DoNotOptimize(sum);
    return count;
}

void BM_BareDecode(benchmark::State& state)
{
    for (auto _ : state)
        if (plainDecode(g_path) != Records)
            state.SkipWithError("the plain decode counted the wrong number of records");
    state.SetItemsProcessed(state.iterations() * Records);
}

FilePtr g_lastRead;
double g_bytesPerRecord = 0;

void BM_ReadRpt(benchmark::State& state)
{
    SilentMessages messages;
    setMessageSink(&messages);
    for (auto _ : state) {
        BenchHost host;
        const std::int64_t before = g_liveBytes.load();
        FilePtr f = RptReader::readRpt(host, g_path, true);
        state.PauseTiming();
        if (!f) {
            state.SkipWithError("the reader did not read the file");
            break;
        }
        g_bytesPerRecord = double(g_liveBytes.load() - before) / double(Records);
        g_lastRead = std::move(f); // the former read is freed outside the timing
        state.ResumeTiming();
    }
    setMessageSink(nullptr);
    state.SetItemsProcessed(state.iterations() * Records);
    state.counters["bytes_per_record"] = g_bytesPerRecord;
}

BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRpt)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string summaryText(const FilePtr& f)
{
    std::string text;
    const auto summary = f->resumen();
    for (int i = 0; i < summary->count(); ++i)
        text += summary->property(i) + '\t' + summary->value_(i) + '\t' + summary->unit_(i) + '\n';
    return text;
}

// What the tool prints, run on the given arguments (each quoted).
std::string toolOutput(const std::string& tool, const std::string& arguments)
{
    std::string text;
    const std::string command = "'" + tool + "' " + arguments;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    std::array<char, 4096> chunk;
    while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe))
        text.append(chunk.data(), got);
    pclose(pipe);
    return text;
}

std::string defaultToolPath(const char* argv0)
{
#ifdef FIELDORA_RPT_SUMMARY
    (void)argv0;
    return FIELDORA_RPT_SUMMARY;
#else
    return (fs::path(argv0).parent_path() / ".." / "tools" / "rpt-summary").string();
#endif
}

bool writeJob(const std::string& path, std::int64_t records)
{
    JobGen::JobGenerator job(BenchJob::sprayerJob(records));
    std::string error;
    if (!job.writeFile(path, JobGen::Format::RptHeader, error)) {
        std::cerr << "cannot write the job: " << error << '\n';
        return false;
    }
    if (fs::file_size(path) != HeaderSize + std::uint64_t(records) * RecordSize) {
        std::cerr << "the generated job has " << fs::file_size(path) << " bytes\n";
        return false;
    }
    // Warm the cache.
    std::vector<char> all(fs::file_size(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(all.data(), 1, all.size(), f));
    std::fclose(f);
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Work> double medianSeconds(int runs, Work work)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return median(seconds);
}

// The value printed after "name<tab>" in the tool's output, -1 when missing.
double outputValue(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find(name + '\t');
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + name.size() + 1);
}

// The whole rpt-summary process on a job of ten million records, beside the
// plain decode of the same file in this process.
int wholeProcess(const std::string& tool)
{
    constexpr std::int64_t LargeRecords = 10'000'000;
    const fs::path large = fs::temp_directory_path() / ("fieldora-rpt-bench-" + std::to_string(getpid()) + "-10M.rpt");
    if (!writeJob(large.string(), LargeRecords)) {
        fs::remove(large);
        return 1;
    }
    const double plain = medianSeconds(3, [&] { benchmark::DoNotOptimize(plainDecode(large.string())); });
    const double whole = medianSeconds(3, [&] { benchmark::DoNotOptimize(toolOutput(tool, "'" + large.string() + "'")); });
    std::printf("rpt-summary, whole process on 10 million records: %.2f s; plain decode %.3f s; %.1f times (goal at most 5)\n",
                whole, plain, whole / plain);
    fs::remove(large);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path file = fs::temp_directory_path() / ("fieldora-rpt-bench-" + std::to_string(getpid()) + ".rpt");
    g_path = file.string();
    if (!writeJob(g_path, Records)) {
        fs::remove(file);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int status = 0;
    const double bare = reporter.seconds["BM_BareDecode"], read = reporter.seconds["BM_ReadRpt"];
    if (bare > 0 && read > 0 && g_lastRead) {
        const double perSecond = Records / read;
        const double ratio = read / bare;
        std::printf("\nrecords per second: %.2f million\n", perSecond / 1e6);
        std::printf("reader / plain decode: %.1f times (goal at most 3; plain decode %.1f ms, reader %.1f ms)\n", ratio,
                    bare * 1000, read * 1000);
        std::printf("memory held, warm heap: %.1f bytes per record (goal at most 48)\n", g_bytesPerRecord);
        const std::string fresh = toolOutput(defaultToolPath(argv[0]), "--memory '" + g_path + "'");
        std::printf("memory held, fresh process: %.1f bytes per record of heap, peak resident %.1f bytes per record\n",
                    outputValue(fresh, "heap") / Records, outputValue(fresh, "peak_rss") / Records);

        const std::string mine = summaryText(g_lastRead);
        const std::string theirs = toolOutput(defaultToolPath(argv[0]), "'" + g_path + "'");
        std::printf("\nsummary of the file read:\n%s", mine.c_str());
        if (theirs != mine) {
            std::printf("rpt-summary printed something else:\n%s", theirs.c_str());
            status = 1;
        } else {
            std::printf("rpt-summary prints the same rows.\n");
        }
    }
    g_lastRead.reset();
    fs::remove(file);
    if (bare > 0 && read > 0 && status == 0)
        status = wholeProcess(defaultToolPath(argv[0]));
    return status;
}
