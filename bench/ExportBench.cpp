// The exports of a job of 1,000,000 points (one swath polygon each): polygon
// shapefile with its dBase table, KML, and tab-separated text. Each export is
// timed beside a plain writer that puts the very bytes the export wrote into
// a file of the same folder in large blocks, in the same run.
//
// Goals: shapefile and dBase at least 1.6 million polygons a second, KML at
// least 250 MB/s and at most 1.1 times the integer-scaled writer of its bytes
// (BM_KmlIntegerScaledWriter, which formats every coordinate), text at least
// 120 MB/s. The closing lines give each export against its plain writer, the
// KML export against the integer-scaled writer, and the shapefile's short
// table rows against the plain rows of the same table (BM_ShpExportPlainRows).

#include "BenchJob.h"
#include "RecordingReporter.h"

#include "export/KmlExport.h"
#include "export/ShapeParts.h"
#include "export/ShpExport.h"
#include "export/TxtExport.h"
#include "model/display/Exportable.h"
#include "model/display/ExportState.h"
#include "model/numbers/General.h"
#include "model/display/MessageSink.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// FIELDORA_EXPORT_BENCH_POINTS makes the job smaller, for a run under a
// profiler that counts instructions.
const std::int64_t JobPoints = [] {
    const char* points = std::getenv("FIELDORA_EXPORT_BENCH_POINTS");
    return points && std::atoll(points) > 0 ? std::atoll(points) : 1'000'000;
}();

fs::path g_folder;
std::map<std::string, std::uint64_t> g_bytes; // bytes written, by export

using BenchJob::PrintedMessages;

const std::vector<GphPtr>& objects()
{
    static const std::vector<GphPtr> built = [] {
        const BenchJob::Job job = BenchJob::build(JobPoints);
        return std::vector<GphPtr>(job.tracks.begin(), job.tracks.end());
    }();
    return built;
}

// The same job kept as the work-record reader keeps a file's points: in
// columns (ConsoleColumns), which the exports read through consoleRow. The
// seconds of a packed time are even.
const std::vector<GphPtr>& columnObjects()
{
    static const std::vector<GphPtr> built = [] {
        std::vector<GphPtr> tracks;
        for (const GphPtr& g : objects()) {
            auto records = std::dynamic_pointer_cast<GphTrack>(g);
            auto track = std::make_shared<GphTrack>();
            track->startConsolePoints(1, 0, true);
            const TrackPoints& points = records->points();
            for (std::size_t i = 0; i < points.size(); ++i) {
                auto r = std::dynamic_pointer_cast<const TrackDataRPT>(records->pointInfo(static_cast<long>(i)));
                ConsolePoint p;
                p.applied[0] = r->getCaudal()[0];
                p.specified[0] = r->getDosis()[0];
                p.speed = r->velocidad;
                p.alarms = r->Alarmas;
                p.id = r->id;
                p.time =
                    static_cast<std::int32_t>(std::uint32_t(r->t_anio - 1980) << 25 | std::uint32_t(r->t_mes) << 21 |
                                              std::uint32_t(r->t_dia) << 16 | std::uint32_t(r->t_hora) << 11 |
                                              std::uint32_t(r->t_minutos) << 5 | std::uint32_t(r->t_segundos / 2));
                p.width = r->trocha();
                track->addConsolePoint<1>(points[i].lon, points[i].lat,
                                          std::cos(points[i].lat * 3.14159265358979323846 / 180), p);
            }
            tracks.push_back(track);
        }
        return tracks;
    }();
    return built;
}

struct Export {
    const char* name;
    std::vector<std::string> extensions; // the files the export writes
    bool (*run)(const std::string& base);
};

