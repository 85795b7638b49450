#include "export/ShpSwath.h"

#include "model/files/FileFormats.h"
#include "model/numbers/Vb.h"

#include "ExportCheck.h"
#include "GeosShapes.h"
#include "ScriptedMessageSink.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double BaseX = 58.0;
constexpr double BaseY = 34.0;
constexpr double HalfWidthDegrees = 20.0 / 2 / 111320; // of the 20 m width in the headers below

struct Pt {
    int x, y, flow, speed; // offsets in micro-degrees
};

std::string hex(int v, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, v);
    return text;
}

std::string pointLine(const Pt& p, int offsetDigits = 5)
{
    return hex(p.x, offsetDigits) + hex(p.y, offsetDigits) + hex(p.flow, 3) + hex(p.speed, 3);
}

std::string header(const std::string& firstLine = "TRACKER LOG FILE V1.5", const std::string& width = "20")
{
    return firstLine + "\r\n0\r\nSKV\r\n12\r\n34\r\n4711\r\n58.000000\r\n34.000000\r\n" + width + "\r\n";
}

// A flight due west (the offsets are magnitudes west and south): point k lies
// k x 100 micro-degrees west of the first, so the left ends lie to the south.
std::vector<Pt> westwards(int n, int flow = 20, int speed = 150)
{
    std::vector<Pt> pts;
    for (int k = 0; k < n; ++k)
        pts.push_back({100 * k, 5000, flow, speed});
    return pts;
}

std::string body(const std::vector<Pt>& pts)
{
    std::string text;
    for (const Pt& p : pts)
        text += pointLine(p) + "\r\n";
    return text;
}

double lonOf(const Pt& p)
{
    return -(p.x / 1e6 + BaseX);
}
double latOf(const Pt& p)
{
    return -(p.y / 1e6 + BaseY);
}

struct Shape {
    std::vector<double> x, y;
    std::vector<int> partStarts;

    // The rings of the shape, each closed on its first vertex.
    std::vector<std::vector<GeoPoint>> rings() const
    {
        std::vector<std::vector<GeoPoint>> out;
        for (std::size_t p = 0; p < partStarts.size(); ++p) {
            const std::size_t end = p + 1 < partStarts.size() ? std::size_t(partStarts[p + 1]) : x.size();
            out.emplace_back();
            for (std::size_t i = std::size_t(partStarts[p]); i < end; ++i)
                out.back().push_back({x[i], y[i]});
        }
        return out;
    }
};

