/*
 * Checks, through shapefiles written to temporary folders, how a GphPresc map loads polygon
 * records and their dose columns, finds the polygon under a point, measures areas, colours
 * polygons by dose and refuses damaged files. A test writes records with ShapefileFixture, loads
 * them and reads the map back; the dose tests then choose a column, which fills the polygons'
 * values and builds the colour scale. The fixture class holds what is observed from outside the
 * map: canvas calls, progress steps and fake system services, whose decimal separator is set
 * before a load. Steps and calls pile up during a test, so tests of a later stage clear them
 * first. The last test reads its files a second time with ShapefileReader and compares the map
 * with that.
 */
#include "prescription/GphPresc.h"
#include "prescription/ShapefileReader.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/numbers/SetList.h"
#include "model/numbers/Vb.h"

#include "FakeSystemServices.h"
#include "MapViewSetup.h"
#include "RecordingCanvas.h"
#include "ScriptedMessageSink.h"
#include "ShapefileFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

namespace {

using ShapefileFixture::Field;
using ShapefileFixture::Record;
using ShapefileFixture::square;

// The order matters twice: the values of a record are listed in it, and the map numbers its
// columns from 1 along it, so DOSIS is column 1 and TASA column 5. Inserting a field shifts the
// column numbers used in the tests.
const std::vector<Field> kFields = {{"DOSIS", FTDouble, 12, 2},
                                    {"LOTE", FTString, 10, 0},
                                    {"NOMBRE", FTString, 10, 0},
                                    {"VACIO", FTDouble, 12, 2},
                                    {"TASA", FTString, 10, 0}};

// Near the equator, so that areas are plain squares of 111.32 m per 0.001 degree:
//  0 A: a 0.004 square with a 0.002 hole in its middle, dose 100;
//  1 B: a 0.003 square over A's north-east corner, dose 80;
//  2 C: three separate 0.001 squares in one record, dose 120;
//  3 D: a record without a shape, whose blank dose is never read while loading.
std::vector<Record> fieldRecords()
{
    return {
        {{square(0.001, 0.001, 0.004), square(0.002, 0.002, 0.002, false)}, {"100", "7", "Norte", "1", "2,5"}},
        {{square(0.004, 0.004, 0.003)}, {"80", "8", "Sur", "", "3"}},
        {{square(0.010, 0.001, 0.001), square(0.012, 0.001, 0.001), square(0.014, 0.001, 0.001)},
         {"120", "9", "Este", "2", "4,5"}},
        {{}, {"", "9", "Oeste", "3", "1"}},
    };
}

// The canvas comes from the base class, which is given the pen colour that the drawing test
// expects to find in the recorded calls.
class GphPrescTest : public RecordingMapTest {
protected:
    GphPrescTest() : RecordingMapTest({{&DrawingSettings::mapForecolor, "4210752"}}, 2000) {}

    // Returns the path without an extension, because one shapefile is several files beside each
    // other; callers add ".shp" or ".dbf" with ShapefileFixture::path.
    std::filesystem::path writeField(const std::string& hint, const std::vector<Record>& records = fieldRecords())
    {
        // The hint names the temporary folder, while the file itself is called "campo" for each
        // test, which is why the tests expect the FileName "campo.shp".
        auto base = TestEnvironment::makeTempFolder(hint) / "campo";
        ShapefileFixture::write(base, kFields, records);
        return base;
    }

    // A map of the field with every progress step it raised while loading.
    std::shared_ptr<GphPresc> loadField(const std::string& hint)
    {
        auto map = std::make_shared<GphPresc>();
        // Set before the load, or its steps would be missed. The callback stays on the map
        // afterwards, so choosing a column adds to the same vector, and it captures the fixture,
        // which must outlive the map's use.
        map->progress = [this](int p) { steps.push_back(p); };
        map->loadFromFile(ShapefileFixture::path(writeField(hint), ".shp"));
        return map;
    }

    // Class indexes shift when the scale is rebuilt, so tests look the class up by dose at the
    // moment they need it.
    static int classOf(const GphPresc& map, double dose) { return map.escalaColor()->getClassIndexByValue(dose); }

