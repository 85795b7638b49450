#include "model/GphTrack.h"

#include "model/BoundingBox.h"
#include "model/ColorScale.h"
#include "model/CoordFunctions.h"
#include "model/DrawingSettings.h"
#include "model/MapCanvas.h"
#include "model/OrvAlarmas.h"
#include "model/TrackDataRPT.h"
#include "model/TrackDataSkv.h"
#include "model/Vb.h"

#include "MapViewSetup.h"
#include "FakeMapState.h"
#include "FakeSystemServices.h"
#include "RecordingCanvas.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double M = 111320;
constexpr double Pi = 3.14159265358979;
constexpr double W = -58.0;
constexpr double S = -34.0;
constexpr long Green = 0x00FF00;
constexpr long Red = 0x0000FF;

// A record of fixed rate, width and colour that counts how often the drawing
// asks for its rate.
class TestRecord : public TrackData {
public:
    TestRecord(float rate, float width, long colour = Green) : rate_(rate), width_(width), colour_(colour) {}
    float caudal() override
    {
        ++rateReads;
        return rate_;
    }
    void setCaudal(float) override {}
    float trocha() override { return width_; }
    void setTrocha(float value) override { width_ = value; }
    long color() override { return colour_; }
    std::string resumen() override { return "rate " + std::to_string(static_cast<int>(rate_)); }
    int getColumnCount() override { return 2; }
    std::string getColumnNname(int index) override { return index == 0 ? "Rate" : index == 1 ? "Width" : ""; }
    long getColumnNtype(int) override { return 1; }
    Cell getCell(int col) override { return col == 0 ? Cell(rate_) : Cell(width_); }

    // The redraw reads the records on several threads.
    static inline std::atomic<long> rateReads = 0;

private:
    float rate_;
    float width_;
    long colour_;
};

std::shared_ptr<TestRecord> record(float rate = 100, float width = 20, long colour = Green)
{
    return std::make_shared<TestRecord>(rate, width, colour);
}

// A position east and north of the view's south-west corner, in metres.
GeoPoint at(double east, double north)
{
    const double lat = S + north / M;
    return {W + east / (M * std::cos(lat * Pi / 180)), lat};
}

double lonStretch(double lat)
{
    return 1 / std::cos(lat * Pi / 180);
}

// An 800 x 600 picture whose lower-left corner is at 58 W, 34 S, the drawing
// flags and colours at known values, and a recording map picture.
class GphTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setView(10);
        DrawingSettings::g_drawAll = true;
        DrawingSettings::g_drawDotted = false;
        DrawingSettings::g_drawBorders = false;
        DrawingSettings::mapForecolor = std::to_string(Red);
        setMapCanvas(&canvas);
        TestRecord::rateReads = 0;
    }
    void TearDown() override
    {
        setMapCanvas(nullptr);
        DrawingSettings::g_drawAll = true;
        DrawingSettings::g_drawDotted = false;
        DrawingSettings::g_drawBorders = false;
        DrawingSettings::mapForecolor = "0";
    }

    static void setView(float scale, double west = W, double south = S)
    {
        setMapView(west, south, scale, 800, 600);
    }

    static std::vector<CanvasPoint> screen(const std::vector<GeoPoint>& pts)
    {
        std::vector<CanvasPoint> out;
        for (const GeoPoint& p : pts) {
            std::int32_t x = 0, y = 0;
            CoordFunctions::worldToScreen(p.lon, p.lat, x, y);
            out.push_back({x, y});
        }
        return out;
    }

    // The corners of the piece from point i to point j at the width of record i.
    static std::vector<CanvasPoint> piece(const GphTrack& t, long i, long j)
    {
        const float w = t.records()[static_cast<std::size_t>(i)]->trocha();
        const EdgePair ei = t.swathEdges(i, w), ej = t.swathEdges(j, w);
        return screen({ei.a, ej.a, ej.b, ei.b});
    }

    ScopedFakeSystemServices services;
    RecordingCanvas canvas{800, 600};
};

GphTrack eastwardTrack(int points, double spacing, double north = 3000, double startEast = 100)
{
    GphTrack t;
    for (int k = 0; k < points; ++k) {
        const GeoPoint p = at(startEast + k * spacing, north);
        t.addPoint(p.lon, p.lat, record());
    }
    return t;
}

} // namespace

TEST_F(GphTrackTest, RepeatedPositionReplacesTheRecordOnly)
{
    GphTrack t;
    auto first = record(1), second = record(2), third = record(3), fourth = record(4);
    t.addPoint(-58.1, -34.1, first);
    t.addPoint(-58.1, -34.1, second);
    EXPECT_EQ(t.pointCount(), 1);
    EXPECT_EQ(t.pointInfo(0), second);
    t.addPoint(-58.2, -34.1, third);
    t.addPoint(-58.1, -34.1, fourth); // the same place again, but not in a row
    EXPECT_EQ(t.pointCount(), 3);
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t.polygonCount(), 2);
    EXPECT_EQ(t.pointInfo(2), fourth);
    EXPECT_EQ(t.pointInfo(3), nullptr);
    auto box = t.bound();
    EXPECT_DOUBLE_EQ(box->XMin, -58.2);
    EXPECT_DOUBLE_EQ(box->XMax, -58.1);
    EXPECT_TRUE(box->isInitialized());
}