std::vector<Shape> readShapes(const std::string& base, int* fileType = nullptr)
{
    std::vector<Shape> shapes;
    SHPHandle h = SHPOpen(base.c_str(), "rb");
    if (!h)
        return shapes;
    int entities = 0, type = 0;
    double minBound[4], maxBound[4];
    SHPGetInfo(h, &entities, &type, minBound, maxBound);
    if (fileType)
        *fileType = type;
    for (int i = 0; i < entities; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        if (!o)
            break;
        Shape s;
        s.x.assign(o->padfX, o->padfX + o->nVertices);
        s.y.assign(o->padfY, o->padfY + o->nVertices);
        s.partStarts.assign(o->panPartStart, o->panPartStart + o->nParts);
        shapes.push_back(s);
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return shapes;
}

// The rows of the table as the texts stored, blanks around them dropped.
std::vector<std::vector<std::string>> readRows(const std::string& base)
{
    std::vector<std::vector<std::string>> rows;
    DBFHandle h = DBFOpen((base + ".dbf").c_str(), "rb");
    if (!h)
        return rows;
    for (int r = 0; r < DBFGetRecordCount(h); ++r) {
        std::vector<std::string> row;
        for (int f = 0; f < DBFGetFieldCount(h); ++f) {
            std::string text = DBFReadStringAttribute(h, r, f);
            const auto first = text.find_first_not_of(' ');
            const auto last = text.find_last_not_of(' ');
            row.push_back(first == std::string::npos ? "" : text.substr(first, last - first + 1));
        }
        rows.push_back(row);
    }
    DBFClose(h);
    return rows;
}

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ShpSwathTest : public testing::Test {
protected:
    void SetUp() override { dir = TestEnvironment::makeTempFolder("swath"); }

    // Writes the log and converts it; the result code of the conversion.
    int convert(const std::string& text, bool exportAll = true, int polygonLength = 30)
    {
        TestEnvironment::writeFile(dir / "Log1.skv", text);
        return Shp::exportLogToShp((dir / "Log1.skv").string(), base(), exportAll, polygonLength);
    }
    std::string base() const { return (dir / "Log1").string(); }

    fs::path dir;
};

TEST_F(ShpSwathTest, ReadsThePointsTheExtentAndTheSegments)
{
    const std::vector<Pt> pts = {{0x0A000, 0x00010, 0x014, 0x096}, {0, 0x00020, 0, 0xFFF}, {0x00005, 0, 3, 1}};
    TestEnvironment::writeFile(dir / "Log1.skv", header() + pointLine(pts[0]) + "\r\n\r\n  \r\n" + pointLine(pts[1]) +
                                                     "\r\n\r\n" + pointLine(pts[2]) + "\r\n");
    Shp::readLogFile((dir / "Log1.skv").string());

    ASSERT_EQ(Shp::logPoints.size(), 3u);
    // 0A000 is 40960 micro-degrees.
    EXPECT_DOUBLE_EQ(Shp::logPoints[0].x, -(0.04096 + BaseX));
    EXPECT_DOUBLE_EQ(Shp::logPoints[0].y, -(0.000016 + BaseY));
    EXPECT_EQ(Shp::logPoints[0].flow, 20);
    EXPECT_EQ(Shp::logPoints[0].speed, 150);
    EXPECT_EQ(Shp::logPoints[1].speed, 4095);
    // Two blank lines in a row start one segment.
    EXPECT_EQ(Shp::segmentStarts, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_DOUBLE_EQ(Shp::logXMin, -(0.04096 + BaseX));
    EXPECT_DOUBLE_EQ(Shp::logXMax, -BaseX);
    EXPECT_DOUBLE_EQ(Shp::logYMin, -(0.000032 + BaseY));
    EXPECT_DOUBLE_EQ(Shp::logYMax, -BaseY);
    EXPECT_FLOAT_EQ(Shp::swathWidth, 20.0f);
    EXPECT_TRUE(Shp::anySprayed);
}

TEST_F(ShpSwathTest, ShortLinesReadTheirMissingFieldsAsZero)
{
    TestEnvironment::writeFile(dir / "Log1.skv", header() + "0001000002\r\n00010000020Aa\r\n");
    Shp::readLogFile((dir / "Log1.skv").string());
    ASSERT_EQ(Shp::logPoints.size(), 2u);
    EXPECT_EQ(Shp::logPoints[0].flow, 0);
    EXPECT_EQ(Shp::logPoints[0].speed, 0);
    EXPECT_EQ(Shp::logPoints[1].flow, 0x0AA);
    EXPECT_EQ(Shp::logPoints[1].speed, 0);
}

TEST_F(ShpSwathTest, VersionTwoLogsHaveSevenDigitOffsets)
{
    const Pt p{0x0123456, 0x0000100, 7, 90};
    TestEnvironment::writeFile(dir / "Log1.skv", header("TRACKER LOG FILE V2.0") + pointLine(p, 7) + "\r\n");
    Shp::readLogFile((dir / "Log1.skv").string());
    ASSERT_EQ(Shp::logPoints.size(), 1u);
    EXPECT_DOUBLE_EQ(Shp::logPoints[0].x, lonOf(p));
    EXPECT_DOUBLE_EQ(Shp::logPoints[0].y, latOf(p));
    EXPECT_EQ(Shp::logPoints[0].flow, 7);
    EXPECT_EQ(Shp::logPoints[0].speed, 90);
}

TEST_F(ShpSwathTest, LogWithoutPointsHoldsOneZeroPoint)
{
    TestEnvironment::writeFile(dir / "Log1.skv", header() + "\r\n");
    Shp::readLogFile((dir / "Log1.skv").string());
    ASSERT_EQ(Shp::logPoints.size(), 1u);
    EXPECT_EQ(Shp::logPoints[0].x, 0);
    EXPECT_EQ(Shp::logXMin, 0);
    EXPECT_EQ(Shp::logYMax, 0);
    EXPECT_FALSE(Shp::anySprayed);
}

TEST_F(ShpSwathTest, CrossLineIsPerpendicularOnTheGroundAndLeftOfTheStep)
{
    // Steps in micro-degrees from a point at 60 degrees south, where a degree
    // of longitude is half a degree of latitude on the ground.
    struct Case {
        int dx, dy;
    };
    const Case cases[] = {{100, 0}, {-100, 0}, {100, 100}, {-30, 200}, {50, -400}, {-70, -10}};
    for (const Case& c : cases) {
        Shp::logPoints = {{-58.0, -60.0, 0, 0}, {-58.0 + c.dx / 1e6, -60.0 + c.dy / 1e6, 0, 0}};
        const Shp::SwathEdge e = Shp::swathEdgePoints(1, 20.0f);
        const double cosLat = std::cos(Shp::logPoints[1].y * Vb::Pi / 180);
        // The ends stand around the earlier point, in ground units of latitude degrees.
        const double ox = (e.leftX - Shp::logPoints[0].x) * cosLat;
        const double oy = e.leftY - Shp::logPoints[0].y;
        EXPECT_NEAR((e.rightX - Shp::logPoints[0].x) * cosLat, -ox, 1e-12) << c.dx << "," << c.dy;
        EXPECT_NEAR(e.rightY - Shp::logPoints[0].y, -oy, 1e-12) << c.dx << "," << c.dy;
        EXPECT_NEAR(std::hypot(ox, oy), HalfWidthDegrees, 1e-12) << c.dx << "," << c.dy;
        const double stepX = c.dx / 1e6 * cosLat, stepY = c.dy / 1e6;
        EXPECT_NEAR(stepX * ox + stepY * oy, 0, 1e-15) << c.dx << "," << c.dy;
        EXPECT_GT(stepX * oy - stepY * ox, 0) << "left end on the left: " << c.dx << "," << c.dy;
    }
}

TEST_F(ShpSwathTest, CrossLineOfANorthSouthStepLiesEastWest)
{
    Shp::logPoints = {{-58.0, -60.0, 0, 0}, {-58.0, -59.9, 0, 0}, {-58.0, -59.9, 0, 0}};
    // Point 2 repeats point 1, so its cross line stands at point 0 as well.
    for (int i : {1, 2}) {
        const Shp::SwathEdge e = Shp::swathEdgePoints(i, 20.0f);
        const double cosLat = std::cos(-59.9 * Vb::Pi / 180);
        EXPECT_DOUBLE_EQ(e.leftY, -60.0);
        EXPECT_DOUBLE_EQ(e.rightY, -60.0);
        EXPECT_NEAR(e.leftX, -58.0 + HalfWidthDegrees / cosLat, 1e-12);
        EXPECT_NEAR(e.rightX, -58.0 - HalfWidthDegrees / cosLat, 1e-12);
    }
}

TEST_F(ShpSwathTest, SinglePointWritesAnEmptyShapefile)
{
    ASSERT_EQ(convert(header() + body(westwards(1))), 0);
    int type = 0;
    EXPECT_TRUE(readShapes(base(), &type).empty());
    EXPECT_EQ(type, SHPT_POLYGON);
    EXPECT_TRUE(fs::exists(base() + ".shx"));
    EXPECT_TRUE(readRows(base()).empty());
}

TEST_F(ShpSwathTest, OneSegmentBecomesOneBandFromItsThirdPoint)
{
    const std::vector<Pt> pts = westwards(10);
    ASSERT_EQ(convert(header() + body(pts)), 0);
    const std::vector<Shape> shapes = readShapes(base());
    ASSERT_EQ(shapes.size(), 1u);
    // Points 2 to 9 are counted; each cross line stands at the point before;
    // the first vertex closes the ring.
    ASSERT_EQ(shapes[0].x.size(), 17u);
    EXPECT_EQ(shapes[0].x.back(), shapes[0].x.front());
    EXPECT_EQ(shapes[0].y.back(), shapes[0].y.front());
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(shapes[0].x[k], lonOf(pts[k + 1]), 1e-12) << k;
        EXPECT_NEAR(shapes[0].y[k], latOf(pts[k + 1]) - HalfWidthDegrees, 1e-12) << k;
        EXPECT_NEAR(shapes[0].x[15 - k], lonOf(pts[k + 1]), 1e-12) << k;
        EXPECT_NEAR(shapes[0].y[15 - k], latOf(pts[k + 1]) + HalfWidthDegrees, 1e-12) << k;
    }
    // Flow 20 l/min at 150 km/h over 20 m: 20 x 10000 / (16.667 x 150 x 20).
    EXPECT_EQ(readRows(base()), (std::vector<std::vector<std::string>>{{"150", "20", "4.00"}}));

    DBFHandle h = DBFOpen((base() + ".dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    struct Field {
        std::string name;
        int width, decimals;
    };
    const Field fields[] = {{"Velocidad", 4, 0}, {"Caudal", 4, 0}, {"LitroHect", 6, 2}};
    ASSERT_EQ(DBFGetFieldCount(h), 3);
    for (int f = 0; f < 3; ++f) {
        char name[12] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h, f, name, &width, &decimals);
        EXPECT_EQ(name, fields[f].name);
        EXPECT_EQ(DBFGetNativeFieldType(h, f), 'N') << fields[f].name;
        EXPECT_EQ(width, fields[f].width) << fields[f].name;
        EXPECT_EQ(decimals, fields[f].decimals) << fields[f].name;
    }
    DBFClose(h);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base(), 1));
}

