// What a swath piece whose sides cross becomes: the two triangles the map
// fills, meeting where the sides cross, and shapes the geometry library takes
// as valid however near a corner that crossing lies.

#include "export/ShapeParts.h"

#include "GeosShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// The polygons of a judged ring as the writers put them out.
const GEOSGeometry* written(GeosShapes& geos, const ShapeParts& parts, ShapeParts::Kind kind,
                            const std::vector<GeoPoint>& ring)
{
    if (kind == ShapeParts::Kind::Simple) {
        std::vector<GeoPoint> clockwise = ring;
        if (ShapeParts::signedArea2(clockwise) > 0)
            std::reverse(clockwise.begin(), clockwise.end());
        return geos.polygons({clockwise});
    }
    std::vector<std::vector<GeoPoint>> rings;
    for (const MergedContour& c : parts.contours())
        rings.push_back(c.points);
    return geos.polygons(rings);
}

double triangleArea(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c)
{
    return std::abs((b.lon - a.lon) * (c.lat - a.lat) - (c.lon - a.lon) * (b.lat - a.lat)) / 2;
}

// The corners turned so that corner k comes first; reversed, they run the
// other way round from there.
std::vector<GeoPoint> turned(const std::vector<GeoPoint>& corners, std::size_t k, bool reversed)
{
    std::vector<GeoPoint> ring;
    for (std::size_t i = 0; i < corners.size(); ++i)
        ring.push_back(corners[(k + (reversed ? corners.size() - i : i)) % corners.size()]);
    return ring;
}

// A piece whose side from corner 0 to 1 crosses its side from 2 to 3 a
// quarter of the way along the first and a third along the second, so that
// its triangles differ: the one at corner 1 is half as large again as the
// one at corner 0. Whichever corner the ring starts from and whichever way
// it runs, each triangle holds its corners and the crossing.
TEST(ShapeParts, aCrossedPieceIsSplitWhereItsSidesCross)
{
    const double unit = 1.0 / 1024, lon = -58.5, lat = -34.5;
    const auto at = [&](double x, double y) { return GeoPoint{lon + x * unit, lat + y * unit}; };
    const std::vector<GeoPoint> corners = {at(0, 0), at(4, 4), at(2, 0), at(-1, 3)};
    const GeoPoint crossing = at(1, 1);
    ShapeParts parts;
    for (std::size_t k = 0; k < 4; ++k)
        for (bool reversed : {false, true}) {
            const std::string what = "from corner " + std::to_string(k) + (reversed ? ", reversed" : "");
            ASSERT_EQ(parts.judge(turned(corners, k, reversed)), ShapeParts::Kind::Parts) << what;
            ASSERT_EQ(parts.contours().size(), 2u) << what;
            for (const MergedContour& triangle : parts.contours()) {
                const std::vector<GeoPoint>& p = triangle.points;
                ASSERT_EQ(p.size(), 3u) << what;
                EXPECT_FALSE(triangle.hole) << what;
                EXPECT_LT(ShapeParts::signedArea2(p), 0) << what << ": clockwise, an outer ring";
                const bool atCornerOne = std::find(p.begin(), p.end(), corners[1]) != p.end();
                const std::vector<GeoPoint> own =
                    atCornerOne ? std::vector{corners[1], corners[2]} : std::vector{corners[3], corners[0]};
                for (const GeoPoint& c : own)
                    EXPECT_NE(std::find(p.begin(), p.end(), c), p.end()) << what;
                const auto x = std::find_if(p.begin(), p.end(), [&](const GeoPoint& q) {
                    return std::find(corners.begin(), corners.end(), q) == corners.end();
                });
                ASSERT_NE(x, p.end()) << what;
                EXPECT_NEAR(x->lon, crossing.lon, 1e-12) << what;
                EXPECT_NEAR(x->lat, crossing.lat, 1e-12) << what;
                EXPECT_NEAR(triangleArea(p[0], p[1], p[2]), (atCornerOne ? 3 : 2) * unit * unit, 1e-15) << what;
            }
        }
}

