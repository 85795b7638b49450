#include "model/tracks/GphTrack.h"

#include "JobGenerator.h"
#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingKey.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileGphGroup.h"
#include "model/display/OrvAlarmas.h"
#include "model/numbers/Vb.h"
#include "model/readers/RptReader.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/tracks/WorkerPool.h"
#include "platform/MapPicture.h"

#include "MapViewSetup.h"
#include "FakeMapState.h"
#include "FakeReaderHost.h"
#include "RecordingCanvas.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double WestLon = -58.0;
constexpr double SouthLat = -34.0;
constexpr long White = 0xFFFFFF;
constexpr long Black = 0;
constexpr long Green = 0x00FF00;

// A 400 x 100 picture whose lower-left corner is at 58 W, 34 S, cleared to
// white with a solid fill and pen width 1 as the map view leaves it, and the
// drawing flags at known values.
class GphTrackDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setScale(1);
        map.setBackColor(White);
        map.clear();
        map.setDrawWidth(1);
        map.setFillStyle(FillStyle::Solid);
        setMapCanvas(&map);
        DrawingSettings::g_drawAll = true;
        DrawingSettings::g_drawDotted = false;
        DrawingSettings::g_drawBorders = false;
        DrawingSettings::mapForecolor = std::to_string(Black);
    }
    void TearDown() override
    {
        setMapCanvas(nullptr);
        DrawingSettings::g_drawAll = true;
        DrawingSettings::g_drawDotted = false;
        DrawingSettings::g_drawBorders = false;
    }

    static void setScale(float scale) { setMapView(WestLon, SouthLat, scale, 400, 100); }

    long pixel(int x, int y) { return MapPicture::fromQColor(map.image().pixelColor(x, y)); }
    long count(long color, int x0, int y0, int x1, int y1)
    {
        long n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += pixel(x, y) == color;
        return n;
    }

    // A console record applying dose (0: nothing) at width metres.
    static TrackDataPtr record(int dose, float width)
    {
        auto r = std::make_shared<TrackDataRPT>();
        r->setCaudal({dose});
        r->setDosis({100});
        r->setTrocha(width);
        return r;
    }

    // A track through picture pixels (x, y), each point with its own record.
    static GphTrack track(const std::vector<std::pair<float, float>>& pixels, int dose, float width)
    {
        GphTrack t;
        for (const auto& [x, y] : pixels) {
            const GeoPoint p = CoordFunctions::screenToWorld(x, y);
            t.addPoint(p.lon, p.lat, record(dose, width));
        }
        return t;
    }

    MapPicture map{400, 100};
};

} // namespace

