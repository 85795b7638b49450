#include "export/ShpExport.h"
#include "export/ShapeParts.h"

#include "model/BoundingBox.h"
#include "model/DrawingSettings.h"
#include "model/Exportable.h"
#include "model/GphLote.h"
#include "model/GphTrack.h"
#include "model/RptReader.h"
#include "model/TrackDataRPT.h"
#include "model/Vb.h"

#include "prescription/GphPRE.h"
#include "prescription/GphVRT.h"
#include "prescription/PreGridFile.h"
#include "prescription/ShapefileReader.h"

#include "ClassicNumbers.h"
#include "ConsoleJob.h"
#include "JobGenerator.h"
#include "ExportCheck.h"
#include "FakeReaderHost.h"
#include "FakeSystemServices.h"
#include "FileSizeLimit.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int32_t big32(const std::string& b, std::size_t i)
{
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k)
        v = (v << 8) | static_cast<unsigned char>(b.at(i + k));
    return static_cast<std::int32_t>(v);
}

std::int32_t little32(const std::string& b, std::size_t i)
{
    std::uint32_t v = 0;
    for (std::size_t k = 4; k-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(b.at(i + k));
    return static_cast<std::int32_t>(v);
}

double littleDouble(const std::string& b, std::size_t i)
{
    std::uint64_t u = 0;
    for (std::size_t k = 8; k-- > 0;)
        u = (u << 8) | static_cast<unsigned char>(b.at(i + k));
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

std::size_t fileCount(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Keeps the draw-all flag of the run around a test that changes it.
class DrawAllGuard {
public:
    explicit DrawAllGuard(bool on) : saved_(DrawingSettings::g_drawAll) { DrawingSettings::g_drawAll = on; }
    ~DrawAllGuard() { DrawingSettings::g_drawAll = saved_; }

private:
    bool saved_;
};

// A graphic of given rings and points, with no table of its own.
class FakeShapes : public Gph, public ExportablePolygon, public ExportablePoint {
public:
    std::vector<std::vector<GeoPoint>> rings;
    std::vector<GeoPoint> pts;
    long throwAtRing = -1;

    long count() override { return 1; }
    std::shared_ptr<BoundingBox> bound() override
    {
        auto b = std::make_shared<BoundingBox>();
        for (const auto& r : rings)
            for (const GeoPoint& p : r)
                b->addPoint(p.lon, p.lat);
        for (const GeoPoint& p : pts)
            b->addPoint(p.lon, p.lat);
        return b;
    }
    bool animable() override { return false; }
    void plot() override {}
    bool plotN(long) override { return false; }
    float delayN(long) override { return 0; }
    long mouseOver(double, double, long) override { return -1; }
    std::string getInfo(long) override { return {}; }

    long polygonCount() override { return static_cast<long>(rings.size()); }
    long polygonNCount(long n) override { return static_cast<long>(rings.at(static_cast<std::size_t>(n)).size()); }
    void polygonNpoint(long n, long i, double& x, double& y) override
    {
        if (n == throwAtRing)
            throw Vb::Error(1233, "FakeShapes", "Punto del polygono fuera de rango");
        const GeoPoint& p = rings.at(static_cast<std::size_t>(n)).at(static_cast<std::size_t>(i));
        x = p.lon;
        y = p.lat;
    }
    long pointCount() override { return static_cast<long>(pts.size()); }
    void pointN(long n, double& x, double& y) override
    {
        x = pts.at(static_cast<std::size_t>(n)).lon;
        y = pts.at(static_cast<std::size_t>(n)).lat;
    }
};

// The same with a table: one row per ring and per point.
class FakeTable : public FakeShapes, public ExportableData {
public:
    struct Column {
        std::string name;
        long type;
    };
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;

    long getDataCount() override { return static_cast<long>(rows.size()); }
    int getColumnCount() override { return static_cast<int>(columns.size()); }
    std::string getColumnNname(int n) override { return columns.at(static_cast<std::size_t>(n)).name; }
    long getColumnNtype(int n) override { return columns.at(static_cast<std::size_t>(n)).type; }
    Cell getCell(long row, int col) override
    {
        return rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col));
    }
};

std::vector<GeoPoint> square(double lon, double lat, double side, int corners = 4)
{
    std::vector<GeoPoint> r = {{lon, lat}, {lon, lat + side}, {lon + side, lat + side}, {lon + side, lat}};
    while (static_cast<int>(r.size()) < corners)
        r.push_back({lon + side / 2, lat - side / 2});
    return r;
}

// A track due east along 34 degrees south, one-channel console records with
// a date; the second point is not applied.
std::shared_ptr<GphTrack> sampleTrack()
{
    auto track = std::make_shared<GphTrack>();
    const std::int32_t applied[] = {100, 0, 120, 130};
    for (int k = 0; k < 4; ++k) {
        auto r = std::make_shared<TrackDataRPT>();
        r->setCaudal({applied[k]});
        r->setDosis({110});
        r->velocidad = 10.0f + static_cast<float>(k) + 0.5f;
        r->Alarmas = k;
        r->setTrocha(12.0f);
        r->t_hora = 8;
        r->t_minutos = static_cast<std::uint8_t>(k);
        r->t_anio = 2011;
        r->t_mes = 9;
        r->t_dia = 6;
        r->tiene_fecha = true;
        track->addPoint(-58.0 + 0.001 * k, -34.0 - 0.0002 * k, r);
    }
    return track;
}

struct ShapeRead {
    int type = 0;
    std::vector<GeoPoint> vertices;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int parts = 0;
};

std::vector<ShapeRead> readShapes(const std::string& base, int& fileType, double minBound[4], double maxBound[4])
{
    std::vector<ShapeRead> shapes;
    SHPHandle h = SHPOpen(base.c_str(), "rb");
    if (!h)
        return shapes;
    int entities = 0;
    SHPGetInfo(h, &entities, &fileType, minBound, maxBound);
    for (int i = 0; i < entities; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        if (!o)
            break;
        ShapeRead s;
        s.type = o->nSHPType;
        s.parts = o->nParts;
        s.xMin = o->dfXMin;
        s.yMin = o->dfYMin;
        s.xMax = o->dfXMax;
        s.yMax = o->dfYMax;
        for (int v = 0; v < o->nVertices; ++v)
            s.vertices.push_back({o->padfX[v], o->padfY[v]});
        shapes.push_back(s);
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return shapes;
}

struct FieldRead {
    std::string name;
    char type;
    int width, decimals;
};

struct TableRead {
    std::vector<FieldRead> fields;
    std::vector<std::vector<std::string>> rows;
};

TableRead readTable(const std::string& base)
{
    TableRead t;
    DBFHandle h = DBFOpen((base + ".dbf").c_str(), "rb");
    if (!h)
        return t;
    for (int f = 0; f < DBFGetFieldCount(h); ++f) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h, f, name, &width, &decimals);
        t.fields.push_back({name, DBFGetNativeFieldType(h, f), width, decimals});
    }
    for (int r = 0; r < DBFGetRecordCount(h); ++r) {
        std::vector<std::string> row;
        for (int f = 0; f < DBFGetFieldCount(h); ++f)
            row.push_back(DBFReadStringAttribute(h, r, f));
        t.rows.push_back(row);
    }
    DBFClose(h);
    return t;
}

