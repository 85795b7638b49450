/*
 * Exercises a track apart from its drawing: adding points and reading them back, swath edges and
 * piece corners, hit testing, error area, delays, the binary export and edits made through the
 * track. Most tests build a short track whose results can be worked out by hand. swathEdges is
 * held against plain geometry in one test and then serves as the reference for the corners in
 * others. The last two tests make the same edits on points kept in columns and on points with a
 * record each, and read them back through the record, the cells and the console row.
 */
#include "GphTrackFixture.h"

#include "model/files/FileGphGroup.h"
#include "model/readers/RptReader.h"
#include "model/readers/TextLogReader.h"

#include "FakeReaderHost.h"

using namespace gphTrackTest;

namespace {

// The index of the export column of that name, -1 where the track has none.
int columnNamed(GphTrack& t, const std::string& name)
{
    // The first match wins. Callers have to rule out -1 before using the result as a column
    // number.
    for (int c = 0; c < t.getColumnCount(); ++c)
        if (t.getColumnNname(c) == name)
            return c;
    return -1;
}

} // namespace

TEST_F(GphTrackTest, RepeatedPositionReplacesTheRecordOnly)
{
    GphTrack t;
    auto first = record(1), second = record(2), third = record(3), fourth = record(4);
    t.addPoint(-58.1, -34.1, first);
    // The position equals that of the last point, so no point is added and the point's record
    // becomes second. Only the point just before counts: the return to -58.1 after -58.2 makes a
    // third point.
    t.addPoint(-58.1, -34.1, second);
    EXPECT_EQ(t.pointCount(), 1);
    EXPECT_EQ(t.pointInfo(0), second);
    t.addPoint(-58.2, -34.1, third);
    t.addPoint(-58.1, -34.1, fourth); // the same place again, but not in a row
    EXPECT_EQ(t.pointCount(), 3);
    // Three points make two segments, and both counts give segments, not points. Asking for a
    // record past the last point gives a null pointer.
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
    // One allocation holds three records. The pointers made from it below point at a single record
    // each but share ownership of the whole block.
    struct Block {
        std::array<TestRecord, 3> records{TestRecord(1, 20), TestRecord(2, 20), TestRecord(3, 20)};
    };
    auto block = std::make_shared<Block>();
    auto own = record(9);
    std::weak_ptr<TestRecord> replaced;
    GphTrack t;
    {
        // The inner braces end this local hold on the record, so afterwards nothing but the track
        // could still keep it alive.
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
    // Six additions give five points, because -58.3 was added twice in a row and ends with the
    // block's third record. The block's first record serves two points, the first and the last.
    const std::vector<TrackData*> expected{&block->records[0], &block->records[1], &block->records[2], own.get(),
                                           &block->records[0]};
    const std::vector<ConstTrackDataPtr> records = t.records();
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.pointInfo(long(i)).get(), expected[i]) << i;
        EXPECT_EQ(records[i].get(), expected[i]) << i;
        const ConstTrackDataPtr got = t.pointInfo(long(i));
        // When neither pointer's owner comes before the other's, they share one owner. Comparing
        // addresses would not show this, as a pointer into the block has an address of its own.
        const bool ofBlock = !got.owner_before(block) && !block.owner_before(got);
        const bool ofOwn = !got.owner_before(own) && !own.owner_before(got);
        EXPECT_EQ(ofBlock, i != 3) << i;
        EXPECT_EQ(ofOwn, i == 3) << i;
    }
    std::weak_ptr<Block> blockAlive = block;
    const ConstTrackDataPtr kept = t.pointInfo(1);
    block.reset();
    t = GphTrack();
    EXPECT_FALSE(blockAlive.expired());
    EXPECT_EQ(kept.get(), expected[1]);
}

