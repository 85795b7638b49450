// The roles of the rings of one shapefile record with many rings, beside the
// plainest read of the same record, shapelib's SHPReadObject: one record of
// 30,000 separate squares (a zone map written as one multipolygon), the same
// of 7,500 squares, whose ratio shows how the cost grows with the parts, and
// one field of 20,000 vertices holding 2,000 holes of 40 vertices. The whole
// load of the 30,000 squares into a prescription map is timed too, with the
// progress steps it raised.
//
// Goals: the 30,000 squares read with their roles well under a second, and
// 30,000 squares at most 8 times 7,500 (4 for a cost in proportion to the
// parts, 16 for one in their square). The closing lines give the times and
// ratios.

#include "prescription/GphPresc.h"
#include "prescription/ShapefileReader.h"

#include "model/display/MessageSink.h"

#include "PrescriptionBenchSupport.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using PrescriptionBenchSupport::CountingSink;

namespace {

constexpr double Lon0 = -60.5;
constexpr double Lat0 = -34.5;
constexpr double Pi = 3.14159265358979323846;

// Writes base.shp/.shx/.dbf with one record of the given rings.
void writeRecord(const std::string& base, const std::vector<std::vector<double>>& xs,
                 const std::vector<std::vector<double>>& ys)
{
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POLYGON);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "DOSIS", FTDouble, 12, 2);
    std::vector<int> starts;
    std::vector<double> allX, allY;
    for (std::size_t r = 0; r < xs.size(); ++r) {
        starts.push_back(int(allX.size()));
        allX.insert(allX.end(), xs[r].begin(), xs[r].end());
        allY.insert(allY.end(), ys[r].begin(), ys[r].end());
    }
    SHPObject* o = SHPCreateObject(SHPT_POLYGON, -1, int(starts.size()), starts.data(), nullptr, int(allX.size()),
                                   allX.data(), allY.data(), nullptr, nullptr);
    SHPWriteObject(shp, -1, o);
    SHPDestroyObject(o);
    DBFWriteDoubleAttribute(dbf, 0, 0, 120);
    SHPClose(shp);
    DBFClose(dbf);
}

// Clockwise squares of 40 m with 10 m between them, in rows of 200.
void writeSquares(const std::string& base, int count)
{
    const double lat = 1 / 111320.0, lon = lat / std::cos(Lat0 * Pi / 180);
    std::vector<std::vector<double>> xs, ys;
    for (int k = 0; k < count; ++k) {
        const int column = k % 200, row = k / 200;
        const double x = Lon0 + column * 50 * lon, y = Lat0 + row * 50 * lat;
        const double dx = 40 * lon, dy = 40 * lat;
        xs.push_back({x, x, x + dx, x + dx, x});
        ys.push_back({y, y + dy, y + dy, y, y});
    }
    writeRecord(base, xs, ys);
}

// A round field of 20,000 vertices, 2 km across, holding 2,000 round holes
// of 40 vertices and 10 m across, in a grid inside it.
void writeFieldWithHoles(const std::string& base)
{
    const double lat = 1 / 111320.0, lon = lat / std::cos(Lat0 * Pi / 180);
    std::vector<std::vector<double>> xs(1), ys(1);
    const auto circle = [&](double cx, double cy, double radius, int n, bool clockwise, std::vector<double>& x,
                            std::vector<double>& y) {
        for (int i = 0; i <= n; ++i) {
            const double a = 2 * Pi * (i % n) / n * (clockwise ? -1 : 1);
            x.push_back(Lon0 + (cx + radius * std::cos(a)) * lon);
            y.push_back(Lat0 + (cy + radius * std::sin(a)) * lat);
        }
    };
    circle(0, 0, 1000, 20000, true, xs[0], ys[0]);
    for (int row = -26; row <= 26; ++row)
        for (int col = -26; col <= 26 && xs.size() <= 2000; ++col) {
            const double cx = col * 35.0, cy = row * 35.0;
            if (std::hypot(cx, cy) > 900)
                continue;
            xs.emplace_back();
            ys.emplace_back();
            circle(cx, cy, 5, 40, false, xs.back(), ys.back());
        }
    writeRecord(base, xs, ys);
}

fs::path g_folder;
std::string g_squares, g_fewSquares, g_field;
long g_holes = 0;
std::vector<int> g_steps;