// Twice the signed area of a ring, positive when it turns counter-clockwise.
double signedArea2(const std::vector<GeoPoint>& ring)
{
    double sum = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        sum += ring[i].lon * ring[i + 1].lat - ring[i + 1].lon * ring[i].lat;
    return sum;
}

// Whether a written ring is the given one closed on its first vertex and
// turning clockwise, whichever way the graphic gave it.
::testing::AssertionResult isClosedClockwiseRingOf(std::vector<GeoPoint> written, std::vector<GeoPoint> given)
{
    if (written.size() != given.size() + 1 || !(written.front() == written.back()))
        return ::testing::AssertionFailure() << written.size() << " vertices, not closed on the first of "
                                             << given.size();
    if (signedArea2(written) >= 0)
        return ::testing::AssertionFailure() << "the ring turns counter-clockwise";
    written.pop_back();
    auto order = [](const GeoPoint& a, const GeoPoint& b) { return a.lon != b.lon ? a.lon < b.lon : a.lat < b.lat; };
    std::sort(written.begin(), written.end(), order);
    std::sort(given.begin(), given.end(), order);
    if (written != given)
        return ::testing::AssertionFailure() << "the vertices are not those of the graphic";
    return ::testing::AssertionSuccess();
}

// The low bytes of v, least significant first.
void putLittle(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A PRE grid of 3 x 2 cells of 20 m, one channel, north-west corner at
// 33 degrees 30' S, 58 degrees 22.5' W.
std::shared_ptr<GphPRE> sampleGrid(const fs::path& dir)
{
    PreGridFile::Header h;
    h.north = -33.5;
    h.west = -58.375;
    h.cols = 3;
    h.rows = 2;
    h.width = 20;
    h.metresPerMinuteLon = 1547;
    std::string b = PreGridFile::headerBytes(h);
    for (std::uint16_t dose : {0, 10, 20, 10, 0, 30})
        putLittle(b, dose, 2);
    TestEnvironment::writeFile(dir / "grid.pre", b);
    auto grid = std::make_shared<GphPRE>();
    EXPECT_TRUE(grid->loadFromFile((dir / "grid.pre").string()));
    return grid;
}

// A VRT grid of 3 x 2 cells of 10 m, one channel, south-west corner at
// 34.5 degrees S, 58.5 degrees W.
std::shared_ptr<GphVRT> sampleVrt(const fs::path& dir)
{
    std::string b;
    putLittle(b, 0x016F1A9B, 4);
    for (float v : {-58.5f, -34.5f, 10.0f}) // west, south, cell side
        putLittle(b, std::bit_cast<std::uint32_t>(v), 4);
    putLittle(b, 3, 4);
    putLittle(b, 2, 4);
    b.push_back(1); // channels
    b += std::string(16 + 64 + 4, '\0'); // name, description, reserved
    for (std::uint16_t dose : {0, 12, 1250, 12, 0, 300})
        putLittle(b, dose, 2);
    TestEnvironment::writeFile(dir / "grid.vrt", b);
    auto grid = std::make_shared<GphVRT>();
    EXPECT_TRUE(grid->loadFromFile((dir / "grid.vrt").string()));
    return grid;
}

TEST(ShpExportTest, TrackGoesOutAsOnePolygonPerAppliedSegment)
{
    ScopedFakeSystemServices services;
    services.fake.separator = ","; // exported numbers carry a point all the same
    DrawAllGuard onlyApplied(false);
    auto track = sampleTrack();
    const fs::path dir = TestEnvironment::makeTempFolder("shp-track");
    const std::string base = (dir / "track").string();

    ASSERT_TRUE(shpExport::exportPolygons({track}, base));

    int type = 0;
    double minB[4], maxB[4];
    const std::vector<ShapeRead> shapes = readShapes(base, type, minB, maxB);
    EXPECT_EQ(type, SHPT_POLYGON);
    // Segment 1 starts at an unapplied point and is left out.
    ASSERT_EQ(shapes.size(), 2u);
    const long segments[] = {0, 2};
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(shapes[s].parts, 1);
        std::vector<GeoPoint> swath(4);
        for (long i = 0; i < 4; ++i)
            track->polygonNpoint(segments[s], i, swath[static_cast<std::size_t>(i)].lon,
                                 swath[static_cast<std::size_t>(i)].lat);
        EXPECT_TRUE(isClosedClockwiseRingOf(shapes[s].vertices, swath)) << s;
    }
    // The swaths reach half a width beyond the track, and so does the file box.
    EXPECT_LT(minB[1], track->bound()->YMin);
    EXPECT_GT(maxB[1], track->bound()->YMax);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 2));

    const TableRead table = readTable(base);
    const FieldRead fields[] = {{"D_Real1", 'N', 15, 3},  {"D_Espec1", 'N', 15, 3}, {"Velocidad", 'N', 15, 3},
                                {"Alarmas", 'N', 15, 3},  {"AnchoLabor", 'N', 15, 3}, {"Hora", 'C', 10, 0},
                                {"Fecha", 'D', 8, 0}};
    ASSERT_EQ(table.fields.size(), std::size(fields));
    for (std::size_t f = 0; f < std::size(fields); ++f) {
        EXPECT_EQ(table.fields[f].name, fields[f].name) << f;
        EXPECT_EQ(table.fields[f].type, fields[f].type) << f;
        EXPECT_EQ(table.fields[f].width, fields[f].width) << f;
        EXPECT_EQ(table.fields[f].decimals, fields[f].decimals) << f;
    }
    // The rows are those of the segments' first points.
    const std::vector<std::vector<std::string>> rows = {
        {"100.000", "110.000", "10.500", "0.000", "12.000", "08:00:00", "20110906"},
        {"120.000", "110.000", "12.500", "2.000", "12.000", "08:02:00", "20110906"}};
    EXPECT_EQ(table.rows, rows);
    EXPECT_EQ(fileCount(dir), 3u);
}