// Records that share one owner, as a reader's blocks do, and records of their
// own: each point answers its record, held by that record's owner, and a
// replaced record is let go.
TEST_F(GphTrackTest, PointsAnswerTheirRecordsWithTheirOwners)
{
    struct Block {
        std::array<TestRecord, 3> records{TestRecord(1, 20), TestRecord(2, 20), TestRecord(3, 20)};
    };
    auto block = std::make_shared<Block>();
    auto own = record(9);
    std::weak_ptr<TestRecord> replaced;
    GphTrack t;
    {
        auto lost = record(8);
        replaced = lost;
        t.addPoint(-58.1, -34.1, TrackDataPtr(block, &block->records[0]));
        t.addPoint(-58.2, -34.1, TrackDataPtr(block, &block->records[1]));
        t.addPoint(-58.3, -34.1, lost);
        t.addPoint(-58.3, -34.1, TrackDataPtr(block, &block->records[2]));
        t.addPoint(-58.4, -34.1, own);
        t.addPoint(-58.5, -34.1, TrackDataPtr(block, &block->records[0]));
    }
    EXPECT_TRUE(replaced.expired());
    const std::vector<TrackData*> expected{&block->records[0], &block->records[1], &block->records[2], own.get(),
                                           &block->records[0]};
    const std::vector<TrackDataPtr> records = t.records();
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.pointInfo(long(i)).get(), expected[i]) << i;
        EXPECT_EQ(records[i].get(), expected[i]) << i;
        const TrackDataPtr got = t.pointInfo(long(i));
        const bool ofBlock = !got.owner_before(block) && !block.owner_before(got);
        const bool ofOwn = !got.owner_before(own) && !own.owner_before(got);
        EXPECT_EQ(ofBlock, i != 3) << i;
        EXPECT_EQ(ofOwn, i == 3) << i;
    }
    std::weak_ptr<Block> blockAlive = block;
    const TrackDataPtr kept = t.pointInfo(1);
    block.reset();
    t = GphTrack();
    EXPECT_FALSE(blockAlive.expired());
    EXPECT_EQ(kept.get(), expected[1]);
}

TEST_F(GphTrackTest, EmptyAndOnePointTracks)
{
    GphTrack empty;
    EXPECT_EQ(empty.count(), 0);
    ASSERT_NE(empty.bound(), nullptr);
    EXPECT_FALSE(empty.bound()->isInitialized());
    EXPECT_EQ(empty.getColumnCount(), 0);
    EXPECT_EQ(empty.getColumnNname(0), "");
    EXPECT_TRUE(empty.animable());

    GphTrack one;
    const GeoPoint p = at(4000, 3000);
    one.addPoint(p.lon, p.lat, record());
    EXPECT_EQ(one.count(), 0);
    EXPECT_EQ(one.polygonCount(), 0);
    EXPECT_EQ(one.mouseOver(p.lon, p.lat, 0), -1);
    const EdgePair e = one.swathEdges(0, 20);
    EXPECT_EQ(e.a, p);
    EXPECT_EQ(e.b, p);
    one.plot();
    EXPECT_TRUE(canvas.callsOf("polygon").empty());
}

TEST_F(GphTrackTest, SwathEdgesLieHalfAWidthToEachSide)
{
    const double lat = -34.0;
    const double h = Vb::CSng(20.0 / 2 / M);
    const double x = h * lonStretch(lat);
    struct Case {
        const char* what;
        std::vector<GeoPoint> pts;
        long i;
        GeoPoint a;
    };
    const double d = 0.001;
    const Case cases[] = {
        // due north: a to the west, stretched by 1/cos(latitude), at every point
        {"north, first", {{-58, lat}, {-58, lat + d}, {-58, lat + 2 * d}}, 0, {-58 - x, lat}},
        {"north, inner", {{-58, lat - d}, {-58, lat}, {-58, lat + d}}, 1, {-58 - x, lat}},
        {"north, last", {{-58, lat - 2 * d}, {-58, lat - d}, {-58, lat}}, 2, {-58 - x, lat}},
        {"south, inner", {{-58, lat + d}, {-58, lat}, {-58, lat - d}}, 1, {-58 + x, lat}},
        // due east: a to the north, no stretch of the latitude
        {"east, inner", {{-58 - d, lat}, {-58, lat}, {-58 + d, lat}}, 1, {-58, lat + h}},
        // collinear diagonal: the plain perpendicular offset
        {"north-east, inner", {{-58 - d, lat - d}, {-58, lat}, {-58 + d, lat + d}}, 1,
         {-58 - h / std::sqrt(2.0) * lonStretch(lat), lat + h / std::sqrt(2.0)}},
        // north then east: the offset lines cross at the outer corner
        {"right-angle turn", {{-58, lat - d}, {-58, lat}, {-58 + d, lat}}, 1, {-58 - x, lat + h}},
        // an exact U-turn has parallel offsets: the segment before decides
        {"U-turn", {{-58, lat - d}, {-58, lat}, {-58, lat - d / 2}}, 1, {-58 - x, lat}},
        // a hairpin whose joint would reach past three half widths
        {"hairpin", {{-58, lat - d}, {-58, lat}, {-58 + d / 20, lat - d}}, 1, {-58 - x, lat}},
    };
    for (const Case& c : cases) {
        GphTrack t;
        for (const GeoPoint& p : c.pts)
            t.addPoint(p.lon, p.lat, record());
        const EdgePair e = t.swathEdges(c.i, 20);
        const GeoPoint& p = c.pts[static_cast<std::size_t>(c.i)];
        EXPECT_NEAR(e.a.lon, c.a.lon, 1e-12) << c.what;
        EXPECT_NEAR(e.a.lat, c.a.lat, 1e-12) << c.what;
        // b mirrors a through the point
        EXPECT_NEAR(e.b.lon, 2 * p.lon - e.a.lon, 1e-12) << c.what;
        EXPECT_NEAR(e.b.lat, 2 * p.lat - e.a.lat, 1e-12) << c.what;
    }
}