TEST_F(ShpSwathTest, HeaderBoxIsTheSwathsExtent)
{
    // Points 2 and 3 are counted, with their cross lines at points 1 and 2.
    const std::vector<Pt> pts = westwards(4);
    ASSERT_EQ(convert(header() + body(pts)), 0);
    SHPHandle h = SHPOpen(base().c_str(), "rb");
    ASSERT_NE(h, nullptr);
    int entities = 0, type = 0;
    double minBound[4], maxBound[4];
    SHPGetInfo(h, &entities, &type, minBound, maxBound);
    SHPClose(h);
    EXPECT_NEAR(minBound[0], lonOf(pts[2]), 1e-12);
    EXPECT_NEAR(maxBound[0], lonOf(pts[1]), 1e-12);
    EXPECT_NEAR(minBound[1], latOf(pts[1]) - HalfWidthDegrees, 1e-12);
    EXPECT_NEAR(maxBound[1], latOf(pts[1]) + HalfWidthDegrees, 1e-12);
    EXPECT_TRUE(ExportCheck::shapeBoxesFitTheirPoints(base()));
}

TEST_F(ShpSwathTest, BlankLineClosesTheBandAndTheNextStartsAfresh)
{
    const std::vector<Pt> pts = westwards(15);
    const std::vector<Pt> first(pts.begin(), pts.begin() + 10), second(pts.begin() + 10, pts.end());
    ASSERT_EQ(convert(header() + body(first) + "\r\n" + body(second)), 0);
    const std::vector<Shape> shapes = readShapes(base());
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].x.size(), 17u);
    // Point 10 only opens the new band: points 11 to 14, with no vertex shared.
    ASSERT_EQ(shapes[1].x.size(), 9u);
    EXPECT_NEAR(shapes[1].x[0], lonOf(pts[10]), 1e-12);
    EXPECT_NEAR(shapes[1].y[0], latOf(pts[10]) - HalfWidthDegrees, 1e-12);
}