TEST(ShpExportTest, RingsAreClosedAndOuterRingsTurnClockwise)
{
    const std::vector<GeoPoint> clockwise = square(-58.0, -34.0, 0.01);
    const std::vector<GeoPoint> counterClockwise(clockwise.rbegin(), clockwise.rend());
    std::vector<GeoPoint> closed = counterClockwise;
    closed.push_back(closed.front());
    struct Case {
        const char* what;
        std::vector<GeoPoint> given;
    };
    const Case cases[] = {{"clockwise", clockwise}, {"counter-clockwise", counterClockwise}, {"closed", closed}};
    const fs::path dir = TestEnvironment::makeTempFolder("shp-rings");
    for (const Case& c : cases) {
        auto g = std::make_shared<FakeShapes>();
        g->rings = {c.given};
        const std::string base = (dir / c.what).string();
        ASSERT_TRUE(shpExport::exportPolygons({g}, base)) << c.what;

        int type = 0;
        double minB[4], maxB[4];
        const std::vector<ShapeRead> shapes = readShapes(base, type, minB, maxB);
        ASSERT_EQ(shapes.size(), 1u) << c.what;
        EXPECT_TRUE(isClosedClockwiseRingOf(shapes[0].vertices, clockwise)) << c.what;
        EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 1)) << c.what;

        // Read back as a prescription, the shape is land, not a hole in it.
        ShapefileReader reader;
        reader.open(base + ".shp");
        ASSERT_EQ(reader.partCount(), 1) << c.what;
        EXPECT_FALSE(reader.part(1).isHole) << c.what;
    }
}

TEST(ShpExportTest, NothingToWriteLeavesTheFileBoxAlone)
{
    auto emptyBoundary = std::make_shared<GphLote>();
    auto rings = std::make_shared<FakeShapes>();
    rings->rings = {{}, square(-58.0, -34.0, 0.01)};
    const fs::path dir = TestEnvironment::makeTempFolder("shp-nothing");
    const std::string base = (dir / "lotes").string();
    ASSERT_TRUE(shpExport::exportPolygons({emptyBoundary, rings}, base));

    int type = 0;
    double minB[4], maxB[4];
    ASSERT_EQ(readShapes(base, type, minB, maxB).size(), 1u);
    EXPECT_EQ(minB[0], -58.0);
    EXPECT_EQ(minB[1], -34.0);
    EXPECT_EQ(maxB[0], -57.99);
    EXPECT_EQ(maxB[1], -33.99);
    EXPECT_EQ(readTable(base).rows.size(), 1u);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 1));
}

// A piece with points but no area (worked at width 0, or standing still)
// keeps its row with a record of no shape; a piece whose sides cross at a
// turn is one record of the two triangles the map fills, meeting at the
// crossing; a ring of one point, as an emptied boundary hands out, writes
// nothing.
TEST(ShpExportTest, EveryRingWithPointsKeepsItsRowAndEveryShapeIsValid)
{
    const double lon = -58.5, lat = -34.5, d = 0.0001;
    auto g = std::make_shared<FakeShapes>();
    g->rings = {
        {{lon, lat}, {lon, lat}, {lon + d, lat}, {lon + d, lat}},         // width 0
        {{lon, lat}, {lon, lat}, {lon, lat}, {lon, lat}},                 // standing still
        {{lon, lat}, {lon + d, lat + d}, {lon + d, lat}, {lon, lat + d}}, // sides cross
        {{lon, lat}, {lon, lat + d}, {lon + d, lat + d}, {lon + d, lat}}, // a plain piece
        {{lon, lat}},                                                     // one point: nothing
        {{lon, lat}, {lon + d, lat}, {lon + 2 * d, lat}},                 // on one line
    };
    const fs::path dir = TestEnvironment::makeTempFolder("shp-kinds");
    const std::string base = (dir / "piezas").string();
    ASSERT_TRUE(shpExport::exportPolygons({g}, base));

    int type = 0;
    double minB[4], maxB[4];
    const std::vector<ShapeRead> shapes = readShapes(base, type, minB, maxB);
    const int types[] = {SHPT_NULL, SHPT_NULL, SHPT_POLYGON, SHPT_POLYGON, SHPT_NULL};
    ASSERT_EQ(shapes.size(), std::size(types));
    for (std::size_t k = 0; k < shapes.size(); ++k)
        EXPECT_EQ(shapes[k].type, types[k]) << k;
    const std::vector<std::vector<std::string>> rows = {{"0"}, {"1"}, {"2"}, {"3"}, {"5"}};
    EXPECT_EQ(readTable(base).rows, rows);
    // The crossing piece: two closed triangles, both outer rings, meeting at the middle.
    EXPECT_EQ(shapes[2].parts, 2);
    ASSERT_EQ(shapes[2].vertices.size(), 8u);
    const GeoPoint crossing{lon + d / 2, lat + d / 2};
    for (std::size_t part : {0u, 4u}) {
        const std::vector<GeoPoint> triangle(shapes[2].vertices.begin() + long(part),
                                             shapes[2].vertices.begin() + long(part) + 4);
        EXPECT_EQ(triangle.front(), triangle.back()) << part;
        EXPECT_LT(ShapeParts::signedArea2(triangle), 0) << "clockwise, an outer ring " << part;
        EXPECT_NE(std::find(triangle.begin(), triangle.end(), crossing), triangle.end()) << part;
    }
    EXPECT_EQ(minB[0], lon);
    EXPECT_EQ(maxB[1], lat + d);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 5));

    // Read back as a prescription, both triangles are land.
    ShapefileReader reader;
    reader.open(base + ".shp");
    reader.gotoRecord(3);
    ASSERT_EQ(reader.partCount(), 2);
    EXPECT_FALSE(reader.part(1).isHole);
    EXPECT_FALSE(reader.part(2).isHole);
}