void plainRead(benchmark::State& state, const std::string& base)
{
    SHPHandle shp = SHPOpen((base + ".shp").c_str(), "rb");
    for (auto _ : state) {
        SHPObject* o = SHPReadObject(shp, 0);
        benchmark::DoNotOptimize(o->nParts);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
}

void readerRead(benchmark::State& state, const std::string& base)
{
    ShapefileReader reader;
    reader.open(base + ".shp");
    for (auto _ : state) {
        reader.moveFirst(); // forgets the shape, read again with its roles
        benchmark::DoNotOptimize(reader.partCount());
    }
    long holes = 0;
    for (long j = 1; j <= reader.partCount(); ++j)
        holes += reader.part(j).isHole;
    if (base == g_field)
        g_holes = holes;
    else if (holes != 0)
        state.SkipWithError("separate squares taken for holes");
}

void mapLoad(benchmark::State& state)
{
    for (auto _ : state) {
        GphPresc map;
        std::vector<int> steps;
        map.progress = [&steps](int percent) { steps.push_back(percent); };
        map.loadFromFile(g_squares + ".shp");
        if (map.count() != 1)
            state.SkipWithError("the map did not load");
        g_steps = steps;
    }
}

} // namespace

int main(int argc, char** argv)
{
    g_folder = fs::temp_directory_path() / ("fieldora-rings-bench-" + std::to_string(getpid()));
    fs::create_directories(g_folder);
    CountingSink sink;
    setMessageSink(&sink);
    g_squares = (g_folder / "squares").string();
    g_fewSquares = (g_folder / "few-squares").string();
    g_field = (g_folder / "field").string();
    writeSquares(g_squares, 30000);
    writeSquares(g_fewSquares, 7500);
    writeFieldWithHoles(g_field);

    const auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("PlainRead30000Squares", plainRead, g_squares)->Unit(ms);
    benchmark::RegisterBenchmark("Reader30000Squares", readerRead, g_squares)->Unit(ms);
    benchmark::RegisterBenchmark("PlainRead7500Squares", plainRead, g_fewSquares)->Unit(ms);
    benchmark::RegisterBenchmark("Reader7500Squares", readerRead, g_fewSquares)->Unit(ms);
    benchmark::RegisterBenchmark("PlainReadFieldWithHoles", plainRead, g_field)->Unit(ms);
    benchmark::RegisterBenchmark("ReaderFieldWithHoles", readerRead, g_field)->Unit(ms);
    benchmark::RegisterBenchmark("MapLoad30000Squares", mapLoad)->Unit(ms);

    RecordingReporter reporter;
    reporter.run(argc, argv);

    auto& s = reporter.seconds;
    int status = sink.shown == 0 ? 0 : 1;
    const auto line = [&](const char* what, const std::string& reader, const std::string& plain) {
        if (s[reader] > 0 && s[plain] > 0)
            std::printf("%s: reader %.1f ms, plain read %.2f ms, %.1f times\n", what, s[reader] * 1000, s[plain] * 1000,
                        s[reader] / s[plain]);
    };
    std::printf("\n");
    line("30,000 squares", "Reader30000Squares", "PlainRead30000Squares");
    line("7,500 squares", "Reader7500Squares", "PlainRead7500Squares");
    line("field of 20,000 vertices with 2,000 holes", "ReaderFieldWithHoles", "PlainReadFieldWithHoles");
    if (s["Reader30000Squares"] > 0 && s["Reader7500Squares"] > 0)
        std::printf(
            "30,000 squares / 7,500 squares, reader: %.2f times (goal at most 8; 4 in proportion, 16 in the square)\n",
            s["Reader30000Squares"] / s["Reader7500Squares"]);
    std::printf("holes found in the field: %ld (2,000 written)\n", g_holes);
    if (s["MapLoad30000Squares"] > 0) {
        std::printf("map load of the 30,000 squares: %.1f ms; progress steps:", s["MapLoad30000Squares"] * 1000);
        for (int step : g_steps)
            std::printf(" %d", step);
        std::printf("\n");
    }
    if (g_holes != 2000)
        status = 1;
    setMessageSink(nullptr);
    fs::remove_all(g_folder);
    return status;
}