TEST_F(GphTrackTest, EmptyAndOnePointTracks)
{
    GphTrack empty;
    EXPECT_EQ(empty.count(), 0);
    // An empty track still gives a box rather than null; that it holds no position shows in
    // isInitialized.
    ASSERT_NE(empty.bound(), nullptr);
    EXPECT_FALSE(empty.bound()->isInitialized());
    EXPECT_EQ(empty.getColumnCount(), 0);
    EXPECT_EQ(empty.getColumnNname(0), "");
    EXPECT_TRUE(empty.animable());

    GphTrack one;
    // This is the middle of the 8000 x 6000 m view, so the missed hit and the missing polygon come
    // from having no segment, not from lying outside.
    const GeoPoint p = at(4000, 3000);
    one.addPoint(p.lon, p.lat, record());
    EXPECT_EQ(one.count(), 0);
    EXPECT_EQ(one.polygonCount(), 0);
    EXPECT_EQ(one.mouseOver(p.lon, p.lat, 0), -1);
    // With no neighbouring point there is no direction to measure the width across, so both edges
    // fall on the point itself.
    const EdgePair e = one.swathEdges(0, 20);
    EXPECT_EQ(e.a, p);
    EXPECT_EQ(e.b, p);
    one.plot();
    EXPECT_TRUE(canvas.callsOf("polygon").empty());
}