// Pieces at the turns of real jobs: about one in a hundred has sides that
// cross, and none may reach a reader as an invalid shape.
TEST(ShpExportTest, JobsWithTurnsGoOutAsValidShapes)
{
    DrawAllGuard all(true); // as the window starts
    const fs::path dir = TestEnvironment::makeTempFolder("shp-turns");
    // A sprayer of two channels as tools/make-job makes it, 28 m wide.
    JobGen::Parameters twoChannels;
    twoChannels.channels = 2;
    twoChannels.pointCount = 20000;
    twoChannels.fields = {{500, 800}, {360, 620}, {620, 700}};
    twoChannels.console = JobGen::Console::Sprayer;
    twoChannels.serialHigh = 0x6A1C;
    twoChannels.workingWidthMetres = 28;
    twoChannels.speedKmh = 14;
    twoChannels.turnSpeedKmh = 10;
    const std::vector<std::uint8_t> generated = JobGen::JobGenerator(twoChannels).bytes(JobGen::Format::RptHeader);
    TestEnvironment::writeFile(dir / "dos-canales.rpt", std::string(generated.begin(), generated.end()));
    struct Case {
        std::string path;
        const char* width; // the answer to the width prompt of the old layout
        std::size_t rows;
    };
    const Case cases[] = {
        {FIELDORA_SOURCE_DIR "/samples/spraying.rpt", nullptr, 4395},
        {FIELDORA_SOURCE_DIR "/samples/old4.rpt", "25", 4095},
        {(dir / "dos-canales.rpt").string(), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FakeReaderHost host;
        if (c.width)
            host.answer(c.width);
        const FilePtr job = RptReader::readRpt(host, c.path, false);
        ASSERT_TRUE(job);
        const std::string base = (dir / fs::path(c.path).stem()).string();
        ASSERT_TRUE(shpExport::exportPolygons(job->gphList(), base));
        int type = 0;
        double minB[4], maxB[4];
        const std::vector<ShapeRead> shapes = readShapes(base, type, minB, maxB);
        if (c.rows) {
            EXPECT_EQ(shapes.size(), c.rows);
        }
        EXPECT_GT(std::count_if(shapes.begin(), shapes.end(), [](const ShapeRead& r) { return r.parts == 2; }), 10);
        EXPECT_EQ(readTable(base).rows.size(), shapes.size());
        EXPECT_TRUE(ExportCheck::shapefileIsSound(base, static_cast<long>(shapes.size())));
    }
}

// The old four-column record asks its working width; at 0 every piece
// encloses nothing, and still every piece keeps its row.
TEST(ShpExportTest, AJobWorkedAtWidthZeroKeepsEveryRow)
{
    DrawAllGuard all(true);
    FakeReaderHost host;
    host.answer("0");
    const FilePtr job = RptReader::readRpt(host, FIELDORA_SOURCE_DIR "/samples/old4.rpt", false);
    ASSERT_TRUE(job);
    const fs::path dir = TestEnvironment::makeTempFolder("shp-width0");
    const std::string polygons = (dir / "ancho0").string();
    ASSERT_TRUE(shpExport::exportPolygons(job->gphList(), polygons));
    int type = 0;
    double minB[4], maxB[4];
    const std::vector<ShapeRead> shapes = readShapes(polygons, type, minB, maxB);
    EXPECT_EQ(shapes.size(), 4095u);
    EXPECT_TRUE(std::all_of(shapes.begin(), shapes.end(), [](const ShapeRead& r) { return r.type == SHPT_NULL; }));
    EXPECT_EQ(readTable(polygons).rows.size(), 4095u);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(polygons, 4095));

    const std::string points = (dir / "puntos").string();
    ASSERT_TRUE(shpExport::exportPoints(job->gphList(), points));
    EXPECT_EQ(readTable(points).rows.size(), 4115u);
}

TEST(ShpExportTest, GridCellsGoOutAsSoundShapes)
{
    ScopedFakeSystemServices services;
    services.fake.separator = ".";
    const fs::path dir = TestEnvironment::makeTempFolder("shp-grid");
    const std::shared_ptr<GridGraphic> grids[] = {sampleGrid(dir), sampleVrt(dir)};
    for (const auto& grid : grids) {
        SCOPED_TRACE(grid->name());
        ASSERT_EQ(grid->polygonCount(), 6);
        const std::string polygons = (dir / ("celdas-" + grid->name())).string();
        ASSERT_TRUE(shpExport::exportPolygons({grid}, polygons));
        EXPECT_TRUE(ExportCheck::shapefileIsSound(polygons, 6));

        // The file box reaches the far edges of the cells, beyond the corners
        // that place them.
        int type = 0;
        double minB[4], maxB[4];
        readShapes(polygons, type, minB, maxB);
        double cornerMin[2] = {1e9, 1e9}, cornerMax[2] = {-1e9, -1e9};
        for (long k = 0; k < grid->pointCount(); ++k) {
            double x = 0, y = 0;
            grid->pointN(k, x, y);
            cornerMin[0] = std::min(cornerMin[0], x);
            cornerMin[1] = std::min(cornerMin[1], y);
            cornerMax[0] = std::max(cornerMax[0], x);
            cornerMax[1] = std::max(cornerMax[1], y);
        }
        EXPECT_TRUE(minB[0] < cornerMin[0] || maxB[0] > cornerMax[0]);
        EXPECT_TRUE(minB[1] < cornerMin[1] || maxB[1] > cornerMax[1]);

        const std::string points = (dir / ("esquinas-" + grid->name())).string();
        ASSERT_TRUE(shpExport::exportPoints({grid}, points));
        EXPECT_TRUE(ExportCheck::shapefileIsSound(points, 6));
    }
}

TEST(ShpExportTest, FieldBoundaryGoesOutAsASoundShape)
{
    auto lote = std::make_shared<GphLote>();
    // Drawn counter-clockwise, as a user may click the corners.
    for (const GeoPoint& p : {GeoPoint{-60.0, -35.0}, GeoPoint{-59.99, -35.0}, GeoPoint{-59.99, -34.99},
                              GeoPoint{-60.0, -34.99}, GeoPoint{-60.005, -34.995}})
        lote->addPoint(p.lon, p.lat);
    const fs::path dir = TestEnvironment::makeTempFolder("shp-lote");
    const std::string base = (dir / "lote").string();
    ASSERT_TRUE(shpExport::exportPolygons({lote}, base));
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 1));
}

TEST(ShpExportTest, UndatedTrackAfterADatedOneLeavesTheDateBlank)
{
    DrawAllGuard all(true);
    auto dated = sampleTrack();
    auto undated = sampleTrack();
    for (long k = 0; k < undated->pointCount(); ++k)
        std::dynamic_pointer_cast<TrackDataRPT>(undated->pointInfo(k))->tiene_fecha = false;
    const fs::path dir = TestEnvironment::makeTempFolder("shp-undated");
    const std::string base = (dir / "dias").string();
    ASSERT_TRUE(shpExport::exportPolygons({dated, undated}, base));

    const TableRead table = readTable(base);
    ASSERT_EQ(table.rows.size(), 6u);
    ASSERT_EQ(table.fields.back().name, "Fecha");
    for (std::size_t r = 0; r < 6; ++r)
        EXPECT_EQ(table.rows[r].back(), r < 3 ? "20110906" : "") << r;
    EXPECT_TRUE(ExportCheck::ogrReadsCleanly(base + ".dbf"));
}

// A damaged console file can give a speed that is no number: the table
// leaves that field blank, which every reader takes for no value.
TEST(ShpExportTest, SpeedThatIsNoNumberLeavesItsFieldBlank)
{
    DrawAllGuard all(true);
    auto track = sampleTrack();
    const float notNumbers[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};
    for (long k = 0; k < 3; ++k)
        std::dynamic_pointer_cast<TrackDataRPT>(track->pointInfo(k))->velocidad = notNumbers[k];
    const fs::path dir = TestEnvironment::makeTempFolder("shp-nan");
    const std::string base = (dir / "nan").string();
    ASSERT_TRUE(shpExport::exportPolygons({track}, base));

    const TableRead table = readTable(base);
    std::size_t speed = table.fields.size();
    for (std::size_t f = 0; f < table.fields.size(); ++f)
        if (table.fields[f].name == "Velocidad")
            speed = f;
    ASSERT_LT(speed, table.fields.size());
    ASSERT_EQ(table.rows.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r)
        EXPECT_EQ(table.rows[r][speed], "") << r;
    EXPECT_TRUE(ExportCheck::ogrReadsCleanly(base + ".dbf"));
}