// The corners a track hands out are its swath edges, however they are asked
// for: in and out of order, from two tracks in turn, across a change of width,
// after the track grows and after it takes another track's points.
TEST_F(GphTrackTest, PolygonCornersAreTheSwathEdgesInAnyOrder)
{
    GphTrack a, b;
    std::vector<std::shared_ptr<TestRecord>> records;
    for (int k = 0; k < 12; ++k) {
        // bends, a standstill, a step due north and a reversal
        const double east[] = {0, 30, 60, 60, 90, 90, 80, 130, 200, 180, 260, 300};
        const double north[] = {0, 5, 0, 0, 10, 40, 70, 70, 65, 120, 100, 100};
        records.push_back(record(100, 18 + static_cast<float>(k % 3)));
        const GeoPoint p = at(east[k], north[k]);
        a.addPoint(p.lon, p.lat, records.back());
        b.addPoint(p.lon + 0.001, p.lat - 0.00002 * north[k], record(100, 25));
    }
    auto check = [](GphTrack& t, long n, long i, const char* what) {
        const float w = t.pointInfo(n)->trocha();
        const EdgePair here = t.swathEdges(n, w), next = t.swathEdges(n + 1, w);
        const GeoPoint expected[] = {here.a, next.a, next.b, here.b};
        double x = 0, y = 0;
        t.polygonNpoint(n, i, x, y);
        EXPECT_EQ((GeoPoint{x, y}), expected[i]) << what << " piece " << n << " corner " << i;
    };
    for (long n = 0; n < a.polygonCount(); ++n)
        for (long i = 0; i < 4; ++i)
            check(a, n, i, "in order");
    for (long n = a.polygonCount() - 1; n >= 0; --n)
        for (long i = 3; i >= 0; --i) {
            check(a, n, i, "backwards");
            check(b, a.polygonCount() - 1 - n, i, "the other track");
        }
    a.trocha(31);
    for (long n = 0; n < a.polygonCount(); ++n)
        for (long i : {2, 0, 3, 1})
            check(a, n, i, "new width");
    const GeoPoint further = at(340, 90);
    a.addPoint(further.lon, further.lat, record(100, 31));
    for (long n = a.polygonCount() - 2; n < a.polygonCount(); ++n)
        for (long i = 0; i < 4; ++i)
            check(a, n, i, "grown");
    // The same object and length, other points.
    b.addPoint(further.lon + 0.003, further.lat, record(100, 31));
    b.trocha(31);
    a = std::move(b);
    for (long n = a.polygonCount() - 1; n >= 0; --n)
        for (long i = 0; i < 4; ++i)
            check(a, n, i, "replaced");
}

TEST_F(GphTrackTest, PolygonCornersAndTheirErrors)
{
    GphTrack t;
    const GeoPoint p0 = at(1000, 1000), p1 = at(1100, 1000), p2 = at(1200, 1000);
    t.addPoint(p0.lon, p0.lat, record(100, 20));
    t.addPoint(p1.lon, p1.lat, record(0, 30));
    t.addPoint(p2.lon, p2.lat, record(100, 40));
    double x = 0, y = 0;
    // corners 0 to 3: a(n), a(n + 1), b(n + 1), b(n), all at the width of record n
    const EdgePair e0 = t.swathEdges(0, 20), e1 = t.swathEdges(1, 20);
    const GeoPoint expected[] = {e0.a, e1.a, e1.b, e0.b};
    for (long i = 0; i < 4; ++i) {
        t.polygonNpoint(0, i, x, y);
        EXPECT_EQ((GeoPoint{x, y}), expected[i]) << i;
    }
    EXPECT_EQ(t.polygonNCount(0), 4);
    EXPECT_EQ(t.polygonNCount(1), 4); // g_drawAll is on
    DrawingSettings::g_drawAll = false;
    EXPECT_EQ(t.polygonNCount(1), 0);

    struct Case {
        long n, i, number;
    };
    const Case cases[] = {{2, 0, 12223}, {5, 0, 12223}, {-1, 0, 12223}, {1, 0, 1233}, {0, 4, 1233}, {0, -1, 1233}};
    for (const Case& c : cases) {
        try {
            t.polygonNpoint(c.n, c.i, x, y);
            ADD_FAILURE() << c.n << "," << c.i << " did not raise";
        } catch (const Vb::Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.n << "," << c.i;
            EXPECT_EQ(e.source(), "GphTrack.polygonNpoint");
            EXPECT_STREQ(e.what(), c.number == 12223 ? "Numero de polygono fuera de rango"
                                                     : "Punto del polygono fuera de rango");
        }
    }
}

TEST_F(GphTrackTest, HitTestFindsTheFirstShownSegmentInView)
{
    GphTrack t;
    const double north = 3000;
    for (double east : {1000.0, 1100.0, 1200.0, 1300.0}) {
        const GeoPoint p = at(east, north);
        t.addPoint(p.lon, p.lat, record(east == 1100.0 ? 0 : 100, 20));
    }
    struct Case {
        GeoPoint where;
        long startOn;
        bool drawAll;
        long hit;
    };
    const Case cases[] = {
        {at(1050, north + 5), 0, true, 0},
        {at(1050, north - 9), 0, true, 0},
        {at(1050, north + 15), 0, true, -1}, // beyond the half width
        {at(1150, north), 0, true, 1},       // unapplied, shown by g_drawAll
        {at(1150, north), 0, false, -1},
        {at(1250, north), 0, false, 2},
        {at(1050, north), 1, true, -1},      // searched from segment 1 on
        {at(1250, north), 3, true, -1},      // past the last segment
        {at(1250, north), -2, true, 2},
    };
    for (const Case& c : cases) {
        DrawingSettings::g_drawAll = c.drawAll;
        EXPECT_EQ(t.mouseOver(c.where.lon, c.where.lat, c.startOn), c.hit) << c.where.lon << " " << c.startOn;
    }
    // a segment off the view never hits
    DrawingSettings::g_drawAll = true;
    setView(1, W + 0.1, S);
    const GeoPoint inside = at(1050, north);
    EXPECT_EQ(t.mouseOver(inside.lon, inside.lat, 0), -1);
}

