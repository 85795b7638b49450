#pragma once

// The swath edges at a track point, in the steps that the track's swath edges
// and its drawing share: the drawing hands a segment's offset on to the next
// point, and takes the edges' longitudes from bounds on the cosine where the
// swath edges divide by the cosine itself.

#include "model/numbers/General.h"
#include "model/geometry/GeoPoint.h"
#include "model/numbers/Vb.h"

#include <cmath>
#include <limits>

namespace SwathGeometry {

// Vb::CSng inline for the values a Single holds; the others go to it, to fail
// as it fails.
inline float single(double v)
{
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return Vb::CSng(v);
    return static_cast<float>(v);
}

// Half a working width of w metres, in degrees, held as a Single.
inline double halfWidth(float w)
{
    return single(static_cast<double>(w) / 2 / General::MetersPerDegree);
}

// An offset in plain degrees: x of longitude, not yet stretched by the
// cosine of the latitude, y of latitude.
struct Offset {
    double x = 0;
    double y = 0;
};

// Offset of one segment: half a width h to the left of the direction of
// travel.
inline Offset segmentOffset(const GeoPoint& from, const GeoPoint& to, double h)
{
    const double dx = to.lon - from.lon;
    const double dy = to.lat - from.lat;
    Offset o;
    if (dx != 0) {
        const double slope = dy / dx;
        o.y = h / std::sqrt(1 + slope * slope);
        if (dx < 0)
            o.y = -o.y;
        o.x = -slope * o.y;
    } else {
        o.x = to.lat > from.lat ? -h : h;
    }
    return o;
}

// Offset of the edge a from a track point, given the offsets of the segment
// before it and the one after it (nullptr at the first and the last point).
inline Offset jointOffset(const Offset* before, const Offset* after, double h)
{
    if (!before)
        return after ? *after : Offset{};
    if (!after)
        return *before;
    const double ox1 = before->x, oy1 = before->y, ox2 = after->x, oy2 = after->y;
    // Where the two offset lines cross, so that the swath keeps its width
    // through the bend.
    Offset m;
    if (oy1 == 0 && oy2 == 0) {
        m = *before;
    } else if (oy1 == 0) {
        m.x = ox1;
        m.y = (oy2 * oy2 + ox2 * ox2 - ox1 * ox2) / oy2;
    } else {
        const double r = oy2 / oy1;
        const double d = ox2 - ox1 * r;
        if (d == 0) {
            m = *before;
        } else {
            m.x = (oy2 * oy2 + ox2 * ox2 - ox1 * ox1 * r - oy1 * oy2) / d;
            m.y = (oy1 * oy1 + ox1 * ox1 - ox1 * m.x) / oy1;
        }
    }
    // A sharp turn would throw the joint far out: take the segment before.
    if (single(std::sqrt(m.x * m.x + m.y * m.y)) > single(3 * h))
        m = *before;
    return m;
}

// The edge points a and b at p for the joint offset m, the longitude
// stretched at p's latitude, whose cosine is cosLat.
inline void edges(const GeoPoint& p, const Offset& m, double cosLat, GeoPoint& a, GeoPoint& b)
{
    const double x = m.x / cosLat;
    a = {p.lon + x, p.lat + m.y};
    b = {p.lon - x, p.lat - m.y};
}

} // namespace SwathGeometry
