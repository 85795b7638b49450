// A prescription from its shapefile to its PRE grid, 100,000 polygons: the
// prescription map loading the shapefile (400 x 250 fields of 22 x 36 m, 17
// vertices each, one in fifty with a hole, one in a hundred of two parts),
// choosing its dose column and writing the grid at a working width of 20 m,
// beside a plain peer that reads the same files record by record with
// shapelib, builds the same polygons, buckets them in a grid of about one
// field and writes the same cells. The load alone is measured beside the
// peer's reading too. The load with its dose column is also timed before any
// save of the process and after a small grid's save with its companion (the
// set's save: its proofs, seal and record), each time: a save must leave the
// processor as it found it.
//
// Goals: the whole road within 1.5 times the peer; the load after a save as
// fast as before one. The closing lines give the ratios and whether both
// wrote the same cells.

#include "prescription/GphPresc.h"
#include "prescription/GphPrescOrv.h"
#include "prescription/InputPrompt.h"
#include "prescription/Progress.h"
#include "prescription/GridFileWriter.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/geometry/GeoPoint.h"
#include "model/display/MessageSink.h"
#include "model/numbers/Vb.h"

#include "PrescriptionBenchSupport.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using namespace PrescriptionBenchSupport;

namespace {

constexpr int FieldColumns = 400;
constexpr int FieldRows = 250;
constexpr double FieldWidthMetres = 22;
constexpr double FieldHeightMetres = 36;
constexpr std::int16_t Width = 20;
constexpr double Lon0 = -60.5;
constexpr double Lat0 = -34.5;

struct Ring {
    std::vector<double> xs, ys;
};

// A clockwise rectangle from its south-west corner with three more vertices
// along every side, closed on its first vertex; counter-clockwise for a hole.
Ring rectangle(double x0, double y0, double dx, double dy, bool hole)
{
    const double corners[5][2] = {{x0, y0}, {x0, y0 + dy}, {x0 + dx, y0 + dy}, {x0 + dx, y0}, {x0, y0}};
    Ring r;
    for (int side = 0; side < 4; ++side)
        for (int step = 0; step < 4; ++step) {
            const double t = step / 4.0;
            r.xs.push_back(corners[side][0] + (corners[side + 1][0] - corners[side][0]) * t);
            r.ys.push_back(corners[side][1] + (corners[side + 1][1] - corners[side][1]) * t);
        }
    r.xs.push_back(x0);
    r.ys.push_back(y0);
    if (hole) {
        std::reverse(r.xs.begin(), r.xs.end());
        std::reverse(r.ys.begin(), r.ys.end());
    }
    return r;
}

// The dBase text of a dose, right-aligned in its 12 characters with two
// decimals; written here because shapelib's own number writer follows the C
// library's locale.
std::string doseText(double dose)
{
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, dose, std::chars_format::fixed, 2).ptr;
    std::string field(text, end);
    field.insert(0, 12 - field.size(), ' ');
    return field;
}

void writeShapefile(const std::string& base)
{
    const double lonMetre = 1 / (MetresPerDegreeLat * std::cos(Lat0 * 3.14159265358979323846 / 180));
    const double latMetre = 1 / MetresPerDegreeLat;
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POLYGON);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "LOTE", FTString, 10, 0);
    DBFAddField(dbf, "DOSIS", FTDouble, 12, 2);
    DBFAddField(dbf, "AREA", FTDouble, 12, 3);
    int record = 0;
    const double dx = FieldWidthMetres * lonMetre, dy = FieldHeightMetres * latMetre;
    for (int row = 0; row < FieldRows; ++row) {
        for (int col = 0; col < FieldColumns; ++col) {
            const double x0 = Lon0 + col * dx, y0 = Lat0 + row * dy;
            std::vector<Ring> rings;
            if (record % 100 == 7) {
                // two halves side by side, one part each
                rings.push_back(rectangle(x0, y0, dx / 2, dy, false));
                rings.push_back(rectangle(x0 + dx / 2, y0, dx / 2, dy, false));
            } else {
                rings.push_back(rectangle(x0, y0, dx, dy, false));
                if (record % 50 == 3)
                    rings.push_back(rectangle(x0 + dx / 4, y0 + dy / 4, dx / 2, dy / 2, true));
            }
            std::vector<int> starts;
            std::vector<double> xs, ys;
            for (const Ring& r : rings) {
                starts.push_back(int(xs.size()));
                xs.insert(xs.end(), r.xs.begin(), r.xs.end());
                ys.insert(ys.end(), r.ys.begin(), r.ys.end());
            }
            SHPObject* o = SHPCreateObject(SHPT_POLYGON, -1, int(starts.size()), starts.data(), nullptr, int(xs.size()),
                                           xs.data(), ys.data(), nullptr, nullptr);
            SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            const std::string lote = "L" + std::to_string(record);
            DBFWriteStringAttribute(dbf, record, 0, lote.c_str());
            std::string dose = doseText(100 + (row * 7 + col * 3) % 100);
            DBFWriteAttributeDirectly(dbf, record, 1, dose.data());
            std::string area = doseText(7.92);
            DBFWriteAttributeDirectly(dbf, record, 2, area.data());
            ++record;
        }
    }
    SHPClose(shp);
    DBFClose(dbf);
}

