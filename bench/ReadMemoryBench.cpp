// What the readers hold for the jobs users open: files of 1,000,000 records
// as make-job writes them (four channels, a sprayer of 56-byte records; one
// channel, a seeder of 32-byte records; the seeder's job as an 8-column text
// log), read by the program's readers from a warm cache. Each case gives the
// heap bytes the read file holds per record (bytes_per_record, counted on
// operator new) and the time of a read: the CPU time of the whole process,
// which a machine busy with other work disturbs less than the real time, the
// least of the rounds.
//
// Each round reads the file once with the reader's speed device and once with
// the device switched to its plain way: the RPT reader's packed columns (every
// column grown as a std::vector is, g_plainPackedColumns) and the text log
// reader's record blocks (every record made on its own, g_plainRecordBlocks).
// The closing lines give the bytes per record and the least CPU time of a
// read, each way, and the plain / device ratios.

#include "BenchJob.h"
#include "CountedHeap.h"

#include "model/files/File.h"
#include "model/tracks/PackedColumn.h"
#include "model/tracks/RecordBlocks.h"
#include "model/readers/TextLogReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <time.h>

namespace {

constexpr std::int64_t Records = 1'000'000;

struct JobFile {
    const char* name;
    int channels;
    JobGen::Format format;
};

const JobFile FourChannels{"fieldora-memory-bench-4.rpt", 4, JobGen::Format::RptHeader};
const JobFile OneChannel{"fieldora-memory-bench-1.rpt", 1, JobGen::Format::RptHeader};
const JobFile TextLog{"fieldora-memory-bench-1.txt", 1, JobGen::Format::TextLog8};

// The file of the job, written once for the run and removed at its end.
std::string pathOf(const JobFile& job)
{
    static std::map<std::string, std::unique_ptr<BenchJob::TemporaryFile>> files;
    std::unique_ptr<BenchJob::TemporaryFile>& file = files[job.name];
    if (!file) {
        file = std::make_unique<BenchJob::TemporaryFile>(job.name);
        JobGen::JobGenerator generator(JobGen::makeJobParameters(Records, job.channels));
        std::string error;
        if (!generator.writeFile(file->path.string(), job.format, error)) {
            std::cerr << "cannot write the job: " << error << '\n';
            std::exit(1);
        }
    }
    return file->path.string();
}

FilePtr read(const JobFile& job)
{
    if (job.format == JobGen::Format::TextLog8) {
        struct Keeping : BenchJob::QuietHost {
            FilePtr kept;
            void addFile(const FilePtr& f, bool, bool) override { kept = f; }
        } host;
        bool ok = false;
        TextLogReader::readTxtLog(host, pathOf(job), ok);
        return ok ? host.kept : nullptr;
    }
    BenchJob::QuietHost host;
    return RptReader::readRpt(host, pathOf(job), false);
}

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One way of reading: the least CPU time of a read and the heap bytes a read
// file holds per record.
struct Way {
    double seconds = 0;
    double bytesPerRecord = 0;
};

// The file read once, timed on the CPU clock of the whole process, its heap
// counted; false when it was not read. The former read is freed outside the
// timing.
bool readOnce(const JobFile& job, Way& way, FilePtr& kept)
{
    kept.reset();
    const std::int64_t before = CountedHeap::g_liveBytes.load();
    const double start = processSeconds();
    FilePtr f = read(job);
    const double took = processSeconds() - start;
    if (!f)
        return false;
    way.bytesPerRecord = double(CountedHeap::g_liveBytes.load() - before) / double(Records);
    if (way.seconds == 0 || took < way.seconds)
        way.seconds = took;
    kept = std::move(f);
    return true;
}

struct Comparison {
    Way with, plain;
};
std::map<std::string, Comparison> g_comparisons;

// Each round reads the file with the device and with its plain switch on, the
// one first in one round and the other in the next: a machine whose load
// changes over the run, and whatever the read before leaves behind, disturb
// both ways alike. The iteration time is the device's read.
void readBothWays(benchmark::State& state, const char* name, const JobFile& job, bool& plainSwitch)
{
    BenchJob::PrintedMessages messages;
    setMessageSink(&messages);
    pathOf(job); // written before the timing
    Comparison c;
    FilePtr kept;
    bool plainFirst = false;
    const auto readPlainly = [&] {
        plainSwitch = true;
        const bool read = readOnce(job, c.plain, kept);
        plainSwitch = false;
        return read;
    };
    for (auto _ : state) {
        bool read = !plainFirst || readPlainly();
        Way round;
        read = read && readOnce(job, round, kept);
        state.SetIterationTime(round.seconds);
        c.with.bytesPerRecord = round.bytesPerRecord;
        if (read && (c.with.seconds == 0 || round.seconds < c.with.seconds))
            c.with.seconds = round.seconds;
        read = read && (plainFirst || readPlainly());
        plainFirst = !plainFirst;
        if (!read) {
            state.SkipWithError("the reader did not read the file");
            break;
        }
    }
    kept.reset();
    setMessageSink(nullptr);
    g_comparisons[name] = c;
    state.counters["bytes_per_record"] = c.with.bytesPerRecord;
    state.counters["plain_bytes_per_record"] = c.plain.bytesPerRecord;
    if (c.with.seconds > 0)
        state.counters["plain_over_with"] = c.plain.seconds / c.with.seconds;
    state.SetItemsProcessed(state.iterations() * Records);
}

void BM_ReadFourChannels(benchmark::State& state)
{
    readBothWays(state, "make-job, four channels; plain columns", FourChannels, g_plainPackedColumns);
}

void BM_ReadOneChannel(benchmark::State& state)
{
    readBothWays(state, "make-job, one channel; plain columns", OneChannel, g_plainPackedColumns);
}

void BM_ReadTextLog(benchmark::State& state)
{
    readBothWays(state, "make-job, text log; records made one by one", TextLog, g_plainRecordBlocks);
}

} // namespace

BENCHMARK(BM_ReadFourChannels)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_ReadOneChannel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_ReadTextLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n");
    for (const auto& [what, c] : g_comparisons)
        if (c.with.seconds > 0 && c.with.bytesPerRecord > 0)
            std::printf("%s: %.1f bytes held per record, plain %.1f (%.2f times); least CPU time of a read %.0f ms, "
                        "plain %.0f ms (%.2f times)\n",
                        what.c_str(), c.with.bytesPerRecord, c.plain.bytesPerRecord,
                        c.plain.bytesPerRecord / c.with.bytesPerRecord, c.with.seconds * 1000, c.plain.seconds * 1000,
                        c.plain.seconds / c.with.seconds);
    return 0;
}
