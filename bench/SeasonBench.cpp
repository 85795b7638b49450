// A season's work opened at once: 40,000,000 four-channel records in four
// files of 10,000,000 as make-job writes them (seeds 1 to 4, 560 MB each),
// in the real main window with a map of 1600 x 1000 pixels.
//
// BM_SeasonFirstMap: from nothing to the map's first paint with the season:
// the window started as the command line starts it, the four files opened
// one after the other as File > Open opens them (the view fitted and the map
// drawn after the last), the paint awaited; its counters give the drawings of
// the whole map on the way (goal one) and the peak memory per record, of the
// heap (counted on operator new) and of the process (peak resident size).
// Then one redraw each of the fitted view, a zoom step in and the step back
// out, and that step out taken again from the fitted view (it lands a unit of
// the last place beside the fitted scale, a view the window keeps). Beside
// them, in the same run, the plain baselines: a lean decode of the same files
// (each mapped into memory and passed over once, the position, total applied
// dose and width of every record written into fresh memory of 16 bytes a
// record) and the plain fill of the same pieces (PlainFill.h), of
// the fitted view and of the view a zoom step in.
//
// Run on demand only, as it takes minutes and gigabytes:
//     taskset -c 2-5 build/bench/bench_SeasonBench
// SEASON_RECORDS sets another total (split over the four files) for a quick
// try; the files are kept in SEASON_CACHE (default /var/tmp/fieldora-season)
// and used again while they have their size. SEASON_SAVE=FILE keeps the
// run's figures in FILE; SEASON_PREVIOUS=FILE, the figures a build of the
// previous main kept that way, prints each figure beside the previous one:
//     SEASON_SAVE=/tmp/previous.season taskset -c 2-6 previous/build/bench/bench_SeasonBench
//     SEASON_PREVIOUS=/tmp/previous.season taskset -c 2-6 build/bench/bench_SeasonBench

#include "BenchWindow.h"
#include "CountedHeap.h"
#include "MappedFile.h"
#include "PlainFill.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

using namespace BenchWindow;

constexpr int Files = 4;
constexpr std::size_t HeaderSize = 32;
constexpr std::size_t RecordSize = 56;

std::int64_t g_recordsPerFile = 10'000'000;
std::vector<std::string> g_paths;

std::int64_t seasonRecords()
{
    std::int64_t records = 40'000'000;
    if (const char* text = std::getenv("SEASON_RECORDS")) {
        const std::string_view v(text);
        std::int64_t parsed = 0;
        const auto result = std::from_chars(v.data(), v.data() + v.size(), parsed);
        if (result.ec == std::errc() && result.ptr == v.data() + v.size() && parsed >= Files)
            records = parsed;
        else
            std::cerr << "SEASON_RECORDS is no count of at least " << Files << " records; " << records << " taken\n";
    }
    return records;
}

// The four files in the cache folder, written where missing or of another size.
bool prepareFiles()
{
    const char* cache = std::getenv("SEASON_CACHE");
    const fs::path folder = cache && *cache ? fs::path(cache) : fs::path("/var/tmp/fieldora-season");
    std::error_code error;
    fs::create_directories(folder, error);
    const std::uintmax_t size = HeaderSize + std::uintmax_t(g_recordsPerFile) * RecordSize;
    std::vector<std::thread> writers;
    std::vector<char> failed(Files, 0);
    for (int k = 0; k < Files; ++k) {
        const std::string name = "season-" + std::to_string(g_recordsPerFile) + "-" + std::to_string(k + 1) + ".rpt";
        const fs::path path = folder / name;
        g_paths.push_back(path.string());
        if (fs::file_size(path, error) == size && !error)
            continue;
        std::cerr << "writing " << path.string() << '\n';
        writers.emplace_back([k, path, &failed] {
            JobGen::Parameters p = JobGen::makeJobParameters(g_recordsPerFile, 4);
            p.seed = std::uint64_t(k) + 1;
            JobGen::JobGenerator generator(p);
            std::string why;
            if (!generator.writeFile(path.string(), JobGen::Format::RptHeader, why)) {
                std::cerr << "cannot write the season: " << why << '\n';
                failed[std::size_t(k)] = 1;
            }
        });
    }
    for (std::thread& t : writers)
        t.join();
    for (char f : failed)
        if (f)
            return false;
    return true;
}