const Export Exports[] = {
    {"shp",
     {".shp", ".shx", ".dbf"},
     [](const std::string& base) { return shpExport::exportPolygons(objects(), base); }},
    {"kml", {".kml"}, [](const std::string& base) { return kmlExport::exportKml(objects(), base + ".kml"); }},
    {"txt",
     {".txt"},
     [](const std::string& base) { return txtExport::exportTxt(objects(), base + ".txt", -1, "\t", ","); }},
};

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void runExport(benchmark::State& state, const Export& e)
{
    const std::string base = (g_folder / e.name).string();
    for (auto _ : state)
        if (!e.run(base)) {
            state.SkipWithError("the export failed");
            return;
        }
    std::uint64_t bytes = 0;
    for (const std::string& extension : e.extensions)
        bytes += fs::file_size(base + extension);
    g_bytes[e.name] = bytes;
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

// The bytes the export wrote, put into files of their own through stdio in
// blocks of a megabyte: what the disk and the kernel cost, with no work of
// the program's.
void runPlainWriter(benchmark::State& state, const Export& e)
{
    const std::string base = (g_folder / e.name).string();
    std::vector<std::string> contents;
    std::uint64_t bytes = 0;
    for (const std::string& extension : e.extensions) {
        contents.push_back(readAll(base + extension));
        bytes += contents.back().size();
    }
    if (bytes == 0) {
        state.SkipWithError("run the export first");
        return;
    }
    constexpr std::size_t Block = 1 << 20;
    for (auto _ : state) {
        for (std::size_t i = 0; i < contents.size(); ++i) {
            const std::string path = base + ".plain" + e.extensions[i];
            std::FILE* f = std::fopen(path.c_str(), "wb");
            for (std::size_t at = 0; at < contents[i].size(); at += Block)
                std::fwrite(contents[i].data() + at, 1, std::min(Block, contents[i].size() - at), f);
            std::fclose(f);
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

// The shapefile export with its table rows made the plain way, every number
// through its text.
const Export PlainRowsExport = {"shp-plain-rows", {".shp", ".shx", ".dbf"}, [](const std::string& base) {
                                    return shpExport::exportPolygons(objects(), base, nullptr,
                                                                     shpExport::RowPath::Plain);
                                }};

// The shapefile and text exports of the job in columns.
const Export ColumnExports[] = {
    {"shp-columns",
     {".shp", ".shx", ".dbf"},
     [](const std::string& base) { return shpExport::exportPolygons(columnObjects(), base); }},
    {"txt-columns",
     {".txt"},
     [](const std::string& base) { return txtExport::exportTxt(columnObjects(), base + ".txt", -1, "\t", ","); }},
};

void BM_ShpExport(benchmark::State& state)
{
    runExport(state, Exports[0]);
}
void BM_ShpExportColumns(benchmark::State& state)
{
    runExport(state, ColumnExports[0]);
}
void BM_ShpExportPlainRows(benchmark::State& state)
{
    runExport(state, PlainRowsExport);
}
void BM_TxtExportColumns(benchmark::State& state)
{
    runExport(state, ColumnExports[1]);
}
void BM_ShpPlainWriter(benchmark::State& state)
{
    runPlainWriter(state, Exports[0]);
}
void BM_KmlExport(benchmark::State& state)
{
    runExport(state, Exports[1]);
}
void BM_KmlPlainWriter(benchmark::State& state)
{
    runPlainWriter(state, Exports[1]);
}

// The KML document written the plain way from the job's rings, worked out
// before the timing in the order the export writes them with the markup
// between them: the include files and the name line as the export puts them,
// each coordinate from its value scaled to whole units of its last printed
// place, the whole part and the decimals written with std::to_chars on
// integers, through stdio in blocks of a megabyte. What the export costs
// beyond the bytes with no work of its own; the bytes are checked against the
// export's.
struct KmlJob {
    struct Ring {
        std::string_view before; // the markup before the ring
        std::vector<GeoPoint> points;
    };
    std::vector<Ring> rings;
    std::string_view end;
    std::set<std::string> texts; // the markup the views show
};

std::string includeText(const std::string& name)
{
    std::string text;
    std::ifstream in(General::appFilePath(name), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        text += line + "\r\n";
    }
    return text;
}

// The markup of a polygon's placemark taken apart at its "<Polygon>" and
// "</Polygon>" lines, as the export writes a ring that stands for several
// polygons or for none.
struct KmlMarkup {
    std::string polyHead = includeText("kmlPolyhead.inc"), polyEnd = includeText("kmlPolyend.inc");
    std::size_t head = polyHead.find("<Polygon>"), end = polyEnd.find("</Polygon>");
    std::string placemarkHead = polyHead.substr(0, head), polygonHead = polyHead.substr(head);
    std::string outerEnd = polyEnd.substr(0, end), polygonEnd = polyEnd.substr(end, 12);
    std::string placemarkEnd = polyEnd.substr(end + 12);
};

const KmlJob& kmlJob()
{
    static const KmlJob job = [] {
        KmlJob j;
        const KmlMarkup m;
        // The document's name, the file the export writes, stands between
        // the head and the second head, on one line with them.
        std::string pending = includeText("kmlhead.inc");
        pending.resize(pending.size() - 2);
        pending += "kml.kml" + includeText("kmlheadb.inc");
        const auto ring = [&](std::vector<GeoPoint> points) {
            j.rings.push_back({*j.texts.insert(pending).first, std::move(points)});
            pending.clear();
        };
        const auto contourRing = [](const MergedContour& contour) {
            std::vector<GeoPoint> points(contour.points.rbegin(), contour.points.rend());
            points.push_back(points.front());
            return points;
        };
        ShapeParts parts;
        for (const GphPtr& g : objects()) {
            auto polygons = std::dynamic_pointer_cast<ExportablePolygon>(g);
            for (long p = 0; polygons && p < polygons->polygonCount(); ++p) {
                const long n = polygons->polygonNCount(p);
                if (n <= 1)
                    continue;
                std::vector<GeoPoint> points(static_cast<std::size_t>(n));
                for (long i = 0; i < n; ++i) {
                    GeoPoint& pt = points[static_cast<std::size_t>(n - 1 - i)];
                    polygons->polygonNpoint(p, i, pt.lon, pt.lat);
                }
                switch (parts.judge(points)) {
                case ShapeParts::Kind::NoArea: pending += m.placemarkHead + m.placemarkEnd; break;
                case ShapeParts::Kind::Simple:
                    if (!(points.back() == points.front()))
                        points.push_back(points.front());
                    pending += m.polyHead;
                    ring(std::move(points));
                    pending += m.polyEnd;
                    break;
                case ShapeParts::Kind::Parts: {
                    const std::vector<MergedContour>& contours = parts.contours();
                    const bool multi = std::count_if(contours.begin(), contours.end(),
                                                     [](const MergedContour& c) { return !c.hole; }) > 1;
                    pending += m.placemarkHead + (multi ? "<MultiGeometry>\r\n" : "");
                    bool open = false;
                    for (const MergedContour& contour : contours) {
                        if (!contour.hole) {
                            pending += (open ? m.polygonEnd : "") + m.polygonHead;
                            ring(contourRing(contour));
                            pending += m.outerEnd;
                            open = true;
                        } else if (open) {
                            pending += "<innerBoundaryIs>\r\n<LinearRing>\r\n<coordinates>\r\n";
                            ring(contourRing(contour));
                            pending += "</coordinates>\r\n</LinearRing>\r\n</innerBoundaryIs>\r\n";
                        }
                    }
                    pending += (open ? m.polygonEnd : "") + (multi ? "</MultiGeometry>\r\n" : "") + m.placemarkEnd;
                    break;
                }
                }
            }
        }
        pending += includeText("kmlend.inc");
        j.end = *j.texts.insert(pending).first;
        return j;
    }();
    return job;
}

// v at ten decimals, as the export writes a coordinate of two whole digits:
// rounded to the 13th decimal (its 15 significant digits, exactly, an exact
// half to even), then half up on the 11th, the decimals' trailing zeros
// dropped, the point kept; zero as "0". a * 10^13 is p + e exactly.
char* integerScaledCoordinate(char* out, double v)
{
    const double a = std::fabs(v), p = a * 1e13, e = std::fma(a, 1e13, -p);
    const double below = std::floor(p), fraction = p - below;
    auto units = static_cast<std::int64_t>(below);
    if (fraction > 0.5 || (fraction == 0.5 && (e > 0 || (e == 0 && (units & 1)))))
        ++units;
    const std::int64_t shown = (units + 500) / 1000;
    if (shown == 0) {
        *out = '0';
        return out + 1;
    }
    if (v < 0)
        *out++ = '-';
    constexpr std::int64_t Scale = 10'000'000'000;
    if (shown >= Scale)
        out = std::to_chars(out, out + 24, shown / Scale).ptr;
    *out++ = '.';
    std::int64_t decimals = shown % Scale;
    int places = 10;
    for (; decimals != 0 && decimals % 10 == 0; decimals /= 10)
        --places;
    if (decimals == 0)
        return out;
    char digits[24];
    char* last = std::to_chars(digits, digits + sizeof digits, decimals).ptr;
    const auto count = static_cast<int>(last - digits);
    out = std::fill_n(out, places - count, '0');
    return std::copy(digits, last, out);
}

void runKmlIntegerScaledWriter(benchmark::State& state, const Export& e)
{
    const KmlJob& job = kmlJob();
    const std::string base = (g_folder / e.name).string();
    const std::string exported = readAll(base + ".kml");
    if (exported.empty()) {
        state.SkipWithError("run the export first");
        return;
    }
    const std::string path = base + ".integer.kml";
    constexpr std::size_t Block = 1 << 20;
    std::vector<char> block(Block + 4096);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        char* const first = block.data();
        char* at = first;
        const auto put = [&](std::string_view text) {
            for (std::size_t from = 0; from < text.size();) {
                const std::size_t n = std::min(text.size() - from, Block - std::size_t(at - first));
                at = std::copy_n(text.data() + from, n, at);
                from += n;
                if (std::size_t(at - first) >= Block) {
                    std::fwrite(first, 1, std::size_t(at - first), f);
                    at = first;
                }
            }
        };
        for (const KmlJob::Ring& ring : job.rings) {
            put(ring.before);
            for (const GeoPoint& pt : ring.points) {
                at = integerScaledCoordinate(at, pt.lon);
                *at++ = ',';
                at = integerScaledCoordinate(at, pt.lat);
                at = std::copy_n(",50\r\n", 5, at);
            }
        }
        put(job.end);
        std::fwrite(first, 1, std::size_t(at - first), f);
        std::fclose(f);
    }
    if (readAll(path) != exported) {
        state.SkipWithError("the integer-scaled writer's bytes are not the export's");
        return;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * exported.size()));
}

void BM_KmlIntegerScaledWriter(benchmark::State& state)
{
    runKmlIntegerScaledWriter(state, Exports[1]);
}

// The KML export and its plain writers once more in a folder in memory, where
// the sync before the rename costs nothing: the program's own work, apart
// from the time the disk takes to hold the file for good.
struct MemoryFolder {
    fs::path path;
    MemoryFolder()
    {
        std::error_code ec;
        if (fs::is_directory("/dev/shm", ec))
            path = fs::path("/dev/shm") / ("fieldora-export-bench-" + std::to_string(getpid()));
        if (!path.empty() && !fs::create_directories(path, ec))
            path.clear();
    }
    ~MemoryFolder()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};

void runInMemory(benchmark::State& state, void (*run)(benchmark::State&, const Export&))
{
    static const MemoryFolder memory;
    if (memory.path.empty()) {
        state.SkipWithError("no folder in memory");
        return;
    }
    const fs::path onDisk = g_folder;
    g_folder = memory.path;
    run(state, Exports[1]);
    g_folder = onDisk;
}

void BM_KmlInMemoryExport(benchmark::State& state)
{
    runInMemory(state, runExport);
}
void BM_KmlInMemoryPlainWriter(benchmark::State& state)
{
    runInMemory(state, runPlainWriter);
}
void BM_KmlInMemoryIntegerScaledWriter(benchmark::State& state)
{
    runInMemory(state, runKmlIntegerScaledWriter);
}
void BM_TxtExport(benchmark::State& state)
{
    runExport(state, Exports[2]);
}
void BM_TxtPlainWriter(benchmark::State& state)
{
    runPlainWriter(state, Exports[2]);
}

// What the text export asks of the records, with no text made: every point
// of the job and the values of its row (a console point's values, or every
// cell of another), as the export reads them, while the export's flag is on.
// The part of the export that reading the records costs.
void BM_TxtCells(benchmark::State& state)
{
    ExportState::ExportingTextScope exporting;
    for (auto _ : state)
        for (const GphPtr& g : objects()) {
            auto points = std::dynamic_pointer_cast<ExportablePoint>(g);
            auto data = std::dynamic_pointer_cast<ExportableData>(g);
            const auto* track = dynamic_cast<const GphTrack*>(g.get());
            const int columns = data->getColumnCount();
            ConsoleRow row;
            for (long n = 0; n < points->pointCount(); ++n) {
                double x = 0, y = 0;
                points->pointN(n, x, y);
                benchmark::DoNotOptimize(x + y);
                if (track && track->consoleRow(n, row)) {
                    benchmark::DoNotOptimize(row);
                    continue;
                }
                for (int c = 0; c < columns; ++c) {
                    Cell cell = data->getCell(n, c);
                    benchmark::DoNotOptimize(cell);
                }
            }
        }
}

} // namespace

// Each export of the job in columns runs right after the same export of the
// job of records, so that the two meet the disk in the same state: run after
// the others have written their hundreds of megabytes, an export waits longer
// for its closing sync.
BENCHMARK(BM_ShpExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShpExportColumns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShpExportPlainRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShpPlainWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KmlExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KmlPlainWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KmlIntegerScaledWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KmlInMemoryExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KmlInMemoryPlainWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KmlInMemoryIntegerScaledWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TxtExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TxtExportColumns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TxtPlainWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TxtCells)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    g_folder = fs::temp_directory_path() / ("fieldora-export-bench-" + std::to_string(getpid()));
    fs::create_directories(g_folder);
    General::g_appFolder = FIELDORA_KML_INCLUDES;
    PrintedMessages messages;
    setMessageSink(&messages);
    objects(); // the job is built before the timing

    RecordingReporter reporter;
    reporter.run(argc, argv);
    setMessageSink(nullptr);

    std::printf("\n");
    auto line = [&](const char* exportName, const char* what, const char* unit, double amount, double goal) {
        const std::string stem = std::string("BM_") + what;
        const double mine = reporter.seconds[stem + "Export"], plain = reporter.seconds[stem + "PlainWriter"];
        if (mine <= 0 || plain <= 0)
            return;
        std::printf("%s: %.2f %s a second (goal at least %g); export / plain writer %.1f times (%.0f ms / %.0f ms)\n",
                    exportName, amount / mine / 1e6, unit, goal, mine / plain, mine * 1000, plain * 1000);
    };
    line("shapefile + dBase", "Shp", "million polygons", double(JobPoints), 1.6);
    line("KML", "Kml", "MB", double(g_bytes["kml"]), 250);
    line("KML in memory", "KmlInMemory", "MB", double(g_bytes["kml"]), 250);
    line("text", "Txt", "MB", double(g_bytes["txt"]), 120);
    // The KML export against the integer-scaled writer of its bytes (goal at
    // most 1.1 times).
    for (const char* what : {"Kml", "KmlInMemory"}) {
        const std::string stem = std::string("BM_") + what;
        const double mine = reporter.seconds[stem + "Export"], scaled = reporter.seconds[stem + "IntegerScaledWriter"];
        if (mine > 0 && scaled > 0)
            std::printf("%s: export / integer-scaled writer %.2f times (goal at most 1.1; %.0f ms / %.0f ms)\n",
                        what == std::string("Kml") ? "KML" : "KML in memory", mine / scaled, mine * 1000,
                        scaled * 1000);
    }
    const double txt = reporter.seconds["BM_TxtExport"], cells = reporter.seconds["BM_TxtCells"];
    if (txt > 0 && cells > 0)
        std::printf("text: reading the points and rows of the records takes %.0f ms of it (%.0f %%)\n", cells * 1000,
                    100 * cells / txt);
    // The job in columns, against the plain writer of the job of records.
    auto columnsLine = [&](const char* exportName, const char* what, const char* unit, double amount) {
        const std::string stem = std::string("BM_") + what;
        const double mine = reporter.seconds[stem + "ExportColumns"], plain = reporter.seconds[stem + "PlainWriter"];
        if (mine > 0)
            std::printf("%s, points in columns: %.2f %s a second (%.0f ms; plain writer %.0f ms)\n", exportName,
                        amount / mine / 1e6, unit, mine * 1000, plain * 1000);
    };
    columnsLine("shapefile + dBase", "Shp", "million polygons", double(JobPoints));
    const double shortRows = reporter.seconds["BM_ShpExport"], plainRows = reporter.seconds["BM_ShpExportPlainRows"];
    const double shortCpu = reporter.cpuSeconds["BM_ShpExport"];
    const double plainCpu = reporter.cpuSeconds["BM_ShpExportPlainRows"];
    if (shortRows > 0 && plainRows > 0 && shortCpu > 0)
        std::printf("shapefile + dBase, plain table rows: %.0f ms; the short rows' export %.0f ms; %.2f times (CPU "
                    "time %.2f times)\n",
                    plainRows * 1000, shortRows * 1000, plainRows / shortRows, plainCpu / shortCpu);
    columnsLine("text", "Txt", "MB", double(g_bytes["txt-columns"]));
    fs::remove_all(g_folder);
    return 0;
}