TEST_F(GphTrackDrawingTest, SwathCoversItsWidthAndNothingElse)
{
    const long applied = DrawingSettings::colorValue(DrawingSettings::mapDrawcolor);
    GphTrack t = track({{20, 50}, {100, 50}, {180, 50}}, 100, 20);
    t.plot();
    struct Probe {
        int x, y;
        long color;
    };
    const Probe probes[] = {
        {100, 50, applied}, {60, 42, applied}, {140, 58, applied}, // within half the width
        {100, 35, White},   {100, 65, White},                      // beyond it
        {10, 50, White},    {190, 50, White},                      // before the start, after the end
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST_F(GphTrackDrawingTest, NorthIsUpAndEastIsRight)
{
    // an L: north along x = 50 in the upper half, then east along y = 20
    GphTrack t = track({{50, 90}, {50, 20}, {300, 20}}, 100, 10);
    t.plot();
    const long applied = DrawingSettings::colorValue(DrawingSettings::mapDrawcolor);
    EXPECT_EQ(pixel(50, 60), applied);
    EXPECT_EQ(pixel(200, 20), applied);
    // the picture's mirror images stay empty
    EXPECT_EQ(pixel(350, 60), White);
    EXPECT_EQ(pixel(200, 80), White);
    EXPECT_EQ(pixel(50, 97), White);
}

TEST_F(GphTrackDrawingTest, BordersAreSolidOutlinesInTheTextColour)
{
    for (bool borders : {true, false}) {
        map.clear();
        DrawingSettings::g_drawBorders = borders;
        GphTrack t = track({{20, 50}, {200, 50}, {380, 50}}, 100, 20);
        t.plot();
        // the top edge, 10 m north of the centre line, along its whole length
        const long outline = count(Black, 40, 38, 360, 42);
        if (borders)
            EXPECT_GE(outline, 321) << "one black row at least";
        else
            EXPECT_EQ(outline, 0);
        EXPECT_EQ(pixel(100, 50), DrawingSettings::colorValue(DrawingSettings::mapDrawcolor));
    }
}

TEST_F(GphTrackDrawingTest, UnappliedStretchIsADottedCentreLineOrASwath)
{
    const long unapplied = DrawingSettings::colorValue(DrawingSettings::mapNoDrawcolor);
    DrawingSettings::g_drawDotted = true;
    track({{20, 50}, {200, 50}, {380, 50}}, 0, 20).plot();
    // every other pixel of the centre line in the text colour, the rest white
    const long dots = count(Black, 40, 50, 359, 50);
    EXPECT_GT(dots, 320 / 3);
    EXPECT_LT(dots, 320 * 2 / 3);
    EXPECT_EQ(count(White, 40, 50, 359, 50), 320 - dots);
    EXPECT_EQ(count(unapplied, 0, 0, 399, 99), 0);
    EXPECT_EQ(count(Black, 0, 45, 399, 49) + count(Black, 0, 51, 399, 55), 0);

    map.clear();
    DrawingSettings::g_drawDotted = false;
    track({{20, 50}, {200, 50}, {380, 50}}, 0, 20).plot();
    EXPECT_EQ(pixel(100, 45), unapplied);
    EXPECT_EQ(pixel(100, 50), unapplied);

    map.clear();
    DrawingSettings::g_drawAll = false;
    track({{20, 50}, {200, 50}, {380, 50}}, 0, 20).plot();
    EXPECT_EQ(count(White, 0, 0, 399, 99), 400 * 100);
}

TEST_F(GphTrackDrawingTest, SwathPolygonFillsEvenOdd)
{
    // The a edges run round the outer square and the b edges, taken backwards,
    // round the inner one in the same turning sense: the inner square is
    // enclosed twice and stays a hole.
    const std::pair<float, float> outer[] = {{20, 10}, {100, 10}, {100, 90}, {20, 90}, {20, 10}};
    const std::pair<float, float> inner[] = {{40, 30}, {40, 70}, {80, 70}, {80, 30}, {40, 30}};
    std::vector<EdgePair> edges;
    for (int j = 0; j < 5; ++j)
        edges.push_back({CoordFunctions::screenToWorld(outer[j].first, outer[j].second),
                         CoordFunctions::screenToWorld(inner[j].first, inner[j].second)});
    map.setFillColor(Green);
    map.setForeColor(Green);
    GphTrack::fillSwathPolygon(edges);
    EXPECT_EQ(pixel(30, 50), Green);
    EXPECT_EQ(pixel(60, 20), Green);
    EXPECT_EQ(pixel(60, 50), White);
    EXPECT_EQ(pixel(150, 50), White);
    EXPECT_EQ(edges.size(), 1u);
}

TEST_F(GphTrackDrawingTest, CoarseStrideLeavesTheLastPointsUndrawn)
{
    // 33 m per pixel: every fifth point. Seventeen points 20 pixels apart give
    // the pieces 0-5 and 5-10; points 11 to 16 stay undrawn.
    setScale(33);
    std::vector<std::pair<float, float>> pixels;
    for (int k = 0; k < 17; ++k)
        pixels.emplace_back(20.0f + 20.0f * static_cast<float>(k), 50.0f);
    GphTrack t = track(pixels, 100, 330); // 10 pixels wide
    t.plot();
    const long applied = DrawingSettings::colorValue(DrawingSettings::mapDrawcolor);
    EXPECT_EQ(pixel(30, 50), applied);
    EXPECT_EQ(pixel(210, 50), applied);
    EXPECT_EQ(pixel(230, 50), White);
    EXPECT_EQ(pixel(330, 50), White);

    // at 11 m per pixel every segment, to the last point
    map.clear();
    setScale(11);
    pixels.clear();
    for (int k = 0; k < 17; ++k)
        pixels.emplace_back(20.0f + 20.0f * static_cast<float>(k), 50.0f);
    track(pixels, 100, 110).plot();
    EXPECT_EQ(pixel(330, 50), applied);
    EXPECT_EQ(pixel(345, 50), White);
}

namespace {

// A generated job of several fields, one track per field as the reader cuts
// them, with the console records the job generator gives its points.
std::vector<GphTrack> generatedJob(BoundingBox& bound)
{
    JobGen::Parameters parameters;
    parameters.pointCount = 40000;
    parameters.fields = {JobGen::FieldShape{300, 500}, JobGen::FieldShape{200, 350}};
    parameters.headingDegrees = 17;
    JobGen::JobGenerator generator(parameters);
    std::vector<GphTrack> tracks;
    JobGen::Point point;
    int field = -1;
    while (generator.next(point)) {
        if (point.field != field) {
            field = point.field;
            tracks.emplace_back();
        }
        auto r = std::make_shared<TrackDataRPT>();
        r->setTrocha(static_cast<float>(point.widthCentimetres) / 100);
        r->setCaudal({point.applied[0]});
        r->setDosis({point.specified[0]});
        tracks.back().addPoint(point.longitude, point.latitude, r);
    }
    for (GphTrack& t : tracks)
        for (const GeoPoint& p : t.points())
            bound.addPoint(p.lon, p.lat);
    return tracks;
}

// A view of width x height pixels at the given scale, its lower-left corner
// east and north of the job's, in metres.
void setJobView(const BoundingBox& bound, int width, int height, double scale, double east, double north)
{
    CoordFunctions::g_scaleX = static_cast<float>(scale);
    CoordFunctions::g_scaleY = static_cast<float>(scale);
    CoordFunctions::g_viewSouthLat = bound.YMin + north / 111320;
    CoordFunctions::g_viewWestLon =
        bound.XMin + east / (std::cos(CoordFunctions::g_viewSouthLat * 3.14159265358979 / 180) * 111320);
    CoordFunctions::g_viewWidthM = CoordFunctions::g_scaleX * width;
    CoordFunctions::g_viewHeightM = CoordFunctions::g_scaleY * height;
    CoordFunctions::g_pictureHeight = height;
}

} // namespace

TEST(GphTrackDrawingJob, APieceThatRepeatsThePieceJustPaintedIsNotPaintedAgain)
{
    BoundingBox bound;
    std::vector<GphTrack> job = generatedJob(bound);
    constexpr int W = 480, H = 320;
    // Zoomed out to just below the scale that thins the points: each piece is
    // a few pixels long, and many come out with the corners of the one before.
    setJobView(bound, W, H, 11, -20, -20);
    for (bool borders : {false, true}) {
        SCOPED_TRACE(borders ? "borders" : "no borders");
        DrawingSettings::g_drawBorders = borders;
        std::size_t plainCount = 0, fastCount = 0;
        for (GphTrack& t : job) {
            RecordingCanvas plain, fast;
            {
                InstalledCanvas installed(plain);
                t.plotEveryPiece();
            }
            {
                InstalledCanvas installed(fast);
                t.plot();
            }
            const std::vector<CanvasCall> plainPieces = plain.callsOf("polygon");
            const std::vector<CanvasCall> fastPieces = fast.callsOf("polygon");
            // The pieces the plain drawing paints, less each one whose corners
            // and colours repeat the one before it.
            std::vector<const CanvasCall*> expected;
            for (const CanvasCall& c : plainPieces)
                if (expected.empty() || c.points != expected.back()->points ||
                    c.fillColor != expected.back()->fillColor || c.foreColor != expected.back()->foreColor)
                    expected.push_back(&c);
            ASSERT_EQ(fastPieces.size(), expected.size());
            for (std::size_t k = 0; k < expected.size(); ++k) {
                ASSERT_EQ(fastPieces[k].points, expected[k]->points) << k;
                ASSERT_EQ(fastPieces[k].fillColor, expected[k]->fillColor) << k;
                ASSERT_EQ(fastPieces[k].foreColor, expected[k]->foreColor) << k;
            }
            plainCount += plainPieces.size();
            fastCount += fastPieces.size();
        }
        EXPECT_LT(fastCount, plainCount * 9 / 10);
    }
    DrawingSettings::g_drawBorders = false;
}

namespace {

// Paints the plain drawing on plain and the fast one on fast, each on a
// cleared white picture that is the map picture while it draws.
void paintBoth(MapPicture& plain, MapPicture& fast, const std::function<void()>& plainDraw,
               const std::function<void()>& fastDraw)
{
    for (MapPicture* map : {&plain, &fast}) {
        map->setBackColor(White);
        map->clear();
        map->setDrawWidth(1);
        map->setFillStyle(FillStyle::Solid);
        setMapCanvas(map);
        map == &plain ? plainDraw() : fastDraw();
        setMapCanvas(nullptr);
    }
}

} // namespace

TEST(GphTrackDrawingJob, ShortcutsDrawTheSamePixelsAsThePlainDrawing)
{
    // The whole job, a tenth and a hundredth of it, and coarse strides, in
    // each colour mode and drawing flag: drawn piece by piece through the
    // painter, and with the drawing's and the picture's shortcuts.
    BoundingBox bound;
    std::vector<GphTrack> job = generatedJob(bound);
    constexpr int W = 480, H = 320;
    const double fitted = std::max(bound.Width / W, bound.Height / H) * 1.1;
    struct View {
        double scale;
        double east, north; // of the picture's lower-left corner from the job's, in metres
        bool borders, dotted, drawAll, graded;
    };
    const View views[] = {
        {fitted, -20, -20, false, false, true, false},
        {fitted, -20, -20, true, false, true, true},
        {fitted / std::sqrt(10.0), bound.Width / 3, bound.Height / 3, false, true, true, true},
        {fitted / std::sqrt(10.0), bound.Width / 3, bound.Height / 3, true, true, false, false},
        {fitted / 10, bound.Width / 2, bound.Height / 2, false, false, true, false},
        {fitted / 10, bound.Width / 2, bound.Height / 2, true, true, true, true},
        {34, -100, -100, false, false, true, true},  // every fifth point
        {50, -100, -100, true, false, false, false}, // every seventh
    };
    FakeMapState state;
    state.errorMap = true;
    state.threshold = 8;
    MapPicture plain(W, H), fast(W, H);
    plain.setShapeStamps(false);
    for (const View& v : views) {
        setJobView(bound, W, H, v.scale, v.east, v.north);
        DrawingSettings::g_drawBorders = v.borders;
        DrawingSettings::g_drawDotted = v.dotted;
        DrawingSettings::g_drawAll = v.drawAll;
        state.scaleShown = v.graded;
        paintBoth(
            plain, fast,
            [&] {
                for (GphTrack& t : job)
                    t.plotEveryPiece();
            },
            [&] {
                for (GphTrack& t : job)
                    t.plot();
            });
        const QImage& a = plain.image();
        const QImage& b = fast.image();
        long differing = 0, painted = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                differing += a.pixel(x, y) != b.pixel(x, y);
                painted += a.pixel(x, y) != QColor(Qt::white).rgb();
            }
        EXPECT_EQ(differing, 0) << "scale " << v.scale;
        EXPECT_GT(painted, 500) << "scale " << v.scale;
    }
    DrawingSettings::g_drawBorders = false;
    DrawingSettings::g_drawDotted = false;
    DrawingSettings::g_drawAll = true;
}

namespace {

// The calls of a redraw less each polygon that repeats the one just before
// it with the same colours, nothing drawn in between.
std::vector<CanvasCall> withoutRepeats(const std::vector<CanvasCall>& calls)
{
    std::vector<CanvasCall> kept;
    for (const CanvasCall& c : calls) {
        const bool repeat = c.op == "polygon" && !kept.empty() && kept.back().op == "polygon" &&
                            c.points == kept.back().points && c.fillColor == kept.back().fillColor &&
                            c.foreColor == kept.back().foreColor;
        if (!repeat)
            kept.push_back(c);
    }
    return kept;
}

// The fast drawing makes the calls of the plain one, less the repeats it
// leaves out, and paints at least leastPolygons polygons.
void expectSameCalls(const std::function<void()>& plainDraw, const std::function<void()>& fastDraw, int w, int h,
                     std::size_t leastPolygons)
{
    RecordingCanvas plain(w, h), fast(w, h);
    {
        InstalledCanvas installed(plain);
        plainDraw();
    }
    {
        InstalledCanvas installed(fast);
        fastDraw();
    }
    const std::vector<CanvasCall> expected = withoutRepeats(plain.calls);
    ASSERT_EQ(fast.calls.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const CanvasCall& a = expected[k];
        const CanvasCall& b = fast.calls[k];
        ASSERT_TRUE(a.op == b.op && a.points == b.points && a.fillColor == b.fillColor && a.foreColor == b.foreColor &&
                    a.drawStyle == b.drawStyle)
            << "call " << k;
    }
    EXPECT_GT(plain.callsOf("polygon").size(), leastPolygons);
}

// What a line track does besides running straight on.
struct LineQuirks {
    int repeatEvery = 0;  // a point a hair from the one before, every so many points
    int widthRun = 0;     // the working width changes every so many points
    int loneGapEvery = 0; // a single point that applies nothing, every so many points
};

// A track of points lon0 + k * dLon, lat0 + k * dLat with a wobble, one
// console record each; every fifth stretch of ten points applies nothing.
// Where the width changes, sections shut off and on: wider, narrower, back,
// and to nothing for a run.
GphTrack lineTrack(double lon0, double lat0, double dLon, double dLat, int points, float width, LineQuirks quirks = {})
{
    const float widthFactors[] = {1, 1.75f, 0.5f, 1, 0, 1.25f};
    GphTrack t;
    for (int k = 0; k < points; ++k) {
        const double wobble = std::sin(k * 0.37) * 0.3;
        double lon = lon0 + k * dLon + wobble * dLat, lat = lat0 + k * dLat - wobble * dLon;
        if (quirks.repeatEvery && k % quirks.repeatEvery == 1) {
            // a hair from the point before, as a console standing still records
            const GeoPoint& last = t.points().back();
            lon = last.lon + 1e-13;
            lat = last.lat;
        }
        if (lon > 180)
            lon -= 360; // over the antimeridian
        auto r = std::make_shared<TrackDataRPT>();
        const bool applies = k / 10 % 5 != 4 && !(quirks.loneGapEvery && k % quirks.loneGapEvery == 0);
        r->setCaudal({applies ? 100 + k % 7 : 0});
        r->setDosis({100});
        r->setTrocha(quirks.widthRun ? width * widthFactors[k / quirks.widthRun % std::size(widthFactors)] : width);
        t.addPoint(lon, lat, r);
    }
    return t;
}

} // namespace

TEST(GphTrackDrawingJob, FastRedrawMatchesThePlainOneOnAwkwardTracks)
{
    ScopedMapView kept;
    constexpr int W = 320, H = 200;
    struct Case {
        const char* what;
        double west, south, scale;
        GphTrack track;
        bool borders, dotted, drawAll;
    };
    const double deg = 1.0 / 111320; // a metre of latitude
    const LineQuirks loneGaps{.widthRun = 2, .loneGapEvery = 5};
    Case cases[] = {
        {"fitted, swaths", -58.3, -34.6, 2, lineTrack(-58.3 + 20 * deg, -34.6 + 30 * deg, 0.7 * deg, 0.3 * deg, 900, 6),
         false, false, true},
        {"fitted, borders and dotted gaps", -58.3, -34.6, 2,
         lineTrack(-58.3 + 20 * deg, -34.6 + 30 * deg, 0.7 * deg, 0.3 * deg, 900, 6), true, true, true},
        {"unapplied hidden", -58.3, -34.6, 2,
         lineTrack(-58.3 + 20 * deg, -34.6 + 30 * deg, 0.7 * deg, 0.3 * deg, 900, 6), false, false, false},
        {"zoomed, across every edge", -58.3, -34.6, 0.25,
         lineTrack(-58.3 - 10 * deg, -34.6 - 5 * deg, 0.2 * deg, 0.15 * deg, 700, 3), false, false, true},
        {"stride 2", -58.3, -34.6, 15, lineTrack(-58.3 + 50 * deg, -34.6 + 50 * deg, 9 * deg, 5 * deg, 500, 40), true,
         false, true},
        {"stride 5", -58.3, -34.6, 34, lineTrack(-58.3 + 50 * deg, -34.6 + 50 * deg, 20 * deg, 11 * deg, 500, 90),
         false, true, true},
        {"stride 8", -58.3, -34.6, 70, lineTrack(-58.3 + 50 * deg, -34.6 + 50 * deg, 40 * deg, 23 * deg, 600, 150),
         true, true, true},
        {"near the north pole", 10, 89.99, 0.5, lineTrack(10.0001, 89.9901, 0.5 * deg, 0.05 * deg, 600, 4), false,
         false, true},
        {"near the south pole", -70, -89.999, 0.5, lineTrack(-69.995, -89.9989, 2 * deg, 0.02 * deg, 600, 4), true,
         false, true},
        {"over the antimeridian", 179.999, 12, 0.5, lineTrack(179.9995, 12 + 20 * deg, 0.4 * deg, 0.1 * deg, 800, 5),
         false, false, true},
        {"on the equator", -0.0005, -0.0003, 0.4, lineTrack(-0.0004, -0.0002, 0.3 * deg, 0.2 * deg, 600, 4), false,
         true, true},
        {"points repeated by a hair", -58.3, -34.6, 1,
         lineTrack(-58.3 + 20 * deg, -34.6 + 30 * deg, 0.5 * deg, 0.2 * deg, 600, 5, {.repeatEvery = 3}), true, false,
         true},
        {"zero width", -58.3, -34.6, 1, lineTrack(-58.3 + 20 * deg, -34.6 + 30 * deg, 0.5 * deg, 0.2 * deg, 600, 0),
         true, false, true},
        // A piece takes its width from its first point: where the width
        // changes, the far edge of the piece before is no near edge of the next.
        {"fitted, width changing every point", -58.3, -34.6, 2,
         lineTrack(-58.3 + 20 * deg, -34.6 + 30 * deg, 0.7 * deg, 0.3 * deg, 900, 6, {.widthRun = 1}), false, false,
         true},
        {"fitted, width changing every few points, borders and dotted gaps", -58.3, -34.6, 2,
         lineTrack(-58.3 + 20 * deg, -34.6 + 30 * deg, 0.7 * deg, 0.3 * deg, 900, 6, {.widthRun = 7}), true, true,
         true},
        {"zoomed, width changing", -58.3, -34.6, 0.25,
         lineTrack(-58.3 - 10 * deg, -34.6 - 5 * deg, 0.2 * deg, 0.15 * deg, 700, 3, {.widthRun = 5}), false, false,
         true},
        {"stride 2, width changing", -58.3, -34.6, 15,
         lineTrack(-58.3 + 50 * deg, -34.6 + 50 * deg, 9 * deg, 5 * deg, 500, 40, {.widthRun = 3}), true, false, true},
        {"stride 5, width changing", -58.3, -34.6, 34,
         lineTrack(-58.3 + 50 * deg, -34.6 + 50 * deg, 20 * deg, 11 * deg, 500, 90, {.widthRun = 4}), false, true,
         true},
        {"points repeated by a hair, width changing", -58.3, -34.6, 1,
         lineTrack(-58.3 + 20 * deg, -34.6 + 30 * deg, 0.5 * deg, 0.2 * deg, 600, 5, {.repeatEvery = 3, .widthRun = 2}),
         true, false, true},
        // A piece left undrawn between two drawn ones: the segment offset that
        // the first handed on was worked out at its own width.
        {"lone unapplied points hidden, width changing", -58.3, -34.6, 2,
         lineTrack(-58.3 + 20 * deg, -34.6 + 30 * deg, 0.7 * deg, 0.3 * deg, 900, 6, loneGaps), false, false, false},
        {"lone unapplied points dotted, width changing", -58.3, -34.6, 2,
         lineTrack(-58.3 + 20 * deg, -34.6 + 30 * deg, 0.7 * deg, 0.3 * deg, 900, 6, loneGaps), true, true, true},
    };
    MapPicture plainPicture(W, H), fastPicture(W, H);
    plainPicture.setShapeStamps(false);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        setMapView(c.west, c.south, static_cast<float>(c.scale), W, H);
        DrawingSettings::g_drawBorders = c.borders;
        DrawingSettings::g_drawDotted = c.dotted;
        DrawingSettings::g_drawAll = c.drawAll;
        DrawingSettings::mapForecolor = std::to_string(Black);
        const auto plainDraw = [&] { c.track.plotEveryPiece(); };
        const auto fastDraw = [&] { c.track.plot(); };
        expectSameCalls(plainDraw, fastDraw, W, H, 20);
        paintBoth(plainPicture, fastPicture, plainDraw, fastDraw);
        EXPECT_TRUE(plainPicture.image() == fastPicture.image());
    }
    DrawingSettings::g_drawBorders = false;
    DrawingSettings::g_drawDotted = false;
    DrawingSettings::g_drawAll = true;
}

