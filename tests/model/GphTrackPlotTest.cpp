/*
 * Checks which pieces of a track get drawn, and with what corners, colours and line style, by
 * reading back the calls that a recording canvas kept. The tests set the map scale, from which the
 * stride follows, add points placed in metres from the view's corner, and draw with plot, plotN or
 * plotEveryPiece. Expected corners come from the track's own swath edges turned into pixels under
 * the current view, so the view must stay the same between drawing and comparing. plotEveryPiece
 * is the yardstick for plot: both must record the same pieces, though plot reads fewer records and
 * may not show outdated colours.
 */
#include "GphTrackFixture.h"

using namespace gphTrackTest;

TEST(GphTrackScale, StrideFollowsTheMetresPerPixel)
{
    // Each limit is tried just below and exactly on it, to show that the limit itself belongs to
    // the larger stride: 11.99 gives 1 and 12 gives 2. The strides go 1, 2, 3, 5, 6, 7, 8, with no
    // 4.
    const std::pair<float, int> cases[] = {{0.1f, 1},   {11.99f, 1}, {12, 2},     {24.99f, 2}, {25, 3},
                                           {32.99f, 3}, {33, 5},     {39.99f, 5}, {40, 6},     {42.99f, 6},
                                           {43, 7},     {63.99f, 7}, {64, 8},     {1000, 8}};
    // This test runs without the fixture, so no SetUp or TearDown looks after the shared scale. It
    // keeps the old value and writes it back at the end.
    const float saved = CoordFunctions::g_scaleX;
    for (const auto& [scale, stride] : cases) {
        CoordFunctions::g_scaleX = scale;
        EXPECT_EQ(GphTrack::scaleStep(), stride) << scale;
    }
    CoordFunctions::g_scaleX = saved;
}

// With stride s, the expected starts are the multiples of s for which start + 2s is at most the
// number of points. For 17 points at stride 5, start 5 gives 15 and is drawn, start 10 gives 20
// and is not, so the drawing ends at point 10.
TEST_F(GphTrackTest, PiecesFollowTheStrideAndLeaveTheLastPointsUndrawn)
{
    struct Case {
        float scale;
        int points;
        std::vector<long> starts;
    };
    const Case cases[] = {
        {5, 5, {0, 1, 2, 3}}, // stride 1: every segment
        {12, 2, {}},          // stride 2 needs four points
        {12, 4, {0}},         // the last point stays undrawn
        {33, 17, {0, 5}},     // stride 5: points 11 to 16 undrawn
        {33, 9, {}},          // fewer than 2s points
        {40, 20, {0, 6}},     // stride 6: rem = 2, the last 7 points undrawn
        {64, 16, {0}},        {64, 15, {}},
    };
    for (const Case& c : cases) {
        // Set before the drawing and before the expected corners are worked out, since both turn
        // degrees into pixels with it.
        setView(c.scale);
        canvas.calls.clear();
        // The longest track, 20 points, ends 2000 m east, and the smallest view, at 5 m per pixel,
        // is 4000 m wide. No piece is dropped for lying outside, so the stride alone decides.
        GphTrack t = eastwardTrack(c.points, 100, 1000);
        t.plot();
        const auto polygons = canvas.callsOf("polygon");
        // Must hold before the loop, which reads c.starts by polygon index and would run past its
        // end if there were a polygon too many.
        ASSERT_EQ(polygons.size(), c.starts.size()) << c.scale << " " << c.points;
        const long s = GphTrack::scaleStep();
        for (std::size_t k = 0; k < polygons.size(); ++k)
            EXPECT_EQ(polygons[k].points, piece(t, c.starts[k], c.starts[k] + s)) << c.scale << " " << k;
    }
}