// A band of one counted point is a lone cross line, which encloses nothing:
// its row stays, with a record of no shape.
TEST_F(ShpSwathTest, ALoneCrossLineKeepsItsRowWithoutAShape)
{
    const std::vector<Pt> pts = westwards(12);
    const std::vector<Pt> first(pts.begin(), pts.begin() + 10), second(pts.begin() + 10, pts.end());
    ASSERT_EQ(convert(header() + body(first) + "\r\n" + body(second)), 0);
    const std::vector<Shape> shapes = readShapes(base());
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].x.size(), 17u);
    EXPECT_TRUE(shapes[1].x.empty());
    EXPECT_EQ(readRows(base()).size(), 2u);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base(), 2));
}

// A band that turns back on itself crosses its own sides: it goes out as the
// valid parts it covers, in its one record.
TEST_F(ShpSwathTest, ABandThatTurnsBackOnItselfIsWrittenAsValidParts)
{
    std::vector<Pt> pts = westwards(10);
    for (int k = 9; k >= 0; --k)
        pts.push_back({100 * k + 30, 5000 - 150, 20, 150});
    ASSERT_EQ(convert(header() + body(pts)), 0);
    EXPECT_EQ(readShapes(base()).size(), 1u);
    EXPECT_EQ(readRows(base()).size(), 1u);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base(), 1));
}

