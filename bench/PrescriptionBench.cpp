// The prescription generator writing the PRE grid of a shapefile of 10,000
// polygons (100 x 100 fields of 90 m, 12 vertices each) at a working width of
// 20 m, 454 x 454 cells, beside a plain bucket grid that answers the same cells
// over the same polygons and writes the same bytes, and beside the lookup of
// every cell through the tree point by point.
//
// Goal: the generator within 2 times the plain bucket grid. The closing lines
// give the ratios and whether the three give the same cells.

#include "prescription/GphPresc.h"
#include "prescription/GphPrescOrv.h"
#include "prescription/InputPrompt.h"
#include "prescription/Progress.h"

#include "model/geometry/BoundingBox.h"
#include "model/display/MessageSink.h"
#include "model/numbers/Vb.h"

#include "PrescriptionBenchSupport.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using namespace PrescriptionBenchSupport;

namespace {

constexpr int FieldsPerSide = 100;
constexpr double FieldMetres = 90;
constexpr std::int16_t Width = 20;
constexpr double Lon0 = -60.5;
constexpr double Lat0 = -34.5;

// Fields of FieldMetres side tiling a square, each ring with three more
// vertices along every side, doses 100 to 199.
void writeShapefile(const std::string& base)
{
    const double lonMetre = 1 / (MetresPerDegreeLat * std::cos(Lat0 * 3.14159265358979323846 / 180));
    const double latMetre = 1 / MetresPerDegreeLat;
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POLYGON);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "DOSIS", FTDouble, 12, 2);
    int record = 0;
    for (int row = 0; row < FieldsPerSide; ++row) {
        for (int col = 0; col < FieldsPerSide; ++col) {
            const double x0 = Lon0 + col * FieldMetres * lonMetre, y0 = Lat0 + row * FieldMetres * latMetre;
            const double dx = FieldMetres * lonMetre, dy = FieldMetres * latMetre;
            std::vector<double> xs, ys;
            // clockwise from the south-west corner: up the west side, along the north, down the east, back
            const double corners[5][2] = {{x0, y0}, {x0, y0 + dy}, {x0 + dx, y0 + dy}, {x0 + dx, y0}, {x0, y0}};
            for (int side = 0; side < 4; ++side)
                for (int step = 0; step < 4; ++step) {
                    const double t = step / 4.0;
                    xs.push_back(corners[side][0] + (corners[side + 1][0] - corners[side][0]) * t);
                    ys.push_back(corners[side][1] + (corners[side + 1][1] - corners[side][1]) * t);
                }
            xs.push_back(x0);
            ys.push_back(y0);
            SHPObject* o = SHPCreateSimpleObject(SHPT_POLYGON, int(xs.size()), xs.data(), ys.data(), nullptr);
            SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            DBFWriteDoubleAttribute(dbf, record, 0, 100 + (row * 7 + col * 3) % 100);
            ++record;
        }
    }
    SHPClose(shp);
    DBFClose(dbf);
}

// Buckets of about one field over the polygons' bounds; a polygon sits in
// every bucket its bound touches, in polygon order.
class BucketGrid {
public:
    BucketGrid(GphPresc& map, const BoundingBox& box, int side) : side_(side), box_(box)
    {
        buckets_.resize(std::size_t(side) * std::size_t(side));
        for (long k = 0; k < map.count(); ++k) {
            const auto p = map.polygon(k);
            const auto b = p->bound();
            for (int j = cell(b->YMin, box.YMin, box.YMax); j <= cell(b->YMax, box.YMin, box.YMax); ++j)
                for (int i = cell(b->XMin, box.XMin, box.XMax); i <= cell(b->XMax, box.XMin, box.XMax); ++i)
                    buckets_[std::size_t(j) * std::size_t(side_) + std::size_t(i)].push_back(p.get());
        }
    }
    // The last polygon of the bucket holding the point, as the tree's order
    // answers for polygons that do not overlap.
    GphPolygonMulti* at(double x, double y) const
    {
        if (x < box_.XMin || x > box_.XMax || y < box_.YMin || y > box_.YMax)
            return nullptr;
        GphPolygonMulti* found = nullptr;
        for (GphPolygonMulti* p : buckets_[std::size_t(cell(y, box_.YMin, box_.YMax)) * std::size_t(side_) +
                                           std::size_t(cell(x, box_.XMin, box_.XMax))])
            if (p->mouseOver(x, y, 0) > -1)
                found = p;
        return found;
    }

private:
    int cell(double v, double low, double high) const
    {
        const int c = int((v - low) / (high - low) * side_);
        return c < 0 ? 0 : (c >= side_ ? side_ - 1 : c);
    }
    int side_;
    BoundingBox box_;
    std::vector<std::vector<GphPolygonMulti*>> buckets_;
};