TEST(ShpExportTest, SampleSeedingJobGoesOutAsSoundShapes)
{
    DrawAllGuard onlyApplied(false);
    FakeReaderHost host;
    const FilePtr job = RptReader::readRpt(host, FIELDORA_SOURCE_DIR "/samples/seeding.rpt", false);
    ASSERT_TRUE(job);
    const fs::path dir = TestEnvironment::makeTempFolder("shp-sample");
    const std::string polygons = (dir / "siembra").string();
    ASSERT_TRUE(shpExport::exportPolygons(job->gphList(), polygons));
    int type = 0;
    double minB[4], maxB[4];
    const long shapes = static_cast<long>(readShapes(polygons, type, minB, maxB).size());
    ASSERT_GT(shapes, 100);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(polygons, shapes));
}

TEST(ShpExportTest, DrawAllExportsTheUnappliedSegmentsToo)
{
    DrawAllGuard all(true);
    auto track = sampleTrack();
    const fs::path dir = TestEnvironment::makeTempFolder("shp-drawall");
    const std::string base = (dir / "track").string();
    ASSERT_TRUE(shpExport::exportPolygons({track}, base));
    int type = 0;
    double minB[4], maxB[4];
    EXPECT_EQ(readShapes(base, type, minB, maxB).size(), 3u);
    EXPECT_EQ(readTable(base).rows.size(), 3u);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 3));
}

// A job of the kinds of records and values a season holds: four-channel and
// one-channel console tracks, dated and undated, unapplied stretches, speeds
// at halves of the last place, negative, huge and no number, and a graphic of
// its own table with texts, empty cells and numbers as texts.
std::vector<GphPtr> variedJob()
{
    std::vector<GphPtr> job;
    const float speeds[] = {10.0005f, -3.25f, 0.0f, 12.3456789f, 1e10f, 1e12f, 3e38f, -7.0f,
                            std::numeric_limits<float>::quiet_NaN(), 0.00049f, 99999.99f, 5.5f};
    const std::int32_t rates[] = {100, 0, 0, 2147483647, -2147483647 - 1, 130, 0, 12, 1, 0, 7, 65};
    for (int channels : {4, 1}) {
        auto track = std::make_shared<GphTrack>();
        for (int k = 0; k < 12; ++k) {
            auto r = std::make_shared<TrackDataRPT>();
            std::vector<std::int32_t> applied, specified;
            for (int c = 0; c < channels; ++c) {
                applied.push_back(c == 0 ? rates[k] : rates[(k + c) % 12] / (c + 1));
                specified.push_back(110 * (c + 1) - k);
            }
            r->setCaudal(applied);
            r->setDosis(specified);
            r->velocidad = speeds[k];
            r->Alarmas = k * 37 - 100;
            r->setTrocha(k % 4 ? 12.5f : 28.0f);
            r->t_hora = static_cast<std::uint8_t>(k);
            r->t_minutos = static_cast<std::uint8_t>(5 * k);
            r->t_segundos = 59;
            r->t_anio = static_cast<std::int16_t>(2011 + k);
            r->t_mes = static_cast<std::uint8_t>(1 + k);
            r->t_dia = static_cast<std::uint8_t>(2 * k + 1);
            r->tiene_fecha = channels == 4 || k % 3 != 0;
            track->addPoint(-58.0 + 0.0011 * k, -34.0 - 0.0003 * k * (k % 2 ? 1 : -1), r);
        }
        job.push_back(track);
    }
    return job;
}

std::shared_ptr<FakeTable> variedTable()
{
    auto t = std::make_shared<FakeTable>();
    t->columns = {{"Dosis", ColumnType::Decimal}, {"Cuenta", ColumnType::WholeNumber},
                  {"Nombre", ColumnType::Text}, {"Dia", ColumnType::Date}};
    const std::vector<std::vector<Cell>> rows = {
        {Cell(1.0005), Cell(std::int32_t(12)), Cell(std::string("Lote 1")), Cell(DateCell{40792})},
        {Cell(std::string("2,5")), Cell(2.5), Cell(std::string("Ñandú, sur")), Cell()},
        {Cell(), Cell(std::string("7")), Cell(std::string("a,b,c,d,e,f,g")), Cell(DateCell{-700000})},
        {Cell(DateCell{40792.75}), Cell(40000.0), Cell(std::int32_t(-5)), Cell(2.0)},
        {Cell(std::string("no")), Cell(-32768.4), Cell(std::string("")), Cell(DateCell{3000000})},
        {Cell(-1e-9), Cell(std::int32_t(0)), Cell(12.5f), Cell(std::string("x"))},
    };
    for (std::size_t k = 0; k < rows.size(); ++k) {
        t->rings.push_back(square(-58.1 + 0.01 * static_cast<double>(k), -34.2, 0.005));
        t->pts.push_back({-58.1 + 0.01 * static_cast<double>(k), -34.3});
    }
    t->rows = rows;
    return t;
}

::testing::AssertionResult sameSets(const std::string& a, const std::string& b)
{
    for (const char* extension : {".shp", ".shx", ".dbf"}) {
        const std::string first = readBytes(a + extension), second = readBytes(b + extension);
        if (first.empty() || first != second)
            return ::testing::AssertionFailure() << extension << " differs (" << first.size() << " and "
                                                 << second.size() << " bytes)";
    }
    return ::testing::AssertionSuccess();
}

TEST(ShpExportTest, ShortRowsGiveTheBytesOfThePlainRows)
{
    ScopedFakeSystemServices services;
    const fs::path dir = TestEnvironment::makeTempFolder("shp-short-rows");
    for (const char* mark : {".", ",", "\u066B"}) {
        services.fake.separator = mark;
        for (bool drawAll : {false, true}) {
            DrawAllGuard all(drawAll);
            const std::string what = std::string(mark) + (drawAll ? " all" : " applied");
            std::vector<GphPtr> mixed = consoleJob::job();
            for (const GphPtr& g : variedJob())
                mixed.push_back(g);
            const std::vector<std::vector<GphPtr>> jobs = {variedJob(), {variedTable()}, consoleJob::job(), mixed};
            for (std::size_t j = 0; j < jobs.size(); ++j) {
                const std::string shortBase = (dir / ("short" + std::to_string(j))).string();
                const std::string plainBase = (dir / ("plain" + std::to_string(j))).string();
                ASSERT_TRUE(shpExport::exportPolygons(jobs[j], shortBase, nullptr, shpExport::RowPath::Short)) << what;
                ASSERT_TRUE(shpExport::exportPolygons(jobs[j], plainBase, nullptr, shpExport::RowPath::Plain)) << what;
                EXPECT_TRUE(sameSets(shortBase, plainBase)) << "polygons of job " << j << ", " << what;
                if (std::string_view(mark) == ".") { // the shapes are the same for every mark
                    EXPECT_TRUE(ExportCheck::shapefileIsSound(shortBase)) << "job " << j << ", " << what;
                }
                ASSERT_TRUE(shpExport::exportPoints(jobs[j], shortBase, nullptr, shpExport::RowPath::Short)) << what;
                ASSERT_TRUE(shpExport::exportPoints(jobs[j], plainBase, nullptr, shpExport::RowPath::Plain)) << what;
                EXPECT_TRUE(sameSets(shortBase, plainBase)) << "points of job " << j << ", " << what;
            }
        }
    }
    // The values that the short way leaves to the long one reach the table as before.
    DrawAllGuard all(true);
    services.fake.separator = ".";
    const std::string base = (dir / "varied").string();
    ASSERT_TRUE(shpExport::exportPolygons({variedJob().front()}, base));
    const TableRead table = readTable(base);
    const auto speed = static_cast<std::size_t>(
        std::find_if(table.fields.begin(), table.fields.end(), [](const FieldRead& f) { return f.name == "Velocidad"; }) -
        table.fields.begin());
    ASSERT_LT(speed, table.fields.size());
    // 10.0005f is a little below the half; its 15 digits round up to it all the same.
    const char* speeds[] = {"10.001", "-3.250", "0.000", "12.346", "10000000000.000", "999999995904.00",
                            "***************", "-7.000"};
    for (std::size_t r = 0; r < std::size(speeds); ++r)
        EXPECT_EQ(table.rows[r][speed], speeds[r]) << r;
}

