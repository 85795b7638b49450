/*
 * Checks the geometry of the map: degrees to pixels and back, what lies in the view, turn angles,
 * areas, coordinate texts and merged outlines. The plain conversions are held against numbers
 * worked out by hand, and the faster forms, which take a cosine or bounds on it, are then held
 * against the plain ones. Those faster forms may decline to answer, so their tests also count how
 * often they do. The map view is shared state that the conversions read without being passed it,
 * so a test that converts must set it first, through the fixture or by itself.
 */
#include "model/geometry/CoordFunctions.h"

#include "MapViewSetup.h"
#include "FakeSystemServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Metres in a degree of latitude. A degree of longitude is this times the cosine of the latitude,
// so east-west distances below carry a cosine and north-south ones do not.
constexpr double M = 111320;
constexpr double W = -58.0;
constexpr double S = -34.0;

// A picture of 800 x 500 pixels at 10 m per pixel whose lower-left corner is
// at 58 W, 34 S: 8000 m by 5000 m, about 0.0867 by 0.0449 degrees.
class CoordFunctionsTest : public ::testing::Test {
protected:
    // Sets corner, metres per pixel, width and height anew before each test that uses the fixture.
    void SetUp() override { setMapView(W, S, 10, 800, 500); }
    ScopedFakeSystemServices services;
};

// Shoelace area in square degrees, to check merged shapes.
double degreeArea(const std::vector<GeoPoint>& ring)
{
    // Sums the cross products of neighbouring corners, the remainder closing the ring from last to
    // first. A 2 by 2 square sums to 8 and gives 4. The absolute value makes the direction of the
    // ring irrelevant, and an empty ring gives 0.
    double sum = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const GeoPoint& a = ring[i];
        const GeoPoint& b = ring[(i + 1) % ring.size()];
        sum += a.lon * b.lat - b.lon * a.lat;
    }
    return std::fabs(sum / 2);
}

// Corners run counter-clockwise from the lower left, and the first is not repeated at the end.
std::vector<GeoPoint> square(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

} // namespace

TEST_F(CoordFunctionsTest, SouthWestCornerIsTheBottomLeftPixel)
{
    // Started at -1 so that the expected 0 must really have been written.
    std::int32_t x = -1, y = -1;
    CoordFunctions::worldToScreen(W, S, x, y);
    EXPECT_EQ(x, 0);
    // Rows count downwards from the top, so the southern edge is row 500, the height of the
    // picture.
    EXPECT_EQ(y, 500);
    // 1000 m north and 2000 m east at the point's own latitude
    const double lat = S + 1000 / M;
    // 2000 m at 10 m per pixel is column 200, and 1000 m is 100 rows up from 500, so row 400. The
    // longitude uses the cosine at the point's own latitude: with that of the corner the distance
    // would be slightly off.
    CoordFunctions::worldToScreen(W + 2000 / (M * std::cos(lat * 3.14159265358979 / 180)), lat, x, y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 400);
}

TEST_F(CoordFunctionsTest, ScreenAndWorldRoundTrip)
{
    // Includes a pixel left of and below the picture, since the conversions are not limited to
    // what is visible.
    const std::pair<float, float> pixels[] = {{0, 500}, {1, 499}, {123, 321}, {799, 0}, {400, 250}, {-50, 600}};
    for (auto [px, py] : pixels) {
        GeoPoint p = CoordFunctions::screenToWorld(px, py);
        std::int32_t x = 0, y = 0;
        CoordFunctions::worldToScreen(p.lon, p.lat, x, y);
        EXPECT_EQ(x, px);
        EXPECT_EQ(y, py);
    }
    GeoPoint corner = CoordFunctions::screenToWorld(0, 500);
    // Column 0 and row 500 add no offset, so the corner must come back as it was set.
    EXPECT_DOUBLE_EQ(corner.lon, W);
    EXPECT_DOUBLE_EQ(corner.lat, S);
}