TEST_F(GphTrackTest, WidthInfoDataAndPoints)
{
    GphTrack t = eastwardTrack(3, 100);
    t.trocha(7.5f);
    for (const TrackDataPtr& r : t.records())
        EXPECT_FLOAT_EQ(r->trocha(), 7.5f);
    EXPECT_EQ(t.getInfo(1), "rate 100");
    EXPECT_EQ(t.getInfo(3), "");
    EXPECT_EQ(t.getDataCount(), 3);
    EXPECT_EQ(t.getColumnCount(), 2);
    EXPECT_EQ(t.getColumnNname(1), "Width");
    EXPECT_EQ(t.getColumnNtype(0), 1);
    EXPECT_EQ(t.getCell(2, 1), Cell(7.5f));
    EXPECT_EQ(t.getCell(3, 0), Cell(std::string()));
    double x = 0, y = 0;
    t.pointN(2, x, y);
    EXPECT_EQ((GeoPoint{x, y}), t.points()[2]);
    EXPECT_THROW(t.pointN(3, x, y), Vb::Error);
}

TEST_F(GphTrackTest, ErrorAreaCountsOnlyErrorsAboveTheThreshold)
{
    GphTrack t;
    // three 100 m segments at 10 m width; errors 25 %, 50 % and 0 %
    const int applied[] = {125, 150, 100, 100};
    for (int k = 0; k < 4; ++k) {
        auto r = std::make_shared<TrackDataRPT>();
        r->setTrocha(10);
        r->setCaudal({applied[k]});
        r->setDosis({100});
        const double lat = -34.0;
        t.addPoint(-58.0 + k * 100 / (M * std::cos(lat * Pi / 180)), lat, r);
    }
    EXPECT_NEAR(t.getHectareasError(5), 0.2, 1e-5);
    EXPECT_NEAR(t.getHectareasError(25), 0.1, 1e-5); // 25 % is not above 25 %
    EXPECT_NEAR(t.getHectareasError(50), 0.0, 1e-9);

    GphTrack other = eastwardTrack(2, 100);
    EXPECT_THROW(other.getHectareasError(5), std::bad_cast);
}

TEST_F(GphTrackTest, DelayIsTheSecondsToTheNextPoint)
{
    GphTrack t;
    struct Time {
        std::uint8_t h, m, s;
    };
    const Time times[] = {{10, 0, 0}, {10, 0, 5}, {10, 0, 5}, {23, 59, 59}, {0, 0, 1}};
    for (int k = 0; k < 5; ++k) {
        auto r = std::make_shared<TrackDataRPT>();
        r->setCaudal({1});
        r->setDosis({1});
        r->t_hora = times[k].h;
        r->t_minutos = times[k].m;
        r->t_segundos = times[k].s;
        t.addPoint(-58.0 + k * 0.001, -34.0, r);
    }
    EXPECT_FLOAT_EQ(t.delayN(0), 5);
    EXPECT_FLOAT_EQ(t.delayN(1), 1); // no time passed
    EXPECT_FLOAT_EQ(t.delayN(3), 2); // across midnight
    EXPECT_FLOAT_EQ(t.delayN(4), 1); // the last point
    EXPECT_FLOAT_EQ(t.delayN(-1), 1);
    EXPECT_FLOAT_EQ(eastwardTrack(3, 10).delayN(0), 1); // not console records
}

TEST_F(GphTrackTest, BinaryExportWritesSignAndMagnitudeRadians)
{
    EXPECT_EQ(GphTrack::toTZLCoordType(0), 0);
    const std::int32_t north = GphTrack::toTZLCoordType(34.5);
    EXPECT_EQ(north, Vb::CLng(8388608.0 * 34.5 * Pi / 180));
    EXPECT_EQ(static_cast<std::uint32_t>(GphTrack::toTZLCoordType(-34.5)), static_cast<std::uint32_t>(north) | 0x80000000u);

    GphTrack t;
    t.addPoint(-58.25, -34.5, record());
    t.addPoint(-58.5, -34.75, record());
    const auto folder = TestEnvironment::makeTempFolder("tzl");
    const std::string path = (folder / "track.tzl").string();
    ASSERT_TRUE(t.exporttotzl(path));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 16u);
    auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(b)]);
        return v;
    };
    EXPECT_EQ(word(0), static_cast<std::uint32_t>(GphTrack::toTZLCoordType(-34.5)));
    EXPECT_EQ(word(4), static_cast<std::uint32_t>(GphTrack::toTZLCoordType(-58.25)));
    EXPECT_EQ(word(12), static_cast<std::uint32_t>(GphTrack::toTZLCoordType(-58.5)));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_FALSE(t.exporttotzl((folder / "missing" / "track.tzl").string()));
}

TEST(GphTrackScale, StrideFollowsTheMetresPerPixel)
{
    const std::pair<float, int> cases[] = {{0.1f, 1},  {11.99f, 1}, {12, 2},  {24.99f, 2}, {25, 3},  {32.99f, 3},
                                           {33, 5},    {39.99f, 5}, {40, 6},  {42.99f, 6}, {43, 7},  {63.99f, 7},
                                           {64, 8},    {1000, 8}};
    const float saved = CoordFunctions::g_scaleX;
    for (const auto& [scale, stride] : cases) {
        CoordFunctions::g_scaleX = scale;
        EXPECT_EQ(GphTrack::scaleStep(), stride) << scale;
    }
    CoordFunctions::g_scaleX = saved;
}

