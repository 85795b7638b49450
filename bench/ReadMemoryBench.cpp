// What the readers hold for the jobs users open: files of 1,000,000 records
// as make-job writes them (four channels, a sprayer of 56-byte records; one
// channel, a seeder of 32-byte records; the seeder's job as an 8-column text
// log), read by the program's readers from a warm cache. Each case gives the
// heap bytes the read file holds per record (bytes_per_record, counted on
// operator new) and the time of the read: the CPU time of the whole process,
// which a machine busy with other work disturbs less than the real time; the
// least of three repetitions.
//
// Beside them, in the same run, the readers with a speed device switched to
// its plain way: the RPT reader's packed columns (every column grown as a
// std::vector is, g_plainPackedColumns) and the text log reader's record
// blocks (every record made on its own, g_plainRecordBlocks). The closing
// lines give the bytes per record and the plain / device ratios.

#include "BenchJob.h"
#include "CountedHeap.h"
#include "RecordingReporter.h"

#include "model/File.h"
#include "model/PackedColumn.h"
#include "model/RecordBlocks.h"
#include "model/TextLogReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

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

std::map<std::string, double> g_bytesPerRecord;

void readCase(benchmark::State& state, const char* name, const JobFile& job, bool* plainSwitch = nullptr)
{
    BenchJob::PrintedMessages messages;
    setMessageSink(&messages);
    pathOf(job); // written before the timing
    if (plainSwitch)
        *plainSwitch = true;
    FilePtr last;
    double perRecord = 0;
    for (auto _ : state) {
        const std::int64_t before = CountedHeap::g_liveBytes.load();
        FilePtr f = read(job);
        state.PauseTiming();
        if (!f) {
            state.SkipWithError("the reader did not read the file");
            break;
        }
        perRecord = double(CountedHeap::g_liveBytes.load() - before) / double(Records);
        last = std::move(f); // the former read is freed outside the timing
        state.ResumeTiming();
    }
    if (plainSwitch)
        *plainSwitch = false;
    last.reset();
    setMessageSink(nullptr);
    g_bytesPerRecord[name] = perRecord;
    state.counters["bytes_per_record"] = perRecord;
    state.SetItemsProcessed(state.iterations() * Records);
}

void BM_ReadFourChannels(benchmark::State& state)
{
    readCase(state, "BM_ReadFourChannels", FourChannels);
}

void BM_ReadFourChannelsPlainColumns(benchmark::State& state)
{
    readCase(state, "BM_ReadFourChannelsPlainColumns", FourChannels, &g_plainPackedColumns);
}

void BM_ReadOneChannel(benchmark::State& state)
{
    readCase(state, "BM_ReadOneChannel", OneChannel);
}

void BM_ReadOneChannelPlainColumns(benchmark::State& state)
{
    readCase(state, "BM_ReadOneChannelPlainColumns", OneChannel, &g_plainPackedColumns);
}

void BM_ReadTextLog(benchmark::State& state)
{
    readCase(state, "BM_ReadTextLog", TextLog);
}

void BM_ReadTextLogPlainRecords(benchmark::State& state)
{
    readCase(state, "BM_ReadTextLogPlainRecords", TextLog, &g_plainRecordBlocks);
}

} // namespace

BENCHMARK(BM_ReadFourChannels)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3);
BENCHMARK(BM_ReadFourChannelsPlainColumns)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3);
BENCHMARK(BM_ReadOneChannel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3);
BENCHMARK(BM_ReadOneChannelPlainColumns)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3);
BENCHMARK(BM_ReadTextLog)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3);
BENCHMARK(BM_ReadTextLogPlainRecords)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    auto line = [&](const char* what, const char* device, const char* fast, const char* plain) {
        const double f = reporter.cpuSeconds[fast], p = reporter.cpuSeconds[plain];
        if (f <= 0 || p <= 0)
            return;
        std::printf("%s: %.1f bytes held per record, read in %.0f ms of CPU; %s: %.1f bytes, %.0f ms; plain / with %.2f "
                    "times the time, %.2f times the bytes\n",
                    what, g_bytesPerRecord[fast], f * 1000, device, g_bytesPerRecord[plain], p * 1000, p / f,
                    g_bytesPerRecord[fast] > 0 ? g_bytesPerRecord[plain] / g_bytesPerRecord[fast] : 0.0);
    };
    line("make-job, four channels", "plain columns", "BM_ReadFourChannels", "BM_ReadFourChannelsPlainColumns");
    line("make-job, one channel", "plain columns", "BM_ReadOneChannel", "BM_ReadOneChannelPlainColumns");
    line("make-job, text log", "records made one by one", "BM_ReadTextLog", "BM_ReadTextLogPlainRecords");
    return 0;
}