std::int64_t seasonRecordsRead()
{
    return g_recordsPerFile * Files;
}

std::vector<std::shared_ptr<GphTrack>> windowTracks()
{
    std::vector<std::shared_ptr<GphTrack>> tracks;
    for (const FilePtr& f : fileFormats::g_files)
        for (const GphPtr& g : f->gphList())
            if (auto t = std::dynamic_pointer_cast<GphTrack>(g))
                tracks.push_back(std::move(t));
    return tracks;
}

int g_drawings = 0;
double g_peakHeapPerRecord = 0, g_peakResidentPerRecord = 0, g_peakResidentOverEmptyPerRecord = 0;

// The process's peak resident size so far, bytes.
double peakResident()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024;
}

// The four files opened one after the other, the first in place of what was
// open, the view fitted and drawn after the last.
void openSeason(FrmMap& w)
{
    for (int k = 0; k < Files; ++k)
        w.loadFile(g_paths[std::size_t(k)], true, k == 0, k == Files - 1);
}

void BM_SeasonFirstMap(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        closeWindow();
        const std::int64_t heapBefore = CountedHeap::restartPeak();
        const Clock::time_point start = Clock::now();
        FrmMap& w = window();
        QApplication::processEvents(); // the empty window's own paints
        // What the season holds is told over the empty program, whose peak
        // this is (the first time round; later ones only add to it).
        const double emptyResident = peakResident();
        int drawings = 0;
        w.picture().setRefreshHandler([&] {
            ++drawings;
            w.map->update();
        });
        FirstPaint painted(w.map);
        openSeason(w);
        const bool timed = painted.timed(state, start, total);
        // The window stays for the benchmarks after this one: its picture's
        // refreshes go to the map again, not to this loop's counter, gone
        // with it.
        w.picture().setRefreshHandler([map = w.map] { map->update(); });
        if (!timed)
            break;
        g_drawings = drawings;
        g_peakHeapPerRecord = double(CountedHeap::g_peakBytes.load() - heapBefore) / double(seasonRecordsRead());
        g_peakResidentOverEmptyPerRecord = (peakResident() - emptyResident) / double(seasonRecordsRead());
    }
    g_peakResidentPerRecord = peakResident() / double(seasonRecordsRead());
    record(state, "firstMap", total);
    state.counters["drawings"] = g_drawings;
    state.counters["peakHeapPerRecord"] = g_peakHeapPerRecord;
    state.counters["peakResidentPerRecord"] = g_peakResidentPerRecord;
    state.counters["peakResidentOverEmptyPerRecord"] = g_peakResidentOverEmptyPerRecord;
    setCounters(state, window());
}

FrmMap& windowWithSeason()
{
    FrmMap& w = window();
    if (fileFormats::g_fileCount != Files)
        openSeason(w);
    return w;
}

void BM_SeasonRedrawFitted(benchmark::State& state)
{
    redrawFitted(state, windowWithSeason());
}

void BM_SeasonZoomInAndOut(benchmark::State& state)
{
    zoomInAndOut(state, windowWithSeason());
}

// The step out of BM_SeasonZoomInAndOut taken again, each time from the
// fitted view and a step in: on the benchmark's map it lands a unit of the
// last place beside the fitted scale, a view the window keeps once it has
// drawn it. That first step out goes outside the measure.
void BM_SeasonStepOutAgain(benchmark::State& state)
{
    FrmMap& w = windowWithSeason();
    const auto stepIn = [&w] {
        w.ZoomUno();
        w.zoomIn();
    };
    stepIn();
    w.zoomOut();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stepIn();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        w.zoomOut();
        const double took = secondsSince(start);
        state.SetIterationTime(took);
        total += took;
    }
    record(state, "stepOutAgain", total);
    state.counters["besideTheFit"] = CoordFunctions::g_scaleX != w.fitAllScale ? 1 : 0;
}