TEST_F(GphTrackTest, PiecesFollowTheStrideAndLeaveTheLastPointsUndrawn)
{
    struct Case {
        float scale;
        int points;
        std::vector<long> starts;
    };
    const Case cases[] = {
        {5, 5, {0, 1, 2, 3}},  // stride 1: every segment
        {12, 2, {}},           // stride 2 needs four points
        {12, 4, {0}},          // the last point stays undrawn
        {33, 17, {0, 5}},      // stride 5: points 11 to 16 undrawn
        {33, 9, {}},           // fewer than 2s points
        {40, 20, {0, 6}},      // stride 6: rem = 2, the last 7 points undrawn
        {64, 16, {0}},
        {64, 15, {}},
    };
    for (const Case& c : cases) {
        setView(c.scale);
        canvas.calls.clear();
        GphTrack t = eastwardTrack(c.points, 100, 1000);
        t.plot();
        const auto polygons = canvas.callsOf("polygon");
        ASSERT_EQ(polygons.size(), c.starts.size()) << c.scale << " " << c.points;
        const long s = GphTrack::scaleStep();
        for (std::size_t k = 0; k < polygons.size(); ++k)
            EXPECT_EQ(polygons[k].points, piece(t, c.starts[k], c.starts[k] + s)) << c.scale << " " << k;
    }
}

TEST_F(GphTrackTest, PieceVisibilityLooksAtTheNextPieceAndTheFirstSegment)
{
    // piece 0 lies wholly west of the view; piece 1 enters it
    {
        canvas.calls.clear();
        GphTrack t;
        for (double east : {-2000.0, -1000.0, 1000.0, 2000.0}) {
            const GeoPoint p = at(east, 3000);
            t.addPoint(p.lon, p.lat, record());
        }
        t.plot();
        const auto polygons = canvas.callsOf("polygon");
        ASSERT_EQ(polygons.size(), 3u);
        EXPECT_EQ(polygons[0].points, piece(t, 0, 1));
    }
    // ... but not when the next piece's first point is hidden
    {
        canvas.calls.clear();
        DrawingSettings::g_drawAll = false;
        GphTrack t;
        const GeoPoint p0 = at(-3000, 3000), p1 = at(-2000, 3000), p2 = at(1000, 3000);
        t.addPoint(p0.lon, p0.lat, record(100));
        t.addPoint(p1.lon, p1.lat, record(0));
        t.addPoint(p2.lon, p2.lat, record(100));
        t.plot();
        EXPECT_TRUE(canvas.callsOf("polygon").empty());
        DrawingSettings::g_drawAll = true;
    }
    // the first piece at stride 2 is judged by the track's first segment, which
    // enters the view, though the piece itself (point 0 to point 2) does not
    {
        setView(12);
        canvas.calls.clear();
        GphTrack t;
        for (double east : {-2000.0, 1000.0, -1000.0, -1500.0}) {
            const GeoPoint p = at(east, 3000);
            t.addPoint(p.lon, p.lat, record());
        }
        EXPECT_FALSE(CoordFunctions::isSegmentInView(t.points()[0], t.points()[2]));
        t.plot();
        const auto polygons = canvas.callsOf("polygon");
        ASSERT_EQ(polygons.size(), 1u);
        EXPECT_EQ(polygons[0].points, piece(t, 0, 2));
    }
}

TEST_F(GphTrackTest, FlagsChooseSwathDottedLineOrNothing)
{
    struct Case {
        const char* what;
        float rate;
        bool drawAll, dotted, borders;
        const char* op; // nullptr: nothing drawn
        long foreColor;
        DrawStyle style;
    };
    const Case cases[] = {
        {"applied", 100, true, false, false, "polygon", Green, DrawStyle::Solid},
        {"applied, borders", 100, true, false, true, "polygon", Red, DrawStyle::Solid},
        {"applied, dotted", 100, true, true, false, "polygon", Green, DrawStyle::Solid},
        {"unapplied, hidden", 0, false, true, true, nullptr, 0, DrawStyle::Solid},
        {"unapplied, dotted", 0, true, true, false, "line", Red, DrawStyle::Dotted},
        {"unapplied, swath", 0, true, false, false, "polygon", Green, DrawStyle::Solid},
        {"unapplied, swath with borders", 0, true, false, true, "polygon", Red, DrawStyle::Solid},
    };
    for (const Case& c : cases) {
        DrawingSettings::g_drawAll = c.drawAll;
        DrawingSettings::g_drawDotted = c.dotted;
        DrawingSettings::g_drawBorders = c.borders;
        canvas.calls.clear();
        GphTrack t;
        const GeoPoint p0 = at(1000, 3000), p1 = at(1100, 3000);
        t.addPoint(p0.lon, p0.lat, record(c.rate, 20, Green));
        t.addPoint(p1.lon, p1.lat, record(c.rate, 20, Green));
        t.plot();
        if (!c.op) {
            EXPECT_TRUE(canvas.calls.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(canvas.calls.size(), 1u) << c.what;
        const CanvasCall& call = canvas.calls[0];
        EXPECT_EQ(call.op, c.op) << c.what;
        EXPECT_EQ(call.foreColor, c.foreColor) << c.what;
        EXPECT_EQ(call.fillColor, Green) << c.what;
        EXPECT_EQ(call.drawStyle, c.style) << c.what;
        if (call.op == std::string("line")) {
            EXPECT_EQ(call.points, screen({p0, p1})) << c.what;
        }
        EXPECT_EQ(canvas.drawStyle(), DrawStyle::Solid) << c.what;
    }
}

TEST_F(GphTrackTest, EachPieceTakesTheColourOfItsFirstRecord)
{
    const long colours[] = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666};
    GphTrack t;
    for (int k = 0; k < 6; ++k) {
        const GeoPoint p = at(1000 + 100 * k, 3000);
        t.addPoint(p.lon, p.lat, record(100, 20, colours[k]));
    }
    setView(12); // stride 2: pieces 0-2 and 2-4
    t.plot();
    const auto polygons = canvas.callsOf("polygon");
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0].fillColor, colours[0]);
    EXPECT_EQ(polygons[1].fillColor, colours[2]);
}