// The peer's prescription: plain polygons in record order with their doses,
// read by shapelib, and buckets of about one field over their bounds, each
// polygon in every bucket its bound touches, in polygon order. Its bounds
// grow point by point as the map's do, so that both lay the same grid.
class PeerPrescription {
public:
    explicit PeerPrescription(const std::string& base)
    {
        SHPHandle shp = SHPOpen(base.c_str(), "rb");
        DBFHandle dbf = DBFOpen(base.c_str(), "rb");
        if (!shp || !dbf)
            throw std::runtime_error("peer cannot open " + base);
        const int dose = DBFGetFieldIndex(dbf, "DOSIS");
        int records = 0;
        SHPGetInfo(shp, &records, nullptr, nullptr, nullptr);
        polygons_.resize(std::size_t(records));
        BoundingBox mapBox;
        for (int r = 0; r < records; ++r) {
            Polygon& polygon = polygons_[std::size_t(r)];
            SHPObject* o = SHPReadObject(shp, r);
            polygon.rings.resize(o ? std::size_t(o->nParts) : 0);
            for (int j = 0; o && j < o->nParts; ++j) {
                const int end = j + 1 < o->nParts ? o->panPartStart[j + 1] : o->nVertices;
                PeerRing& ring = polygon.rings[std::size_t(j)];
                ring.points.reserve(std::size_t(end - o->panPartStart[j]));
                double twiceArea = 0;
                for (int v = o->panPartStart[j]; v < end; ++v) {
                    ring.points.push_back(GeoPoint{o->padfX[v], o->padfY[v]});
                    ring.box.addPoint(o->padfX[v], o->padfY[v]);
                    if (v + 1 < end)
                        twiceArea += o->padfX[v] * o->padfY[v + 1] - o->padfX[v + 1] * o->padfY[v];
                }
                // the fixture's holes are its counter-clockwise rings
                ring.hole = o->nParts > 1 && twiceArea > 0;
                polygon.box.addBoundingBox(ring.box);
            }
            SHPDestroyObject(o);
            const char* text = DBFReadStringAttribute(dbf, r, dose);
            while (*text == ' ')
                ++text;
            double value = 0;
            std::from_chars(text, text + std::strlen(text), value);
            polygon.value = float(value);
            mapBox.addBoundingBox(polygon.box);
        }
        SHPClose(shp);
        DBFClose(dbf);
        box_.addBoundingBox(mapBox);
    }

    void bucket(int side)
    {
        side_ = side;
        buckets_.assign(std::size_t(side) * std::size_t(side), {});
        for (std::size_t k = 0; k < polygons_.size(); ++k) {
            const BoundingBox& b = polygons_[k].box;
            if (!b.isInitialized())
                continue;
            for (int j = cell(b.YMin, box_.YMin, box_.YMax); j <= cell(b.YMax, box_.YMin, box_.YMax); ++j)
                for (int i = cell(b.XMin, box_.XMin, box_.XMax); i <= cell(b.XMax, box_.XMin, box_.XMax); ++i)
                    buckets_[std::size_t(j) * std::size_t(side_) + std::size_t(i)].push_back(std::uint32_t(k));
        }
    }

    // The dose of the last polygon of the bucket holding the point, as the
    // tree's order answers for polygons that do not overlap; 0 outside all.
    std::int16_t doseAt(double x, double y) const
    {
        if (x < box_.XMin || x > box_.XMax || y < box_.YMin || y > box_.YMax)
            return 0;
        const Polygon* found = nullptr;
        for (std::uint32_t k : buckets_[std::size_t(cell(y, box_.YMin, box_.YMax)) * std::size_t(side_) +
                                        std::size_t(cell(x, box_.XMin, box_.XMax))])
            if (polygons_[k].holds(x, y))
                found = &polygons_[k];
        return found ? std::int16_t(Vb::roundHalfEven(found->value)) : std::int16_t(0);
    }

    const BoundingBox& box() const { return box_; }
    std::size_t count() const { return polygons_.size(); }

private:
    struct PeerRing {
        std::vector<GeoPoint> points;
        BoundingBox box;
        bool hole = false;
    };
    struct Polygon {
        std::vector<PeerRing> rings;
        BoundingBox box;
        float value = 0;
        // In an outer ring and in none of the holes.
        bool holds(double x, double y) const
        {
            bool inOuter = false;
            for (const PeerRing& r : rings)
                if (CoordFunctions::pointInPolygon(x, y, r.points)) {
                    if (r.hole)
                        return false;
                    inOuter = true;
                }
            return inOuter;
        }
    };
    int cell(double v, double low, double high) const
    {
        const int c = int((v - low) / (high - low) * side_);
        return c < 0 ? 0 : (c >= side_ ? side_ - 1 : c);
    }
    std::vector<Polygon> polygons_;
    BoundingBox box_;
    int side_ = 1;
    std::vector<std::vector<std::uint32_t>> buckets_;
};