namespace {

// A four-channel sprayer's job as the work-record reader reads it: many
// tracks, cut at the headland turns, their points in console columns.
FilePtr readGeneratedJob(FakeReaderHost& host, const fs::path& folder)
{
    JobGen::Parameters p;
    p.channels = 4;
    p.pointCount = 30000;
    p.console = JobGen::Console::Sprayer;
    p.serialHigh = 0x6A1C;
    p.workingWidthMetres = 28;
    p.alarmRate = 0.02;
    p.fields = {{300, 500}, {200, 350}, {260, 300}};
    const std::vector<std::uint8_t> bytes = JobGen::JobGenerator(p).bytes(JobGen::Format::RptHeader);
    const fs::path path = folder / "fumigada.rpt";
    TestEnvironment::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return RptReader::readRpt(host, path.string(), false);
}

// A colour mode of the window, set from the plain one.
struct Mode {
    const char* what;
    std::function<void(FakeMapState&)> set;

    void apply(FakeMapState& state) const
    {
        state.alarmMap = state.dateMap = state.errorMap = state.scaleShown = false;
        state.channel = 0;
        state.threshold = 5;
        state.checkAllAlarms(true);
        set(state);
    }
};

// The sprayer's job read into a file of tracks, and their bound.
struct GeneratedJob {
    explicit GeneratedJob(const char* folder)
    {
        file = readGeneratedJob(host, TestEnvironment::makeTempFolder(folder));
        if (!file)
            return;
        for (const GphPtr& g : file->gphList())
            if (auto* t = dynamic_cast<GphTrack*>(g.get())) {
                tracks.push_back(t);
                for (const GeoPoint& p : t->points())
                    bound.addPoint(p.lon, p.lat);
            }
    }

