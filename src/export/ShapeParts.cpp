#include "ShapeParts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// How much more ground, as a share of a ring's, the union of a band's pieces
// may have and still be the ring's: the union is worked out on a grid of
// 1e-12 degrees, which moves a record's area by up to some 1e-8 of it.
constexpr double SameGround = 1e-7;

// The turn of a, b, c with its sign made sure: 1 counter-clockwise, -1
// clockwise, 0 where rounding may have decided the sign (the error bound of
// Shewchuk's orientation filter); det receives the value worked out.
int turn(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c, double& det)
{
    constexpr double epsilon = std::numeric_limits<double>::epsilon() / 2;
    constexpr double bound = (3 + 16 * epsilon) * epsilon;
    const double left = (a.lon - c.lon) * (b.lat - c.lat);
    const double right = (a.lat - c.lat) * (b.lon - c.lon);
    det = left - right;
    if (std::fabs(det) > bound * (std::fabs(left) + std::fabs(right)))
        return det > 0 ? 1 : -1;
    return 0;
}

int turn(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c)
{
    double det = 0;
    return turn(a, b, c, det);
}

GeoPoint along(const GeoPoint& from, const GeoPoint& to, double t)
{
    return {from.lon + t * (to.lon - from.lon), from.lat + t * (to.lat - from.lat)};
}

// Whether the ray from o through q surely misses the closed sector that turns
// counter-clockwise from the ray through u to the ray through v, less than a
// half turn.
bool surelyOutside(const GeoPoint& o, const GeoPoint& u, const GeoPoint& v, const GeoPoint& q)
{
    return turn(o, u, q) < 0 || turn(o, q, v) < 0;
}

// Whether two triangles that share their first corner, each turning as its
// sure turn says, surely meet at that corner alone: then no corner ray of
// either passes through the other's angle there.
bool meetOnlyAtCrossing(const std::vector<GeoPoint>& a, int turnA, const std::vector<GeoPoint>& b, int turnB)
{
    const GeoPoint& o = a[0];
    const GeoPoint& a1 = turnA > 0 ? a[1] : a[2];
    const GeoPoint& a2 = turnA > 0 ? a[2] : a[1];
    const GeoPoint& b1 = turnB > 0 ? b[1] : b[2];
    const GeoPoint& b2 = turnB > 0 ? b[2] : b[1];
    return surelyOutside(o, a1, a2, b1) && surelyOutside(o, a1, a2, b2) && surelyOutside(o, b1, b2, a1) &&
           surelyOutside(o, b1, b2, a2);
}

// Whether every piece of a band (ShapeParts::judgeBand) that encloses ground
// surely turns one way, the same for all.
bool piecesTurnAlike(const std::vector<GeoPoint>& band)
{
    const std::size_t n = band.size();
    int way = 0;
    std::vector<GeoPoint> corners;
    for (std::size_t k = 0; k + 1 < n / 2; ++k) {
        corners.clear();
        for (const GeoPoint& p : {band[k], band[k + 1], band[n - 2 - k], band[n - 1 - k]})
            if (corners.empty() || !(corners.back() == p))
                corners.push_back(p);
        if (corners.size() > 1 && corners.back() == corners.front())
            corners.pop_back();
        if (corners.size() < 3)
            continue; // a cross line repeated: no ground
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const int t = turn(corners[i], corners[(i + 1) % corners.size()], corners[(i + 2) % corners.size()]);
            if (t == 0 || (way != 0 && t != way))
                return false;
            way = t;
        }
    }
    return true;
}

} // namespace

ShapeParts::Kind ShapeParts::judge(const std::vector<GeoPoint>& ring)
{
    return judged(ring, nullptr);
}

ShapeParts::Kind ShapeParts::judgeBand(const std::vector<GeoPoint>& band)
{
    // A band of two cross lines is one piece, which judgeQuad already splits
    // where its sides cross.
    if (band.size() < 6 || band.size() % 2 != 0)
        return judge(band);
    const Kind kind = judged(band, &band);
    // A valid ring encloses all its pieces cover only when they all turn its
    // way: a piece whose cross lines cross at a tight turn turns back over
    // ground that its neighbours cover, and the ring leaves that ground out.
    if (kind != Kind::Simple || piecesTurnAlike(band))
        return kind;
    MergedPolygon::unitePieces(band, parts_);
    // Most such rings still go round all the ground, only by another way:
    // they stay as they are written, and only one that leaves ground out
    // becomes the union.
    double united = 0;
    for (const MergedContour& contour : parts_.contours)
        united += (contour.hole ? -1 : 1) * std::fabs(signedArea2(contour.points));
    const double ring = std::fabs(signedArea2(band));
    if (united <= ring * (1 + SameGround))
        return Kind::Simple;
    return oriented();
}