    ScopedFakeSystemServices services;
    std::vector<int> steps;
};

TEST_F(GphPrescTest, loadsEveryRecordAsAPolygonWithItsRingsAndHoles)
{
    auto map = loadField("presc-load");

    EXPECT_EQ(map->FileName, "campo.shp");
    ASSERT_TRUE(map->dosisNames.has_value());
    EXPECT_EQ(*map->dosisNames, (std::vector<std::string>{"DOSIS", "LOTE", "NOMBRE", "VACIO", "TASA"}));
    ASSERT_EQ(map->count(), 4);
    EXPECT_EQ(map->polygon(0)->ringCount(), 2);
    EXPECT_FALSE(map->polygon(0)->ring(0)->isHole);
    EXPECT_TRUE(map->polygon(0)->ring(1)->isHole);
    EXPECT_EQ(map->polygon(2)->ringCount(), 3);
    EXPECT_EQ(map->polygon(3)->ringCount(), 0);
    for (long k = 0; k < map->count(); ++k) {
        EXPECT_EQ(map->polygon(k)->value, 0) << k;
        EXPECT_EQ(map->polygon(k)->color, 0) << k;
    }
    // The west edge comes from A, the east edge from C's third square (0.014 + 0.001) and the
    // north edge from B (0.004 + 0.003). D has no vertices and leaves the box as it is.
    const auto box = map->bound();
    EXPECT_DOUBLE_EQ(box->XMin, 0.001);
    EXPECT_DOUBLE_EQ(box->XMax, 0.015);
    EXPECT_DOUBLE_EQ(box->YMax, 0.007);
    // No column is chosen by loading; until one is, the index is -1 and the polygons keep value
    // and colour 0.
    EXPECT_EQ(map->columnaDosis(), -1);

    // 0, then every record of four, then 100 again; the event loop runs at
    // the start and the end, and every 256 records between.
    EXPECT_EQ(steps, (std::vector<int>{0, 25, 50, 75, 100, 100}));
    EXPECT_EQ(services.fake.yields, 2);
}

TEST_F(GphPrescTest, aColumnIsNumericOnlyWhenEveryValueReadFromItIsANumber)
{
    struct Case {
        const char* separator;
        int column;
        bool numeric;
        std::vector<double> values;
    };
    // The expected sets are sorted, with repeats merged, and start with a 0 that no value read
    // supplies: DOSIS holds 100, 80 and 120 and gives 0, 80, 100, 120. A column refused as not
    // numeric gives an empty set, without even the 0.
    const Case cases[] = {
        {".", 1, true, {0, 80, 100, 120}}, // D's blank is never read: it has no rings
        {".", 2, true, {0, 7, 8, 9}},      // numbers written as text
        {".", 3, false, {}},               // names
        {".", 4, false, {}},               // one blank value
        {".", 5, false, {}},               // "2,5" is no number with a decimal point
        {",", 5, true, {0, 2.5, 3, 4.5}},  // but is one with a decimal comma
    };
    for (const Case& c : cases) {
        // The map is loaded anew for each case after the separator is set, so that its texts are
        // read under that decimal mark.
        services.fake.separator = c.separator;
        auto map = loadField("presc-numeric");
        EXPECT_EQ(map->columnaNumeric(c.column), c.numeric) << c.column << " " << c.separator;
        EXPECT_EQ(map->dosisCollection(c.column), c.values) << c.column << " " << c.separator;
    }
}

// Doses kept as text, as a GIS program writes them with "." in any locale, or
// as a user typed them with a comma.
TEST_F(GphPrescTest, dosesWrittenAsTextWithAPointAreTheSameInEveryLocale)
{
    const std::vector<Field> fields = {{"PUNTO", FTString, 10, 0}, {"COMA", FTString, 10, 0}};
    // The second PUNTO value starts with a blank, which must not stop it from being read as a
    // number.
    const std::vector<Record> records = {
        {{square(0.001, 0.001, 0.001)}, {"12.5", "12,5"}},
        {{square(0.003, 0.001, 0.001)}, {" 0.75", "0,75"}},
        {{square(0.005, 0.001, 0.001)}, {"80", "80"}},
    };
    const auto base = TestEnvironment::makeTempFolder("presc-text-doses") / "texto";
    ShapefileFixture::write(base, fields, records);
    for (const char* separator : {".", ","}) {
        SCOPED_TRACE(separator);
        services.fake.separator = separator;
        auto map = std::make_shared<GphPresc>();
        map->loadFromFile(ShapefileFixture::path(base, ".shp"));
        ASSERT_EQ(map->count(), 3);
        EXPECT_TRUE(map->columnaNumeric(1));
        // The comma is a decimal mark only where it is the user's.
        EXPECT_EQ(map->columnaNumeric(2), std::string_view(separator) == ",");
        map->columnaDosis(1);
        ASSERT_EQ(map->columnaDosis(), 1);
        // These three doses are exact in binary, in single as in double precision, so they can be
        // compared without a tolerance.
        const double doses[] = {12.5, 0.75, 80};
        for (long k = 0; k < 3; ++k)
            EXPECT_EQ(map->polygon(k)->value, doses[k]) << k;
    }
}

TEST_F(GphPrescTest, choosingTheDoseColumnGivesEveryPolygonItsDoseAndColour)
{
    auto map = loadField("presc-column");
    // The load has already left its own steps in the vector; only those of choosing the column are
    // to be compared below.
    steps.clear();
    canvas.calls.clear();

    map->columnaDosis(1);

    EXPECT_EQ(map->columnaDosis(), 1);
    const auto scale = map->escalaColor();
    ASSERT_EQ(scale->count(), 4); // 0, 80, 100, 120
    // In record order, not in the order of the scale. D's blank dose becomes 0, and so it takes
    // the colour of the class at 0.
    const double doses[] = {100, 80, 120, 0};
    for (long k = 0; k < 4; ++k) {
        EXPECT_EQ(map->polygon(k)->value, doses[k]) << k;
        EXPECT_EQ(map->polygon(k)->color, scale->getClass(classOf(*map, doses[k]))->color) << k;
    }
    EXPECT_NE(map->polygon(0)->color, map->polygon(1)->color);
    // Here 0 comes twice and 100 once, whereas the load of the same four records gives 0 once and
    // 100 twice.
    EXPECT_EQ(steps, (std::vector<int>{0, 0, 25, 50, 75, 100}));

    // The new scale redrew the map at once, in the map's pen, and showed it.
    const auto drawn = canvas.callsOf("polyPolygon");
    ASSERT_EQ(drawn.size(), 3u); // D has nothing to draw
    EXPECT_EQ(drawn[0].foreColor, 4210752);
    // The refresh has to come after the drawing, otherwise the screen would show the map in its
    // former colours.
    EXPECT_EQ(canvas.calls.back().op, "refresh");
    EXPECT_EQ(map->currentDosisSet()->getSet(), (std::vector<double>{0, 80, 100, 120}));
}

TEST_F(GphPrescTest, aColumnThatIsNotNumericCannotBeChosen)
{
    auto map = loadField("presc-refuse");
    steps.clear();
    // Column 3 holds names and column 4 has a blank in B; 0 and 6 lie just outside the valid
    // numbers 1 to 5.
    for (int column : {3, 4, 0, 6}) {
        map->columnaDosis(column);
        EXPECT_EQ(map->columnaDosis(), -1) << column;
    }
    // There is no current set until a column has been accepted, so code that uses it must allow
    // for null.
    EXPECT_EQ(map->currentDosisSet(), nullptr);
    EXPECT_EQ(map->escalaColor()->count(), 6); // the scale of a new map
    // A refusal happens before any work: no progress is raised and nothing is drawn.
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(GphPrescTest, pointQueriesFindThePolygonUnderThePoint)
{
    auto map = loadField("presc-hit");
    struct Case {
        const char* where;
        double x, y;
        long expected;
    };
    // A spans 0.001 to 0.005 with its hole from 0.002 to 0.004, and B spans 0.004 to 0.007, so
    // 0.0045 lies in both and the higher index wins. The point at 0.0115 lies between C's first
    // square, which ends at 0.011, and its second, which starts at 0.012: being inside the
    // record's box is not enough.
    const Case cases[] = {
        {"in A beside its hole", 0.0015, 0.0015, 0},
        {"in A's hole", 0.003, 0.003, -1},
        {"where A and B overlap: the later one", 0.0045, 0.0045, 1},
        {"in B alone", 0.006, 0.006, 1},
        {"in C's box between its rings", 0.0115, 0.0015, -1},
        {"in C's third ring", 0.0145, 0.0015, 2},
        {"on the west edge of A's box", 0.001, 0.0015, 0},
        {"off every box", 0.02, 0.02, -1},
        {"off the globe", 500, 0.0015, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map->mouseOver(c.x, c.y, 9), c.expected) << c.where;
        // Both queries must agree: mouseOver gives the index or -1, getPolygonAtPoint the polygon
        // itself or null. The -1 is turned into null here so that it is never used as an index.
        const auto polygon = map->getPolygonAtPoint(c.x, c.y);
        EXPECT_EQ(polygon, c.expected == -1 ? nullptr : map->polygon(c.expected)) << c.where;
    }
}

// The diamond through the middles of the sides of square(lon, lat, size).
std::vector<GeoPoint> diamondIn(double lon, double lat, double size)
{
    const double mid = size / 2;
    // The corners run west, south, east, north and back to west, that is counter-clockwise, the
    // turn that marks a hole in a shapefile. The first point is repeated at the end to close the
    // ring.
    return {{lon, lat + mid}, {lon + mid, lat}, {lon + size, lat + mid}, {lon + mid, lat + size}, {lon, lat + mid}};
}

TEST_F(GphPrescTest, theRolesOfARecordsRingsDecideWhichPointsFindIt)
{
    struct Point {
        double x, y;
        long expected;
    };
    // One record is loaded per case. The flags in holes follow the order of the rings, and a point
    // expects 0, the record's index, on its land and -1 elsewhere.
    struct Case {
        const char* what;
        std::vector<std::vector<GeoPoint>> rings;
        std::vector<bool> holes;
        std::vector<Point> points;
    };
    // A cross of arms 0.001 wide around (0.004, 0.004), and a diamond whose
    // corners lie in its arms and whose sides cut across its inner corners.
    const std::vector<GeoPoint> cross = {{0.0035, 0.0025}, {0.0035, 0.0035}, {0.0025, 0.0035}, {0.0025, 0.0045},
                                         {0.0035, 0.0045}, {0.0035, 0.0055}, {0.0045, 0.0055}, {0.0045, 0.0045},
                                         {0.0055, 0.0045}, {0.0055, 0.0035}, {0.0045, 0.0035}, {0.0045, 0.0025},
                                         {0.0035, 0.0025}};
    // Both rings run clockwise, so both are land. The diamond reaches 0.00125 from the centre,
    // measured as the sum of the two offsets. (0.00345, 0.00345) is 0.0011 away and lies in the
    // diamond alone, (0.004, 0.0054) is 0.0014 away and lies in the cross alone, and (0.0027,
    // 0.0027) lies in neither.
    const std::vector<GeoPoint> acrossTheCross = {
        {0.004, 0.00275}, {0.00275, 0.004}, {0.004, 0.00525}, {0.00525, 0.004}, {0.004, 0.00275}};
    // The role of a ring does not follow from its turn alone. The copy that starts at another
    // corner runs counter-clockwise and is still land, and the second copy of the hole runs
    // clockwise and is still a hole. Nor may overlapping rings cancel each other out: (0.004,
    // 0.004) lies in both overlapping squares and still finds the record.
    const Case cases[] = {
        {"two overlapping clockwise squares",
         {square(0.001, 0.001, 0.004), square(0.003, 0.003, 0.004)},
         {false, false},
         {{0.004, 0.004, 0}, {0.002, 0.002, 0}, {0.006, 0.006, 0}, {0.0065, 0.0015, -1}}},
        {"two squares sharing an edge",
         {square(0.001, 0.001, 0.002), square(0.003, 0.001, 0.002)},
         {false, false},
         {{0.002, 0.002, 0}, {0.004, 0.002, 0}}},
        {"two squares sharing a corner",
         {square(0.001, 0.001, 0.002), square(0.003, 0.003, 0.002)},
         {false, false},
         {{0.002, 0.002, 0}, {0.004, 0.004, 0}, {0.004, 0.002, -1}}},
        {"a diamond hole with its corners on the square's sides",
         {square(0.001, 0.001, 0.004), diamondIn(0.001, 0.001, 0.004)},
         {false, true},
         {{0.003, 0.003, -1}, {0.0015, 0.0015, 0}, {0.0045, 0.0045, 0}}},
        {"a hole strictly inside",
         {square(0.001, 0.001, 0.004), square(0.002, 0.002, 0.002, false)},
         {false, true},
         {{0.003, 0.003, -1}, {0.0015, 0.0015, 0}}},
        {"an island in a hole",
         {square(0.001, 0.001, 0.006), square(0.002, 0.002, 0.004, false), square(0.003, 0.003, 0.002)},
         {false, true, false},
         {{0.0025, 0.0025, -1}, {0.0015, 0.0015, 0}}},
        {"a diamond crossing a cross",
         {cross, acrossTheCross},
         {false, false},
         {{0.004, 0.004, 0}, {0.00345, 0.00345, 0}, {0.004, 0.0054, 0}, {0.0027, 0.0027, -1}}},
        // A record that repeats its ring is still land wherever the ring is.
        {"the same square twice",
         {square(0.001, 0.001, 0.004), square(0.001, 0.001, 0.004)},
         {false, false},
         {{0.003, 0.003, 0}, {0.0011, 0.0049, 0}, {0.0055, 0.003, -1}}},
        {"the same square twice, the second from another corner the other way round",
         {square(0.001, 0.001, 0.004),
          {{0.005, 0.005}, {0.001, 0.005}, {0.001, 0.001}, {0.005, 0.001}, {0.005, 0.005}}},
         {false, false},
         {{0.003, 0.003, 0}, {0.0055, 0.003, -1}}},
        {"a square and its hole, the hole given twice",
         {square(0.001, 0.001, 0.004), square(0.002, 0.002, 0.002, false), square(0.002, 0.002, 0.002)},
         {false, true, true},
         {{0.003, 0.003, -1}, {0.0015, 0.0015, 0}}},
    };
    for (const Case& c : cases) {
        GphPresc map;
        // Only the dose is given a value, since these cases ask about rings and not about the
        // table.
        map.loadFromFile(ShapefileFixture::path(writeField("presc-ring-roles", {{c.rings, {"100"}}}), ".shp"));
        ASSERT_EQ(map.count(), 1) << c.what;
        // An assertion rather than an expectation, because the loop below uses the number of flags
        // to index the map's rings.
        ASSERT_EQ(map.polygon(0)->ringCount(), static_cast<int>(c.holes.size())) << c.what;
        for (std::size_t j = 0; j < c.holes.size(); ++j)
            EXPECT_EQ(map.polygon(0)->ring(static_cast<int>(j))->isHole, c.holes[j]) << c.what << ", ring " << j + 1;
        for (const Point& p : c.points) {
            EXPECT_EQ(map.mouseOver(p.x, p.y, 0), p.expected) << c.what << " at " << p.x << " " << p.y;
            EXPECT_EQ(map.getPolygonAtPoint(p.x, p.y), p.expected == -1 ? nullptr : map.polygon(0))
                << c.what << " at " << p.x << " " << p.y;
        }
    }
}

// A record that repeats a ring covers its ground once: the same clockwise
// 100 m square twice is 1 hectare, not 2, and so are three of it; a 200 m
// square whose 100 m hole is given twice is 3 hectares, not 2. Each record
// measures and fills as the record that gives its rings once, whatever way
// its copy runs and wherever it starts.
TEST_F(GphPrescTest, aRingThatCopiesAnotherCountsOnceInTheAreaAndTheFill)
{
    // A degree counts as 111320 m here, so 100 m is about 0.0009 degree.
    const double m100 = 100 / 111320.0; // near the equator
    // Gives the same ring from the opposite corner and in the other direction. With corners a b c
    // d and the closing a, the rotation leaves the closing point out and gives c d a b, closing
    // makes it c d a b c, and reversing gives c b a d c.
    const auto turned = [](std::vector<GeoPoint> ring) {
        std::rotate(ring.begin(), ring.begin() + 2, ring.end() - 1);
        // The last point still holds the old start after the rotation; without this line the ring
        // would not close.
        ring.back() = ring.front();
        return std::vector<GeoPoint>(ring.rbegin(), ring.rend());
    };
    const auto square100 = square(0.001, 0.001, m100);
    const auto square200 = square(0.001, 0.001, 2 * m100);
    // Centred in the 200 m square, with 50 m of land on each side. It runs clockwise like the
    // square around it, so it is a hole because of where it lies and not because of its turn. The
    // area is 4 hectares less 1.
    const auto hole100 = square(0.001 + m100 / 2, 0.001 + m100 / 2, m100);
    struct Case {
        const char* what;
        std::vector<std::vector<GeoPoint>> once, repeated;
        const char* area;
    };
    const Case cases[] = {
        {"a square twice", {square100}, {square100, square100}, "Area calculada: 1 Has\r\n"},
        {"a square three times", {square100}, {square100, square100, square100}, "Area calculada: 1 Has\r\n"},
        {"a square and its copy the other way round from another corner",
         {square100},
         {square100, turned(square100)},
         "Area calculada: 1 Has\r\n"},
        {"a square whose hole is given twice",
         {square200, hole100},
         {square200, hole100, hole100},
         "Area calculada: 3 Has\r\n"},
        {"a square given twice around its hole",
         {square200, hole100},
         {square200, hole100, square200},
         "Area calculada: 3 Has\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> values = {"100", "7", "Norte", "1", "2,5"};
        auto map = std::make_shared<GphPresc>();
        map->loadFromFile(
            ShapefileFixture::path(writeField("presc-copies", {{c.once, values}, {c.repeated, values}}), ".shp"));
        ASSERT_EQ(map->count(), 2);
        const std::string info = map->getInfo(1);
        // The area is the last line of the text, so the cut leaves that line alone. If it were
        // missing, find would return npos and substr would throw, which fails the test too.
        EXPECT_EQ(info.substr(info.find("Area calculada")), c.area);
        // Both records carry the same values, so their whole texts must match and not just the
        // areas.
        EXPECT_EQ(map->getInfo(0), info);
        EXPECT_FLOAT_EQ(map->polygon(1)->Area(), map->polygon(0)->Area());

        // Drops the drawings made so far; after the two plots, drawn[0] is the record with single
        // rings and drawn[1] the one with copies.
        canvas.calls.clear();
        map->polygon(0)->plot();
        map->polygon(1)->plot();
        const auto drawn = canvas.callsOf("polyPolygon");
        ASSERT_EQ(drawn.size(), 2u);
        // The counts list the vertices ring by ring, so equality shows that the copies were left
        // out of the drawing rather than painted over.
        EXPECT_EQ(drawn[1].ringCounts, drawn[0].ringCounts);
        // The same ground: the same corners, whichever ring of the copies
        // stands for them and wherever it closes.
        auto corners = [](std::vector<CanvasPoint> points) {
            std::sort(points.begin(), points.end(), [](const CanvasPoint& a, const CanvasPoint& b) {
                return std::pair(a.x, a.y) < std::pair(b.x, b.y);
            });
            // std::unique removes only neighbours that are equal, hence the sort by x and then y
            // first. This also drops the closing point, which differs between rings that start at
            // different corners.
            points.erase(std::unique(points.begin(), points.end()), points.end());
            return points;
        };
        EXPECT_EQ(corners(drawn[1].points), corners(drawn[0].points));
    }
}

TEST_F(GphPrescTest, changingADoseInTheLegendMovesEveryPolygonOfThatDose)
{
    auto records = fieldRecords();
    // D gets a shape and B's dose, so that the class of 80 has two polygons to move.
    records[3] = {{square(0.020, 0.001, 0.001)}, {"80", "9", "Oeste", "3", "1"}};
    auto map = std::make_shared<GphPresc>();
    map->loadFromFile(ShapefileFixture::path(writeField("presc-legend", records), ".shp"));
    map->columnaDosis(1);
    ScriptedMessageSink messages; // changing a one-value class asks nothing

    // The class index is looked up while 80 is still in the scale 0, 80, 100, 120; after the
    // change the class answers to 95.
    map->escalaColor()->setClassValue(classOf(*map, 80), 95);

    EXPECT_EQ(map->polygon(1)->value, 95);
    EXPECT_EQ(map->polygon(3)->value, 95);
    EXPECT_EQ(map->polygon(0)->value, 100);
    EXPECT_EQ(map->currentDosisSet()->getSet(), (std::vector<double>{0, 95, 100, 120}));
    // The values kept for the column change along with the current set, so the old dose does not
    // come back when the column is read again.
    EXPECT_EQ(map->dosisCollection(1), (std::vector<double>{0, 95, 100, 120}));
    EXPECT_EQ(map->polygon(1)->color, map->escalaColor()->getClass(classOf(*map, 95))->color);
}

TEST_F(GphPrescTest, recalculatingCountsEveryPolygonOnceWhereTheLoadCountedEveryRing)
{
    auto map = loadField("presc-recalc");
    map->columnaDosis(1);
    // 0 once, A's 100 for both rings, B's 80, C's 120 for each of three rings.
    EXPECT_FLOAT_EQ(map->currentDosisSet()->getRealAverage(), 640.0f / 7.0f);

    // Writing the value directly leaves the set and the scale as they were; recalculateColorScale
    // brings both into line with the polygons.
    map->polygon(2)->value = 150; // the dose tool's change
    map->recalculateColorScale();

    // Five entries: the 0 that the set starts with, then one for each polygon, D's being the last
    // 0. That makes 330 / 5 = 66, however many rings a polygon has.
    EXPECT_FLOAT_EQ(map->currentDosisSet()->getRealAverage(), (0 + 100 + 80 + 150 + 0) / 5.0f);
    EXPECT_EQ(map->currentDosisSet()->getSet(), (std::vector<double>{0, 80, 100, 150}));
    EXPECT_EQ(map->escalaColor()->count(), 4);
    // 150 is now the highest of four doses, hence class 3.
    EXPECT_EQ(map->polygon(2)->color, map->escalaColor()->getClass(3)->color);
}

TEST_F(GphPrescTest, infoListsTheRecordsValuesAndTheAreaInHectares)
{
    struct Case {
        const char* separator;
        long polygon;
        const char* expected;
    };
    // A: 0.004 square less its 0.002 hole, 148706 square metres.
    const Case cases[] = {
        {".", 0, "DOSIS: 100\r\nLOTE: 7\r\nNOMBRE: Norte\r\nVACIO: 1\r\nTASA: 2,5\r\nArea calculada: 14.9 Has\r\n"},
        {",", 0, "DOSIS: 100\r\nLOTE: 7\r\nNOMBRE: Norte\r\nVACIO: 1\r\nTASA: 2,5\r\nArea calculada: 14,9 Has\r\n"},
        {".", 1, "DOSIS: 80\r\nLOTE: 8\r\nNOMBRE: Sur\r\nVACIO: \r\nTASA: 3\r\nArea calculada: 11.2 Has\r\n"},
        {".", 3, "DOSIS: \r\nLOTE: 9\r\nNOMBRE: Oeste\r\nVACIO: 3\r\nTASA: 1\r\nArea calculada: 0 Has\r\n"},
    };
    // The separator changes only the area: TASA is text and keeps its comma in both locales. The
    // area is rounded to one decimal, which is left out when it is zero: B's 0.003 square is about
    // 111529 square metres, or 11.15 hectares, shown as 11.2, while D without a shape shows 0. A
    // blank value keeps its line, with nothing after the colon.
    for (const Case& c : cases) {
        services.fake.separator = c.separator;
        auto map = loadField("presc-info");
        EXPECT_EQ(map->getInfo(c.polygon), c.expected) << c.polygon << " " << c.separator;
    }
}

TEST_F(GphPrescTest, aMissingFileChangesNothingAndSaysNothing)
{
    ScriptedMessageSink messages;
    GphPresc map;
    map.progress = [this](int p) { steps.push_back(p); };
    map.loadFromFile((TestEnvironment::makeTempFolder("presc-missing") / "nada.shp").string());
    // The names stay without a value here, whereas a file that exists but is refused leaves an
    // empty list. That is how the two outcomes can be told apart.
    EXPECT_FALSE(map.dosisNames.has_value());
    EXPECT_EQ(map.FileName, "");
    EXPECT_EQ(map.count(), 0);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(map.mouseOver(0.003, 0.003, 0), -1);
}

TEST_F(GphPrescTest, aFileThatCannotBeReadWholeIsReportedAndRefused)
{
    const std::string broken = "Error al intentar abrir el archivo Shape: ";
    const std::string incompatible = "Error al intentar abrir el archivo Shape. \r\n"
                                     "Es probable que haya una incompatibilidad en el mismo. \r\n"
                                     "Intente guardarlo o editarlo con otro sistema GIS";
    const std::string notDegrees =
        broken + "las coordenadas no están en grados; el archivo debe estar en latitud/longitud (grados decimales)";
    // The damage is done to a good set of files that has just been written, and receives their
    // common path without an extension.
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
        std::string message;
        MessageIcon icon;
    };
    const Case cases[] = {
        {"the last record cut short",
         [](const auto& b) {
             const auto shp = ShapefileFixture::path(b, ".shp");
             // D has no vertices, so its record is shorter than 60 bytes and the cut reaches into
             // C's. This is why the message names figure 3, counted from 1, as the first with
             // missing data.
             std::filesystem::resize_file(shp, std::filesystem::file_size(shp) - 60);
         },
         broken + "el archivo está incompleto: su índice anuncia 4 figuras y faltan datos desde la figura 3",
         MessageIcon::None},
        {"a table of fewer rows than shapes",
         [](const auto& b) {
             ShapefileFixture::write(b, kFields, fieldRecords());
             const auto dbf = ShapefileFixture::path(b, ".dbf");
             std::fstream f(dbf, std::ios::in | std::ios::out | std::ios::binary);
             // In a DBF header the row count is a 32-bit number at byte 4, low byte first, so
             // replacing one byte turns 4 into 3 while the rows themselves stay.
             f.seekp(4);
             f.put(3); // the header's record count
         },
         broken + "la tabla de atributos tiene 3 registros y el archivo 4 figuras", MessageIcon::None},
        {"no table", [](const auto& b) { std::filesystem::remove(ShapefileFixture::path(b, ".dbf")); },
         broken + "falta la tabla de atributos del archivo (.dbf)", MessageIcon::None},
        {"garbage",
         [](const auto& b) { TestEnvironment::writeFile(ShapefileFixture::path(b, ".shp"), std::string(500, 'x')); },
         broken + "el archivo está dañado o no es un archivo Shape", MessageIcon::None},
        {"points instead of polygons",
         [](const auto& b) {
             ShapefileFixture::write(b, kFields, {{{{{0.001, 0.001}}}, {"1"}}}, SHPT_POINT);
         },
         incompatible, MessageIcon::Exclamation},
        {"coordinates in metres",
         [](const auto& b) {
             // The first record is in plain degrees and the second is not, so looking at the first
             // alone would let the file through.
             ShapefileFixture::write(b, kFields,
                                     {{{square(0.001, 0.001, 0.001)}, {"1"}}, {{square(500000, 6e6, 100)}, {"2"}}});
         },
         notDegrees, MessageIcon::None},
    };
    for (const Case& c : cases) {
        const auto base = writeField("presc-damaged");
        c.damage(base);
        ScriptedMessageSink messages;
        // The message is announced before the load, because the load itself shows it and waits for
        // the answer.
        messages.expect(MessageAnswer::Ok, c.message);
        GphPresc map;
        map.loadFromFile(ShapefileFixture::path(base, ".shp"));
        ASSERT_EQ(messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(messages.shown[0].icon, c.icon) << c.what;
        EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok) << c.what;
        EXPECT_EQ(messages.shown[0].title, "") << c.what;
        EXPECT_TRUE(map.loadFailed()) << c.what;
        // A refusal is complete: records read before the fault was met, such as the good one in
        // the file with metres, do not stay in the map. The file name is kept all the same.
        EXPECT_EQ(map.count(), 0) << c.what;
        ASSERT_TRUE(map.dosisNames.has_value()) << c.what;
        EXPECT_TRUE(map.dosisNames->empty()) << c.what;
        EXPECT_FALSE(map.columnaNumeric(1)) << c.what;
        EXPECT_FALSE(map.bound()->isInitialized()) << c.what;
        EXPECT_EQ(map.getPolygonAtPoint(0.0015, 0.0015), nullptr) << c.what;
        EXPECT_EQ(map.FileName, "campo.shp") << c.what;
    }
}

TEST_F(GphPrescTest, aSingleRingIsNeverAHoleWhicheverWayItTurns)
{
    // Counter-clockwise would normally mean a hole, but a hole needs land around it, so a lone
    // ring is land in both turns.
    for (bool clockwise : {true, false}) {
        const auto base = TestEnvironment::makeTempFolder("presc-single") / "campo";
        ShapefileFixture::write(base, kFields,
                                {{{square(0.001, 0.001, 0.004, clockwise)}, {"100", "7", "Norte", "1", "2"}}});
        GphPresc map;
        map.loadFromFile(ShapefileFixture::path(base, ".shp"));
        ASSERT_EQ(map.count(), 1);
        EXPECT_FALSE(map.loadFailed());
        EXPECT_FALSE(map.polygon(0)->ring(0)->isHole) << clockwise;
        EXPECT_EQ(map.getPolygonAtPoint(0.003, 0.003), map.polygon(0)) << clockwise;
    }
}

TEST_F(GphPrescTest, aShapefileWithoutRecordsGivesAnEmptyMapWithTheSingleDoseZero)
{
    auto map = std::make_shared<GphPresc>();
    map->progress = [this](int p) { steps.push_back(p); };
    // The braces pass an empty list of records, which is not the same as leaving the argument out
    // and getting the usual four.
    map->loadFromFile(ShapefileFixture::path(writeField("presc-empty", {}), ".shp"));
    EXPECT_EQ(map->count(), 0);
    EXPECT_EQ(steps, (std::vector<int>{0, 100}));
    // With no values to refuse, the column counts as numeric, and the 0 that a set starts with
    // gives the scale its one class.
    map->columnaDosis(1);
    EXPECT_EQ(map->columnaDosis(), 1);
    ASSERT_EQ(map->escalaColor()->count(), 1);
    EXPECT_EQ(map->escalaColor()->getClass(0)->Min, 0);
    EXPECT_EQ(map->getPolygonAtPoint(0.0015, 0.0015), nullptr);
    // Index 0 is already out of range in an empty map and gives an empty text.
    EXPECT_EQ(map->getInfo(0), "");
}

TEST_F(GphPrescTest, aNewMapOffersOnlyTheChangeOfOneDoseInTheLegend)
{
    GphPresc map;
    const auto scale = map.escalaColor();
    EXPECT_FALSE(scale->allowChange);
    EXPECT_TRUE(scale->allowChangeOneValEvent);
    EXPECT_EQ(scale->changeOneValText, "Cambiar Dosis");
    // The same six classes remain after a column has been refused, which another test relies on.
    EXPECT_EQ(scale->count(), 6);
    EXPECT_EQ(map.columnaDosis(), -1);
    EXPECT_FALSE(map.animable());
    EXPECT_FALSE(map.plotN(0));
    EXPECT_EQ(map.delayN(0), 0);
    EXPECT_FALSE(map.bound()->isInitialized());
}

// Overlapping squares, some holding a hole, in a field of 0.01 degree: a
// point may lie under several polygons, on shared edges and in holes.
std::vector<Record> overlappingRecords(std::size_t count)
{
    // The seed is fixed so that runs repeat, but the standard leaves the distributions' algorithm
    // to the library, so another platform may get other squares. Tests should not depend on where
    // a particular square lies.
    std::mt19937 random(7);
    // Corners and sides are whole steps of 0.0001 degree, which makes shared edges likely. The
    // squares start between 0.001 and 0.010 and are 0.0002 to 0.002 wide, so none reaches beyond
    // 0.012.
    std::uniform_int_distribution<int> corner(0, 90);
    std::uniform_int_distribution<int> side(2, 20);
    std::vector<Record> records;
    for (std::size_t i = 0; i < count; ++i) {
        const double lon = 0.001 + corner(random) * 0.0001, lat = 0.001 + corner(random) * 0.0001;
        const double size = side(random) * 0.0001;
        Record r{{square(lon, lat, size)}, {std::to_string(i), "1", "x", "1", "1"}};
        // The hole is half as wide as the square and centred in it: a side of 0.0008 gets a 0.0004
        // hole that starts 0.0002 in.
        if (i % 5 == 0)
            r.rings.push_back(square(lon + size / 4, lat + size / 4, size / 2, false));
        records.push_back(r);
    }
    return records;
}

TEST_F(GphPrescTest, aRowSearchAnswersEveryPointAsThePointSearchDoes)
{
    GphPresc map;
    map.loadFromFile(ShapefileFixture::path(writeField("presc-row", overlappingRecords(300)), ".shp"));
    ASSERT_EQ(map.count(), 300);
    std::vector<double> xs;
    // 241 columns from 0.0005 to 0.0125, which leaves empty ground on both sides of the squares;
    // the rows below use the same steps.
    for (int i = 0; i <= 240; ++i)
        xs.push_back(0.0005 + i * 0.00005); // every vertex column, and between them
    // Reused from row to row, so each search has to replace the former answers. It holds plain
    // pointers to polygons that belong to the map.
    std::vector<GphPolygonMulti*> found;
    long hits = 0;
    for (int j = 0; j <= 240; ++j) {
        const double y = 0.0005 + j * 0.00005;
        map.getPolygonsAlongRow(y, xs, found);
        ASSERT_EQ(found.size(), xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            // The point search is the reference: where several polygons overlap, the row search
            // must pick the very same object, and null where there is none.
            ASSERT_EQ(found[i], map.getPolygonAtPoint(xs[i], y).get()) << xs[i] << " " << y;
            hits += found[i] != nullptr;
        }
    }
    // Guards against a comparison of nulls with nulls: of the 58081 points, a good part must lie
    // on land.
    EXPECT_GT(hits, 10000);

    // A row that leaves the globe answers point by point.
    map.getPolygonsAlongRow(0.002, {0.002, 300.0}, found);
    EXPECT_EQ(found, (std::vector<GphPolygonMulti*>{map.getPolygonAtPoint(0.002, 0.002).get(), nullptr}));
    // A map without polygons still answers with one null per point, not with an empty vector, and
    // drops the second entry left from the search before.
    GphPresc empty;
    empty.getPolygonsAlongRow(0.002, {0.002}, found);
    EXPECT_EQ(found, std::vector<GphPolygonMulti*>{nullptr});
}

TEST_F(GphPrescTest, aLoadLetsTheEventLoopRunEvery256Records)
{
    GphPresc map;
    map.loadFromFile(ShapefileFixture::path(writeField("presc-yield", overlappingRecords(600)), ".shp"));
    ASSERT_EQ(map.count(), 600);
    // the start, records 256 and 512, and the end
    EXPECT_EQ(services.fake.yields, 4);
}

} // namespace

namespace {

// A value the map counts as numeric, as it reads them: a number, or a text
// that reads as one with the user's decimal mark.
bool readsAsNumber(const Cell& cell, double& value)
{
    // A cell that holds neither a number nor a text, or a text that does not parse, gives false,
    // and the caller then treats the whole column as not numeric.
    if (const auto* d = std::get_if<double>(&cell)) {
        value = *d;
        return true;
    }
    if (const auto* s = std::get_if<std::string>(&cell))
        return Vb::tryParseNumber(*s, Vb::localeDecimalSeparator(), value);
    return false;
}

} // namespace

TEST_F(GphPrescTest, thousandsOfRecordsLoadRingByRingAsTheTableAndTheShapesSay)
{
    const auto base = TestEnvironment::makeTempFolder("presc-many") / "muchos";
    ShapefileFixture::write(base, ShapefileFixture::mixedFields(), ShapefileFixture::mixedRecords(4000, 3));
    const std::string shp = ShapefileFixture::path(base, ".shp");
    GphPresc map;
    map.loadFromFile(shp);
    ASSERT_FALSE(map.loadFailed());

    // The same files walked record by record, ring by ring, with shapelib's
    // own file access.
    ShapefileReader plain(ShapefileReader::FileAccess::PerRecord);
    plain.open(shp);
    ASSERT_EQ(map.count(), plain.recordCount());
    const int columns = plain.fieldCount();
    ASSERT_TRUE(map.dosisNames);
    ASSERT_EQ(map.dosisNames->size(), std::size_t(columns));
    // One set per column, built by the rules the map is expected to follow. A null pointer marks a
    // column that has turned out not to be numeric.
    std::vector<SetListPtr> sets(static_cast<std::size_t>(columns));
    for (int c = 1; c <= columns; ++c) {
        EXPECT_EQ((*map.dosisNames)[std::size_t(c - 1)], plain.fieldName(c));
        sets[std::size_t(c - 1)] = std::make_shared<SetList>();
        // The map's sets start with a 0 as well; without it here, both the values and the average
        // would differ.
        sets[std::size_t(c - 1)]->addDosis(0);
    }
    BoundingBox mapBox;
    std::vector<float> doses;
    for (long r = 1; r <= plain.recordCount(); ++r) {
        // The reader counts records, parts and columns from 1, the map counts polygons and rings
        // from 0, hence the shifts by one in this loop.
        plain.gotoRecord(r);
        const GphPolygonMultiPtr polygon = map.polygon(r - 1);
        ASSERT_TRUE(polygon);
        const long parts = plain.partCount();
        ASSERT_EQ(polygon->ringCount(), parts) << r;
        BoundingBox box;
        for (long j = 1; j <= parts; ++j) {
            const ShapefilePart part = plain.part(j);
            const GphPolygonPtr ring = polygon->ring(int(j - 1));
            // lastVertex is itself part of the ring, so a part from 0 to 4 has 5 points.
            ASSERT_EQ(ring->pointCount(), part.lastVertex - part.firstVertex + 1) << r;
            BoundingBox ringBox;
            for (long v = part.firstVertex; v <= part.lastVertex; ++v) {
                const GeoPoint p = plain.vertex(v);
                ASSERT_EQ(ring->getPointX(v - part.firstVertex), p.lon) << r;
                ASSERT_EQ(ring->getPointY(v - part.firstVertex), p.lat) << r;
                ringBox.addPoint(p.lon, p.lat);
            }
            // The reader's flag counts only where the record has other rings; a lone ring is land
            // whatever its turn.
            EXPECT_EQ(ring->isHole, parts > 1 && part.isHole) << r;
            EXPECT_TRUE(ring->bound()->equals(ringBox)) << r;
            box.addBoundingBox(ringBox);
            // Inside the loop over the rings on purpose: a record with three rings adds its dose
            // three times, which weighs on the average, and one without rings adds nothing, so a
            // blank there does not disqualify the column.
            for (int c = 1; c <= columns; ++c) {
                SetListPtr& set = sets[std::size_t(c - 1)];
                double value = 0;
                // Once a set is null it stays null: the first value that is no number rules the
                // column out, however many numbers follow.
                if (set && readsAsNumber(plain.fieldValue(c), value))
                    set->addDosis(value);
                else
                    set = nullptr;
            }
        }
        ASSERT_TRUE(polygon->bound()->equals(box)) << r;
        mapBox.addBoundingBox(box);
        double dose = 0;
        // Read once per record and outside the ring loop, so that records without rings have a
        // dose to compare too. A value that is no number counts as 0.
        doses.push_back(readsAsNumber(plain.fieldValue(1), dose) ? float(dose) : 0.0f);
    }
    EXPECT_TRUE(map.bound()->equals(mapBox));
    int numeric = 0;
    for (int c = 1; c <= columns; ++c) {
        const SetListPtr& set = sets[std::size_t(c - 1)];
        ASSERT_EQ(map.columnaNumeric(c), set != nullptr) << c;
        if (set) {
            ++numeric;
            EXPECT_EQ(map.dosisCollection(c), set->getSet()) << c;
        }
    }
    // Makes sure that the mixed table really has columns of both kinds, so that the comparison
    // above tests acceptance as well as refusal.
    EXPECT_EQ(numeric, 3); // the dose, the code and the numbers kept as text

    map.columnaDosis(1);
    // Compared without a tolerance, which works because the set here received the same doses with
    // the same repeats as the map's.
    EXPECT_EQ(map.currentDosisSet()->getRealAverage(), sets[0]->getRealAverage());
    for (long k = 0; k < map.count(); ++k) {
        ASSERT_EQ(map.polygon(k)->value, doses[std::size_t(k)]) << k;
        ASSERT_EQ(map.polygon(k)->color, map.escalaColor()->getColor(doses[std::size_t(k)])) << k;
    }
}