    FakeReaderHost host;
    FilePtr file;
    std::vector<GphTrack*> tracks;
    BoundingBox bound;
};

} // namespace

// The redraw of a whole job works its pieces out on several threads, in
// parts of a few pieces taken a few tracks at a time, the colours from the
// console columns: it must give the calls and pixels of the plain drawing,
// piece by piece from the records, in every colour mode.
TEST(GphTrackDrawingJob, TracksWorkedOutOnEveryCoreDrawWhatThePlainDrawingDraws)
{
    ScopedMapView kept;
    const GeneratedJob job("cores");
    ASSERT_TRUE(job.file);
    const std::vector<GphTrack*>& tracks = job.tracks;
    const BoundingBox& bound = job.bound;
    ASSERT_GT(tracks.size(), 20u);

    OrvAlarmas::initAlarmTexts();
    FakeMapState state;
    const Mode modes[] = {
        {"plain", [](FakeMapState&) {}},
        {"alarms, some let through",
         [](FakeMapState& s) {
             s.alarmMap = true;
             for (std::size_t k = 32; k < 64; k += 3)
                 s.alarmChecked[k] = false;
         }},
        {"dates", [](FakeMapState& s) { s.dateMap = true; }},
        {"doses of channel 3",
         [](FakeMapState& s) {
             s.scaleShown = true;
             s.channel = 2;
         }},
        {"total doses with errors",
         [](FakeMapState& s) {
             s.scaleShown = true;
             s.channel = -1;
             s.errorMap = true;
         }},
        {"errors of channel 1 at their threshold",
         [](FakeMapState& s) {
             s.scaleShown = true;
             s.errorMap = true;
             s.threshold = 4;
         }},
        {"a channel the file lacks",
         [](FakeMapState& s) {
             s.scaleShown = true;
             s.channel = 5;
         }},
    };
    constexpr int W = 400, H = 300;
    const double fitted = std::max(bound.Width / W, bound.Height / H) * 1.1;
    struct View {
        double scale, east, north;
    };
    const View views[] = {{fitted, -20, -20}, {fitted / 8, bound.Width / 3, bound.Height / 3}, {70, -100, -100}};
    const std::size_t partSize = GphTrack::g_piecesPerPart, jobSize = GphTrack::g_piecesPerJob;
    GphTrack::g_piecesPerPart = 5;
    GphTrack::g_piecesPerJob = 7;
    WorkerPool::setThreads(4);
    MapPicture plainPicture(W, H), fastPicture(W, H);
    plainPicture.setShapeStamps(false);
    for (const Mode& m : modes)
        for (const View& v : views) {
            SCOPED_TRACE(std::string(m.what) + ", scale " + std::to_string(int(v.scale)));
            m.apply(state);
            setJobView(bound, W, H, v.scale, v.east, v.north);
            const auto plainDraw = [&] {
                for (GphTrack* t : tracks)
                    t->plotEveryPiece();
            };
            const auto fastDraw = [&] { GphTrack::plotTracks(tracks); };
            expectSameCalls(plainDraw, fastDraw, W, H, 200);
            paintBoth(plainPicture, fastPicture, plainDraw, fastDraw);
            EXPECT_TRUE(plainPicture.image() == fastPicture.image());
        }
    GphTrack::g_piecesPerPart = partSize;
    GphTrack::g_piecesPerJob = jobSize;
    WorkerPool::setThreads(0);
}