TEST(ShpExportTest, TrackGoesOutAsOnePointPerRecord)
{
    DrawAllGuard onlyApplied(false);
    auto track = sampleTrack();
    const fs::path dir = TestEnvironment::makeTempFolder("shp-points");
    const std::string base = (dir / "points").string();

    ASSERT_TRUE(shpExport::exportPoints({track}, base));

    int type = 0;
    double minB[4], maxB[4];
    const std::vector<ShapeRead> shapes = readShapes(base, type, minB, maxB);
    EXPECT_EQ(type, SHPT_POINT);
    ASSERT_EQ(shapes.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(shapes[k].type, SHPT_POINT);
        ASSERT_EQ(shapes[k].vertices.size(), 1u);
        EXPECT_EQ(shapes[k].vertices[0], track->points()[k]) << k;
    }
    const TableRead table = readTable(base);
    ASSERT_EQ(table.rows.size(), 4u);
    const char* speeds[] = {"10.500", "11.500", "12.500", "13.500"};
    const char* applied[] = {"100.000", "0.000", "120.000", "130.000"};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(table.rows[k][2], speeds[k]) << k;
        EXPECT_EQ(table.rows[k][0], applied[k]) << k;
    }
    // Point records are 28 bytes: header 8, content 20.
    EXPECT_EQ(fs::file_size(base + ".shp"), 100u + 4 * 28);
    const std::string shx = readBytes(base + ".shx");
    EXPECT_EQ(big32(shx, 100 + 8), 64); // second record 14 words after the first
    EXPECT_EQ(big32(shx, 100 + 12), 10);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 4));
}

TEST(ShpExportTest, GraphicsWithoutATableGetAnIdPerShape)
{
    DrawAllGuard all(true);
    auto lote = std::make_shared<GphLote>();
    for (const GeoPoint& p : square(-60.0, -35.0, 0.01))
        lote->addPoint(p.lon, p.lat);
    auto rings = std::make_shared<FakeShapes>();
    rings->rings = {square(-60.1, -35.1, 0.01), {}, square(-60.2, -35.2, 0.01, 5)};
    auto tracked = sampleTrack(); // has a table, but the layout comes from the first graphic

    const fs::path dir = TestEnvironment::makeTempFolder("shp-id");
    const std::string base = (dir / "ids").string();
    ASSERT_TRUE(shpExport::exportPolygons({lote, rings, tracked}, base));

    const TableRead table = readTable(base);
    ASSERT_EQ(table.fields.size(), 1u);
    EXPECT_EQ(table.fields[0].name, "id");
    EXPECT_EQ(table.fields[0].type, 'N');
    EXPECT_EQ(table.fields[0].width, 5);
    EXPECT_EQ(table.fields[0].decimals, 0);
    std::vector<std::string> ids;
    for (const auto& row : table.rows)
        ids.push_back(row[0]);
    // Numbered within each graphic; the empty ring has neither shape nor row,
    // and the track's three segments follow.
    const std::vector<std::string> expected = {"0", "0", "2", "0", "1", "2"};
    EXPECT_EQ(ids, expected);

    int type = 0;
    double minB[4], maxB[4];
    const std::vector<ShapeRead> shapes = readShapes(base, type, minB, maxB);
    ASSERT_EQ(shapes.size(), 6u);
    EXPECT_EQ(shapes[2].vertices.size(), 6u);
    EXPECT_EQ(minB[0], -60.2);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 6));
}

TEST(ShpExportTest, TableColumnsFollowTheFirstGraphic)
{
    ScopedFakeSystemServices services;
    services.fake.separator = ",";
    auto first = std::make_shared<FakeTable>();
    first->columns = {{"Entero", ColumnType::WholeNumber},
                      {"Decimal", ColumnType::Decimal},
                      {"NombreDeDoce", ColumnType::Text},
                      {"Extra", 9},
                      {"Fecha", ColumnType::Date}};
    first->rings = {square(-61, -36, 0.01), square(-61.1, -36, 0.01), square(-61.2, -36, 0.01)};
    const double day = Vb::DateSerial(2011, 9, 6);
    first->rows = {
        {2.5, 1.23456, std::string("abc"), std::string("x"), DateCell{day}},
        {3.5f, std::string("2,5"), std::int32_t(7), std::string("x"), DateCell{day + 1}},
        // A whole number beyond 16 bits and a text that is no date leave the
        // previous row's text; a text that is no number stays as it is.
        {std::int32_t(40000), std::string("n/a"), 1.5, std::string("x"), std::string("")},
    };
    auto withoutTable = std::make_shared<FakeShapes>();
    withoutTable->rings = {square(-62, -36, 0.01)};

    const fs::path dir = TestEnvironment::makeTempFolder("shp-columns");
    const std::string base = (dir / "cols").string();
    ASSERT_TRUE(shpExport::exportPolygons({first, withoutTable}, base));
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base));

    const TableRead table = readTable(base);
    const FieldRead fields[] = {
        {"Entero", 'N', 6, 0}, {"Decimal", 'N', 15, 3}, {"NombreDeDo", 'C', 10, 0}, {"Fecha", 'D', 8, 0}};
    ASSERT_EQ(table.fields.size(), std::size(fields));
    for (std::size_t f = 0; f < std::size(fields); ++f) {
        EXPECT_EQ(table.fields[f].name, fields[f].name) << f;
        EXPECT_EQ(table.fields[f].type, fields[f].type) << f;
        EXPECT_EQ(table.fields[f].width, fields[f].width) << f;
    }
    // Whole numbers round halves to even; a number in a text field keeps the
    // locale's comma when it is shorter than the field; the graphic without a
    // table is left out.
    const std::vector<std::vector<std::string>> rows = {
        {"2", "1.235", "abc", "20110906"},
        {"4", "2.500", "7", "20110907"},
        {"4", "", "1,5", "20110907"},
    };
    EXPECT_EQ(table.rows, rows);
    int type = 0;
    double minB[4], maxB[4];
    EXPECT_EQ(readShapes(base, type, minB, maxB).size(), 3u);
    // The file box covers the shapes written, not the graphic that was left out.
    EXPECT_EQ(minB[0], -61.2);
}

