#include "ShapeParts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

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

} // namespace

ShapeParts::Kind ShapeParts::judge(const std::vector<GeoPoint>& ring)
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
    case 3: return turn(distinct_[0], distinct_[1], distinct_[2]) != 0 ? Kind::Simple : repaired(ring);
    case 4: return judgeQuad(distinct_.data());
    default: return repaired(ring);
    }
}

// A swath piece: its corners in the order of its ring. With every turn of
// three corners sure, the piece is simple unless two turns go one way and two
// the other, which is the bow-tie of a piece whose sides cross at a turn.
ShapeParts::Kind ShapeParts::judgeQuad(const GeoPoint* p)
{
    double d[4];
    const int s[4] = {turn(p[0], p[1], p[2], d[0]), turn(p[1], p[2], p[3], d[1]), turn(p[2], p[3], p[0], d[2]),
                      turn(p[3], p[0], p[1], d[3])};
    if (s[0] == 0 || s[1] == 0 || s[2] == 0 || s[3] == 0)
        return repaired(distinct_);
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
        return repaired(distinct_);
    }
    // A crossing so close to a corner that a triangle's turn is in doubt is
    // left to the library.
    for (MergedContour& c : parts_.contours) {
        const int t = turn(c.points[0], c.points[1], c.points[2]);
        if (t == 0)
            return repaired(distinct_);
        if (t > 0)
            std::swap(c.points[1], c.points[2]);
    }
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

ShapeParts::Kind ShapeParts::repaired(const std::vector<GeoPoint>& ring)
{
    if (MergedPolygon::repairRing(ring, parts_))
        return Kind::Simple;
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