// Rows 12 m apart flown to and fro with a 20 m swath, turning at each end
// within 6 m: at every turn the inner ends of the cross lines run back over
// themselves and the band folds. Cut into polygons of any length, the bands
// still cover all the ground that the pieces between their cross lines cover.
TEST_F(ShpSwathTest, BandsFoldedAtTightTurnsKeepAllTheGroundTheirPiecesCover)
{
    const double rowGap = 108; // micro-degrees of latitude, about 12 m
    std::vector<Pt> pts;
    for (int row = 0; row < 4; ++row) {
        const bool westward = row % 2 == 0;
        const double lat = 5000 + row * rowGap;
        for (int k = 0; k < 16; ++k)
            pts.push_back({int(std::lround(westward ? 200 + 100.0 * k : 1700 - 100.0 * k)), int(lat), 20, 150});
        // Half a circle beyond the row's end, in micro-degrees of longitude
        // that stretch as the latitude's shrink.
        const double endX = westward ? 1700 : 200, radius = rowGap / 2;
        for (int step = 1; step < 6; ++step) {
            const double angle = Vb::Pi * step / 6;
            const double x = endX + (westward ? 1 : -1) * radius * std::sin(angle) / std::cos(34.005 * Vb::Pi / 180);
            pts.push_back({int(std::lround(x)), int(std::lround(lat + radius - radius * std::cos(angle))), 20, 150});
        }
    }
    for (int polygonLength : {10, 17, 30}) {
        SCOPED_TRACE(polygonLength);
        ASSERT_EQ(convert(header() + body(pts), true, polygonLength), 0);
        EXPECT_TRUE(ExportCheck::shapefileIsSound(base()));
        GeosShapes geos;
        // Each polygon's cross lines stand at the points from the second on.
        std::vector<const GEOSGeometry*> pieces;
        for (std::int32_t i = 2; i + 1 < std::int32_t(pts.size()); ++i) {
            const Shp::SwathEdge a = Shp::swathEdgePoints(i, 20), b = Shp::swathEdgePoints(i + 1, 20);
            pieces.push_back(
                geos.madeValid({{a.leftX, a.leftY}, {b.leftX, b.leftY}, {b.rightX, b.rightY}, {a.rightX, a.rightY}}));
        }
        const GEOSGeometry* ground = geos.unionOf(pieces);
        std::vector<const GEOSGeometry*> records;
        for (const Shape& shape : readShapes(base()))
            records.push_back(geos.polygons(shape.rings()));
        const GEOSGeometry* written = geos.unionOf(records);

        const double area = geos.area(ground);
        // The corners of a folded band's shapes are rounded to 1e-12 degrees.
        EXPECT_LT(geos.area(geos.difference(ground, written)), area * 1e-8);
        EXPECT_NEAR(geos.area(written), area, area * 1e-8);
    }
}

// Flights that wander and turn tightly all the time: every band that folds
// goes out as shapes that a reader takes as valid, however its pieces
// overlap.
TEST_F(ShpSwathTest, BandsOfWanderingFlightsAllGoOutValid)
{
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int flight = 0; flight < 2; ++flight) {
        std::vector<Pt> pts;
        double x = 300000, y = 300000, heading = 0;
        for (int k = 0; k < 1500; ++k) {
            heading += unit(random) * 0.6;
            const double step = 30 + 80 * std::abs(unit(random));
            x += step * std::cos(heading);
            y += step * std::sin(heading);
            pts.push_back({int(std::lround(x)), int(std::lround(y)), 20, 150});
        }
        for (int polygonLength : {10, 20, 30}) {
            SCOPED_TRACE(std::to_string(flight) + " " + std::to_string(polygonLength));
            ASSERT_EQ(convert(header() + body(pts), true, polygonLength), 0);
            EXPECT_TRUE(ExportCheck::shapefileIsSound(base()));
        }
    }
}