ShapeParts::Kind ShapeParts::judged(const std::vector<GeoPoint>& ring, const std::vector<GeoPoint>* band)
{
    // A corner that is no number has no geometry to judge: the writers decide
    // what becomes of it.
    for (const GeoPoint& p : ring)
        if (!std::isfinite(p.lon) || !std::isfinite(p.lat))
            return Kind::Simple;
    distinct_.clear();
    for (const GeoPoint& p : ring)
        if (distinct_.empty() || !(distinct_.back() == p))
            distinct_.push_back(p);
    while (distinct_.size() > 1 && distinct_.back() == distinct_.front())
        distinct_.pop_back();
    switch (distinct_.size()) {
    case 0:
    case 1:
    case 2: return Kind::NoArea;
    case 3: return turn(distinct_[0], distinct_[1], distinct_[2]) != 0 ? Kind::Simple : repaired(ring, band);
    case 4: return judgeQuad(distinct_.data(), band);
    default: return repaired(ring, band);
    }
}

// A swath piece: its corners in the order of its ring. With every turn of
// three corners sure, the piece is simple unless two turns go one way and two
// the other, which is the bow-tie of a piece whose sides cross at a turn.
ShapeParts::Kind ShapeParts::judgeQuad(const GeoPoint* p, const std::vector<GeoPoint>* band)
{
    double d[4];
    const int s[4] = {turn(p[0], p[1], p[2], d[0]), turn(p[1], p[2], p[3], d[1]), turn(p[2], p[3], p[0], d[2]),
                      turn(p[3], p[0], p[1], d[3])};
    if (s[0] == 0 || s[1] == 0 || s[2] == 0 || s[3] == 0)
        return repaired(distinct_, band);
    const int counterClockwise = (s[0] > 0) + (s[1] > 0) + (s[2] > 0) + (s[3] > 0);
    if (counterClockwise != 2)
        return Kind::Simple;
    if (s[0] == s[1] && s[2] == s[3]) {
        // The sides from corner 0 to 1 and from 2 to 3 cross: corners 0 and 1
        // lie on either side of the line through 2 and 3.
        const GeoPoint x = along(p[0], p[1], d[2] / (d[2] - d[1]));
        setTriangles(x, p[1], p[2], p[3], p[0]);
    } else if (s[0] == s[3] && s[1] == s[2]) {
        // The sides from corner 1 to 2 and from 3 to 0 cross.
        const GeoPoint x = along(p[1], p[2], d[3] / (d[3] - d[2]));
        setTriangles(x, p[2], p[3], p[0], p[1]);
    } else {
        return repaired(distinct_, band);
    }
    // A crossing so close to a corner that a triangle's turn is in doubt is
    // left to the library.
    int turns[2];
    for (std::size_t k = 0; k < 2; ++k) {
        const std::vector<GeoPoint>& c = parts_.contours[k].points;
        turns[k] = turn(c[0], c[1], c[2]);
        if (turns[k] == 0)
            return repaired(distinct_, band);
    }
    // So is one whose rounding may have moved it far enough from the true
    // crossing that the triangles overlap: within a few units of the last
    // place of a corner, the thin triangle there can point almost anywhere.
    if (!meetOnlyAtCrossing(parts_.contours[0].points, turns[0], parts_.contours[1].points, turns[1]))
        return repaired(distinct_, band);
    for (std::size_t k = 0; k < 2; ++k)
        if (turns[k] > 0)
            std::swap(parts_.contours[k].points[1], parts_.contours[k].points[2]);
    return Kind::Parts;
}

void ShapeParts::setTriangles(const GeoPoint& crossing, const GeoPoint& a1, const GeoPoint& a2, const GeoPoint& b1,
                              const GeoPoint& b2)
{
    parts_.contours.resize(2);
    parts_.contours[0].hole = parts_.contours[1].hole = false;
    parts_.contours[0].points.assign({crossing, a1, a2});
    parts_.contours[1].points.assign({crossing, b1, b2});
}

ShapeParts::Kind ShapeParts::repaired(const std::vector<GeoPoint>& ring, const std::vector<GeoPoint>* band)
{
    if (band) {
        if (MergedPolygon::isValidRing(ring))
            return Kind::Simple;
        // Where a band folds over itself its ring goes round some ground
        // twice and some backwards, and what the library makes of the ring
        // leaves some of the ground out; the union of the pieces keeps it.
        MergedPolygon::unitePieces(*band, parts_);
    } else if (MergedPolygon::repairRing(ring, parts_)) {
        return Kind::Simple;
    }
    return oriented();
}

ShapeParts::Kind ShapeParts::oriented()
{
    if (parts_.contours.empty())
        return Kind::NoArea;
    for (MergedContour& contour : parts_.contours)
        if ((signedArea2(contour.points) > 0) != contour.hole)
            std::reverse(contour.points.begin(), contour.points.end());
    return Kind::Parts;
}

double ShapeParts::signedArea2(const std::vector<GeoPoint>& ring)
{
    if (ring.size() < 3)
        return 0;
    const GeoPoint& o = ring.front();
    double sum = 0;
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
        const double ax = ring[i].lon - o.lon, ay = ring[i].lat - o.lat;
        const double bx = ring[i + 1].lon - o.lon, by = ring[i + 1].lat - o.lat;
        sum += ax * by - bx * ay;
    }
    return sum;
}
