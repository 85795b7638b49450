// The RPT reader on generated jobs read from a warm cache, each beside the
// plainest decode of the same bytes in the same run: the file mapped into
// memory and a loop over its fixed records. The jobs: 1,000,000 and
// 10,000,000 records of four channels (56 bytes a record) and of one channel
// (32 bytes). Goals: the reader within 3 times the plain decode, and at most
// 48 bytes of memory held per record, counted on the warm heap of this
// process and, for the first job, in a fresh process (the rpt-memory tool,
// run as a child on the same file). The whole rpt-summary process on the job
// of 10,000,000 four-channel records is timed beside the plain decode of that
// file, goal within 5 times. Loading's judgement of each job before it is read
// (RptFileReader's refusal) is timed too, goal at most 1 % of the read. The
// closing lines give the figures and the rows of the first job's summary,
// checked against what the rpt-summary tool prints for the same file. A
// small job of 100 records (some 5.6 KB), read over and over, shows what a
// read costs beside its records.

#include "model/files/FileProperties.h"
#include "model/display/MessageSink.h"
#include "model/readers/ReaderHost.h"
#include "model/readers/RptReader.h"
#include "model/readers/WorkRecordReaders.h"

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

constexpr std::size_t HeaderSize = 32;

struct BenchFile {
    const char* label;
    std::int64_t records;
    int channels;
    std::string path;
    double bytesPerRecord = 0;
    std::size_t recordSize() const { return channels == 1 ? 32 : 56; }
};

std::vector<BenchFile> g_files = {{"1M records x 4 channels", 1'000'000, 4, {}},
                                  {"10M records x 4 channels", 10'000'000, 4, {}},
                                  {"1M records x 1 channel", 1'000'000, 1, {}},
                                  {"10M records x 1 channel", 10'000'000, 1, {}}};

// The small job, read as a file of a few kilobytes is.
BenchFile g_smallFile = {"100 records x 4 channels", 100, 4, {}};

using BenchHost = BenchJob::QuietHost;
using SilentMessages = BenchJob::PrintedMessages;

constexpr auto longAt = MappedFile::longAt;
constexpr auto singleAt = MappedFile::singleAt;

template <std::size_t Pairs>
struct Decoded {
    float lat, lon;
    std::array<std::int32_t, Pairs> applied, specified;
    std::int32_t speed, alarms, width, time;
};

// Every field of every record of the file at path decoded from a mapping of
// the file, nothing kept; the number of records.
template <std::size_t Pairs>
std::int64_t plainDecode(const std::string& path)
{
    constexpr std::size_t RecordSize = 8 + 8 * Pairs + 16;
    const MappedFile file(path);
    if (!file.bytes())
        return -1;
    const unsigned char* bytes = file.bytes();
    const std::size_t size = file.size();
    std::int64_t count = 0;
    double sum = 0;
    for (std::size_t pos = HeaderSize; size - pos >= RecordSize; pos += RecordSize) {
        const unsigned char* p = bytes + pos;
        Decoded<Pairs> d;
        d.lat = singleAt(p);
        d.lon = singleAt(p + 4);
        for (std::size_t k = 0; k < Pairs; ++k) {
            d.applied[k] = longAt(p + 8 + 8 * k);
            d.specified[k] = longAt(p + 12 + 8 * k);
        }
        const unsigned char* tail = p + 8 + 8 * Pairs;
        d.speed = longAt(tail);
        d.alarms = longAt(tail + 4);
        d.width = longAt(tail + 8);
        d.time = longAt(tail + 12);
        benchmark::DoNotOptimize(d);
        sum += d.lat + d.lon + d.applied[0] + d.specified[Pairs - 1] + d.speed + d.width;
        ++count;
    }
    benchmark::DoNotOptimize(sum);
    return count;
}

std::int64_t plainDecode(const BenchFile& file)
{
    return file.channels == 1 ? plainDecode<1>(file.path) : plainDecode<4>(file.path);
}

void BM_BareDecode(benchmark::State& state)
{
    const BenchFile& file = g_files[std::size_t(state.range(0))];
    for (auto _ : state)
        if (plainDecode(file) != file.records)
            state.SkipWithError("the plain decode counted the wrong number of records");
    state.SetItemsProcessed(state.iterations() * file.records);
    state.SetLabel(file.label);
}

FilePtr g_lastRead;

void BM_ReadRpt(benchmark::State& state)
{
    BenchFile& file = g_files[std::size_t(state.range(0))];
    SilentMessages messages;
    setMessageSink(&messages);
    for (auto _ : state) {
        BenchHost host;
        const std::int64_t before = g_liveBytes.load();
        FilePtr f = RptReader::readRpt(host, file.path, true);
        state.PauseTiming();
        if (!f) {
            state.SkipWithError("the reader did not read the file");
            break;
        }
        file.bytesPerRecord = double(g_liveBytes.load() - before) / double(file.records);
        // The former read is freed outside the timing; the first job's is
        // kept for the summary.
        g_lastRead = state.range(0) == 0 ? std::move(f) : nullptr;
        f.reset();
        state.ResumeTiming();
    }
    setMessageSink(nullptr);
    state.SetItemsProcessed(state.iterations() * file.records);
    state.counters["bytes_per_record"] = file.bytesPerRecord;
    state.SetLabel(file.label);
}

void BM_ReadSmallRpt(benchmark::State& state)
{
    SilentMessages messages;
    setMessageSink(&messages);
    for (auto _ : state) {
        BenchHost host;
        if (!RptReader::readRpt(host, g_smallFile.path, true)) {
            state.SkipWithError("the reader did not read the file");
            break;
        }
    }
    setMessageSink(nullptr);
    state.SetItemsProcessed(state.iterations() * g_smallFile.records);
    state.SetLabel(g_smallFile.label);
}