TEST_F(ShpSwathTest, TrailingBlankLineChangesNothing)
{
    const std::string text = header() + body(westwards(12));
    ASSERT_EQ(convert(text), 0);
    const std::string shp = readBytes(base() + ".shp"), dbf = readBytes(base() + ".dbf");
    ASSERT_EQ(convert(text + "\r\n\r\n"), 0);
    EXPECT_EQ(readBytes(base() + ".shp"), shp);
    EXPECT_EQ(readBytes(base() + ".dbf"), dbf);
}

TEST_F(ShpSwathTest, ConsecutivePolygonsShareTheirJoiningCrossLine)
{
    ASSERT_EQ(convert(header() + body(westwards(26)), true, 10), 0);
    const std::vector<Shape> s = readShapes(base());
    ASSERT_EQ(s.size(), 3u);
    ASSERT_EQ(s[0].x.size(), 21u);
    ASSERT_EQ(s[1].x.size(), 23u);
    ASSERT_EQ(s[2].x.size(), 11u);
    // The last left end of one polygon opens the next, its last right end
    // comes just before the vertex that closes the ring.
    EXPECT_EQ(s[1].x.front(), s[0].x[9]);
    EXPECT_EQ(s[1].y.front(), s[0].y[9]);
    EXPECT_EQ(s[1].x[21], s[0].x[10]);
    EXPECT_EQ(s[1].y[21], s[0].y[10]);
    EXPECT_EQ(s[2].x.front(), s[1].x[10]);
    EXPECT_EQ(s[2].y[9], s[1].y[11]);
    EXPECT_TRUE(ExportCheck::shapefileIsSound(base(), 3));
}

TEST_F(ShpSwathTest, SprayingSwitchesCutThePolygons)
{
    // Sprayed 0 to 5, idle 6 to 9, sprayed again 10 to 15.
    std::vector<Pt> pts = westwards(16, 10, 120);
    for (int k = 6; k <= 9; ++k)
        pts[static_cast<std::size_t>(k)].flow = 0;
    struct Case {
        bool exportAll;
        std::vector<std::size_t> vertices;
        std::vector<std::string> flows;
    };
    const Case cases[] = {
        // The idle steps become a polygon of their own, and the bands stay joined.
        {true, {13, 13, 13}, {"10", "0", "10"}},
        // Only the sprayed steps, each band closed at the cross line where spraying stopped.
        {false, {13, 11}, {"10", "10"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(convert(header() + body(pts), c.exportAll, 30), 0);
        const std::vector<Shape> s = readShapes(base());
        ASSERT_EQ(s.size(), c.vertices.size()) << c.exportAll;
        for (std::size_t k = 0; k < s.size(); ++k)
            EXPECT_EQ(s[k].x.size(), c.vertices[k]) << c.exportAll << " polygon " << k;
        // The first band ends with the cross line of point 7, which stands at point 6.
        EXPECT_NEAR(s[0].x[5], lonOf(pts[6]), 1e-12);
        const std::vector<std::vector<std::string>> rows = readRows(base());
        ASSERT_EQ(rows.size(), c.flows.size());
        for (std::size_t k = 0; k < rows.size(); ++k)
            EXPECT_EQ(rows[k][1], c.flows[k]) << c.exportAll << " row " << k;
        if (c.exportAll) {
            EXPECT_EQ(s[1].x.front(), s[0].x[5]);
        } else {
            EXPECT_NEAR(s[1].x.front(), lonOf(pts[10]), 1e-12);
        }
        EXPECT_TRUE(ExportCheck::shapefileIsSound(base(), static_cast<long>(c.vertices.size()))) << c.exportAll;
    }
}

TEST_F(ShpSwathTest, WithoutAnySprayingEveryPointIsConverted)
{
    ASSERT_EQ(convert(header() + body(westwards(6, 0)), false, 30), 0);
    const std::vector<Shape> s = readShapes(base());
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].x.size(), 9u);
}

