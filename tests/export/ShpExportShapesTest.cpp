// The shapes of the polygon export: one record per applied piece of a track,
// rings closed and turning clockwise, and every shape sound to a reader that
// checks geometry, for tracks, jobs, grids and boundaries.

#include "ShpExportFixture.h"

namespace {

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
    const FieldRead fields[] = {{"D_Real1", 'N', 15, 3}, {"D_Espec1", 'N', 15, 3},   {"Velocidad", 'N', 15, 3},
                                {"Alarmas", 'N', 15, 3}, {"AnchoLabor", 'N', 15, 3}, {"Hora", 'C', 10, 0},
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
        // The grid's name keeps its extension, so the set is named in full.
        int type = 0;
        double minB[4], maxB[4];
        readShapes(polygons + ".shp", type, minB, maxB);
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
    auto undated = sampleTrack(false);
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
        track->setSpeed(k, notNumbers[k]);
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

} // namespace