// A crossed piece whose crossing lies within a few units of the last place
// of a corner: the crossing, worked out in doubles, can land off both sides,
// and the thin triangle at that corner then overlaps the other one. Each case places the
// crossing gap degrees from corner along its side towards from, and the
// other side through other and the crossing, running on half as far again;
// the ring starts at corner rotation of from, corner, other, far.
struct NearCorner {
    GeoPoint from, corner, other;
    double gap;
    std::size_t rotation;
};

// The piece's ring, and the ground of its two triangles.
struct Piece {
    std::vector<GeoPoint> ring;
    double ground = 0;
};

Piece nearCornerPiece(const NearCorner& c)
{
    const double length = std::hypot(c.from.lon - c.corner.lon, c.from.lat - c.corner.lat);
    const GeoPoint x{c.corner.lon + (c.from.lon - c.corner.lon) * (c.gap / length),
                     c.corner.lat + (c.from.lat - c.corner.lat) * (c.gap / length)};
    const GeoPoint far{x.lon + (x.lon - c.other.lon) * 0.5, x.lat + (x.lat - c.other.lat) * 0.5};
    return {turned({c.from, c.corner, c.other, far}, (4 - c.rotation) % 4, false),
            triangleArea(x, c.corner, c.other) + triangleArea(x, far, c.from)};
}

TEST(ShapeParts, aCrossingAtACornerStillGivesValidShapesThatKeepThePiecesGround)
{
    const NearCorner cases[] = {
        {{-58.4999348, -34.4999582}, {-58.5000290, -34.5000826}, {-58.4999498, -34.4999025}, 2e-15, 0},
        {{-58.5000936, -34.4999262}, {-58.5000099, -34.5000858}, {-58.5000155, -34.4999682}, 1e-15, 0},
        {{-58.4999715, -34.4999307}, {-58.4999299, -34.5000998}, {-58.4999381, -34.4999633}, 5e-15, 1},
        {{-58.5000938, -34.4999171}, {-58.4999937, -34.5000904}, {-58.5000069, -34.4999956}, 2e-15, 1},
        {{-58.4999874, -34.4999494}, {-58.5000381, -34.5000596}, {-58.5000183, -34.4999232}, 2e-15, 2},
        {{-58.5000549, -34.5000318}, {-58.4999009, -34.4999169}, {-58.5000229, -34.5000369}, 2e-14, 2},
        {{-58.5000301, -34.5000107}, {-58.5000784, -34.5000934}, {-58.5000757, -34.4999506}, 5e-15, 3},
        {{-58.5000970, -34.4999049}, {-58.4999039, -34.5000304}, {-58.4999970, -34.4999986}, 1e-14, 3},
    };
    GeosShapes geos;
    ShapeParts parts;
    for (const NearCorner& c : cases) {
        const Piece piece = nearCornerPiece(c);
        const std::string what = "corner " + std::to_string(c.corner.lon) + " " + std::to_string(c.corner.lat);
        const ShapeParts::Kind kind = parts.judge(piece.ring);
        ASSERT_NE(kind, ShapeParts::Kind::NoArea) << what;
        const GEOSGeometry* shapes = written(geos, parts, kind, piece.ring);
        EXPECT_TRUE(geos.valid(shapes)) << what;
        EXPECT_NEAR(geos.area(shapes), piece.ground, piece.ground * 1e-9) << what;
    }
}

