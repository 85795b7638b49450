#include "model/geometry/SwathGeometry.h"

#include "model/tracks/GphTrack.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

GphTrack trackOf(const std::vector<GeoPoint>& pts)
{
    GphTrack t;
    for (const GeoPoint& q : pts)
        t.addPoint(q.lon, q.lat, std::make_shared<TrackDataRPT>());
    return t;
}

// 22.264 m is a ten-thousandth of a degree on either side of the track (at
// 111320 m a degree), held as a Single.
constexpr float W = 22.264f;
constexpr double H = double(1e-4f);
// A 45 degree bend moves the joint back along the first segment by
// tan(22.5 degrees) of the half width.
const double Tan22 = std::sqrt(2.0) - 1;

} // namespace

// Edges worked out by hand on small tracks at the equator (where a degree of
// longitude is one of latitude) and at 60 degrees (where it is half): a is
// left of the direction of travel, b right, each half the width away, and at
// a bend both sit where the two segments' edges meet, unless that is further
// than three half widths, where the segment before decides.
TEST(SwathGeometry, EdgesOfSmallTracksAreTheOnesWorkedByHand)
{
    struct Case {
        const char* what;
        std::vector<GeoPoint> pts;
        float w;
        long i;
        GeoPoint a, b;
    };
    const std::vector<GeoPoint> east = {{0, 0}, {0.001, 0}, {0.002, 0}};
    const Case cases[] = {
        {"east, first point", east, W, 0, {0, H}, {0, -H}},
        {"east, inside", east, W, 1, {0.001, H}, {0.001, -H}},
        {"east, last point", east, W, 2, {0.002, H}, {0.002, -H}},
        {"west", {{0.002, 0}, {0.001, 0}}, W, 1, {0.001, -H}, {0.001, H}},
        {"north", {{0, 0}, {0, 0.001}}, W, 0, {-H, 0}, {H, 0}},
        {"south", {{0, 0.001}, {0, 0}}, W, 1, {H, 0}, {-H, 0}},
        {"north at 60 degrees, the longitude doubled", {{0, 60}, {0, 60.001}}, W, 0, {-2 * H, 60}, {2 * H, 60}},
        {"east, then north", {{0, 0}, {0.001, 0}, {0.001, 0.001}}, W, 1, {0.001 - H, H}, {0.001 + H, -H}},
        {"east, then south", {{0, 0}, {0.001, 0}, {0.001, -0.001}}, W, 1, {0.001 + H, H}, {0.001 - H, -H}},
        {"east, then north-east",
         {{0, 0}, {0.001, 0}, {0.002, 0.001}},
         W,
         1,
         {0.001 - Tan22 * H, H},
         {0.001 + Tan22 * H, -H}},
        {"east, then back west", {{0, 0}, {0.001, 0}, {0.0005, 0}}, W, 1, {0.001, H}, {0.001, -H}},
        {"north, then back south", {{0, -0.001}, {0, 0}, {0, -0.0005}}, W, 1, {-H, 0}, {H, 0}},
        // The edges would meet some twenty half widths out.
        {"east, then a hairpin", {{0, 0}, {0.001, 0}, {0, 0.0001}}, W, 1, {0.001, H}, {0.001, -H}},
        {"a single point", {{-58.3, -34.6}}, W, 0, {-58.3, -34.6}, {-58.3, -34.6}},
        {"no width", {{0, 0}, {0.001, 0}, {0.001, 0.001}}, 0, 1, {0.001, 0}, {0.001, 0}},
        // A negative width swaps the sides, and its bends keep the segment
        // before: no joint is nearer than three negative half widths.
        {"negative width, east", east, -W, 1, {0.001, -H}, {0.001, H}},
        {"negative width, east then north", {{0, 0}, {0.001, 0}, {0.001, 0.001}}, -W, 1, {0.001, -H}, {0.001, H}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GphTrack t = trackOf(c.pts);
        const EdgePair e = t.swathEdges(c.i, c.w);
        // Within a billionth of the half width, for the rounding of the
        // cosine and of the crossing of the edges.
        const double near = 1e-9 * H;
        EXPECT_NEAR(e.a.lon, c.a.lon, near);
        EXPECT_NEAR(e.a.lat, c.a.lat, near);
        EXPECT_NEAR(e.b.lon, c.b.lon, near);
        EXPECT_NEAR(e.b.lat, c.b.lat, near);
    }
    // A straight run east keeps its points' own longitudes, bit for bit.
    const EdgePair inside = trackOf(east).swathEdges(1, W);
    EXPECT_TRUE(sameBits(inside.a.lon, 0.001) && sameBits(inside.b.lon, 0.001));
    EXPECT_TRUE(sameBits(inside.a.lat, H) && sameBits(inside.b.lat, -H));
}

TEST(SwathGeometry, PointsOutsideTheTrackHaveNoEdgesAndNoNumberGivesNoNumber)
{
    const GphTrack t = trackOf({{-58.3, -34.6}, {-58.2, -34.6}});
    for (const long i : {-1L, 2L}) {
        const EdgePair e = t.swathEdges(i, W);
        EXPECT_EQ(e.a.lon, 0);
        EXPECT_EQ(e.a.lat, 0);
        EXPECT_EQ(e.b.lon, 0);
        EXPECT_EQ(e.b.lat, 0);
    }
    const EdgePair e = t.swathEdges(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(e.a.lon) && std::isnan(e.a.lat) && std::isnan(e.b.lon) && std::isnan(e.b.lat));
}

// A joint further out than a Single holds fails as the conversion to a Single
// fails; the same bend with an ordinary width keeps the segment before.
TEST(SwathGeometry, AJointBeyondASinglesRangeFails)
{
    // Back at a millionth of a radian: the edges would meet two million half
    // widths out.
    const GphTrack t = trackOf({{0, 0}, {0.001, 0}, {0, 1e-9}});
    EXPECT_THROW(t.swathEdges(1, 3e38f), Vb::Error);
    const EdgePair e = t.swathEdges(1, W);
    EXPECT_DOUBLE_EQ(e.a.lat, H);
    EXPECT_DOUBLE_EQ(e.b.lat, -H);
    // A straight run of that width has its edges all the same.
    const EdgePair wide = trackOf({{0, 0}, {0.001, 0}, {0.002, 0}}).swathEdges(1, 3e38f);
    EXPECT_FLOAT_EQ(static_cast<float>(wide.a.lat), static_cast<float>(3e38 / 2 / 111320));
}

namespace {

struct Vector {
    double x, y;
};

double dot(Vector u, Vector v)
{
    return u.x * v.x + u.y * v.y;
}

// The unit vector to the left of the step from p to q, in plain degrees.
Vector leftOf(const GeoPoint& p, const GeoPoint& q)
{
    const double dx = q.lon - p.lon, dy = q.lat - p.lat;
    const double length = std::hypot(dx, dy);
    return {-dy / length, dx / length};
}

} // namespace

// On wandering tracks (straight runs, bends, hairpins, U-turns, steps due
// north, south, east and west, points a hair apart, near the equator, the
// poles and the antimeridian) and every width: a and b lie either side of
// the point, mirrored; with the longitude brought back from its stretch by
// the cosine of the latitude, the first and last points' edges stand half the
// width square to their segment, and a bend's edges lie half the width from
// both segments, no further than three half widths out, or else (a sharper
// bend, a U-turn, a negative width) where the segment before puts them.
TEST(SwathGeometry, EdgesKeepTheWidthThroughEveryBendOfWanderingTracks)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double origins[][2] = {{-58.3, -34.6},     {0.0001, 0.00005}, {179.9995, 12.0},
                                 {-179.9995, -12.0}, {10.0, 89.9},      {-70.0, -89.95}};
    const float widths[] = {0.01f, 14, 28, 36.5f, 1e4f, 3e38f, -20};
    constexpr double Pi = 3.14159265358979;
    long checked = 0, bends = 0, kept = 0, failures = 0;
    for (const auto& origin : origins) {
        for (int shape = 0; shape < 6; ++shape) {
            std::vector<GeoPoint> pts;
            GeoPoint p{origin[0], origin[1]};
            double heading = unit(random) * 3.2;
            for (int k = 0; k < 400; ++k) {
                const double stepM = shape == 5 ? 1e-7 : 1 + 3 * std::fabs(unit(random));
                switch (shape) {
                case 0: heading += unit(random) * 0.2; break;              // gentle bends
                case 1: heading += (k % 40 == 0) * Pi; break;              // U-turns at the headlands
                case 2: heading += unit(random) * 2.8; break;              // hairpins
                case 3: heading = (k / 7 % 4) * 1.5707963267948966; break; // due north, east, south, west
                default: heading += unit(random) * 0.5; break;
                }
                GeoPoint next = p;
                if (shape == 3) {
                    // whole steps along one axis only, as a console on a grid would
                    const int axis = k / 7 % 4;
                    next.lon += (axis == 1 ? 1 : axis == 3 ? -1 : 0) * 2e-5;
                    next.lat += (axis == 0 ? 1 : axis == 2 ? -1 : 0) * 2e-5;
                } else {
                    next.lon += std::sin(heading) * stepM / 111320 / std::cos(p.lat * Pi / 180);
                    next.lat += std::cos(heading) * stepM / 111320;
                }
                if (!(next == p))
                    pts.push_back(next);
                p = next;
            }
            const GphTrack t = trackOf(pts);
            ASSERT_EQ(t.points().size(), pts.size());
            const long n = static_cast<long>(pts.size());
            for (const float w : widths) {
                const double h = double(static_cast<float>(double(w) / 2 / 111320));
                const double tolerance = 1e-9 * std::fabs(h) + 4e-14;
                for (long i = 0; i < n; ++i) {
                    const GeoPoint& at = pts[static_cast<std::size_t>(i)];
                    const std::string where = "point " + std::to_string(i) + " width " + std::to_string(w) + " shape " +
                                              std::to_string(shape);
                    std::optional<Vector> before, after;
                    if (i > 0)
                        before = leftOf(pts[static_cast<std::size_t>(i - 1)], at);
                    if (i < n - 1)
                        after = leftOf(at, pts[static_cast<std::size_t>(i + 1)]);
                    // How far out the two segments' edges meet, in half widths.
                    const double meet = before && after ? std::sqrt(2 / std::max(0.0, 1 + dot(*before, *after))) : 1;
                    EdgePair e;
                    try {
                        e = t.swathEdges(i, w);
                    } catch (const Vb::Error&) {
                        ASSERT_GT(std::fabs(h) * meet, 3.4e38 * (1 - 1e-6)) << where;
                        ++failures;
                        continue;
                    }
                    const double cosLat = std::cos(at.lat * Pi / 180);
                    const Vector a{(e.a.lon - at.lon) * cosLat, e.a.lat - at.lat};
                    const Vector b{(e.b.lon - at.lon) * cosLat, e.b.lat - at.lat};
                    ASSERT_NEAR(a.x, -b.x, tolerance) << where;
                    ASSERT_NEAR(a.y, -b.y, tolerance) << where;
                    const Vector side = before ? *before : *after;
                    const bool asBefore =
                        std::fabs(a.x - h * side.x) <= tolerance && std::fabs(a.y - h * side.y) <= tolerance;
                    ++checked;
                    if (!before || !after) {
                        ASSERT_TRUE(asBefore) << where;
                        continue;
                    }
                    ++bends;
                    const bool onBoth = std::fabs(dot(a, *before) - h) <= tolerance &&
                                        std::fabs(dot(a, *after) - h) <= tolerance &&
                                        std::hypot(a.x, a.y) <= 3 * h + tolerance;
                    if (!onBoth) {
                        ASSERT_TRUE(asBefore) << where;
                        ASSERT_TRUE(h < 0 || meet >= 3 * (1 - 1e-6)) << where << ": meets at " << meet;
                    } else {
                        ++kept;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 100000);
    EXPECT_GT(bends - kept, 1000);
    EXPECT_GT(kept, 10000);
    EXPECT_GT(failures, 0);
}

TEST(SwathGeometry, SingleFailsAsTheSingleConversionFailsAndPassesTheRestAsItIs)
{
    const double values[] = {0.0,
                             -0.0,
                             1.5,
                             -3e38,
                             3.4028234663852886e38,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e-50};
    for (const double v : values)
        EXPECT_TRUE(sameBits(SwathGeometry::single(v), Vb::CSng(v))) << v;
    EXPECT_TRUE(std::isnan(SwathGeometry::single(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_THROW(SwathGeometry::single(3.5e38), Vb::Error);
    EXPECT_THROW(Vb::CSng(3.5e38), Vb::Error);
}
