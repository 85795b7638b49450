// The shapefile export: the table beside the shapes, point exports, the
// bytes of the files, and exports that fail.

#include "ShpExportFixture.h"

namespace {

// A job of the kinds of records and values a season holds: four-channel and
// one-channel console tracks, dated and undated, unapplied stretches, speeds
// at halves of the last place, negative, huge and no number, and a graphic of
// its own table with texts, empty cells and numbers as texts.
std::vector<GphPtr> variedJob()
{
    std::vector<GphPtr> job;
    const float speeds[] = {
        10.0005f, -3.25f,    0.0f, 12.3456789f, 1e10f, 1e12f, 3e38f, -7.0f, std::numeric_limits<float>::quiet_NaN(),
        0.00049f, 99999.99f, 5.5f};
    // The first channel is zero at k = 1, 2, 6 and 9, and the two ends of the 32-bit range stand
    // side by side at k = 3 and 4. The lowest value is written as a subtraction because 2147483648
    // does not fit an int, so its negation would be of a wider type and narrow inside the braces.
    const std::int32_t rates[] = {100, 0, 0, 2147483647, -2147483647 - 1, 130, 0, 12, 1, 0, 7, 65};
    // The four-channel track goes in first, and the order counts: the first graphic gives an
    // export its columns, and ShortRowsGiveTheBytesOfThePlainRows takes front() for its check of
    // the speeds.
    for (int channels : {4, 1}) {
        auto track = std::make_shared<GphTrack>();
        for (int k = 0; k < 12; ++k) {
            auto r = std::make_shared<TrackDataRPT>();
            std::vector<std::int32_t> applied, specified;
            for (int c = 0; c < channels; ++c) {
                // Later channels take the rates of later records, divided by the channel's number,
                // so the channels of one record differ: at k = 2 the second channel gets rates[3]
                // / 2 = 1073741823 while the first gets 0.
                applied.push_back(c == 0 ? rates[k] : rates[(k + c) % 12] / (c + 1));
                specified.push_back(110 * (c + 1) - k);
            }
            r->setCaudal(applied);
            r->setDosis(specified);
            r->velocidad = speeds[k];
            // Runs from -100 at k = 0 to 307 at k = 11 and is negative for the first three
            // records, so the column holds both signs.
            r->Alarmas = k * 37 - 100;
            // The width is 28 at k = 0, 4 and 8 and 12.5 elsewhere, so it changes along the track.
            r->setTrocha(k % 4 ? 12.5f : 28.0f);
            r->t_hora = static_cast<std::uint8_t>(k);
            r->t_minutos = static_cast<std::uint8_t>(5 * k);
            r->t_segundos = 59;
            // Year, month and day all move with k, from 2011-01-01 to 2022-12-23. The day is odd
            // and at most 23, so each date exists in its month.
            r->t_anio = static_cast<std::int16_t>(2011 + k);
            r->t_mes = static_cast<std::uint8_t>(1 + k);
            r->t_dia = static_cast<std::uint8_t>(2 * k + 1);
            // The four-channel track is dated throughout; the one-channel track has no date at k =
            // 0, 3, 6 and 9, so blank and filled dates alternate within one graphic.
            r->tiene_fecha = channels == 4 || k % 3 != 0;
            // Even records step north of -34 and odd ones south, further each time: k = 1 is at
            // -34.0003 and k = 2 at -33.9994. The track is a widening zigzag, not a straight line.
            track->addPoint(-58.0 + 0.0011 * k, -34.0 - 0.0003 * k * (k % 2 ? 1 : -1), r);
        }
        job.push_back(track);
    }
    return job;
}

// A graphic with its own table whose cells often do not match the type of their column, so that
// conversions between numbers, texts, dates and empty cells are exercised, as well as the plain
// cases.
std::shared_ptr<FakeTable> variedTable()
{
    auto t = std::make_shared<FakeTable>();
    t->columns = {{"Dosis", ColumnType::Decimal},
                  {"Cuenta", ColumnType::WholeNumber},
                  {"Nombre", ColumnType::Text},
                  {"Dia", ColumnType::Date}};
    // Each row tries other conversions: a text with a comma, which reads as a number or not
    // depending on the separator in force; a date with a time of day (.75); day numbers far out on
    // both sides; a whole number just past the 16-bit end (-32768.4); and a tiny negative that
    // rounds to zero at three decimals.
    const std::vector<std::vector<Cell>> rows = {
        {Cell(1.0005), Cell(std::int32_t(12)), Cell(std::string("Lote 1")), Cell(DateCell{40792})},
        {Cell(std::string("2,5")), Cell(2.5), Cell(std::string("Ñandú, sur")), Cell()},
        {Cell(), Cell(std::string("7")), Cell(std::string("a,b,c,d,e,f,g")), Cell(DateCell{-700000})},
        {Cell(DateCell{40792.75}), Cell(40000.0), Cell(std::int32_t(-5)), Cell(2.0)},
        {Cell(std::string("no")), Cell(-32768.4), Cell(std::string("")), Cell(DateCell{3000000})},
        {Cell(-1e-9), Cell(std::int32_t(0)), Cell(12.5f), Cell(std::string("x"))},
    };
    // Each row needs a ring and a point of its own, since the same table is exported both as
    // polygons and as points. The squares are 0.005 wide at steps of 0.01, so neighbours do not
    // touch.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        t->rings.push_back(square(-58.1 + 0.01 * static_cast<double>(k), -34.2, 0.005));
        t->pts.push_back({-58.1 + 0.01 * static_cast<double>(k), -34.3});
    }
    t->rows = rows;
    return t;
}