TEST_F(CoordFunctionsTest, PointsStrictlyInsideTheView)
{
    GeoPoint oneIn = CoordFunctions::screenToWorld(1, 499);
    GeoPoint middle = CoordFunctions::screenToWorld(400, 250);
    struct Case {
        const char* what;
        double lon, lat;
        bool in;
    };
    // The bounds themselves count as outside. The northern case lies 5001 m up in a view 5000 m
    // high, a tenth of a pixel too far, and the eastern one 0.09 degrees over where the view is
    // about 0.0867 wide.
    const Case cases[] = {
        {"one pixel inside the south-west corner", oneIn.lon, oneIn.lat, true},
        {"middle", middle.lon, middle.lat, true},
        {"west edge", W, middle.lat, false},
        {"south edge", middle.lon, S, false},
        {"north of the top", middle.lon, S + 5001 / M, false},
        {"east of the right side", W + 0.09, middle.lat, false},
        {"south-west of the corner", W - 0.01, S - 0.01, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoordFunctions::isPointInView(c.lon, c.lat), c.in) << c.what;
}

TEST_F(CoordFunctionsTest, SegmentsThatMayShow)
{
    // Halfway up the 5000 m of the view, so horizontal segments at this latitude can only miss to
    // the west or east.
    const double mid = S + 2500 / M;
    struct Case {
        const char* what;
        GeoPoint p0, p1;
        bool in;
    };
    // The case outside the north-west corner is the hard one: its bounding box overlaps the view,
    // yet the line is at S + 0.08 when it reaches W, well above the top at about S + 0.0449.
    // Comparing boxes alone would call it visible.
    const Case cases[] = {
        {"starts inside", {W + 0.04, mid}, {W + 1, mid}, true},
        {"crosses west to east, both ends outside", {W - 0.1, mid}, {W + 0.2, mid}, true},
        {"crosses east to west, both ends outside", {W + 0.2, mid}, {W - 0.1, mid}, true},
        {"passes north of the window", {W - 0.1, S + 0.1}, {W + 0.2, S + 0.1}, false},
        {"passes south of the window", {W - 0.1, S - 0.01}, {W + 0.2, S - 0.01}, false},
        {"crosses south to north", {W + 0.04, S - 0.1}, {W + 0.04, S + 0.1}, true},
        {"crosses north to south", {W + 0.04, S + 0.1}, {W + 0.04, S - 0.1}, true},
        {"enters from the east", {W + 0.2, mid}, {W + 0.04, mid}, true},
        {"enters from the north", {W + 0.04, S + 0.1}, {W + 0.04, mid}, true},
        {"wholly west", {W - 0.2, mid}, {W - 0.1, mid + 0.01}, false},
        {"passes outside the north-west corner", {W - 0.05, S + 0.03}, {W + 0.02, S + 0.1}, false},
        {"crosses diagonally through", {W - 0.01, S - 0.01}, {W + 0.05, S + 0.03}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoordFunctions::isSegmentInView(c.p0, c.p1), c.in) << c.what;
}

TEST_F(CoordFunctionsTest, FormsGivenTheCosineAnswerAsThePlainForms)
{
    // Points on a grid that runs past every edge of the view, and points on
    // pixel centres and on the halves between pixels, where the rounding
    // decides.
    std::vector<GeoPoint> points;
    // Spans W - 0.012 to W + 0.092 and S - 0.010 to S + 0.060, around a view of about 0.0867 by
    // 0.0449 degrees.
    for (int i = -12; i <= 92; i += 2)
        for (int j = -10; j <= 60; j += 2)
            points.push_back({W + i * 0.001, S + j * 0.001});
    for (float x = -2; x <= 802; x += 0.5f)
        points.push_back(CoordFunctions::screenToWorld(x, 250.5f));
    for (float y = -2; y <= 502; y += 0.5f)
        points.push_back(CoordFunctions::screenToWorld(400.5f, y));
    points.push_back({W, S});
    for (std::size_t k = 0; k < points.size(); ++k) {
        const GeoPoint& p = points[k];
        const double c = CoordFunctions::cosLatitude(p.lat);
        // Exact equality, not nearness: a cosine differing in its last bit could push a point on a
        // half to the other pixel.
        ASSERT_EQ(c, std::cos(p.lat * 3.14159265358979 / 180)) << k;
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        CoordFunctions::worldToScreen(p.lon, p.lat, x0, y0);
        CoordFunctions::worldToScreen(p.lon, p.lat, c, x1, y1);
        // Both pixels must match exactly, also for the points placed on the halves.
        ASSERT_TRUE(x0 == x1 && y0 == y1) << k;
        ASSERT_EQ(CoordFunctions::isPointInView(p.lon, p.lat, c), CoordFunctions::isPointInView(p.lon, p.lat)) << k;
    }
}

TEST(CoordFunctions, NearCosinesBoundTheCosineWithinTheirReach)
{
    // Anchors from the equator to near the poles, on both sides; latitudes
    // up to just past the reach (about 0.014 degrees) on either side, and
    // far ones, which give no bounds.
    std::mt19937_64 random(19);
    std::uniform_real_distribution<double> anyLatitude(-89.99, 89.99);
    // Slightly wider than the reach, so about 0.014 / 0.0145, or 96 in 100, of the latitudes fall
    // within it.
    std::uniform_real_distribution<double> step(-0.0145, 0.0145);
    // Both zeros, tiny values around the equator, and latitudes so near a pole that a step can
    // carry past it.
    std::vector<double> anchors{0.0, -0.0, 1e-300, -1e-9, 1e-9, 0.007, -34.6, 45.0, 60.0, -89.9, 89.99999, 89.995};
    for (int k = 0; k < 2000; ++k)
        anchors.push_back(anyLatitude(random));
    long bounded = 0, checked = 0;
    for (const double at : anchors) {
        const CoordFunctions::NearCosine near(at);
        double lo = 0, hi = 0;
        // An anchor must have bounds at its own latitude unless its cosine is not positive.
        ASSERT_TRUE(near.bounds(at, lo, hi) || !(CoordFunctions::cosLatitude(at) > 0)) << at;
        for (int k = 0; k < 500; ++k) {
            const double lat = at + step(random);
            ++checked;
            if (!near.bounds(lat, lo, hi))
                continue;
            ++bounded;
            const double c = CoordFunctions::cosLatitude(lat);
            // Bounds have to enclose the true cosine and stay above zero. The next check keeps
            // them tight, since very wide bounds would enclose it too but decide nothing.
            ASSERT_TRUE(lo > 0 && lo <= c && c <= hi) << at << " " << lat;
            ASSERT_LT(hi - lo, 1e-10);
        }
        // 0.02 degrees is past the reach, and a NaN compares false with everything, so neither may
        // pass for near.
        ASSERT_FALSE(near.bounds(at + 0.02, lo, hi)) << at;
        ASSERT_FALSE(near.bounds(std::numeric_limits<double>::quiet_NaN(), lo, hi));
    }
    // Without this count the loop would also succeed if bounds() always declined.
    EXPECT_GT(bounded, checked * 9 / 10);
    double lo = 0, hi = 0;
    // At 90 degrees the program's pi leaves a cosine of about 3e-15, and the
    // bounds are that cosine itself.
    for (const double pole : {90.0, -90.0}) {
        ASSERT_TRUE(CoordFunctions::NearCosine(pole).bounds(pole, lo, hi));
        EXPECT_TRUE(lo == CoordFunctions::cosLatitude(pole) && hi == lo);
    }
    // At 400 degrees the cosine is positive, that of 40 degrees, so looking at the sign of the
    // cosine would not be enough to refuse it.
    for (const double beyond : {90.01, -120.0, 400.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(CoordFunctions::NearCosine(beyond).bounds(beyond, lo, hi)) << beyond;
    // A default-constructed one has no anchor and gives no bounds at all.
    EXPECT_FALSE(CoordFunctions::NearCosine().bounds(0.5, lo, hi));
}

TEST(CoordFunctions, ColumnsWithinBoundsAreTheColumnsOfEveryValueBetween)
{
    // Views at several scales, longitudes on and around the halves between
    // columns (where the bounds must give up rather than guess), west of the
    // view, east of it and far off; the cosine bounds as narrow as the near
    // cosines give them and wider.
    ScopedMapView kept;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    long answered = 0, gaveUp = 0;
    for (const float scale : {0.3f, 1.0f, 10.78f, 64.0f, 3000.0f}) {
        setMapView(W, S, scale, 1600, 1000);
        for (int k = 0; k < 40000; ++k) {
            const double lat = S + unit(random) * 0.05;
            const double c = CoordFunctions::cosLatitude(lat);
            // A longitude whose column is a whole number plus a fraction near
            // one half in a quarter of the cases, anywhere otherwise.
            double column = (unit(random) * 2000 - 200);
            // Within half a billionth of a column of the rounding boundary, where the slightest
            // change of cosine can change the column.
            if (k % 4 == 0)
                column = std::floor(column) + 0.5 + (unit(random) - 0.5) * 1e-9;
            // The conversion run backwards: columns times metres per pixel, divided by the metres
            // in a degree of longitude at this latitude.
            double lon = W + column * scale / (111320 * c);
            if (k % 97 == 0)
                lon = W + (unit(random) - 0.5) * 1e-12; // the west edge
            // A third of the cases have an exact cosine. The others are uncertain by a factor of
            // 2^-36, about 1.5e-11, down to 2^-43.
            const double spread = k % 3 == 0 ? 0 : std::ldexp(1.0, -36 - static_cast<int>(k % 8));
            // A few units in the last place of the longitude: about 5e-14 degrees at 58 west. One
            // case in five has none.
            const double lonSpread = k % 5 == 0 ? 0 : std::ldexp(std::fabs(lon), -50);
            const double cosLo = c * (1 - spread), cosHi = c * (1 + spread);
            const double lonLo = lon - lonSpread, lonHi = lon + lonSpread;
            std::int32_t x = 0;
            // False means that the column may differ within the bounds. It is a legitimate answer,
            // counted here and limited after the loop.
            if (!CoordFunctions::screenXWithin(lonLo, lonHi, cosLo, cosHi, x)) {
                ++gaveUp;
                continue;
            }
            ++answered;
            // An answer speaks for the whole range, so the ends and middle of both intervals, nine
            // pairs in all, must give that same column.
            for (const double l : {lonLo, lon, lonHi})
                for (const double cc : {cosLo, c, cosHi}) {
                    std::int32_t ex = 0, ey = 0;
                    CoordFunctions::worldToScreen(l, lat, cc, ex, ey);
                    ASSERT_EQ(x, ex) << scale << " " << l << " " << cc;
                }
        }
    }
    // Answers have to outnumber refusals, or the short cut would save nothing, while the next
    // check makes sure that the halves really were reached.
    EXPECT_GT(answered, gaveUp);
    EXPECT_GT(gaveUp, 1000) << "the halves are left to the plain conversion";
    // Far off the picture the plain conversion decides.
    setMapView(W, S, 1e-6f, 1600, 1000);
    std::int32_t x = 0;
    EXPECT_FALSE(CoordFunctions::screenXWithin(W + 10, W + 10, 0.8, 0.8, x));
}

TEST_F(CoordFunctionsTest, PointInViewWithinBoundsAnswersAsThePlainTest)
{
    std::mt19937_64 random(3);
    // Runs a tenth of the view's size past each side, which gives points inside and outside.
    std::uniform_real_distribution<double> unit(-0.1, 1.1);
    long undecided = 0;
    for (int k = 0; k < 200000; ++k) {
        GeoPoint p{W + unit(random) * 0.0867, S + unit(random) * 0.0449};
        // 8000 m is the full width of the view, so these four in ten points sit within 1e-12
        // degrees of its eastern side.
        if (k % 10 < 4) // on the east edge, where the cosine decides
            p.lon = W + 8000 / (M * CoordFunctions::cosLatitude(p.lat)) + (unit(random) - 0.5) * 1e-12;
        const double c = CoordFunctions::cosLatitude(p.lat);
        // Even k get the exact cosine. Of the odd ones, half are uncertain by 1e-11 and half by
        // 1e-5.
        const double spread = k % 2 == 0 ? 0 : k % 4 == 1 ? 1e-11 : 1e-5;
        // Negative stands for undecided and 1 for inside. A decided answer must agree with the
        // plain test for the true cosine, which lies within the bounds.
        const int within = CoordFunctions::pointInViewWithin(p.lon, p.lat, c - spread, c + spread);
        if (within < 0) {
            ++undecided;
            continue;
        }
        ASSERT_EQ(within == 1, CoordFunctions::isPointInView(p.lon, p.lat)) << k;
    }
    // Some points must be left undecided, which shows that the hard cases occurred, but fewer than
    // a tenth of the 200000.
    EXPECT_GT(undecided, 0);
    EXPECT_LT(undecided, 20000);
}

// Halves go to the even neighbour, so 1.5 and 2.5 both give 2. The largest double below 0.5 must
// give 0, where adding 0.5 and cutting would give 1, because that sum itself rounds up to 1.
// Values past the 32-bit range stick at its ends, and NaN gives the lowest value.
TEST(CoordFunctions, PixelsRoundHalvesToEvenAndSaturateFarOff)
{
    constexpr std::int32_t Lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t Hi = std::numeric_limits<std::int32_t>::max();
    const struct {
        double v;
        std::int32_t pixel;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {0.49999999999999994, 0},
        {-0.49999999999999994, 0},
        {1e9 + 0.5, 1000000000},
        {1073741823.5, 1073741824},
        {1073741824.5, 1073741824},
        {-1073741824.5, -1073741824},
        {2147483646.5, 2147483646},
        {2147483647.5, Hi},
        {-2147483648.5, Lo},
        {3e9, Hi},
        {-3e9, Lo},
        {1e300, Hi},
        {std::numeric_limits<double>::quiet_NaN(), Lo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoordFunctions::pixel(c.v), c.pixel) << c.v;
    // The halves and their neighbours on both sides of where the fast rounding ends.
    for (const double base : {0.0, 1000.0, -1000.0, 1073741820.0, -1073741828.0})
        for (int k = 0; k < 16; ++k)
            for (const double d : {0.5, std::nextafter(0.5, 0.0), std::nextafter(0.5, 1.0)}) {
                // The neighbours of 0.5 stay distinct only when base + k is 0. From 1 upwards the
                // sum rounds back to the half itself.
                const double v = base + k + d;
                ASSERT_EQ(CoordFunctions::pixel(v), CoordFunctions::farPixel(v)) << v;
                ASSERT_EQ(CoordFunctions::pixel(-v), CoordFunctions::farPixel(-v)) << -v;
            }
}

TEST(CoordFunctions, ValidCoordinates)
{
    struct Case {
        double v;
        bool lat, lon;
    };
    // The limits are excluded, 90 for a latitude and 180 for a longitude, and so is exactly 0,
    // while 1e-9 passes. A point lying precisely on the equator or on the prime meridian is
    // therefore refused.
    const Case cases[] = {{0, false, false},   {-89.9, true, true},  {90, false, true},
                          {-90, false, true},  {-34.5, true, true},  {179.9, false, true},
                          {180, false, false}, {-180, false, false}, {1e-9, true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(CoordFunctions::isValidLat(c.v), c.lat) << c.v;
        EXPECT_EQ(CoordFunctions::isValidLon(c.v), c.lon) << c.v;
    }
}

TEST(CoordFunctions, TurnAngles)
{
    struct Case {
        const char* what;
        GeoPoint p0, p1, p2;
        float degrees;
    };
    // The angle is the change of course at the middle point: 0 for straight on and 180 for turning
    // back. A repeated point has no course to compare and must give 0, not NaN.
    const Case cases[] = {
        {"straight on", {-58, -34}, {-58.001, -34.001}, {-58.002, -34.002}, 0},
        {"reversal", {-58, -34}, {-58.001, -34}, {-58, -34}, 180},
        {"repeated point", {-58, -34}, {-58, -34}, {-58.001, -34}, 0},
        {"right angle", {0, 0}, {0.001, 0}, {0.001, 0.001}, 90},
        // at 60 degrees a degree of longitude is half as long: (0.002, 0.001) is 45 degrees
        {"half turn of a right angle at 60 S", {0, -60}, {0.002, -60}, {0.004, -59.999}, 45},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CoordFunctions::turnAngle(c.p0, c.p1, c.p2), c.degrees, 2e-3) << c.what;
    // Both ends are exact. An arc cosine made from the arc tangent divides by sqrt(1 - x * x),
    // which is zero there, so they need a case of their own. At -1 the result is the shortened pi
    // used throughout, which differs from that of std::acos.
    EXPECT_EQ(CoordFunctions::arcCos(1), 0);
    EXPECT_EQ(CoordFunctions::arcCos(-1), 3.14159265358979);
    EXPECT_NEAR(CoordFunctions::arcCos(0), 1.5707963267949, 1e-12);
}

TEST(CoordFunctions, PointInPolygon)
{
    const std::vector<GeoPoint> unit = square(0, 0, 1, 1);
    // a U opening north: the notch between x 1 and 2 above y 1 is outside
    const std::vector<GeoPoint> u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    struct Case {
        const char* what;
        const std::vector<GeoPoint>* poly;
        double x, y;
        bool in;
    };
    // The west and south sides belong to the polygon, the east and north sides do not. Two squares
    // sharing a side therefore never both claim a point on it.
    const Case cases[] = {
        {"centre", &unit, 0.5, 0.5, true},       {"outside", &unit, 2, 0.5, false},
        {"west side", &unit, 0, 0.5, true},      {"south side", &unit, 0.5, 0, true},
        {"east side", &unit, 1, 0.5, false},     {"north side", &unit, 0.5, 1, false},
        {"in the U's arm", &u, 0.5, 2, true},    {"in the notch", &u, 1.5, 2, false},
        {"in the U's base", &u, 1.5, 0.5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoordFunctions::pointInPolygon(c.x, c.y, *c.poly), c.in) << c.what;
    // Without corners there is no side to cross, so nothing is inside.
    EXPECT_FALSE(CoordFunctions::pointInPolygon(0.5, 0.5, {}));
}

TEST(CoordFunctions, PolygonAreaInSquareMetres)
{
    // 0.001 degrees of 111320 m each. The square is about 12392 square metres, and the triangle,
    // 0.002 by 0.001 halved, has the same area.
    const double side = 111.32;
    struct Case {
        const char* what;
        std::vector<GeoPoint> poly;
        double area;
    };
    const Case cases[] = {
        {"0.001 degree square at the equator", square(0, 0, 0.001, 0.001), side * side},
        {"the same clockwise", {{0, 0}, {0, 0.001}, {0.001, 0.001}, {0.001, 0}}, side * side},
        {"triangle", {{0, 0}, {0.002, 0}, {0, 0.001}}, side * side},
        {"no vertices", {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CoordFunctions::polygonArea(c.poly), c.area, 0.01) << c.what;
}

TEST(CoordFunctions, CoordinateTextsInTheThreeFormats)
{
    ScopedFakeSystemServices services;
    struct Case {
        double v;
        std::int32_t format;
        const char* sep;
        const char* text;
    };
    // Format 1 gives degrees, minutes and seconds, 2 degrees and minutes, and both 0 and 3 plain
    // degrees. For 10.2505 the fraction is 15.03 minutes, and 0.03 of a minute is 1.8 seconds. The
    // minus must survive whole degrees of zero, as in -0º 30'.
    const Case cases[] = {
        {-58.5, 1, ".", "-58º 30' 0''"},
        {-58.5, 2, ".", "-58º 30'"},
        {-58.5, 0, ".", "-58.5º"},
        {-58.5, 0, ",", "-58,5º"},
        {-0.5, 1, ".", "-0º 30' 0''"},
        {-0.5, 2, ".", "-0º 30'"},
        {-0.5, 0, ".", "-0.5º"},
        {0.5, 1, ".", "0º 30' 0''"},
        {-58.123456789, 0, ".", "-58.123456º"}, // cut, not rounded
        {58.123456789, 3, ".", "58.123456º"},
        {-34.123456789, 2, ".", "-34º 7.4074'"}, // minutes cut to four decimals
        {-34.123456789, 2, ",", "-34º 7,4074'"},
        {10.2505, 1, ".", "10º 15' 1.8''"},
        {-60.0172577778, 1, ",", "-60º 1' 2,12''"}, // seconds cut to hundredths, not rounded (2.128)
    };
    for (const auto& c : cases) {
        // The decimal separator comes from the system services, so it is set anew for each case
        // before formatting.
        services.fake.separator = c.sep;
        EXPECT_EQ(CoordFunctions::formatCoord(c.v, c.format), c.text) << c.v << " format " << c.format;
    }
    EXPECT_EQ(CoordFunctions::formatCoord(1, 0), "1\xC2\xBA"); // the ordinal sign, in UTF-8
}

TEST(CoordFunctions, DegreesMinutesSecondsBothWays)
{
    double d = 0, m = 0, s = 0;
    // 0.5125 of a degree is 30.75 minutes, and 0.75 of a minute is 45 seconds. Only the degrees
    // carry the sign.
    CoordFunctions::toDegMinSec(-58.5125, d, m, s);
    EXPECT_EQ(d, -58);
    EXPECT_EQ(m, 30);
    EXPECT_NEAR(s, 45, 1e-9);
    CoordFunctions::toDegMin(-58.5125, d, m);
    EXPECT_EQ(d, -58);
    EXPECT_NEAR(m, 30.75, 1e-9);

    struct Case {
        double d, m, s;
        bool negative;
        double v;
    };
    // The sign comes from the degrees or the flag, never from the minutes: 58 and -30 give 58.5.
    // Zero degrees can be negative through the flag or as -0.0, and 10º 30' 36'' is 10 + 30.6 / 60
    // = 10.51.
    const Case cases[] = {
        {0, 30, 0, false, 0.5},     {-58, 30, 0, false, -58.5},   {58, -30, 0, false, 58.5},  {0, 30, 0, true, -0.5},
        {-0.0, 30, 0, false, -0.5}, {-10, 30, 36, false, -10.51}, {10, 30, 36, true, -10.51},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CoordFunctions::fromDegMinSec(c.d, c.m, c.s, c.negative), c.v) << c.d << " " << c.m;
    EXPECT_DOUBLE_EQ(CoordFunctions::fromDegMinSec(0, 30, 0), 0.5);
    EXPECT_DOUBLE_EQ(CoordFunctions::fromDegMinSec(-58, 30, 0), -58.5);

    // What the text shows can be entered back, the sign of -0º included.
    for (double v : {-58.5125, -0.5, 0.25, -0.0125, 34.75}) {
        CoordFunctions::toDegMinSec(v, d, m, s);
        // The sign is passed apart because for -0.5 the whole degrees are zero, and a zero typed
        // back in has lost its minus.
        EXPECT_NEAR(CoordFunctions::fromDegMinSec(d, m, s, v < 0), v, 1e-12) << v;
    }
}

TEST(CoordFunctions, UnionOfOverlappingSquares)
{
    // A null shape starts a new one, whose single contour keeps the given corners in their order.
    MergedPolygonPtr first = CoordFunctions::unionPolygon(nullptr, square(0, 0, 2, 2));
    ASSERT_EQ(first->contours.size(), 1u);
    EXPECT_EQ(first->contours[0].points, square(0, 0, 2, 2));

    MergedPolygonPtr merged = CoordFunctions::unionPolygon(first, square(1, 1, 3, 3));
    ASSERT_EQ(merged->contours.size(), 1u);
    const MergedContour& outline = merged->contours[0];
    EXPECT_FALSE(outline.hole);
    // Two squares overlapping at a corner make an outline of eight corners, with an area of 4 + 4
    // - 1 = 7.
    EXPECT_EQ(outline.points.size(), 8u);
    EXPECT_NEAR(degreeArea(outline.points), 7, 1e-12);
    EXPECT_TRUE(CoordFunctions::pointInPolygon(0.5, 0.5, outline.points));
    EXPECT_TRUE(CoordFunctions::pointInPolygon(2.5, 2.5, outline.points));
    // This point and the next lie within the bounding box of the union but in neither square, so a
    // box or convex hull in place of the true outline would fail here.
    EXPECT_FALSE(CoordFunctions::pointInPolygon(2.5, 0.5, outline.points));
    EXPECT_FALSE(CoordFunctions::pointInPolygon(0.5, 2.5, outline.points));
}

TEST(CoordFunctions, UnionKeepsHolesAndSeparateParts)
{
    // four bars around the square 1..2 leave a hole
    MergedPolygonPtr frame = CoordFunctions::unionPolygon(nullptr, square(0, 0, 3, 1));
    frame = CoordFunctions::unionPolygon(frame, square(0, 0, 1, 3));
    frame = CoordFunctions::unionPolygon(frame, square(0, 2, 3, 3));
    frame = CoordFunctions::unionPolygon(frame, square(2, 0, 3, 3));
    // The outer outline, 3 by 3 with area 9, comes first and the 1 by 1 hole after it. The hole's
    // area is not taken off the outline's.
    ASSERT_EQ(frame->contours.size(), 2u);
    EXPECT_FALSE(frame->contours[0].hole);
    EXPECT_TRUE(frame->contours[1].hole);
    EXPECT_NEAR(degreeArea(frame->contours[0].points), 9, 1e-12);
    EXPECT_NEAR(degreeArea(frame->contours[1].points), 1, 1e-12);
    EXPECT_TRUE(CoordFunctions::pointInPolygon(1.5, 1.5, frame->contours[1].points));

    MergedPolygonPtr apart =
        CoordFunctions::unionPolygon(CoordFunctions::unionPolygon(nullptr, square(0, 0, 1, 1)), square(5, 5, 6, 6));
    // Squares that do not touch stay two contours, neither of them a hole.
    ASSERT_EQ(apart->contours.size(), 2u);
    EXPECT_FALSE(apart->contours[0].hole);
    EXPECT_FALSE(apart->contours[1].hole);

    // A boundary of two points encloses nothing; a crossed one is repaired, not refused.
    MergedPolygonPtr same = CoordFunctions::unionPolygon(apart, {{10, 10}, {11, 11}});
    EXPECT_EQ(same->contours.size(), 2u);
    // The ring crosses itself at (11, 11), which leaves two triangles of area 1 each. Its own
    // shoelace sum would cancel to 0, so the 2 in the total appears only if the crossing was
    // split.
    MergedPolygonPtr bowTie = CoordFunctions::unionPolygon(apart, {{10, 10}, {12, 12}, {12, 10}, {10, 12}});
    double total = 0;
    for (const auto& c : bowTie->contours)
        total += degreeArea(c.points);
    EXPECT_NEAR(total, 1 + 1 + 2, 1e-12);
}