TEST_F(GphTrackTest, SwathEdgesLieHalfAWidthToEachSide)
{
    const double lat = -34.0;
    // Half of 20 m in degrees of latitude, about 8.98e-5, rounded to single precision. The
    // rounding can move the value by up to about 3.6e-12, more than the 1e-12 allowed below, so
    // the expected value has to be rounded in the same way.
    const double h = Vb::CSng(20.0 / 2 / M);
    // A degree of longitude is shorter than one of latitude by the cosine of the latitude, so the
    // same distance takes more degrees: about 1.08e-4 at 34 S.
    const double x = h * lonStretch(lat);
    struct Case {
        const char* what;
        std::vector<GeoPoint> pts;
        long i;
        GeoPoint a;
    };
    // About 111 m of latitude, some eleven half widths, so the straight cases are not disturbed by
    // points lying close together.
    const double d = 0.001;
    // Edge a lies to the left of the direction of travel: west when going north, east when going
    // south. The direction is taken in plain degrees and the stretch applied to the longitude of
    // the offset afterwards, which is why the diagonal expects h / sqrt(2) on both axes before
    // stretching.
    const Case cases[] = {
        // due north: a to the west, stretched by 1/cos(latitude), at every point
        {"north, first", {{-58, lat}, {-58, lat + d}, {-58, lat + 2 * d}}, 0, {-58 - x, lat}},
        {"north, inner", {{-58, lat - d}, {-58, lat}, {-58, lat + d}}, 1, {-58 - x, lat}},
        {"north, last", {{-58, lat - 2 * d}, {-58, lat - d}, {-58, lat}}, 2, {-58 - x, lat}},
        {"south, inner", {{-58, lat + d}, {-58, lat}, {-58, lat - d}}, 1, {-58 + x, lat}},
        // due east: a to the north, no stretch of the latitude
        {"east, inner", {{-58 - d, lat}, {-58, lat}, {-58 + d, lat}}, 1, {-58, lat + h}},
        // collinear diagonal: the plain perpendicular offset
        {"north-east, inner",
         {{-58 - d, lat - d}, {-58, lat}, {-58 + d, lat + d}},
         1,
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
    // b runs beside a with other positions and another width, so a corner wrongly carried over
    // from one track does not fit the other.
    GphTrack a, b;
    std::vector<std::shared_ptr<TestRecord>> records;
    for (int k = 0; k < 12; ++k) {
        // bends, a standstill, a step due north and a reversal
        const double east[] = {0, 30, 60, 60, 90, 90, 80, 130, 200, 180, 260, 300};
        const double north[] = {0, 5, 0, 0, 10, 40, 70, 70, 65, 120, 100, 100};
        // For k of 2 and 3 the place is the same, so the second record replaces the first and both
        // tracks end with 11 points and 10 pieces. The widths go round 18, 19 and 20, which gives
        // neighbouring pieces in a different corners at the point they share.
        records.push_back(record(100, 18 + static_cast<float>(k % 3)));
        const GeoPoint p = at(east[k], north[k]);
        a.addPoint(p.lon, p.lat, records.back());
        b.addPoint(p.lon + 0.001, p.lat - 0.00002 * north[k], record(100, 25));
    }
    // Both ends of piece n are taken at the width of record n, not at the width of the point they
    // lie on. Point n + 1 must exist, so n has to stay below polygonCount.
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
    // a is walked from its last piece down while b goes from its first piece up, and the two are
    // asked in turn, so nothing worked out for the previous call fits the next one.
    for (long n = a.polygonCount() - 1; n >= 0; --n)
        for (long i = 3; i >= 0; --i) {
            check(a, n, i, "backwards");
            check(b, a.polygonCount() - 1 - n, i, "the other track");
        }
    // All records of a have width 31 from here on, and corners worked out at the old widths no
    // longer hold.
    a.trocha(31);
    for (long n = 0; n < a.polygonCount(); ++n)
        for (long i : {2, 0, 3, 1})
            check(a, n, i, "new width");
    const GeoPoint further = at(340, 90);
    a.addPoint(further.lon, further.lat, record(100, 31));
    // Starts at the piece that used to be last. Its end point was the end of the track and now has
    // a segment after it, which turns the edges there, so the growth changes an old piece besides
    // adding a new one.
    for (long n = a.polygonCount() - 2; n < a.polygonCount(); ++n)
        for (long i = 0; i < 4; ++i)
            check(a, n, i, "grown");
    // The same object and length, other points.
    b.addPoint(further.lon + 0.003, further.lat, record(100, 31));
    // Like a, b now has twelve points of width 31, so the positions alone tell the old contents
    // from the new.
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
    // The three widths differ so that the corners at point 1 show whose width counts: for piece 0
    // it is the 20 of record 0, not the 30 of the point's own record.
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
    // Record 1 has rate 0, so with g_drawAll off its piece is hidden and has no corners.
    EXPECT_EQ(t.polygonNCount(1), 0);

    struct Case {
        long n, i, number;
    };
    // Three points give pieces 0 and 1, so 2, 5 and -1 are bad piece numbers. Piece 1 exists, but
    // g_drawAll is still off and it has no corners, so even corner 0 is refused, with the number
    // used for bad corners.
    const Case cases[] = {{2, 0, 12223}, {5, 0, 12223}, {-1, 0, 12223}, {1, 0, 1233}, {0, 4, 1233}, {0, -1, 1233}};
    for (const Case& c : cases) {
        try {
            t.polygonNpoint(c.n, c.i, x, y);
            // Reached when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.n << "," << c.i << " did not raise";
        } catch (const Vb::Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.n << "," << c.i;
            EXPECT_EQ(e.source(), "GphTrack.polygonNpoint");
            EXPECT_STREQ(e.what(),
                         c.number == 12223 ? "Numero de polygono fuera de rango" : "Punto del polygono fuera de rango");
        }
    }
}

TEST_F(GphTrackTest, HitTestFindsTheFirstShownSegmentInView)
{
    GphTrack t;
    const double north = 3000;
    // The four points make segments 0, 1 and 2. The record at 1100 has rate 0, so segment 1 can be
    // hit only while g_drawAll is on.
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
    // The half width is 10 m, so 5 m and 9 m off the line hit and 15 m misses. A start past the
    // last segment finds nothing, and a negative one searches from the beginning.
    const Case cases[] = {
        {at(1050, north + 5), 0, true, 0},   {at(1050, north - 9), 0, true, 0},
        {at(1050, north + 15), 0, true, -1}, // beyond the half width
        {at(1150, north), 0, true, 1},       // unapplied, shown by g_drawAll
        {at(1150, north), 0, false, -1},     {at(1250, north), 0, false, 2},
        {at(1050, north), 1, true, -1}, // searched from segment 1 on
        {at(1250, north), 3, true, -1}, // past the last segment
        {at(1250, north), -2, true, 2},
    };
    for (const Case& c : cases) {
        DrawingSettings::g_drawAll = c.drawAll;
        EXPECT_EQ(t.mouseOver(c.where.lon, c.where.lat, c.startOn), c.hit) << c.where.lon << " " << c.startOn;
    }
    // a segment off the view never hits
    DrawingSettings::g_drawAll = true;
    // Moves the view 0.1 degree east, about 9200 m at this latitude, which leaves the whole track
    // to the west of it. The position asked for is still on segment 0.
    setView(1, W + 0.1, S);
    const GeoPoint inside = at(1050, north);
    EXPECT_EQ(t.mouseOver(inside.lon, inside.lat, 0), -1);
}

TEST_F(GphTrackTest, WidthInfoDataAndPoints)
{
    GphTrack t = eastwardTrack(3, 100);
    t.trocha(7.5f);
    for (const ConstTrackDataPtr& r : t.records())
        EXPECT_FLOAT_EQ(r->trocha(), 7.5f);
    EXPECT_EQ(t.getInfo(1), "rate 100");
    // Past the last point the reading methods differ: getInfo gives an empty text and getCell a
    // cell with one, while pointN raises an error.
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
        // The cosine turns 100 m along the parallel into degrees of longitude at the track's own
        // latitude, so the areas come out as round numbers.
        const double lat = -34.0;
        t.addPoint(-58.0 + k * 100 / (M * std::cos(lat * Pi / 180)), lat, r);
    }
    EXPECT_NEAR(t.getHectareasError(5), 0.2, 1e-5);
    EXPECT_NEAR(t.getHectareasError(25), 0.1, 1e-5); // 25 % is not above 25 %
    EXPECT_NEAR(t.getHectareasError(50), 0.0, 1e-9);

    // These are not console records, and the call throws instead of answering with an area of 0.
    GphTrack other = eastwardTrack(2, 100);
    EXPECT_THROW(other.getHectareasError(5), std::bad_cast);
}

TEST_F(GphTrackTest, DelayIsTheSecondsToTheNextPoint)
{
    GphTrack t;
    struct Time {
        std::uint8_t h, m, s;
    };
    // The steps between neighbours are 5 s, 0 s, nearly fourteen hours, and one across midnight,
    // where -86398 s plus a day of 86400 s gives 2 s.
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
    // The answer is 1, not 0 or an error, where there is no time difference to give: equal times,
    // the last point, a negative index, or records of another kind.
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
    // The angle is stored as radians times 8388608, which is 2 to the power 23. A negative angle
    // keeps the same magnitude and sets the top bit, unlike two's complement, so the words are
    // compared unsigned.
    EXPECT_EQ(north, Vb::CLng(8388608.0 * 34.5 * Pi / 180));
    EXPECT_EQ(static_cast<std::uint32_t>(GphTrack::toTZLCoordType(-34.5)),
              static_cast<std::uint32_t>(north) | 0x80000000u);

    GphTrack t;
    t.addPoint(-58.25, -34.5, record());
    t.addPoint(-58.5, -34.75, record());
    const auto folder = TestEnvironment::makeTempFolder("tzl");
    const std::string path = (folder / "track.tzl").string();
    ASSERT_TRUE(t.exporttotzl(path));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Two points with two words of four bytes each make 16 bytes. Latitude comes before longitude,
    // so the word at byte 12 is the second point's longitude. The size has to be right before word
    // reads at fixed places.
    ASSERT_EQ(bytes.size(), 16u);
    // Builds a value from its highest byte down, as the file stores the lowest byte first; this
    // works whatever byte order the processor has. at is a byte offset, not a word number.
    auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(b)]);
        return v;
    };
    EXPECT_EQ(word(0), static_cast<std::uint32_t>(GphTrack::toTZLCoordType(-34.5)));
    EXPECT_EQ(word(4), static_cast<std::uint32_t>(GphTrack::toTZLCoordType(-58.25)));
    EXPECT_EQ(word(12), static_cast<std::uint32_t>(GphTrack::toTZLCoordType(-58.5)));
    // No temporary file may stay beside the finished one, and a folder that does not exist gives
    // false rather than an exception.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_FALSE(t.exporttotzl((folder / "missing" / "track.tzl").string()));
}