::testing::AssertionResult sameSets(const std::string& a, const std::string& b)
{
    // Compares the three members byte for byte and stops at the first that differs, naming it with
    // both sizes.
    for (const char* extension : {".shp", ".shx", ".dbf"}) {
        const std::string first = readBytes(a + extension), second = readBytes(b + extension);
        // An empty first file counts as a difference too; otherwise two exports that wrote nothing
        // would pass as equal.
        if (first.empty() || first != second)
            return ::testing::AssertionFailure()
                   << extension << " differs (" << first.size() << " and " << second.size() << " bytes)";
    }
    return ::testing::AssertionSuccess();
}

// Exports the same jobs once with RowPath::Short and once with RowPath::Plain and demands
// identical files. The plain way is the reference: a change to how the short way formats a value
// shows up here as a differing .dbf.
TEST(ShpExportTest, ShortRowsGiveTheBytesOfThePlainRows)
{
    ScopedFakeSystemServices services;
    const fs::path dir = TestEnvironment::makeTempFolder("shp-short-rows");
    // The third mark is the Arabic decimal separator, which takes two bytes in UTF-8, so code that
    // treats the separator as a single char would fail on it.
    for (const char* mark : {".", ",", "\u066B"}) {
        services.fake.separator = mark;
        for (bool drawAll : {false, true}) {
            DrawAllGuard all(drawAll);
            const std::string what = std::string(mark) + (drawAll ? " all" : " applied");
            // Console tracks come first and the varied ones after them, so graphics with different
            // kinds of values share one layout, the one of the first console track.
            std::vector<GphPtr> mixed = consoleJob::job();
            for (const GphPtr& g : variedJob())
                mixed.push_back(g);
            const std::vector<std::vector<GphPtr>> jobs = {variedJob(), {variedTable()}, consoleJob::job(), mixed};
            for (std::size_t j = 0; j < jobs.size(); ++j) {
                // The names depend on j alone, so the point export and each later round write over
                // the same files. The comparison must therefore come straight after its two
                // exports.
                const std::string shortBase = (dir / ("short" + std::to_string(j))).string();
                const std::string plainBase = (dir / ("plain" + std::to_string(j))).string();
                ASSERT_TRUE(shpExport::exportPolygons(jobs[j], shortBase, nullptr, shpExport::RowPath::Short)) << what;
                ASSERT_TRUE(shpExport::exportPolygons(jobs[j], plainBase, nullptr, shpExport::RowPath::Plain)) << what;
                EXPECT_TRUE(sameSets(shortBase, plainBase)) << "polygons of job " << j << ", " << what;
                // The string_view makes this a comparison of text; comparing the two char pointers
                // would not be one.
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
    // If no field has the name, find_if returns end and the difference equals the number of
    // fields, which the assertion below catches before the index is used.
    const auto speed = static_cast<std::size_t>(std::find_if(table.fields.begin(), table.fields.end(),
                                                             [](const FieldRead& f) { return f.name == "Velocidad"; }) -
                                                table.fields.begin());
    ASSERT_LT(speed, table.fields.size());
    // 10.0005f is a little below the half; its 15 digits round up to it all the same.
    const char* speeds[] = {"10.001",          "-3.250",          "0.000",           "12.346",
                            "10000000000.000", "999999995904.00", "***************", "-7.000"};
    for (std::size_t r = 0; r < std::size(speeds); ++r)
        EXPECT_EQ(table.rows[r][speed], speeds[r]) << r;
}

TEST(ShpExportTest, TrackGoesOutAsOnePointPerRecord)
{
    // Unapplied pieces are switched off, yet four points are expected below: point exports do not
    // leave out unapplied records, and the second row shows an applied rate of 0.000.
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
        // Column 2 is the speed and column 0 the first applied rate, in the order of fields that
        // TrackGoesOutAsOnePolygonPerAppliedSegment checks.
        EXPECT_EQ(table.rows[k][2], speeds[k]) << k;
        EXPECT_EQ(table.rows[k][0], applied[k]) << k;
    }
    // Point records are 28 bytes: header 8, content 20.
    EXPECT_EQ(fs::file_size(base + ".shp"), 100u + 4 * 28);
    // An index record is 8 bytes after a header of 100: offset, then length, both big-endian and
    // in 16-bit words. The second record's offset of 64 words is byte 128, which is 100 + 28; the
    // length of 10 words is the content of 20 bytes without its record header.
    const std::string shx = readBytes(base + ".shx");
    EXPECT_EQ(big32(shx, 100 + 8), 64); // second record 14 words after the first
    EXPECT_EQ(big32(shx, 100 + 12), 10);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 4));
}