// The view is 8000 m wide at 10 m per pixel, and a negative east lies outside it to the west.
// Three small tracks each single out one part of the rule.
TEST_F(GphTrackTest, PieceVisibilityLooksAtTheNextPieceAndTheFirstSegment)
{
    // piece 0 lies wholly west of the view; piece 1 enters it
    {
        canvas.calls.clear();
        GphTrack t;
        // Piece 0, from -2000 to -1000, is expected because piece 1, from -1000 to 1000, crosses
        // the edge. Four points at stride 1 therefore give three polygons.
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
        // Point 1 has rate 0 and is hidden while g_drawAll is off. Piece 1 crosses the edge but
        // starts at that point, so it is not drawn and does not bring piece 0 with it either.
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
        // Four points are just enough for one piece at stride 2. The first segment runs from -2000
        // to 1000 and enters the view; the piece runs from -2000 to -1000 and stays out.
        setView(12);
        canvas.calls.clear();
        GphTrack t;
        for (double east : {-2000.0, 1000.0, -1000.0, -1500.0}) {
            const GeoPoint p = at(east, 3000);
            t.addPoint(p.lon, p.lat, record());
        }
        // Guards the setup: if the line from point 0 to point 2 were in view, the polygon would
        // prove nothing about the first segment.
        EXPECT_FALSE(CoordFunctions::isSegmentInView(t.points()[0], t.points()[2]));
        t.plot();
        const auto polygons = canvas.callsOf("polygon");
        ASSERT_EQ(polygons.size(), 1u);
        EXPECT_EQ(polygons[0].points, piece(t, 0, 2));
    }
}

// A record of rate 0 counts as unapplied. With g_drawAll off it is left out even when the other
// two flags are on; with it on, g_drawDotted turns its swath into a dotted line. An applied record
// keeps its solid swath under g_drawDotted.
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
    // The outline has the record's own colour, Green, until borders are switched on; then it takes
    // mapForecolor, which SetUp sets to Red. The dotted line takes Red with borders off.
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
        // Two points at stride 1 give one piece, so a case that shows anything makes exactly one
        // call.
        const GeoPoint p0 = at(1000, 3000), p1 = at(1100, 3000);
        t.addPoint(p0.lon, p0.lat, record(c.rate, 20, Green));
        t.addPoint(p1.lon, p1.lat, record(c.rate, 20, Green));
        t.plot();
        // Has to come before the code below, which reads the first call and compares its op with
        // c.op; here there is neither.
        if (!c.op) {
            EXPECT_TRUE(canvas.calls.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(canvas.calls.size(), 1u) << c.what;
        const CanvasCall& call = canvas.calls[0];
        EXPECT_EQ(call.op, c.op) << c.what;
        EXPECT_EQ(call.foreColor, c.foreColor) << c.what;
        // Borders change the outline alone. The fill stays the record's colour in all the shown
        // cases, and it is set for the dotted line too.
        EXPECT_EQ(call.fillColor, Green) << c.what;
        EXPECT_EQ(call.drawStyle, c.style) << c.what;
        if (call.op == std::string("line")) {
            EXPECT_EQ(call.points, screen({p0, p1})) << c.what;
        }
        // The dotted style has to be put back after use, or the next thing drawn on the same
        // canvas would come out dotted as well.
        EXPECT_EQ(canvas.drawStyle(), DrawStyle::Solid) << c.what;
    }
}