// What the program changes in a track after reading it, the alarm bits of a
// file whose alarm field was a counter and the working width, reaches every
// point through the track, whether a work record's reader kept the points
// in columns or a reader handed over a record for each.
TEST_F(GphTrackTest, ChangesThroughTheTrackReachEveryPointHoweverItIsKept)
{
    // Values depend on k so that mixed-up points show. Alarms are 0 at every third point and 0x10
    // + k at the rest, which makes 0x14 at point 4.
    const auto consolePoint = [](int k) {
        ConsolePoint p;
        p.applied[0] = 100 + k;
        p.specified[0] = 100;
        p.speed = 9.5f;
        p.alarms = k % 3 == 0 ? 0 : 0x10 + k;
        p.id = k;
        p.time = k;
        p.width = 12.5f;
        return p;
    };
    // Puts the same values into a record of its own, so both ways of keeping points start from
    // equal data and share the expected results.
    const auto recordOf = [](const ConsolePoint& p) {
        auto r = std::make_shared<TrackDataRPT>();
        r->setCaudal({p.applied[0]});
        r->setDosis({p.specified[0]});
        r->velocidad = p.speed;
        r->Alarmas = p.alarms;
        r->id = p.id;
        r->t_hora = static_cast<std::uint8_t>(p.time);
        r->setTrocha(p.width);
        return r;
    };
    for (const bool columns : {true, false}) {
        const std::string kept = columns ? "columns" : "a record per point";
        auto track = std::make_shared<GphTrack>();
        // Keeping points in columns is chosen while the track is still empty, before the first
        // addConsolePoint.
        if (columns)
            track->startConsolePoints(1, 0, false);
        for (int k = 0; k < 10; ++k) {
            const GeoPoint q = at(100 + 50 * k, 3000);
            if (columns)
                track->addConsolePoint<1>(q.lon, q.lat, std::cos(q.lat * Pi / 180), consolePoint(k));
            else
                track->addPoint(q.lon, q.lat, recordOf(consolePoint(k)));
        }
        // Looking the columns up by name keeps the test free of their order. The checks that
        // follow stop it before a -1 is used as a column.
        const int alarms = columnNamed(*track, "Alarmas"), width = columnNamed(*track, "AnchoLabor");
        const int speed = columnNamed(*track, "Velocidad");
        ASSERT_GE(alarms, 0) << kept;
        ASSERT_GE(width, 0) << kept;
        ASSERT_GE(speed, 0) << kept;
        // Point 4 must have alarm bits at this stage, or reading 0 later would not show that
        // clearing did anything.
        ASSERT_EQ(track->getCell(4, alarms), Cell(std::int32_t(0x14))) << kept;

        // The alarms are cleared through the group, which has to pass the call on to the tracks in
        // it; width and speed are set on the track itself.
        FileGphGroup group;
        group.addGph(track);
        group.clearAlarmas();
        track->trocha(7.5f);
        track->setSpeed(4, 31.25f);
        // The points run from 0 to 9, so -1 and 10 lie just outside at either end. That they
        // change nothing shows in the loop below, where all points but number 4 must still read
        // 9.5.
        track->setSpeed(-1, 1); // outside the track: nothing
        track->setSpeed(10, 1);
        for (long k = 0; k < track->pointCount(); ++k) {
            const std::string at = kept + ", point " + std::to_string(k);
            // 31.25, 9.5 and 7.5 are exact in binary, so the values can be compared for equality
            // without a tolerance.
            const float kmh = k == 4 ? 31.25f : 9.5f;
            const auto r = std::dynamic_pointer_cast<const TrackDataRPT>(track->pointInfo(k));
            ASSERT_TRUE(r) << at;
            EXPECT_EQ(r->Alarmas, 0) << at;
            EXPECT_EQ(r->trocha(), 7.5f) << at;
            EXPECT_EQ(r->velocidad, kmh) << at;
            EXPECT_EQ(r->id, k) << at; // the rest as it was
            EXPECT_EQ(track->getCell(k, alarms), Cell(std::int32_t(0))) << at;
            EXPECT_EQ(track->getCell(k, width), Cell(7.5f)) << at;
            EXPECT_EQ(track->getCell(k, speed), Cell(kmh)) << at;
            // A third way to read a point, beside the record and the cells; an edit that reached
            // only one of them would leave the three in disagreement. applied[0] stands for the
            // values that no edit touched.
            ConsoleRow row;
            ASSERT_TRUE(track->consoleRow(k, row)) << at;
            EXPECT_EQ(row.alarms, 0) << at;
            EXPECT_EQ(row.width, 7.5f) << at;
            EXPECT_EQ(row.speed, kmh) << at;
            EXPECT_EQ(row.applied[0], 100 + k) << at;
        }
        // The swaths follow the new width too.
        double x = 0, y = 0;
        // Corner 0 of piece 3 is edge a at point 3. It has to be worked out at 7.5, not at the
        // 12.5 the points were added with.
        track->polygonNpoint(3, 0, x, y);
        EXPECT_EQ((GeoPoint{x, y}), track->swathEdges(3, 7.5f).a) << kept;
    }
}