// The key of a season's tracks is read on several threads, in blocks of
// tracks: it must be the one a single thread reads, and tell a change to a
// track far down the list, or a track whose records it cannot watch.
TEST(GphTrackDrawingJob, TheKeyOfManyTracksReadOnEveryCoreIsTheOneOfOneCore)
{
    ScopedMapView kept;
    std::vector<std::shared_ptr<GphTrack>> owned;
    for (int k = 0; k < 9000; ++k) {
        auto t = std::make_shared<GphTrack>();
        t->startConsolePoints(1, 1, false);
        ConsolePoint c;
        c.width = 3;
        t->addConsolePoint<1>(-60 + k * 1e-4, -34, std::cos(34 * Vb::Pi / 180), c);
        t->addConsolePoint<1>(-60 + k * 1e-4, -34.001, std::cos(34 * Vb::Pi / 180), c);
        owned.push_back(std::move(t));
    }
    std::vector<GphTrack*> tracks;
    for (const auto& t : owned)
        tracks.push_back(t.get());
    const auto keyOf = [&](std::size_t threads) {
        WorkerPool::setThreads(threads);
        DrawingKey key;
        const bool keyed = GphTrack::addDrawingKey(tracks, key);
        WorkerPool::setThreads(0);
        EXPECT_TRUE(keyed);
        return key;
    };
    const DrawingKey single = keyOf(1);
    EXPECT_TRUE(keyOf(4) == single);

    ConsolePoint c;
    c.width = 3;
    owned[8500]->addConsolePoint<1>(-59.1, -34.002, std::cos(34 * Vb::Pi / 180), c);
    EXPECT_FALSE(keyOf(4) == single);

    GphTrack records;
    records.addPoint(-60, -34, std::make_shared<TrackDataRPT>());
    tracks.push_back(&records);
    WorkerPool::setThreads(4);
    DrawingKey key;
    EXPECT_FALSE(GphTrack::addDrawingKey(tracks, key));
    WorkerPool::setThreads(0);
}