TEST_F(GphTrackTest, ReplayDrawsOneSegmentAtStrideOne)
{
    setView(64);
    GphTrack t = eastwardTrack(4, 100);
    EXPECT_FALSE(t.plotN(3)); // the last point starts no segment
    EXPECT_FALSE(t.plotN(7));
    EXPECT_FALSE(t.plotN(-1));
    EXPECT_TRUE(canvas.calls.empty());
    EXPECT_TRUE(t.plotN(1));
    const auto polygons = canvas.callsOf("polygon");
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].points, piece(t, 1, 2));

    // hidden, or off the view with nothing of the track in it after
    DrawingSettings::g_drawAll = false;
    GphTrack unapplied;
    for (double east : {100.0, 200.0, 300.0})
        unapplied.addPoint(at(east, 100).lon, at(east, 100).lat, record(0));
    EXPECT_FALSE(unapplied.plotN(0));
    DrawingSettings::g_drawAll = true;
    GphTrack outside;
    for (double east : {-3000.0, -2000.0, -1000.0, 1000.0})
        outside.addPoint(at(east, 100).lon, at(east, 100).lat, record());
    canvas.calls.clear();
    EXPECT_FALSE(outside.plotN(0));
    EXPECT_TRUE(outside.plotN(1)); // off the view, but the track goes on into it
    EXPECT_EQ(canvas.callsOf("polygon").size(), 1u);

    DrawingSettings::g_drawDotted = true;
    unapplied.plotN(1);
    EXPECT_EQ(canvas.calls.back().op, "line");
    EXPECT_EQ(canvas.calls.back().drawStyle, DrawStyle::Dotted);
}

namespace {

// Points every step metres along the polyline through the vertices (east,
// north in metres), with stretches of unapplied points.
void addPath(GphTrack& t, const std::vector<std::pair<double, double>>& vertices, double step, float width)
{
    long k = static_cast<long>(t.pointCount());
    for (std::size_t v = 0; v + 1 < vertices.size(); ++v) {
        const auto [x0, y0] = vertices[v];
        const auto [x1, y1] = vertices[v + 1];
        const int steps = std::max(1, static_cast<int>(std::hypot(x1 - x0, y1 - y0) / step));
        for (int j = 0; j < steps; ++j, ++k) {
            const double f = static_cast<double>(j) / steps;
            const GeoPoint p = at(x0 + f * (x1 - x0), y0 + f * (y1 - y0));
            const bool applied = (k / 700) % 5 != 3;
            t.addPoint(p.lon, p.lat, record(applied ? 100 : 0, width, 0x010000 * (k % 200)));
        }
    }
}

// A loop round the view at distance d outside it, with teeth reaching in to
// just short of each edge and just past it.
std::vector<std::pair<double, double>> combAround(double w, double h, double d)
{
    std::vector<std::pair<double, double>> v;
    const double reach[] = {-0.01, -0.002, -0.0005, 0.0005, 0.002, 0.01};
    auto teeth = [&](auto point) {
        for (int k = 0; k < 6; ++k) {
            const double along = (k + 0.5) / 6;
            point(along - 0.04, 0.0);
            point(along, d + reach[k] * w);
            point(along + 0.04, 0.0);
        }
    };
    teeth([&](double a, double in) { v.emplace_back(-d + in, a * h); });          // west, going north
    teeth([&](double a, double in) { v.emplace_back(a * w, h + d - in); });       // north, going east
    teeth([&](double a, double in) { v.emplace_back(w + d - in, h - a * h); });   // east, going south
    teeth([&](double a, double in) { v.emplace_back(w - a * w, -d + in); });      // south, going west
    v.push_back(v.front());
    return v;
}

} // namespace