// What the plain decode keeps of a record.
struct Lean {
    float lat, lon;
    std::int32_t applied; // the channels' sum
    std::int32_t width;
};

constexpr auto longAt = MappedFile::longAt;
constexpr auto singleAt = MappedFile::singleAt;

// The file's records decoded into fresh memory; the number of records, -1
// when the file cannot be mapped.
std::int64_t leanDecode(const std::string& path)
{
    const MappedFile file(path);
    if (!file.bytes() || file.size() < HeaderSize)
        return -1;
    const unsigned char* bytes = file.bytes();
    const std::size_t size = file.size();
    const std::size_t count = (size - HeaderSize) / RecordSize;
    const std::unique_ptr<Lean[]> kept(new Lean[count]);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = bytes + HeaderSize + i * RecordSize;
        Lean& r = kept[i];
        r.lat = singleAt(p);
        r.lon = singleAt(p + 4);
        r.applied = longAt(p + 8) + longAt(p + 16) + longAt(p + 24) + longAt(p + 32);
        r.width = longAt(p + 48);
    }
    benchmark::DoNotOptimize(kept.get());
    return static_cast<std::int64_t>(count);
}

void BM_SeasonPlainDecode(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::int64_t records = 0;
        for (const std::string& path : g_paths)
            records += leanDecode(path);
        const double took = secondsSince(start);
        state.SetIterationTime(took);
        total += took;
        if (records != seasonRecordsRead()) {
            state.SkipWithError("the plain decode counted the wrong number of records");
            break;
        }
    }
    record(state, "plainDecode", total);
}

// The plain fill of the pieces of the window's view as it stands, timed as name.
void plainFillOfView(benchmark::State& state, FrmMap& w, const char* name)
{
    const std::vector<PlainFill::Quad> quads = PlainFill::record(windowTracks(), w.map->width(), w.map->height());
    QImage image(w.map->width(), w.map->height(), QImage::Format_RGB32);
    double total = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        PlainFill::fill(image, quads);
        const double took = secondsSince(start);
        state.SetIterationTime(took);
        total += took;
    }
    record(state, name, total);
    state.counters["pieces"] = static_cast<double>(quads.size());
}

void BM_SeasonPlainFillFitted(benchmark::State& state)
{
    FrmMap& w = windowWithSeason();
    w.ZoomUno();
    plainFillOfView(state, w, "plainFitted");
}

void BM_SeasonPlainFillZoomedIn(benchmark::State& state)
{
    FrmMap& w = windowWithSeason();
    w.ZoomUno();
    w.zoomIn();
    plainFillOfView(state, w, "plainZoomedIn");
    w.zoomOut();
}

} // namespace

BENCHMARK(BM_SeasonFirstMap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SeasonRedrawFitted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeasonZoomInAndOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeasonStepOutAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeasonPlainDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeasonPlainFillFitted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeasonPlainFillZoomedIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {

// The figures of a run, by name: the times in seconds of g_seconds and the
// peak memory a record.
std::map<std::string, double> runFigures()
{
    std::map<std::string, double> figures(g_seconds.begin(), g_seconds.end());
    figures["peakHeapPerRecord"] = g_peakHeapPerRecord;
    figures["peakResidentPerRecord"] = g_peakResidentPerRecord;
    figures["peakResidentOverEmptyPerRecord"] = g_peakResidentOverEmptyPerRecord;
    figures["records"] = double(seasonRecordsRead());
    return figures;
}

// One "name value" line a figure, the numbers written and read without the
// user's locale.
void saveFigures(const char* path, const std::map<std::string, double>& figures)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& [name, value] : figures) {
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        out << name << ' ' << std::string_view(text, std::size_t(end - text)) << '\n';
    }
    if (!out)
        std::cerr << "cannot write the figures to " << path << '\n';
}