// Crossed pieces of every size and shape whose crossing lies within 1e-8
// degrees of a corner, down to the last place of the coordinates.
TEST(ShapeParts, randomPiecesCrossedNearACornerAllGoOutValid)
{
    std::mt19937_64 random(35);
    std::uniform_real_distribution<double> unit(-1, 1);
    GeosShapes geos;
    ShapeParts parts;
    int crossed = 0;
    for (int n = 0; n < 40000; ++n) {
        const double size = std::pow(10.0, -2 - 3 * std::abs(unit(random)));
        const auto near = [&](double centre) { return centre + unit(random) * size; };
        NearCorner c{{near(-58.5), near(-34.5)},
                     {near(-58.5), near(-34.5)},
                     {near(-58.5), near(-34.5)},
                     std::pow(10.0, -8 - 8 * std::abs(unit(random))),
                     static_cast<std::size_t>(random() % 4)};
        if (c.from == c.corner)
            continue;
        const Piece piece = nearCornerPiece(c);
        const ShapeParts::Kind kind = parts.judge(piece.ring);
        if (kind == ShapeParts::Kind::NoArea)
            continue;
        crossed += kind == ShapeParts::Kind::Parts;
        ASSERT_TRUE(geos.valid(written(geos, parts, kind, piece.ring))) << n;
    }
    EXPECT_GT(crossed, 30000);
}

// Bands of three pieces along a row, one side then the other back, one of
// whose pieces (the middle one, or the first alone) the writer cannot take as
// turning the others' way: a band whose ring still goes round all the ground
// its pieces cover is written as that ring, as any band is, and one whose ring
// leaves ground out is written as the union of its pieces.
TEST(ShapeParts, aBandWhosePiecesTurnUnlikeBecomesTheirUnionOnlyWhereItsRingLeavesGroundOut)
{
    const double unit = 1.0 / 1024, lon = -58.5, lat = -34.5;
    const auto at = [&](double x, double y) { return GeoPoint{lon + x * unit, lat + y * unit}; };
    const auto band = [](std::vector<GeoPoint> side, const std::vector<GeoPoint>& other) {
        side.insert(side.end(), other.rbegin(), other.rend());
        return side;
    };
    struct Case {
        const char* what;
        std::vector<GeoPoint> band;
        bool ringKept;
    };
    const Case cases[] = {
        // The near end of the middle cross line lies on the line of the one
        // before: the piece has no sure turn there, and the ring holds it.
        {"in line", band({at(0, 0), at(1, 0), at(1, -0.5), at(3, 0)}, {at(0, 1), at(1, 1), at(1.5, 1), at(3, 1)}),
         true},
        // Both ends of the middle cross line step back: the middle piece
        // turns the other way, and the ring goes round the far side's step
        // on the wrong side.
        {"stepped back",
         band({at(0, 0), at(2, 0), at(1.5, -0.5), at(3, 0)}, {at(0, 1), at(2, 1), at(1.5, 1.5), at(3, 1)}), false},
        // Its far end alone steps back: the middle piece crosses itself and
        // half of it lies beyond the ring.
        {"crossed", band({at(0, 0), at(1, 0), at(2, 0), at(3, 0)}, {at(0, 1), at(1.6, 1), at(1.3, 1.5), at(3, 1)}),
         false},
        // The first piece alone steps back to a longer cross line, and the
        // others go on the other way: the ring passes the first piece by.
        {"first piece stepped back",
         band({at(2, 0), at(1.5, -0.5), at(3, 0), at(4, 0)}, {at(2, 1), at(1.5, 1.5), at(3, 1), at(4, 1)}), false},
    };
    GeosShapes geos;
    ShapeParts parts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const GEOSGeometry*> pieces;
        const std::size_t n = c.band.size();
        for (std::size_t k = 0; k + 1 < n / 2; ++k)
            pieces.push_back(geos.madeValid({c.band[k], c.band[k + 1], c.band[n - 2 - k], c.band[n - 1 - k]}));
        const GEOSGeometry* ground = geos.unionOf(pieces);
        ASSERT_TRUE(geos.valid(written(geos, parts, ShapeParts::Kind::Simple, c.band)));

        const ShapeParts::Kind kind = parts.judgeBand(c.band);
        EXPECT_EQ(kind == ShapeParts::Kind::Simple, c.ringKept);
        const GEOSGeometry* shapes = written(geos, parts, kind, c.band);
        EXPECT_TRUE(geos.valid(shapes));
        EXPECT_NEAR(geos.area(shapes), geos.area(ground), geos.area(ground) * 1e-8);
    }
}

} // namespace