// Loading's judgement of the file before it reads it: whether it is a work
// record at all and whether its records are a console's.
void BM_Refusal(benchmark::State& state)
{
    const BenchFile& file = g_files[std::size_t(state.range(0))];
    BenchHost host;
    RptFileReader reader(host, true);
    for (auto _ : state)
        if (fileReaders::refusal(reader, file.path))
            state.SkipWithError("loading refuses the file");
    state.SetLabel(file.label);
}

// Each job's plain decode right before its read, and loading's judgement of
// it after.
void registerBenchmarks()
{
    for (std::size_t i = 0; i < g_files.size(); ++i) {
        benchmark::RegisterBenchmark("BM_BareDecode", BM_BareDecode)
            ->Arg(std::int64_t(i))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_ReadRpt", BM_ReadRpt)
            ->Arg(std::int64_t(i))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_Refusal", BM_Refusal)
            ->Arg(std::int64_t(i))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_ReadSmallRpt", BM_ReadSmallRpt)->Unit(benchmark::kMicrosecond);
}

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

bool writeJob(const BenchFile& file)
{
    JobGen::Parameters p = BenchJob::sprayerJob(file.records);
    p.channels = file.channels;
    JobGen::JobGenerator job(p);
    std::string error;
    if (!job.writeFile(file.path, JobGen::Format::RptHeader, error)) {
        std::cerr << "cannot write the job: " << error << '\n';
        return false;
    }
    if (fs::file_size(file.path) != HeaderSize + std::uint64_t(file.records) * file.recordSize()) {
        std::cerr << "the generated job has " << fs::file_size(file.path) << " bytes\n";
        return false;
    }
    // Warm the cache.
    std::vector<char> all(fs::file_size(file.path));
    std::FILE* f = std::fopen(file.path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(all.data(), 1, all.size(), f));
    std::fclose(f);
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Work>
double medianSeconds(int runs, Work work)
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

// The whole rpt-summary process on the job of ten million four-channel
// records, beside the plain decode of the same file in this process.
int wholeProcess(const std::string& tool)
{
    const BenchFile& large = g_files[1];
    const double plain = medianSeconds(3, [&] { benchmark::DoNotOptimize(plainDecode(large)); });
    const double whole = medianSeconds(3, [&] { benchmark::DoNotOptimize(toolOutput(tool, "'" + large.path + "'")); });
    std::printf(
        "rpt-summary, whole process on 10 million records: %.2f s; plain decode %.3f s; %.1f times (goal at most 5)\n",
        whole, plain, whole / plain);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const auto removeFiles = [] {
        for (const BenchFile& file : g_files)
            fs::remove(file.path);
        fs::remove(g_smallFile.path);
    };
    g_smallFile.path =
        (fs::temp_directory_path() / ("fieldora-rpt-bench-" + std::to_string(getpid()) + "-small.rpt")).string();
    if (!writeJob(g_smallFile)) {
        removeFiles();
        return 1;
    }
    for (std::size_t i = 0; i < g_files.size(); ++i) {
        g_files[i].path = (fs::temp_directory_path() /
                           ("fieldora-rpt-bench-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".rpt"))
                              .string();
        if (!writeJob(g_files[i])) {
            removeFiles();
            return 1;
        }
    }

    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int status = 0;
    std::printf("\n");
    for (std::size_t i = 0; i < g_files.size(); ++i) {
        const BenchFile& file = g_files[i];
        const std::string arg = "/" + std::to_string(i) + "/real_time";
        const auto bareRun = reporter.byName.find("BM_BareDecode" + arg);
        const auto readRun = reporter.byName.find("BM_ReadRpt" + arg);
        if (bareRun == reporter.byName.end() || readRun == reporter.byName.end())
            continue;
        const double bare = bareRun->second, read = readRun->second;
        std::printf("%s: %.2f million records per second; reader / plain decode %.1f times (goal at most 3; plain "
                    "decode %.1f ms, reader %.1f ms); memory held, warm heap: %.1f bytes per record (goal at most "
                    "48)\n",
                    file.label, file.records / read / 1e6, read / bare, bare * 1000, read * 1000, file.bytesPerRecord);
        const auto refusalRun = reporter.byName.find("BM_Refusal" + arg);
        if (refusalRun != reporter.byName.end())
            std::printf("%s: loading's judgement before the read %.3f ms, %.2f %% of the read (goal at most 1 %%)\n",
                        file.label, refusalRun->second * 1000, 100 * refusalRun->second / read);
    }
    const BenchFile& first = g_files[0];
    if (g_lastRead) {
        const std::string fresh = toolOutput(defaultToolPath(argv[0]), "--memory '" + first.path + "'");
        std::printf("memory held, fresh process: %.1f bytes per record of heap, peak resident %.1f bytes per record\n",
                    outputValue(fresh, "heap") / first.records, outputValue(fresh, "peak_rss") / first.records);

        const std::string mine = summaryText(g_lastRead);
        const std::string theirs = toolOutput(defaultToolPath(argv[0]), "'" + first.path + "'");
        std::printf("\nsummary of the file read:\n%s", mine.c_str());
        if (theirs != mine) {
            std::printf("rpt-summary printed something else:\n%s", theirs.c_str());
            status = 1;
        } else {
            std::printf("rpt-summary prints the same rows.\n");
        }
    }
    g_lastRead.reset();
    if (status == 0 && reporter.byName.count("BM_ReadRpt/1/real_time"))
        status = wholeProcess(defaultToolPath(argv[0]));
    removeFiles();
    return status;
}