std::map<std::string, double> loadFigures(const char* path)
{
    std::map<std::string, double> figures;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        double value = 0;
        const char* first = line.data() + blank + 1;
        const char* last = line.data() + line.size();
        if (std::from_chars(first, last, value).ec == std::errc())
            figures[line.substr(0, blank)] = value;
    }
    if (figures.empty())
        std::cerr << "no figures of a previous run in " << path << '\n';
    return figures;
}

// Each figure of this run beside the previous main's, with how many times
// the previous one it is (above 1: slower, or more memory).
void printBesidePrevious(const std::map<std::string, double>& now, const std::map<std::string, double>& previous)
{
    const auto records = previous.find("records");
    if (records != previous.end() && records->second != now.at("records"))
        std::printf("\nthe previous run read %.0f records, this one %.0f: the figures do not compare\n",
                    records->second, now.at("records"));
    std::printf("\nbeside the previous main (now / previous):\n");
    const std::pair<const char*, const char*> shown[] = {
        {"firstMap", "start to the first painted map, s"},
        {"fitted", "fitted redraw, s"},
        {"zoomIn", "zoom step in, s"},
        {"zoomOut", "zoom step out to the fitted view, s"},
        {"stepOutAgain", "the same step out again, s"},
        {"peakHeapPerRecord", "peak heap a record, bytes"},
        {"peakResidentPerRecord", "peak resident a record, bytes"},
        {"peakResidentOverEmptyPerRecord", "peak resident over the empty program a record, bytes"},
        {"plainDecode", "plain decode, s"},
        {"plainFitted", "plain fill of the fitted view, s"},
    };
    for (const auto& [name, what] : shown) {
        const auto a = now.find(name), b = previous.find(name);
        if (a == now.end() || b == previous.end() || b->second <= 0)
            continue;
        std::printf("  %s: %.3f, previous %.3f, %.2f times\n", what, a->second, b->second, a->second / b->second);
    }
}

} // namespace

int main(int argc, char** argv)
{
    g_recordsPerFile = seasonRecords() / Files;
    if (!prepareFiles())
        return 1;
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto has = [](const char* name) { return g_seconds.count(name) > 0 && g_seconds[name] > 0; };
    const double records = double(seasonRecordsRead());
    std::printf("\nseason of %.0f records in %d files\n", records, Files);
    if (has("firstMap")) {
        std::printf("start to the first painted map: %.2f s, %d drawing%s of the map (goal one)\n",
                    g_seconds["firstMap"], g_drawings, g_drawings == 1 ? "" : "s");
        std::printf("peak memory: %.1f bytes of heap a record, %.1f bytes resident a record, %.1f over the empty "
                    "program (goal at most 45)\n",
                    g_peakHeapPerRecord, g_peakResidentPerRecord, g_peakResidentOverEmptyPerRecord);
    }
    if (has("firstMap") && has("plainDecode") && has("plainFitted"))
        std::printf("first map / (plain decode %.2f s + plain fill %.3f s): %.1f times\n", g_seconds["plainDecode"],
                    g_seconds["plainFitted"],
                    g_seconds["firstMap"] / (g_seconds["plainDecode"] + g_seconds["plainFitted"]));
    auto ratio = [&](const char* what, const char* mine, const char* plain) {
        if (has(mine) && has(plain))
            std::printf("%s: %.0f ms; plain fill of the same pieces %.0f ms; %.3f times\n", what,
                        g_seconds[mine] * 1000, g_seconds[plain] * 1000, g_seconds[mine] / g_seconds[plain]);
    };
    ratio("fitted redraw", "fitted", "plainFitted");
    ratio("zoom step in", "zoomIn", "plainZoomedIn");
    ratio("zoom step out to the fitted view", "zoomOut", "plainFitted");
    ratio("the same step out again", "stepOutAgain", "plainFitted");

    const std::map<std::string, double> figures = runFigures();
    if (const char* previous = std::getenv("SEASON_PREVIOUS"))
        printBesidePrevious(figures, loadFigures(previous));
    if (const char* save = std::getenv("SEASON_SAVE"))
        saveFigures(save, figures);
    return 0;
}
