#include "model/SwathGeometry.h"

#include "model/CoordFunctions.h"
#include "model/GphTrack.h"
#include "model/TrackDataRPT.h"
#include "model/Vb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// The swath edges as they were worked out in one piece, before their steps
// were shared with the drawing: the reference the shared steps must match
// bit for bit.
EdgePair referenceEdges(const std::vector<GeoPoint>& pts, long i, float w)
{
    const long n = static_cast<long>(pts.size());
    if (i < 0 || i >= n)
        return {};
    const auto at = [&](long k) -> const GeoPoint& { return pts[static_cast<std::size_t>(k)]; };
    const auto offset = [](const GeoPoint& from, const GeoPoint& to, double h, double& ox, double& oy) {
        const double dx = to.lon - from.lon;
        const double dy = to.lat - from.lat;
        if (dx != 0) {
            const double slope = dy / dx;
            oy = h / std::sqrt(1 + slope * slope);
            if (dx < 0)
                oy = -oy;
            ox = -slope * oy;
        } else {
            oy = 0;
            ox = to.lat > from.lat ? -h : h;
        }
    };
    const double h = Vb::CSng(static_cast<double>(w) / 2 / 111320);
    double ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0;
    if (i > 0)
        offset(at(i - 1), at(i), h, ox1, oy1);
    if (i < n - 1)
        offset(at(i), at(i + 1), h, ox2, oy2);
    double mx = 0, my = 0;
    if (i == 0) {
        mx = ox2;
        my = oy2;
    } else if (i == n - 1) {
        mx = ox1;
        my = oy1;
    } else {
        if (oy1 == 0 && oy2 == 0) {
            mx = ox1;
            my = oy1;
        } else if (oy1 == 0) {
            mx = ox1;
            my = (oy2 * oy2 + ox2 * ox2 - ox1 * ox2) / oy2;
        } else {
            const double r = oy2 / oy1;
            const double d = ox2 - ox1 * r;
            if (d == 0) {
                mx = ox1;
                my = oy1;
            } else {
                mx = (oy2 * oy2 + ox2 * ox2 - ox1 * ox1 * r - oy1 * oy2) / d;
                my = (oy1 * oy1 + ox1 * ox1 - ox1 * mx) / oy1;
            }
        }
        if (Vb::CSng(std::sqrt(mx * mx + my * my)) > Vb::CSng(3 * h)) {
            mx = ox1;
            my = oy1;
        }
    }
    const GeoPoint& p = at(i);
    const double x = mx / std::cos(p.lat * 3.14159265358979 / 180);
    return {{p.lon + x, p.lat + my}, {p.lon - x, p.lat - my}};
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameBits(const EdgePair& a, const EdgePair& b)
{
    return sameBits(a.a.lon, b.a.lon) && sameBits(a.a.lat, b.a.lat) && sameBits(a.b.lon, b.b.lon) &&
           sameBits(a.b.lat, b.b.lat);
}

} // namespace

TEST(SwathGeometry, EdgesMatchTheOnePieceWorkingBitForBit)
{
    // Wandering tracks with straight runs, bends, hairpins, U-turns, steps due
    // north, south, east and west, points a hair apart, near the equator, the
    // poles and the antimeridian; widths from 0 up to the huge, negative and
    // no number.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double origins[][2] = {{-58.3, -34.6}, {0.0001, 0.00005}, {179.9995, 12.0}, {-179.9995, -12.0},
                                 {10.0, 89.9}, {-70.0, -89.95}};
    const float widths[] = {0, 0.01f, 14, 28, 36.5f, 1e4f, 3e38f, -20, std::numeric_limits<float>::quiet_NaN()};
    long compared = 0, failures = 0;
    for (const auto& origin : origins) {
        for (int shape = 0; shape < 6; ++shape) {
            std::vector<GeoPoint> pts;
            GeoPoint p{origin[0], origin[1]};
            double heading = unit(random) * 3.2;
            for (int k = 0; k < 400; ++k) {
                const double stepM = shape == 5 ? 1e-7 : 1 + 3 * std::fabs(unit(random));
                switch (shape) {
                case 0: heading += unit(random) * 0.2; break;          // gentle bends
                case 1: heading += (k % 40 == 0) * 3.14159; break;     // U-turns at the headlands
                case 2: heading += unit(random) * 2.8; break;          // hairpins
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
                    next.lon += std::sin(heading) * stepM / 111320 / std::cos(p.lat * 3.14159265358979 / 180);
                    next.lat += std::cos(heading) * stepM / 111320;
                }
                if (!(next == p))
                    pts.push_back(next);
                p = next;
            }
            GphTrack t;
            for (const GeoPoint& q : pts)
                t.addPoint(q.lon, q.lat, std::make_shared<TrackDataRPT>());
            ASSERT_EQ(t.points().size(), pts.size());
            for (const float w : widths)
                for (long i = -1; i <= static_cast<long>(pts.size()); ++i) {
                    // A joint beyond a Single's range fails both the same way.
                    bool expectedFails = false, gotFails = false;
                    EdgePair expected, got;
                    try {
                        expected = referenceEdges(pts, i, w);
                    } catch (const Vb::Error&) {
                        expectedFails = true;
                    }
                    try {
                        got = t.swathEdges(i, w);
                    } catch (const Vb::Error&) {
                        gotFails = true;
                    }
                    ASSERT_EQ(gotFails, expectedFails) << "point " << i << " width " << w << " shape " << shape;
                    if (!gotFails) {
                        ASSERT_TRUE(sameBits(got, expected)) << "point " << i << " width " << w << " shape " << shape;
                    }
                    ++compared;
                    failures += gotFails;
                }
        }
    }
    EXPECT_GT(compared, 100000);
    EXPECT_GT(failures, 0);
}

TEST(SwathGeometry, SingleFailsAsTheSingleConversionFailsAndPassesTheRestAsItIs)
{
    const double values[] = {0.0, -0.0, 1.5, -3e38, 3.4028234663852886e38, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e-50};
    for (const double v : values)
        EXPECT_TRUE(sameBits(SwathGeometry::single(v), Vb::CSng(v))) << v;
    EXPECT_TRUE(std::isnan(SwathGeometry::single(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_THROW(SwathGeometry::single(3.5e38), Vb::Error);
    EXPECT_THROW(Vb::CSng(3.5e38), Vb::Error);
}