TEST_F(ShpSwathTest, StandingStillLeavesTheLitresPerHectareBlank)
{
    // Polygons of two counted points; each takes the speeds of the points before its own.
    std::vector<Pt> pts = westwards(8, 20, 150);
    for (std::size_t k = 3; k < pts.size(); ++k)
        pts[k].speed = 0;
    pts[5].speed = 1;
    ASSERT_EQ(convert(header() + body(pts), true, 2), 0);
    EXPECT_EQ(readRows(base()), (std::vector<std::vector<std::string>>{
                                    {"150", "20", "4.00"}, // points 1, 2
                                    {"0", "20", ""},       // points 3, 4
                                    {"0", "20", ""},       // points 5, 6: mean 0.5 rounds to 0
                                }));
}

TEST_F(ShpSwathTest, SumsOfLongPolygonsDoNotOverflow)
{
    // Thirty points of flow FFF (4095 l/min) sum far beyond 32767.
    ASSERT_EQ(convert(header() + body(westwards(32, 0xFFF, 10))), 0);
    const std::vector<std::vector<std::string>> rows = readRows(base());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "10");
    EXPECT_EQ(rows[0][1], "4095");
}

TEST_F(ShpSwathTest, StandingStillFromTheStartLeavesTheLitresEmpty)
{
    ASSERT_EQ(convert(header() + body(westwards(4, 20, 0))), 0);
    EXPECT_EQ(readRows(base()), (std::vector<std::vector<std::string>>{{"0", "20", ""}}));
}

TEST_F(ShpSwathTest, FailuresAnswerTheirErrorNumberAndKeepTheOldSet)
{
    ASSERT_EQ(convert(header() + body(westwards(5))), 0);
    const std::string goodShp = readBytes(base() + ".shp");
    const std::string goodDbf = readBytes(base() + ".dbf");

    struct Case {
        const char* what;
        std::string text;
        int error;
    };
    const Case cases[] = {
        {"base that is no number", header().replace(header().find("58.000000"), 9, "west"), 13},
        {"point with a letter that is no digit", header() + "000G0000000140096\r\n", 13},
        {"header cut short", "TRACKER LOG FILE V1.5\r\n0\r\n", 62},
        // So far south that the swath's corners cannot be worked out.
        {"latitude beyond any number", header().replace(header().find("34.000000"), 9, "1e308") + body(westwards(4)),
         6},
        {"width that rounds to 0", header("TRACKER LOG FILE V1.5", "0.4") + body(westwards(4)), 11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.text), c.error) << c.what;
        EXPECT_EQ(readBytes(base() + ".shp"), goodShp) << c.what;
        EXPECT_EQ(readBytes(base() + ".dbf"), goodDbf) << c.what;
    }
    EXPECT_EQ(Shp::exportLogToShp((dir / "missing.skv").string(), (dir / "missing").string(), true, 10), 53);
    EXPECT_FALSE(fs::exists(dir / "missing.shp"));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(ShpSwathTest, ATableThatCannotTakeItsPlaceKeepsTheOldShapes)
{
    ASSERT_EQ(convert(header() + body(westwards(5))), 0);
    const std::string goodShp = readBytes(base() + ".shp");
    const std::string goodShx = readBytes(base() + ".shx");
    fs::remove(base() + ".dbf");
    // Something the user keeps stands where the table goes.
    fs::create_directory(base() + ".dbf");
    EXPECT_EQ(convert(header() + body(westwards(9))), 75);
    EXPECT_EQ(readBytes(base() + ".shp"), goodShp);
    EXPECT_EQ(readBytes(base() + ".shx"), goodShx);
    EXPECT_TRUE(fs::is_directory(base() + ".dbf"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Log1.dbf", "Log1.shp", "Log1.shx", "Log1.skv"}));
}

TEST_F(ShpSwathTest, LogWithoutTrackerHeaderIsReportedAndStillConverted)
{
    ScriptedMessageSink messages;
    messages.expect(MessageAnswer::Ok, "El archivo no es compatible");
    ASSERT_EQ(convert(header("JUST SOME TEXT") + body(westwards(4))), 0);
    EXPECT_EQ(readShapes(base()).size(), 1u);
}

} // namespace