TEST(ShpExportTest, LengthsAndOffsetsAreInSixteenBitWords)
{
    auto g = std::make_shared<FakeShapes>();
    g->rings = {square(-58.5, -34.5, 0.25, 5)};
    const fs::path dir = TestEnvironment::makeTempFolder("shp-bytes");
    const std::string base = (dir / "one").string();
    ASSERT_TRUE(shpExport::exportPolygons({g}, base));
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 1));

    const std::string shp = readBytes(base + ".shp");
    const std::string shx = readBytes(base + ".shx");
    // The five points of the ring and the first again, which closes it.
    ASSERT_EQ(shp.size(), 252u);
    ASSERT_EQ(shx.size(), 108u);
    for (const std::string* f : {&shp, &shx}) {
        EXPECT_EQ(big32(*f, 0), 9994);
        for (std::size_t i = 4; i < 24; ++i)
            EXPECT_EQ(f->at(i), '\0') << i;
        EXPECT_EQ(little32(*f, 28), 1000);
        EXPECT_EQ(little32(*f, 32), 5);
        EXPECT_EQ(littleDouble(*f, 36), -58.5);
        EXPECT_EQ(littleDouble(*f, 44), -34.625);
        EXPECT_EQ(littleDouble(*f, 52), -58.25);
        EXPECT_EQ(littleDouble(*f, 60), -34.25);
        for (std::size_t i = 68; i < 100; ++i)
            EXPECT_EQ(f->at(i), '\0') << i;
    }
    EXPECT_EQ(big32(shp, 24), 126);
    EXPECT_EQ(big32(shx, 24), 54);
    EXPECT_EQ(big32(shp, 100), 1);  // record number
    EXPECT_EQ(big32(shp, 104), 72); // content length
    EXPECT_EQ(little32(shp, 108), 5);
    EXPECT_EQ(littleDouble(shp, 112), -58.5); // the record's box is exactly its points'
    EXPECT_EQ(littleDouble(shp, 120), -34.625);
    EXPECT_EQ(littleDouble(shp, 128), -58.25);
    EXPECT_EQ(littleDouble(shp, 136), -34.25);
    EXPECT_EQ(little32(shp, 144), 1); // parts
    EXPECT_EQ(little32(shp, 148), 6); // points
    EXPECT_EQ(little32(shp, 152), 0); // the one part starts at point 0
    EXPECT_EQ(littleDouble(shp, 156), -58.5);
    EXPECT_EQ(littleDouble(shp, 164), -34.5);
    EXPECT_EQ(littleDouble(shp, 156 + 5 * 16), -58.5);
    EXPECT_EQ(littleDouble(shp, 164 + 5 * 16), -34.5);
    EXPECT_EQ(big32(shx, 100), 50);
    EXPECT_EQ(big32(shx, 104), 72);
}

TEST(ShpExportTest, ManyShapesGoOutWholeAcrossTheWriteBlocks)
{
    ScopedFakeSystemServices services;
    services.fake.separator = ",";
    // More records than the shapes, the index and the table each take in one
    // block on their way to the disk.
    constexpr int Count = 40000;
    auto g = std::make_shared<FakeTable>();
    g->columns = {{"Dosis", ColumnType::Decimal}, {"Lote", ColumnType::Text}, {"Pasada", ColumnType::WholeNumber}};
    const auto dose = [](int i) { return i * 0.001 + 0.0002 - 20; };
    for (int i = 0; i < Count; ++i) {
        g->rings.push_back(square(-60 + i * 0.0001, -35 + i * 0.00002, 0.00005));
        g->rows.push_back({dose(i), std::string("L") + std::to_string(i % 997), std::int32_t(i % 30000)});
    }
    const fs::path dir = TestEnvironment::makeTempFolder("shp-many");
    const std::string base = (dir / "many").string();
    ASSERT_TRUE(shpExport::exportPolygons({g}, base));
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, Count));

    EXPECT_GT(fs::file_size(base + ".shx"), 1u << 18);
    int type = 0;
    double minB[4], maxB[4];
    const std::vector<ShapeRead> shapes = readShapes(base, type, minB, maxB);
    ASSERT_EQ(shapes.size(), std::size_t(Count));
    const TableRead table = readTable(base);
    ASSERT_EQ(table.rows.size(), std::size_t(Count));
    for (int i = 0; i < Count; ++i) {
        std::vector<GeoPoint> ring = g->rings[static_cast<std::size_t>(i)];
        ring.push_back(ring.front());
        ASSERT_EQ(shapes[static_cast<std::size_t>(i)].vertices, ring) << i;
        char number[32];
        const ScopedClassicNumbers classic;
        std::snprintf(number, sizeof number, "%.3f", dose(i));
        const std::vector<std::string> row = {number, "L" + std::to_string(i % 997), std::to_string(i % 30000)};
        ASSERT_EQ(table.rows[static_cast<std::size_t>(i)], row) << i;
    }
}