TEST(ShpExportTest, GraphicsWithoutATableGetAnIdPerShape)
{
    // With this on, the track gives its three segments, whose ids close the expected list.
    DrawAllGuard all(true);
    auto lote = std::make_shared<GphLote>();
    for (const GeoPoint& p : square(-60.0, -35.0, 0.01))
        lote->addPoint(p.lon, p.lat);
    auto rings = std::make_shared<FakeShapes>();
    // The empty ring stands in the middle on purpose: the ring after it must keep its own index 2
    // and not move up to 1.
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
    // The ring of five corners, with the first repeated to close it. It is the third shape, not
    // the fourth, because the empty ring wrote none.
    EXPECT_EQ(shapes[2].vertices.size(), 6u);
    EXPECT_EQ(minB[0], -60.2);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, 6));
}

TEST(ShpExportTest, TableColumnsFollowTheFirstGraphic)
{
    ScopedFakeSystemServices services;
    services.fake.separator = ",";
    auto first = std::make_shared<FakeTable>();
    // Two columns do not come back as given: the name of twelve letters is cut to the ten that the
    // field list below expects, and the column of type 9 gets no field, so its cells must be
    // skipped without shifting the date after it.
    first->columns = {{"Entero", ColumnType::WholeNumber},
                      {"Decimal", ColumnType::Decimal},
                      {"NombreDeDoce", ColumnType::Text},
                      {"Extra", 9},
                      {"Fecha", ColumnType::Date}};
    first->rings = {square(-61, -36, 0.01), square(-61.1, -36, 0.01), square(-61.2, -36, 0.01)};
    const double day = Vb::DateSerial(2011, 9, 6);
    // With the comma as separator the text "2,5" is the number 2.5 and becomes 2.500. In the third
    // row 40000 does not fit 16 bits, so the field still shows the 4 that came from 3.5, and the
    // empty date still shows 20110907.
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
    // This call also fills minB, so the check of the box has to come after it.
    EXPECT_EQ(readShapes(base, type, minB, maxB).size(), 3u);
    // The file box covers the shapes written, not the graphic that was left out.
    EXPECT_EQ(minB[0], -61.2);
}