std::int16_t doseOf(const GphPolygonMulti* p)
{
    return p ? std::int16_t(Vb::roundHalfEven(p->value)) : std::int16_t(0);
}

fs::path g_folder;
GphPrescPtr g_map;
std::shared_ptr<GphPrescOrv> g_presc;
std::unique_ptr<BucketGrid> g_buckets;
Grid g_grid;
std::string g_plainBody;
std::string g_pointBody;

void BM_Generator(benchmark::State& state)
{
    const std::string path = (g_folder / "generated.pre").string();
    for (auto _ : state)
        if (!g_presc->generatePRE(path, Width))
            state.SkipWithError("the generator refused the grid");
}
BENCHMARK(BM_Generator)->Unit(benchmark::kMillisecond)->MinTime(2);

// Writes the grid's cells, each the dose of lookup(x, y), the way the
// generator lays them out.
template <class Lookup>
void writeCells(benchmark::State& state, const std::string& name, std::string& kept, Lookup lookup)
{
    const std::string path = (g_folder / name).string();
    for (auto _ : state) {
        std::string body;
        body.reserve(std::size_t(g_grid.rows * g_grid.cols) * 2);
        for (long r = 0; r < g_grid.rows; ++r) {
            const double y = g_grid.y(r);
            for (long c = 0; c < g_grid.cols; ++c)
                putInt16(body, doseOf(lookup(g_grid.x(c), y)));
        }
        writeBody(path, body);
        kept = std::move(body);
    }
}

void BM_PlainBucketGrid(benchmark::State& state)
{
    writeCells(state, "plain.pre", g_plainBody, [](double x, double y) { return g_buckets->at(x, y); });
}
BENCHMARK(BM_PlainBucketGrid)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_TreePointByPoint(benchmark::State& state)
{
    writeCells(state, "points.pre", g_pointBody,
               [](double x, double y) { return g_map->getPolygonAtPoint(x, y).get(); });
}
BENCHMARK(BM_TreePointByPoint)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    g_folder = fs::temp_directory_path() / ("fieldora-presc-bench-" + std::to_string(getpid()));
    fs::create_directories(g_folder);
    QuietServices services;

    const std::string base = (g_folder / "campos").string();
    writeShapefile(base);
    g_map = std::make_shared<GphPresc>();
    g_map->loadFromFile(base + ".shp");
    g_map->columnaDosis(1);
    g_presc = std::make_shared<GphPrescOrv>();
    g_presc->addChannel(g_map);
    const BoundingBox box = *g_presc->bound();
    g_grid = gridOf(box, Width);
    g_buckets = std::make_unique<BucketGrid>(*g_map, box, FieldsPerSide);
    std::printf("%ld polygons, %ld x %ld cells of %d m\n", g_map->count(), g_grid.rows, g_grid.cols, int(Width));

    RecordingReporter reporter;
    reporter.run(argc, argv);

    int status = services.sink.shown == 0 ? 0 : 1;
    const double generator = reporter.seconds["BM_Generator"];
    const double plain = reporter.seconds["BM_PlainBucketGrid"];
    const double points = reporter.seconds["BM_TreePointByPoint"];
    if (generator > 0 && plain > 0) {
        std::printf("\ngenerator / plain bucket grid: %.2f times (goal at most 2; generator %.1f ms, grid %.1f ms)\n",
                    generator / plain, generator * 1000, plain * 1000);
        if (points > 0)
            std::printf("tree point by point / plain bucket grid: %.2f times (%.1f ms)\n", points / plain,
                        points * 1000);
        const bool same = sameCells((g_folder / "generated.pre").string(), g_plainBody) &&
                          (g_pointBody.empty() || g_pointBody == g_plainBody);
        std::printf("same cells in all three: %s\n", same ? "yes" : "NO");
        if (!same)
            status = 1;
    }
    g_buckets.reset();
    g_presc.reset();
    g_map.reset();
    fs::remove_all(g_folder);
    return status;
}