TEST_F(GphTrackTest, ChunkedDrawingMatchesThePlainRule)
{
    struct View {
        float scale;
        bool drawAll, dotted;
    };
    const View views[] = {{5, true, false}, {11, false, false}, {20, true, true}, {33, true, false}, {64, false, false}};
    for (const View& v : views) {
        const double w = v.scale * 800.0, h = v.scale * 600.0;
        // A wandering track that leaves and re-enters the view across all four
        // edges, and a comb round the view whose teeth stop just short of each
        // edge or just pass it; chunks span about a tenth of the view.
        std::vector<std::pair<double, double>> wander;
        for (int k = 0; k <= 400; ++k) {
            const double u = k * 0.06;
            wander.emplace_back(w / 2 + w * 1.2 * std::sin(u * 1.3), h / 2 + h * 1.3 * std::sin(u * 0.7 + 0.4));
        }
        // And a track that sits a whole chunk beyond one side, then jumps
        // across the view to sit beyond the next side.
        GphTrack tracks[3];
        addPath(tracks[0], wander, w / 2500, v.scale * 3);
        addPath(tracks[1], combAround(w, h, w / 8), w / 2500, v.scale * 3);
        const std::pair<double, double> beyond[] = {{-w / 8, h / 2}, {w / 2, h + w / 8}, {w + w / 8, h / 2}, {w / 2, -w / 8}};
        for (int c = 0; c < 12; ++c)
            for (std::size_t k = 0; k < GphTrack::ChunkSize; ++k) {
                const GeoPoint p = at(beyond[c % 4].first + static_cast<double>(k % 16),
                                      beyond[c % 4].second + static_cast<double>(k / 16));
                tracks[2].addPoint(p.lon, p.lat, record(100, v.scale * 3));
            }

        setView(v.scale);
        DrawingSettings::g_drawAll = v.drawAll;
        DrawingSettings::g_drawDotted = v.dotted;
        for (GphTrack& t : tracks) {
            canvas.calls.clear();
            TestRecord::rateReads = 0;
            t.plotEveryPiece();
            const std::vector<CanvasCall> plain = canvas.calls;
            const long plainReads = TestRecord::rateReads;
            canvas.calls.clear();
            TestRecord::rateReads = 0;
            t.plot();
            ASSERT_FALSE(plain.empty()) << v.scale;
            ASSERT_EQ(canvas.calls.size(), plain.size()) << v.scale;
            for (std::size_t k = 0; k < plain.size(); ++k) {
                const CanvasCall& a = plain[k];
                const CanvasCall& b = canvas.calls[k];
                ASSERT_TRUE(a.op == b.op && a.points == b.points && a.foreColor == b.foreColor &&
                            a.fillColor == b.fillColor && a.drawStyle == b.drawStyle)
                    << v.scale << " call " << k;
            }
            // the records far from the view were never read
            EXPECT_LT(TestRecord::rateReads, plainReads * 3 / 4) << v.scale;
        }
    }
}

TEST_F(GphTrackTest, ZoomedDrawingReadsOnlyTheRecordsNearTheView)
{
    // 100 east-west passes 50 m apart, 2000 points each; the view (800 x 600 m
    // at 1 m per pixel) holds parts of about a dozen of them.
    GphTrack t;
    for (int pass = 0; pass < 100; ++pass)
        for (int k = 0; k < 2000; ++k) {
            const double east = pass % 2 == 0 ? k * 5.0 : (1999 - k) * 5.0;
            const GeoPoint p = at(east - 4000, pass * 50.0 - 2000);
            t.addPoint(p.lon, p.lat, record());
        }
    setView(1);
    t.plotEveryPiece();
    const long plainReads = TestRecord::rateReads;
    const std::size_t drawn = canvas.callsOf("polygon").size();
    TestRecord::rateReads = 0;
    canvas.calls.clear();
    t.plot();
    EXPECT_EQ(canvas.callsOf("polygon").size(), drawn);
    EXPECT_GT(drawn, 1000u);
    EXPECT_LT(TestRecord::rateReads, plainReads / 10);
}

namespace {

// Console records along an east-west line, 100 m apart: two channels, some
// with an alarm bit, some dated, one with nothing applied on channel 0.
void addConsoleTrack(GphTrack& t)
{
    struct Point {
        std::int32_t ch0, ch1, alarms;
        bool dated;
    };
    const Point points[] = {{40, 190, 1, true}, {90, 120, 0, true}, {140, 60, 1, false},
                            {190, 10, 0, true}, {0, 50, 1, false},  {60, 60, 0, false}};
    double east = 1000;
    for (const Point& p : points) {
        auto r = std::make_shared<TrackDataRPT>();
        r->setCaudal({p.ch0, p.ch1});
        r->setDosis({100, 100});
        r->setTrocha(20);
        r->Alarmas = p.alarms;
        if (p.dated) {
            r->tiene_fecha = true;
            r->t_anio = 2024;
            r->t_mes = 3;
            r->t_dia = 15;
        }
        const GeoPoint g = at(east, 3000);
        t.addPoint(g.lon, g.lat, r);
        east += 100;
    }
}

// Tracker records of 30 l/min at 180 km/h: 5 l/ha over a 20 m swath.
void addTrackerTrack(GphTrack& t)
{
    for (int k = 0; k < 6; ++k) {
        auto r = std::make_shared<TrackDataSkv>();
        r->setCaudal(k % 2 == 0 ? 30.0f : 15.0f);
        r->velocidad = 180;
        r->setTrocha(20);
        const GeoPoint g = at(1000 + 100 * k, 3000);
        t.addPoint(g.lon, g.lat, r);
    }
}

std::vector<long> fillColours(const RecordingCanvas& canvas)
{
    std::vector<long> fills;
    for (const CanvasCall& c : canvas.callsOf("polygon"))
        fills.push_back(c.fillColor);
    return fills;
}

} // namespace