// A failed export hands back the member of the set it failed on and why.
TEST(ShpExportTest, FailedExportLeavesNoFilesAndSaysWhy)
{
    auto g = std::make_shared<FakeShapes>();
    g->rings = {square(-58, -34, 0.01)};
    g->pts = {{-58, -34}};
    auto notANumber = std::make_shared<FakeShapes>();
    notANumber->rings = {square(-58, -34, 0.01)};
    notANumber->rings[0][1].lon = std::numeric_limits<double>::quiet_NaN();
    notANumber->pts = {{-58, std::numeric_limits<double>::infinity()}};
    auto broken = std::make_shared<FakeShapes>();
    broken->rings = {square(-58, -34, 0.01)};
    broken->throwAtRing = 0;
    const fs::path dir = TestEnvironment::makeTempFolder("shp-missing");
    const std::string gone = (dir / "no-such-folder" / "x").string();
    const std::string here = (dir / "x").string();
    struct Case {
        const char* what;
        std::vector<GphPtr> objects;
        std::string base;
        std::error_code reason;
    };
    const Case cases[] = {
        {"no such folder", {g}, gone, std::make_error_code(std::errc::no_such_file_or_directory)},
        {"nothing to export", {}, here, ExportError::NoPoints},
        {"a coordinate that is no number", {notANumber}, here, ExportError::NotANumber},
        {"a graphic that fails", {broken}, here, ExportError::BadValue},
    };
    for (const Case& c : cases) {
        for (const bool points : {false, true}) {
            // Points are read without the rings: the failing ring fails polygons only.
            if (points && c.objects == std::vector<GphPtr>{broken})
                continue;
            ExportFailure failure;
            const bool written = points ? shpExport::exportPoints(c.objects, c.base, &failure)
                                        : shpExport::exportPolygons(c.objects, c.base, &failure);
            EXPECT_FALSE(written) << c.what << points;
            EXPECT_EQ(failure.file, c.base + ".shp") << c.what << points;
            EXPECT_EQ(failure.reason, c.reason) << c.what << points;
        }
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(ShpExportTest, FailureMidwayKeepsTheEarlierSet)
{
    auto good = std::make_shared<FakeShapes>();
    good->rings = {square(-58, -34, 0.01)};
    const fs::path dir = TestEnvironment::makeTempFolder("shp-midway");
    const std::string base = (dir / "set").string();
    ASSERT_TRUE(shpExport::exportPolygons({good}, base));
    const std::string shp = readBytes(base + ".shp");
    const std::string shx = readBytes(base + ".shx");
    const std::string dbf = readBytes(base + ".dbf");

    auto broken = std::make_shared<FakeShapes>();
    broken->rings = {square(-59, -35, 0.01), square(-59.1, -35, 0.01), square(-59.2, -35, 0.01)};
    broken->throwAtRing = 1;
    EXPECT_FALSE(shpExport::exportPolygons({broken}, base));

    EXPECT_EQ(readBytes(base + ".shp"), shp);
    EXPECT_EQ(readBytes(base + ".shx"), shx);
    EXPECT_EQ(readBytes(base + ".dbf"), dbf);
    EXPECT_EQ(fileCount(dir), 3u);
}

TEST(ShpExportTest, ASetThatCannotBeWrittenWholeKeepsTheOldSetWhole)
{
    struct Case {
        const char* what;
        bool dbfBlocked;         // a folder stands where the table goes
        std::uint64_t fileLimit; // the disk is full past this size
    };
    const Case cases[] = {
        {"table blocked", true, UINT64_MAX},
        // The old set is small; the new one does not fit.
        {"full disk", false, 400},
    };
    auto small = std::make_shared<FakeShapes>();
    small->rings = {square(-58, -34, 0.01)};
    auto large = std::make_shared<FakeShapes>();
    for (int i = 0; i < 20; ++i)
        large->rings.push_back(square(-59 - i * 0.1, -35, 0.01));
    for (const Case& c : cases) {
        const fs::path dir = TestEnvironment::makeTempFolder(std::string("shp-whole-") + c.what);
        const std::string base = (dir / "set").string();
        ASSERT_TRUE(shpExport::exportPolygons({small}, base)) << c.what;
        const std::string shp = readBytes(base + ".shp");
        const std::string shx = readBytes(base + ".shx");
        std::vector<std::string> names = {"set.dbf", "set.shp", "set.shx"};
        if (c.dbfBlocked) {
            fs::remove(base + ".dbf");
            TestEnvironment::writeFile(base + ".dbf/inside.txt", "kept");
        }
        const std::string dbf = c.dbfBlocked ? std::string() : readBytes(base + ".dbf");

        // The table's own name when a folder stands in its place; on a full
        // disk, the first member that outgrew the limit.
        const int result = FileSizeLimit::runLimited(c.fileLimit, [&] {
            ExportFailure failure;
            if (shpExport::exportPolygons({large}, base, &failure))
                return 1;
            const bool named = c.dbfBlocked ? failure.file == base + ".dbf" && failure.reason == std::errc::is_a_directory
                                            : failure.file.rfind(base + ".", 0) == 0 &&
                                                  failure.reason == std::errc::file_too_large;
            return named ? 0 : 2;
        });
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(readBytes(base + ".shp"), shp) << c.what;
        EXPECT_EQ(readBytes(base + ".shx"), shx) << c.what;
        if (c.dbfBlocked) {
            EXPECT_EQ(readBytes(base + ".dbf/inside.txt"), "kept");
        } else {
            EXPECT_EQ(readBytes(base + ".dbf"), dbf) << c.what;
        }
        EXPECT_EQ(FileSizeLimit::namesIn(dir.string()), names) << c.what;
    }
}

TEST(ShpExportTest, TypeNameComesFromTheHeader)
{
    auto g = std::make_shared<FakeShapes>();
    g->rings = {square(-58, -34, 0.01)};
    g->pts = {{-58, -34}};
    const fs::path dir = TestEnvironment::makeTempFolder("shp-type");
    ASSERT_TRUE(shpExport::exportPolygons({g}, (dir / "poly").string()));
    ASSERT_TRUE(shpExport::exportPoints({g}, (dir / "pts").string()));
    EXPECT_EQ(shpExport::shpTypeName((dir / "poly.shp").string()), "Poligonos");
    EXPECT_EQ(shpExport::shpTypeName((dir / "pts.shp").string()), "Puntos");

    auto header = [](std::int32_t code, std::int32_t type) {
        std::string h(36, '\0');
        for (int i = 0; i < 4; ++i) {
            h[static_cast<std::size_t>(3 - i)] = static_cast<char>((code >> (8 * i)) & 0xFF);
            h[static_cast<std::size_t>(32 + i)] = static_cast<char>((type >> (8 * i)) & 0xFF);
        }
        return h;
    };
    struct Case { std::string bytes; const char* name; };
    const Case cases[] = {{header(9994, 3), "Lineas"},
                          {header(9994, 8), ""},
                          {header(9995, 5), ""},
                          {header(9994, 5).substr(0, 35), ""}};
    int n = 0;
    for (const Case& c : cases) {
        const fs::path p = dir / ("h" + std::to_string(n++) + ".shp");
        TestEnvironment::writeFile(p, c.bytes);
        EXPECT_EQ(shpExport::shpTypeName(p.string()), c.name) << n;
    }
    EXPECT_EQ(shpExport::shpTypeName((dir / "missing.shp").string()), "");
}

TEST(ShpExportTest, BaseNameLosesOnlyATrailingExtension)
{
    struct Case {
        const char* chosen;
        const char* extension;
        const char* base;
    };
    const Case cases[] = {
        {"/out/campo.shp", ".shp", "/out/campo"}, {"/out/campo.SHP", ".shp", "/out/campo"},
        {"/out/abc", ".shp", "/out/abc"},         {"/out/campo.dbf", ".shp", "/out/campo.dbf"},
        {"a.shp.txt", ".shp", "a.shp.txt"},       {"ab", ".shp", "ab"},
        {".shp", ".shp", ""},                     {"/logs/vuelo.Skv", ".skv", "/logs/vuelo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shpExport::baseNameOf(c.chosen, c.extension), c.base) << c.chosen;
}

TEST(ShpExportTest, SwapLongReversesTheBytes)
{
    struct Case { std::int32_t in, out; };
    const Case cases[] = {{0x01020304, 0x04030201}, {9994, 0x0A270000}, {-1, -1}, {0x000000FF, -16777216}};
    for (const Case& c : cases) {
        EXPECT_EQ(shpExport::swapLong(c.in), c.out) << c.in;
        EXPECT_EQ(shpExport::swapLong(c.out), c.in) << c.in;
    }
}

} // namespace