// Pins the exact bytes of a one-record set. The coordinates are sums of powers of two, such as
// -58.5 and 0.25, so they are exact as doubles and can be compared without a tolerance.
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
    // Both files open with the same header apart from the length at byte 24, which is checked
    // separately below.
    for (const std::string* f : {&shp, &shx}) {
        EXPECT_EQ(big32(*f, 0), 9994);
        for (std::size_t i = 4; i < 24; ++i)
            EXPECT_EQ(f->at(i), '\0') << i;
        EXPECT_EQ(little32(*f, 28), 1000);
        EXPECT_EQ(little32(*f, 32), 5);
        EXPECT_EQ(littleDouble(*f, 36), -58.5);
        // The fifth corner lies half a side below the square, -34.5 - 0.125, so the box reaches
        // further south than the first corner.
        EXPECT_EQ(littleDouble(*f, 44), -34.625);
        EXPECT_EQ(littleDouble(*f, 52), -58.25);
        EXPECT_EQ(littleDouble(*f, 60), -34.25);
        // These bytes hold the Z and M ranges, which are zero for plain polygons.
        for (std::size_t i = 68; i < 100; ++i)
            EXPECT_EQ(f->at(i), '\0') << i;
    }
    // File lengths count words and include the header: 252 / 2 = 126 and 108 / 2 = 54.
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
    // The sixth point, 5 * 16 bytes after the first, repeats it and closes the ring.
    EXPECT_EQ(littleDouble(shp, 156 + 5 * 16), -58.5);
    EXPECT_EQ(littleDouble(shp, 164 + 5 * 16), -34.5);
    // The record starts right after the header, at byte 100, which is word 50. The length beside
    // it must equal the one in the record's own header.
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
    // The added 0.0002 keeps each value away from a half in the third decimal, so rounding cannot
    // depend on the last bit. The doses run from about -20 to 20 and pass zero without giving a
    // minus zero: i = 19999 is -0.0008 and prints -0.001, i = 20000 is 0.0002 and prints 0.000.
    const auto dose = [](int i) { return i * 0.001 + 0.0002 - 20; };
    for (int i = 0; i < Count; ++i) {
        g->rings.push_back(square(-60 + i * 0.0001, -35 + i * 0.00002, 0.00005));
        // The remainder by 30000 keeps the number within 16 bits; beyond that a whole-number field
        // would keep the previous row's text, as TableColumnsFollowTheFirstGraphic shows.
        g->rows.push_back({dose(i), std::string("L") + std::to_string(i % 997), std::int32_t(i % 30000)});
    }
    const fs::path dir = TestEnvironment::makeTempFolder("shp-many");
    const std::string base = (dir / "many").string();
    ASSERT_TRUE(shpExport::exportPolygons({g}, base));
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base, Count));

    // 100 + 40000 * 8 = 320100 bytes, above the 262144 of the limit. This guards the premise of
    // the test if Count is ever lowered.
    EXPECT_GT(fs::file_size(base + ".shx"), 1u << 18);
    int type = 0;
    double minB[4], maxB[4];
    const std::vector<ShapeRead> shapes = readShapes(base, type, minB, maxB);
    ASSERT_EQ(shapes.size(), std::size_t(Count));
    const TableRead table = readTable(base);
    ASSERT_EQ(table.rows.size(), std::size_t(Count));
    for (int i = 0; i < Count; ++i) {
        // The squares come back in the order given, with the first corner repeated. ASSERT stops
        // at the first wrong record instead of reporting thousands.
        std::vector<GeoPoint> ring = g->rings[static_cast<std::size_t>(i)];
        ring.push_back(ring.front());
        ASSERT_EQ(shapes[static_cast<std::size_t>(i)].vertices, ring) << i;
        char number[32];
        // The expected text needs a decimal point whatever locale snprintf would otherwise follow;
        // the export must give the same with a comma as separator.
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
    // One bad corner among good ones is enough to fail the whole export. The point list gets an
    // infinity instead, so both kinds of non-number are covered.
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
            // Made anew for each export, so a report left by the previous one cannot satisfy the
            // checks.
            ExportFailure failure;
            const bool written = points ? shpExport::exportPoints(c.objects, c.base, &failure)
                                        : shpExport::exportPolygons(c.objects, c.base, &failure);
            EXPECT_FALSE(written) << c.what << points;
            // The .shp is the member named in each of these cases, even when there was nothing to
            // export.
            EXPECT_EQ(failure.file, c.base + ".shp") << c.what << points;
            EXPECT_EQ(failure.reason, c.reason) << c.what << points;
        }
    }
    // Checked after all the cases: neither a partial member nor a temporary file may remain, and
    // the missing folder must not have been created.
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
    // Rings count from 0, so the first is read without trouble and the failure comes when the
    // export is already under way.
    broken->throwAtRing = 1;
    EXPECT_FALSE(shpExport::exportPolygons({broken}, base));

    EXPECT_EQ(readBytes(base + ".shp"), shp);
    EXPECT_EQ(readBytes(base + ".shx"), shx);
    EXPECT_EQ(readBytes(base + ".dbf"), dbf);
    // Just the three members: the failed attempt leaves no temporary file beside them.
    EXPECT_EQ(fileCount(dir), 3u);
}

