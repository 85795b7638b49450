/*
 * Stores a ring's vertices and keeps its bound in step, leaving containment, area and projection
 * to CoordFunctions. Each append widens one box: the ring's own until bound() is first called, the
 * shared one afterwards. Both public screen conversions run through one static loop.
 */
#include "model/geometry/Ring.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/numbers/Vb.h"

const GeoPoint& Ring::at(long i) const
{
    if (i < 0 || i >= size())
        throw Vb::Error(9, source_, "Subscript out of range");
    return points_[static_cast<std::size_t>(i)];
}

void Ring::append(double x, double y)
{
    points_.push_back(GeoPoint{x, y});
    (boundBox_ ? *boundBox_ : box_).addPoint(x, y);
}

const std::shared_ptr<BoundingBox>& Ring::bound()
{
    // The copy carries over what earlier appends gathered; from here on box_ goes stale, so the
    // bound must be read from boundBox_.
    if (!boundBox_)
        boundBox_ = std::make_shared<BoundingBox>(box_);
    return boundBox_;
}

std::vector<CanvasPoint> Ring::toScreen(long count) const
{
    std::vector<CanvasPoint> corners;
    corners.reserve(static_cast<std::size_t>(count));
    // count must lie within 0 to size(): the loop reads that many vertices unchecked.
    appendScreen(points_.data(), static_cast<std::size_t>(count), corners);
    return corners;
}

void Ring::appendScreen(std::vector<CanvasPoint>& corners) const
{
    appendScreen(points_.data(), points_.size(), corners);
}

void Ring::appendScreen(const GeoPoint* points, std::size_t count, std::vector<CanvasPoint>& corners)
{
    // The sides of fields laid out along the parallels keep one latitude
    // from vertex to vertex, and with it one cosine.
    double cosLatOf = 0;
    double cosLat = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const GeoPoint& p = points[i];
        // Without the i == 0 test, a first vertex on the equator would match the initial cosLatOf
        // and be projected with a cosine of 0.
        if (i == 0 || p.lat != cosLatOf) {
            cosLatOf = p.lat;
            cosLat = CoordFunctions::cosLatitude(p.lat);
        }
        std::int32_t x = 0, y = 0;
        CoordFunctions::worldToScreen(p.lon, p.lat, cosLat, x, y);
        corners.push_back(CanvasPoint{x, y});
    }
}

bool Ring::contains(double x, double y) const
{
    return CoordFunctions::pointInPolygon(x, y, points_);
}

float Ring::area() const
{
    return CoordFunctions::polygonArea(points_);
}

bool Ring::closedPoint(long p, long count, double& x, double& y) const
{
    if (points_.empty())
        return false;
    // With count 4, p from 0 to 4 visits vertices 0, 1, 2, 3, 0, closing the outline.
    const GeoPoint& v = points_[static_cast<std::size_t>(p >= 0 && p < count ? p : 0)];
    x = v.lon;
    y = v.lat;
    return true;
}