// A work record's reader keeps a file's points in console columns and the
// text log's a record per point: the same edits through the track read back
// as made from either, through the record, the cells and the console row.
TEST_F(GphTrackTest, EditsOfASampleFileReadBackWhicheverWayItsPointsAreKept)
{
    struct Sample {
        const char* file;
        bool columns;
    };
    const Sample samples[] = {{"old4.rpt", true}, {"log.txt", false}};
    for (const Sample& c : samples) {
        // A new host for each sample, so the last file it holds belongs to this sample and no
        // answer is left over from another.
        FakeReaderHost host;
        const std::string path = std::string(FIELDORA_SOURCE_DIR) + "/samples/" + c.file;
        FilePtr file;
        if (c.columns) {
            host.answer("25"); // the old layout asks its working width
            file = RptReader::readRpt(host, path, false);
        } else {
            // The text log reader reports success in ok and leaves the file with the host. If it
            // fails, file stays null and the check below ends the test.
            bool ok = false;
            TextLogReader::readTxtLog(host, path, ok);
            if (ok && !host.files.empty())
                file = host.files.back();
        }
        ASSERT_TRUE(file) << c.file;
        std::shared_ptr<GphTrack> track;
        // Takes the first track of three or more points: point 1 is edited below, and the points
        // around it have to keep their speeds.
        for (const GphPtr& g : file->gphList())
            if (auto t = std::dynamic_pointer_cast<GphTrack>(g); t && !track && t->pointCount() >= 3)
                track = t;
        ASSERT_TRUE(track) << c.file;
        // A record per point is handed out itself, one made from the columns afresh.
        EXPECT_EQ(track->pointInfo(1) == track->pointInfo(1), !c.columns) << c.file;
        const int alarms = columnNamed(*track, "Alarmas"), width = columnNamed(*track, "AnchoLabor");
        const int speed = columnNamed(*track, "Velocidad");
        ASSERT_GE(alarms, 0) << c.file;
        ASSERT_GE(width, 0) << c.file;
        ASSERT_GE(speed, 0) << c.file;
        // The speeds come from the sample, not from the test, so they are noted before the edits
        // as the values the other points must still have.
        std::vector<float> speeds;
        for (long k = 0; k < track->pointCount(); ++k)
            speeds.push_back(std::dynamic_pointer_cast<const TrackDataRPT>(track->pointInfo(k))->velocidad);
        // If point 1 already had this speed, the edit could not be told from no edit at all.
        ASSERT_NE(speeds[1], 99.5f) << c.file;

        // One edit concerns a single point and the other two the whole track, so the loop has to
        // find the new speed at point 1 and the new width and cleared alarms everywhere.
        track->setSpeed(1, 99.5f);
        track->trocha(16.25f);
        track->clearAlarms();
        for (long k = 0; k < track->pointCount(); ++k) {
            const std::string at = std::string(c.file) + ", point " + std::to_string(k);
            const float kmh = k == 1 ? 99.5f : speeds[static_cast<std::size_t>(k)];
            const auto r = std::dynamic_pointer_cast<const TrackDataRPT>(track->pointInfo(k));
            ASSERT_TRUE(r) << at;
            EXPECT_EQ(r->velocidad, kmh) << at;
            EXPECT_EQ(r->trocha(), 16.25f) << at;
            EXPECT_EQ(r->Alarmas, 0) << at;
            EXPECT_EQ(track->getCell(k, speed), Cell(kmh)) << at;
            EXPECT_EQ(track->getCell(k, width), Cell(16.25f)) << at;
            EXPECT_EQ(track->getCell(k, alarms), Cell(std::int32_t(0))) << at;
            // The row must agree with the record and the cells read above, whichever way the
            // points are kept.
            ConsoleRow row;
            ASSERT_TRUE(track->consoleRow(k, row)) << at;
            EXPECT_EQ(row.speed, kmh) << at;
            EXPECT_EQ(row.width, 16.25f) << at;
            EXPECT_EQ(row.alarms, 0) << at;
        }
    }
}