TEST(ShpExportTest, ASetThatCannotBeWrittenWholeKeepsTheOldSetWhole)
{
    struct Case {
        const char* what;
        bool dbfBlocked;         // a folder stands where the table goes
        std::uint64_t fileLimit; // the disk is full past this size
    };
    // The old .shp has 100 + 136 = 236 bytes and fits in 400; the new one, with twenty squares of
    // 136 bytes a record, needs 2820 and does not.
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
            // The folder takes the table's exact name and holds a file, so a rename cannot replace
            // it. The list of names stays the same, since the folder counts as set.dbf.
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
            const bool named =
                c.dbfBlocked ? failure.file == base + ".dbf" && failure.reason == std::errc::is_a_directory
                             : failure.file.rfind(base + ".", 0) == 0 && failure.reason == std::errc::file_too_large;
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
        // The old names and no others: members of the new set that were already written under
        // temporary names must be gone too.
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

    // Builds the smallest header that can be recognised, 36 bytes: the file code big-endian at 0
    // and the shape type little-endian at 32. For 9994, which is 0x270A, byte 3 is 0x0A and byte 2
    // is 0x27.
    auto header = [](std::int32_t code, std::int32_t type) {
        std::string h(36, '\0');
        for (int i = 0; i < 4; ++i) {
            h[static_cast<std::size_t>(3 - i)] = static_cast<char>((code >> (8 * i)) & 0xFF);
            h[32 + static_cast<std::size_t>(i)] = static_cast<char>((type >> (8 * i)) & 0xFF);
        }
        return h;
    };
    struct Case {
        std::string bytes;
        const char* name;
    };
    // A known type, a type without a name here, a wrong file code, and a header one byte too short
    // to hold the whole type. The last three give an empty name, not an error.
    const Case cases[] = {
        {header(9994, 3), "Lineas"}, {header(9994, 8), ""}, {header(9995, 5), ""}, {header(9994, 5).substr(0, 35), ""}};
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
    // The extension is matched without regard to case and just at the end. Another extension
    // stays, a name shorter than the extension is left whole, and a name that is nothing but the
    // extension becomes empty.
    const Case cases[] = {
        {"/out/campo.shp", ".shp", "/out/campo"},
        {"/out/campo.SHP", ".shp", "/out/campo"},
        {"/out/abc", ".shp", "/out/abc"},
        {"/out/campo.dbf", ".shp", "/out/campo.dbf"},
        {"a.shp.txt", ".shp", "a.shp.txt"},
        {"ab", ".shp", "ab"},
        {".shp", ".shp", ""},
        {"/logs/vuelo.Skv", ".skv", "/logs/vuelo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shpExport::baseNameOf(c.chosen, c.extension), c.base) << c.chosen;
}

TEST(ShpExportTest, SwapLongReversesTheBytes)
{
    struct Case {
        std::int32_t in, out;
    };
    // 9994 is 0x0000270A and turns into 0x0A270000. The last case moves 0xFF into the top byte,
    // which makes the signed result negative: 0xFF000000 is -16777216.
    const Case cases[] = {{0x01020304, 0x04030201}, {9994, 0x0A270000}, {-1, -1}, {0x000000FF, -16777216}};
    for (const Case& c : cases) {
        EXPECT_EQ(shpExport::swapLong(c.in), c.out) << c.in;
        // Swapping twice gives the first value back, so the same function serves for reading and
        // for writing big-endian numbers.
        EXPECT_EQ(shpExport::swapLong(c.out), c.in) << c.in;
    }
}

} // namespace