TEST_F(GphTrackTest, RedrawFollowsEveryChangeOfTheColourInputs)
{
    OrvAlarmas::initAlarmTexts();
    const std::array<std::string, 4> settings{DrawingSettings::mapDrawcolor, DrawingSettings::mapNoDrawcolor,
                                              DrawingSettings::mapAlarmColor, DrawingSettings::mapNoAlarmColor};
    const std::string firstAlarmText = OrvAlarmas::g_korvelAlarmTexts[0];
    using Step = std::function<void(FakeMapState&, GphTrack&)>;
    struct Case {
        const char* what;
        bool tracker;
        Step base, change;
    };
    const Step none = [](FakeMapState&, GphTrack&) {};
    const Step scaleShown = [](FakeMapState& s, GphTrack&) { s.scaleShown = true; };
    const Step errorMap = [](FakeMapState& s, GphTrack&) {
        s.scaleShown = true;
        s.errorMap = true;
    };
    const Step alarmMap = [](FakeMapState& s, GphTrack&) { s.alarmMap = true; };
    const Step graduated = [](FakeMapState& s, GphTrack&) {
        s.scaleShown = true;
        s.byLitresPerHectare = true;
    };
    const Case cases[] = {
        {"alarm map marked", false, none, alarmMap},
        {"alarm filter", false, alarmMap, [](FakeMapState& s, GphTrack&) { s.checkAllAlarms(false); }},
        {"alarm text", false, alarmMap, [](FakeMapState&, GphTrack&) { OrvAlarmas::g_korvelAlarmTexts[0] = " "; }},
        {"alarm colour", false, alarmMap, [](FakeMapState&, GphTrack&) { DrawingSettings::mapAlarmColor = "1193046"; }},
        {"no-alarm colour", false, alarmMap,
         [](FakeMapState&, GphTrack&) { DrawingSettings::mapNoAlarmColor = "1193046"; }},
        {"date map marked", false, none, [](FakeMapState& s, GphTrack&) { s.dateMap = true; }},
        {"scale shown", false, none, scaleShown},
        {"error map marked", false, scaleShown, errorMap},
        {"channel shown", false, scaleShown, [](FakeMapState& s, GphTrack&) { s.channel = 1; }},
        {"channel total", false, scaleShown, [](FakeMapState& s, GphTrack&) { s.channel = -1; }},
        {"error threshold", false, errorMap, [](FakeMapState& s, GphTrack&) { s.threshold = 50; }},
        {"error colour", false, errorMap, [](FakeMapState& s, GphTrack&) { s.errorColour = 1193046; }},
        {"scale gradient, announced", false, scaleShown,
         [](FakeMapState& s, GphTrack&) { s.scale->degrade(255, -1, 16711680, true); }},
        {"scale class colour, unannounced", false, scaleShown,
         [](FakeMapState& s, GphTrack&) {
             for (int k = 0; k < s.scale->count(); ++k)
                 s.scale->getClass(k)->color = 1193046 + k;
         }},
        {"scale class limits", false, scaleShown,
         [](FakeMapState& s, GphTrack&) { s.scale->setClassNumberExt(4, 0, 400); }},
        {"another scale", false, scaleShown,
         [](FakeMapState& s, GphTrack&) {
             s.scale = std::make_shared<ColorScale>();
             s.scale->degrade(255, -1, 16711680, false);
             s.scale->setClassNumberExt(4, 0, 200);
         }},
        {"applied colour", false, none, [](FakeMapState&, GphTrack&) { DrawingSettings::mapDrawcolor = "1193046"; }},
        {"unapplied colour", false, none,
         [](FakeMapState&, GphTrack&) { DrawingSettings::mapNoDrawcolor = "1193046"; }},
        {"record replaced", false, none,
         [](FakeMapState&, GphTrack& t) {
             // The last point takes a new record, then the track goes on.
             const GeoPoint last = t.points().back();
             auto r = std::make_shared<TrackDataRPT>();
             r->setCaudal({0, 50});
             r->setTrocha(20);
             t.addPoint(last.lon, last.lat, r);
             const GeoPoint next = at(1700, 3000);
             t.addPoint(next.lon, next.lat, r);
         }},
        {"graduation", true, scaleShown, graduated},
        {"tracker width", true, graduated, [](FakeMapState&, GphTrack& t) { t.trocha(5); }},
        {"tracker scale shown", true, none, scaleShown},
    };
    for (const Case& c : cases) {
        FakeMapState state;
        state.scale->setClassNumberExt(4, 0, 200);
        DrawingSettings::mapDrawcolor = "65280";
        DrawingSettings::mapNoDrawcolor = "8421504";
        DrawingSettings::mapAlarmColor = "255";
        DrawingSettings::mapNoAlarmColor = "16776960";
        GphTrack t;
        if (c.tracker) {
            addTrackerTrack(t);
            state.scale->setClassNumberExt(4, 0, 40);
        } else {
            addConsoleTrack(t);
        }
        c.base(state, t);
        canvas.calls.clear();
        t.plot();
        const std::vector<long> before = fillColours(canvas);

        c.change(state, t);
        canvas.calls.clear();
        t.plotEveryPiece();
        const std::vector<long> expected = fillColours(canvas);
        canvas.calls.clear();
        t.plot();
        EXPECT_EQ(fillColours(canvas), expected) << c.what;
        EXPECT_NE(expected, before) << c.what << ": the change shows";
        OrvAlarmas::g_korvelAlarmTexts[0] = firstAlarmText;
    }
    DrawingSettings::mapDrawcolor = settings[0];
    DrawingSettings::mapNoDrawcolor = settings[1];
    DrawingSettings::mapAlarmColor = settings[2];
    DrawingSettings::mapNoAlarmColor = settings[3];
}

TEST_F(GphTrackTest, RedrawGivesColoursOutsideTwentyFourBitsAsTheRecordsDo)
{
    const long colours[] = {0, 0xFFFFFF, 0x1000000, -1, -2, std::numeric_limits<long>::max(),
                            std::numeric_limits<long>::min()};
    GphTrack t;
    for (std::size_t k = 0; k <= std::size(colours); ++k) {
        const GeoPoint p = at(1000 + 100 * static_cast<double>(k), 3000);
        t.addPoint(p.lon, p.lat, record(100, 20, k < std::size(colours) ? colours[k] : Green));
    }
    const std::vector<long> expected(std::begin(colours), std::end(colours));
    for (int redraw = 0; redraw < 2; ++redraw) {
        canvas.calls.clear();
        t.plot();
        EXPECT_EQ(fillColours(canvas), expected) << "redraw " << redraw;
    }
}
