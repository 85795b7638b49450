#include "GphPolygon.h"

#include "model/BoundingBox.h"
#include "model/CoordFunctions.h"
#include "model/DrawingSettings.h"
#include "model/MapCanvas.h"
#include "model/Vb.h"

namespace {

// A colour setting that is not a number paints black rather than stopping the drawing.
long colorOf(const std::string& text)
{
    try {
        return DrawingSettings::colorValue(text);
    } catch (const Vb::Error&) {
        return 0;
    }
}

} // namespace

GphPolygon::GphPolygon() : color(colorOf(DrawingSettings::mapShapeColor)) {}

const GeoPoint& GphPolygon::point(long i) const
{
    if (i < 0 || i >= pointCount())
        throw Vb::Error(PointIndexError, "GphPolygon", "Subscript out of range");
    return points_[static_cast<std::size_t>(i)];
}

void GphPolygon::pointToScreen(long i, std::int32_t& x, std::int32_t& y) const
{
    const GeoPoint& p = point(i);
    CoordFunctions::worldToScreen(p.lon, p.lat, x, y);
}

double GphPolygon::getPointX(long i) const
{
    return point(i).lon;
}

double GphPolygon::getPointY(long i) const
{
    return point(i).lat;
}

void GphPolygon::clear()
{
    points_.clear();
}

void GphPolygon::addPoint(double x, double y)
{
    points_.push_back(GeoPoint{x, y});
    if (!boundBox_)
        boundBox_ = std::make_shared<BoundingBox>();
    boundBox_->addPoint(x, y);
}

float GphPolygon::Area() const
{
    return CoordFunctions::polygonArea(points_);
}

long GphPolygon::count()
{
    return 1;
}

std::shared_ptr<BoundingBox> GphPolygon::bound()
{
    if (!boundBox_)
        boundBox_ = std::make_shared<BoundingBox>();
    return boundBox_;
}

bool GphPolygon::animable()
{
    return false;
}

void GphPolygon::plot()
{
    if (CoordFunctions::g_scaleX == 0 || points_.empty())
        return;
    std::vector<CanvasPoint> corners;
    corners.reserve(points_.size());
    for (const GeoPoint& p : points_) {
        std::int32_t x = 0, y = 0;
        CoordFunctions::worldToScreen(p.lon, p.lat, x, y);
        corners.push_back(CanvasPoint{x, y});
    }
    MapCanvas& canvas = mapCanvas();
    // A hole drawn alone is painted over in the background; the pen stays as
    // the caller left it.
    canvas.setFillColor(isHole ? colorOf(DrawingSettings::mapBackcolor) : color);
    canvas.polygon(corners);
}

bool GphPolygon::plotN(long)
{
    return false;
}

float GphPolygon::delayN(long)
{
    return 0;
}

long GphPolygon::mouseOver(double x, double y, long)
{
    return CoordFunctions::pointInPolygon(x, y, points_) ? 0 : -1;
}

std::string GphPolygon::getInfo(long)
{
    return "";
}

long GphPolygon::polygonCount()
{
    return 1;
}

long GphPolygon::polygonNCount(long index)
{
    return index == 0 ? pointCount() + 1 : 0;
}

void GphPolygon::polygonNpoint(long index, long p, double& x, double& y)
{
    // A ring without points has no first point to close on.
    if (index != 0 || points_.empty())
        return;
    const GeoPoint& at = p < pointCount() ? point(p) : points_.front();
    x = at.lon;
    y = at.lat;
}