TEST_F(GphTrackTest, EachPieceTakesTheColourOfItsFirstRecord)
{
    // Six different colours tell which record was asked. Six points at stride 2 give the starts 0
    // and 2, as start 4 would need eight points. The second polygon must take the colour of point
    // 2, where it starts, not that of point 1.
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
    // The stride here is 8, at which plot needs 16 points. A track of four therefore shows that
    // plotN goes by single segments whatever the scale.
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
    // This track lies well inside the view, so rate 0 with g_drawAll off is the one reason for the
    // false result.
    GphTrack unapplied;
    for (double east : {100.0, 200.0, 300.0})
        unapplied.addPoint(at(east, 100).lon, at(east, 100).lat, record(0));
    EXPECT_FALSE(unapplied.plotN(0));
    DrawingSettings::g_drawAll = true;
    // plotN looks one segment ahead and no further. Segment 0 is followed by -2000 to -1000, still
    // outside, and gives false although the track enters the view later. Segment 1 is followed by
    // -1000 to 1000, which crosses the edge, and is drawn.
    GphTrack outside;
    for (double east : {-3000.0, -2000.0, -1000.0, 1000.0})
        outside.addPoint(at(east, 100).lon, at(east, 100).lat, record());
    // Cleared ahead of both calls, so the single polygon counted below also shows that plotN(0)
    // drew nothing.
    canvas.calls.clear();
    EXPECT_FALSE(outside.plotN(0));
    EXPECT_TRUE(outside.plotN(1)); // off the view, but the track goes on into it
    EXPECT_EQ(canvas.callsOf("polygon").size(), 1u);

    // The track that was hidden above appears now that g_drawAll is on again, as a dotted line.
    // TearDown switches this flag off.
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
    // Counting goes on from the points the track already has, so a second path on the same track
    // would carry on the pattern of applied and unapplied stretches.
    long k = static_cast<long>(t.pointCount());
    for (std::size_t v = 0; v + 1 < vertices.size(); ++v) {
        const auto [x0, y0] = vertices[v];
        const auto [x1, y1] = vertices[v + 1];
        // Cutting off the fraction makes the real spacing step or a little more. The lower limit
        // of 1 matters for an edge shorter than step, which would otherwise add no point at all.
        const int steps = std::max(1, static_cast<int>(std::hypot(x1 - x0, y1 - y0) / step));
        // j stops short of steps, so a vertex is added once, as the start of the following edge,
        // and the last vertex of the path is left out.
        for (int j = 0; j < steps; ++j, ++k) {
            const double f = static_cast<double>(j) / steps;
            const GeoPoint p = at(x0 + f * (x1 - x0), y0 + f * (y1 - y0));
            // In each run of 3500 points, those from 2100 to 2799 are unapplied: 2100 / 700 is 3,
            // and so is 2799 / 700.
            const bool applied = (k / 700) % 5 != 3;
            // The colours repeat only after 200 points, so a piece that took a neighbour's record
            // shows up in its fill. The highest, 199 * 0x010000, is 0xC70000 and stays within 24
            // bits.
            t.addPoint(p.lon, p.lat, record(applied ? 100 : 0, width, 0x010000 * (k % 200)));
        }
    }
}

// A loop round the view at distance d outside it, with teeth reaching in to
// just short of each edge and just past it.
std::vector<std::pair<double, double>> combAround(double w, double h, double d)
{
    std::vector<std::pair<double, double>> v;
    // How far the tips go past the edge, as parts of the view's width. That width is 800 pixels,
    // so at any scale the tips stop 8, 1.6 and 0.4 pixels short, then reach 0.4, 1.6 and 8 pixels
    // in.
    const double reach[] = {-0.01, -0.002, -0.0005, 0.0005, 0.002, 0.01};
    // Gives one side six teeth, centred at 1/12, 3/12 and so on to 11/12 of its length. A tooth
    // starts and ends on the loop, at depth 0. Depth d is the view's edge, so d plus the reach
    // puts the tip just before or behind it.
    auto teeth = [&](auto point) {
        for (int k = 0; k < 6; ++k) {
            const double along = (k + 0.5) / 6;
            point(along - 0.04, 0.0);
            point(along, d + reach[k] * w);
            point(along + 0.04, 0.0);
        }
    };
    // The lambdas turn a, the part of the side already covered, and in, the depth towards the
    // view, into east and north. The order of the sides makes one path round the view.
    teeth([&](double a, double in) { v.emplace_back(-d + in, a * h); });        // west, going north
    teeth([&](double a, double in) { v.emplace_back(a * w, h + d - in); });     // north, going east
    teeth([&](double a, double in) { v.emplace_back(w + d - in, h - a * h); }); // east, going south
    teeth([&](double a, double in) { v.emplace_back(w - a * w, -d + in); });    // south, going west
    v.push_back(v.front());
    return v;
}

} // namespace