fs::path g_folder;
std::string g_base;
std::string g_peerBody;
long g_polygons = 0;

void loadWithItsDoseColumn()
{
    auto map = std::make_shared<GphPresc>();
    map->loadFromFile(g_base + ".shp");
    map->columnaDosis(2);
    benchmark::DoNotOptimize(map->count());
}

// Runs first, before anything of the process has saved.
void BM_LoadBeforeAnySave(benchmark::State& state)
{
    for (auto _ : state)
        loadWithItsDoseColumn();
}
BENCHMARK(BM_LoadBeforeAnySave)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_LoadAfterAGridsSave(benchmark::State& state)
{
    const std::string grid = (g_folder / "small.pre").string();
    const std::string companion = (g_folder / "small.rpt").string();
    for (auto _ : state) {
        state.PauseTiming();
        GridFileWriter pre(grid), rpt(companion);
        pre.writeBytes(std::string(20000, 'p'));
        rpt.writeBytes(std::string(300, 'r'));
        if (!GridFileWriter::commitTogether(pre, rpt))
            state.SkipWithError("the grid was not saved");
        state.ResumeTiming();
        loadWithItsDoseColumn();
    }
}
BENCHMARK(BM_LoadAfterAGridsSave)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_LoadDoseGrid(benchmark::State& state)
{
    const std::string path = (g_folder / "generated.pre").string();
    for (auto _ : state) {
        auto map = std::make_shared<GphPresc>();
        map->loadFromFile(g_base + ".shp");
        map->columnaDosis(2);
        auto presc = std::make_shared<GphPrescOrv>();
        presc->addChannel(map);
        if (!presc->generatePRE(path, Width))
            state.SkipWithError("the generator refused the grid");
        g_polygons = map->count();
    }
}
BENCHMARK(BM_LoadDoseGrid)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PeerLoadBucketGrid(benchmark::State& state)
{
    const std::string path = (g_folder / "peer.pre").string();
    for (auto _ : state) {
        PeerPrescription peer(g_base);
        peer.bucket(int(std::sqrt(double(peer.count()))));
        const Grid grid = gridOf(peer.box(), Width);
        std::string body;
        body.reserve(std::size_t(grid.rows * grid.cols) * 2);
        for (long r = 0; r < grid.rows; ++r) {
            const double y = grid.y(r);
            for (long c = 0; c < grid.cols; ++c) {
                putInt16(body, peer.doseAt(grid.x(c), y));
            }
        }
        writeBody(path, body);
        g_peerBody = std::move(body);
    }
}
BENCHMARK(BM_PeerLoadBucketGrid)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_Load(benchmark::State& state)
{
    for (auto _ : state) {
        auto map = std::make_shared<GphPresc>();
        map->loadFromFile(g_base + ".shp");
        benchmark::DoNotOptimize(map->count());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_PeerRead(benchmark::State& state)
{
    for (auto _ : state) {
        PeerPrescription peer(g_base);
        benchmark::DoNotOptimize(peer.count());
    }
}
BENCHMARK(BM_PeerRead)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    g_folder = fs::temp_directory_path() / ("fieldora-presc-load-bench-" + std::to_string(getpid()));
    fs::create_directories(g_folder);
    QuietServices services;

    g_base = (g_folder / "campos").string();
    writeShapefile(g_base);

    RecordingReporter reporter;
    reporter.run(argc, argv);

    int status = services.sink.shown == 0 ? 0 : 1;
    const double whole = reporter.seconds["BM_LoadDoseGrid"];
    const double peer = reporter.seconds["BM_PeerLoadBucketGrid"];
    const double load = reporter.seconds["BM_Load"];
    const double peerRead = reporter.seconds["BM_PeerRead"];
    const double beforeSave = reporter.seconds["BM_LoadBeforeAnySave"];
    const double afterSave = reporter.seconds["BM_LoadAfterAGridsSave"];
    if (whole > 0 && peer > 0) {
        std::printf(
            "\n%ld polygons\nload + dose column + grid / peer: %.2f times (goal at most 1.5; %.1f ms, peer %.1f ms)\n",
            g_polygons, whole / peer, whole * 1000, peer * 1000);
        const bool same = sameCells((g_folder / "generated.pre").string(), g_peerBody);
        std::printf("same cells: %s\n", same ? "yes" : "NO");
        if (!same)
            status = 1;
    }
    if (load > 0 && peerRead > 0)
        std::printf("load / peer's reading: %.2f times (%.1f ms, peer %.1f ms)\n", load / peerRead, load * 1000,
                    peerRead * 1000);
    if (beforeSave > 0 && afterSave > 0)
        std::printf("load with its dose column after a grid's save / before any save: %.2f times (goal 1; %.1f ms, "
                    "before %.1f ms)\n",
                    afterSave / beforeSave, afterSave * 1000, beforeSave * 1000);
    fs::remove_all(g_folder);
    return status;
}