// plotEveryPiece supplies the expected calls and plot the ones under test; they must agree in
// number, order, corners, colours and style. The five scales give strides 1, 1, 2, 5 and 8.
TEST_F(GphTrackTest, ChunkedDrawingMatchesThePlainRule)
{
    struct View {
        float scale;
        bool drawAll, dotted;
    };
    const View views[] = {
        {5, true, false}, {11, false, false}, {20, true, true}, {33, true, false}, {64, false, false}};
    for (const View& v : views) {
        // The view's size in metres. The tracks are built from it, so they cross the view in the
        // same way at each scale.
        const double w = v.scale * 800.0, h = v.scale * 600.0;
        // A wandering track that leaves and re-enters the view across all four
        // edges, and a comb round the view whose teeth stop just short of each
        // edge or just pass it; chunks span about a tenth of the view.
        std::vector<std::pair<double, double>> wander;
        // The sines swing 1.2 widths and 1.3 heights from the middle, while the edges lie half a
        // width and half a height away. Their different speeds keep the track from going back over
        // one line.
        for (int k = 0; k <= 400; ++k) {
            const double u = k * 0.06;
            wander.emplace_back(w / 2 + w * 1.2 * std::sin(u * 1.3), h / 2 + h * 1.3 * std::sin(u * 0.7 + 0.4));
        }
        // And a track that sits a whole chunk beyond one side, then jumps
        // across the view to sit beyond the next side.
        GphTrack tracks[3];
        // Points lie at least w / 2500 apart along the long edges, about a third of a pixel, under
        // a swath 3 pixels wide.
        addPath(tracks[0], wander, w / 2500, v.scale * 3);
        addPath(tracks[1], combAround(w, h, w / 8), w / 2500, v.scale * 3);
        // Spots an eighth of the width outside the west, north, east and south edges. A chunk
        // there has no point in the view, but the join to the next chunk, such as from (-w / 8, h
        // / 2) to (w / 2, h + w / 8), cuts across it and must not be lost when both chunks are
        // passed over.
        const std::pair<double, double> beyond[] = {
            {-w / 8, h / 2}, {w / 2, h + w / 8}, {w + w / 8, h / 2}, {w / 2, -w / 8}};
        for (int c = 0; c < 12; ++c)
            for (std::size_t k = 0; k < GphTrack::ChunkSize; ++k) {
                // Sixteen points to a row, 1 m apart, keep the chunk close to its spot. No point
                // repeats the position before it, which addPoint would merge into one point.
                const std::size_t column = k % 16, row = k / 16;
                const GeoPoint p = at(beyond[c % 4].first + static_cast<double>(column),
                                      beyond[c % 4].second + static_cast<double>(row));
                tracks[2].addPoint(p.lon, p.lat, record(100, v.scale * 3));
            }

        setView(v.scale);
        DrawingSettings::g_drawAll = v.drawAll;
        DrawingSettings::g_drawDotted = v.dotted;
        for (GphTrack& t : tracks) {
            canvas.calls.clear();
            TestRecord::rateReads = 0;
            // The reference is drawn first and its calls are copied, because the list is then
            // cleared for plot. The read counter is reset before each drawing so that the two
            // counts can be compared.
            t.plotEveryPiece();
            const std::vector<CanvasCall> plain = canvas.calls;
            const long plainReads = TestRecord::rateReads;
            canvas.calls.clear();
            TestRecord::rateReads = 0;
            t.plot();
            // With an empty reference the comparison below would pass without anything having been
            // drawn.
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
    // Even passes go east and odd ones west, so one pass ends 50 m from where the next begins and
    // the track has no long jump. East runs from -4000 to 5995 and north from -2000 to 2950, well
    // beyond the view on all sides.
    for (int pass = 0; pass < 100; ++pass)
        for (int k = 0; k < 2000; ++k) {
            const double east = pass % 2 == 0 ? k * 5.0 : (1999 - k) * 5.0;
            const GeoPoint p = at(east - 4000, pass * 50.0 - 2000);
            t.addPoint(p.lon, p.lat, record());
        }
    setView(1);
    t.plotEveryPiece();
    const long plainReads = TestRecord::rateReads;
    // Roughly 13 passes with 160 segments each, of 5 m across 800 m, come to about 2000 pieces;
    // hence the lower limit of 1000 below.
    const std::size_t drawn = canvas.callsOf("polygon").size();
    TestRecord::rateReads = 0;
    canvas.calls.clear();
    t.plot();
    EXPECT_EQ(canvas.callsOf("polygon").size(), drawn);
    EXPECT_GT(drawn, 1000u);
    // About one point in a hundred lies in the view, so a tenth leaves room for records read just
    // beside it.
    EXPECT_LT(TestRecord::rateReads, plainReads / 10);
}

namespace {

// Console records along an east-west line, 100 m apart: two channels, some
// with an alarm bit, some dated, one with nothing applied on channel 0.
void addConsoleTrack(GphTrack& t)
{
    // Over the first four points channel 0 rises while channel 1 falls, and their sums are 230,
    // 210, 200 and 200. Choosing another channel, or the total, therefore changes the values to be
    // coloured.
    struct Point {
        std::int32_t ch0, ch1, alarms;
        bool dated;
    };
    // Six points give five pieces at stride 1, so the last record ends a piece but starts none,
    // and its colour is not drawn.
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
        // 180 km/h is 3000 m a minute, which over 20 m covers 6 ha: 30 l/min makes 5 l/ha and 15
        // l/min makes 2.5. Narrowing the swath to 5 m, as one case below does, raises these to 20
        // and 10.
        r->setCaudal(k % 2 == 0 ? 30.0f : 15.0f);
        r->velocidad = 180;
        r->setTrocha(20);
        const GeoPoint g = at(1000 + 100 * k, 3000);
        t.addPoint(g.lon, g.lat, r);
    }
}

std::vector<long> fillColours(const RecordingCanvas& canvas)
{
    // Takes polygons alone, in the order drawn, so comparing two lists compares the swaths piece
    // by piece.
    std::vector<long> fills;
    for (const CanvasCall& c : canvas.callsOf("polygon"))
        fills.push_back(c.fillColor);
    return fills;
}

} // namespace

TEST_F(GphTrackTest, RedrawFollowsEveryChangeOfTheColourInputs)
{
    // Has to run before the first alarm text is read and kept below.
    OrvAlarmas::initAlarmTexts();
    // TearDown does not put these four shared settings back, so the test keeps them and restores
    // them itself.
    const std::array<std::string, 4> settings{DrawingSettings::mapDrawcolor, DrawingSettings::mapNoDrawcolor,
                                              DrawingSettings::mapAlarmColor, DrawingSettings::mapNoAlarmColor};
    const std::string firstAlarmText = OrvAlarmas::g_korvelAlarmTexts[0];
    using Step = std::function<void(FakeMapState&, GphTrack&)>;
    // base brings the map into a state, which plot draws once; change then alters an input. A
    // colour left over from that first drawing would differ from what plotEveryPiece gives after
    // the change.
    struct Case {
        const char* what;
        bool tracker;
        Step base, change;
    };
    // These named steps serve both as bases and as changes: alarmMap is the change of the first
    // case and the base of the four after it.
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
    // 1193046 differs from the four colours set at the start of a case. The scale is changed
    // through its methods, by writing its class colours directly, and by putting another object in
    // its place, so neither a missing notice nor an unchanged pointer may be taken to mean
    // unchanged colours.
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
             // At the last point's position addPoint swaps the record and adds no point. That
             // point started no piece before; with the next point added it does, and the new
             // record's colour gets drawn.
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
        // Each case starts from its own map state and track and sets the four colours afresh,
        // since an earlier case may have changed them.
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
        // If the change made no difference to the colours, a plot that ignored it would pass too.
        EXPECT_NE(expected, before) << c.what << ": the change shows";
        // One case blanks this shared text, and the cases after it need it whole.
        OrvAlarmas::g_korvelAlarmTexts[0] = firstAlarmText;
    }
    DrawingSettings::mapDrawcolor = settings[0];
    DrawingSettings::mapNoDrawcolor = settings[1];
    DrawingSettings::mapAlarmColor = settings[2];
    DrawingSettings::mapNoAlarmColor = settings[3];
}

TEST_F(GphTrackTest, RedrawGivesColoursOutsideTwentyFourBitsAsTheRecordsDo)
{
    // Both ends of the 24-bit range, the first value beyond it, negative values and the limits of
    // long. None of them may be cut short or taken as a mark for something else.
    const long colours[] = {
        0, 0xFFFFFF, 0x1000000, -1, -2, std::numeric_limits<long>::max(), std::numeric_limits<long>::min()};
    GphTrack t;
    // Goes one past the colours: seven pieces need eight points. The last point starts no piece,
    // so its Green is not among the expected fills.
    for (std::size_t k = 0; k <= std::size(colours); ++k) {
        const GeoPoint p = at(1000 + 100 * static_cast<double>(k), 3000);
        t.addPoint(p.lon, p.lat, record(100, 20, k < std::size(colours) ? colours[k] : Green));
    }
    const std::vector<long> expected(std::begin(colours), std::end(colours));
    // Drawn twice because the second redraw might use colours left by the first, and both must
    // give the records' values.
    for (int redraw = 0; redraw < 2; ++redraw) {
        canvas.calls.clear();
        t.plot();
        EXPECT_EQ(fillColours(canvas), expected) << "redraw " << redraw;
    }
}
