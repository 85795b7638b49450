#include "GphPolygon.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/display/MapCanvas.h"
#include "model/numbers/Vb.h"

GphPolygon::GphPolygon() : color(DrawingSettings::colorValueOrBlack(DrawingSettings::mapShapeColor)) {}

void GphPolygon::pointToScreen(long i, std::int32_t& x, std::int32_t& y) const
{
    const GeoPoint& p = ring_.at(i);
    CoordFunctions::worldToScreen(p.lon, p.lat, x, y);
}

double GphPolygon::getPointX(long i) const
{
    return ring_.at(i).lon;
}

double GphPolygon::getPointY(long i) const
{
    return ring_.at(i).lat;
}

void GphPolygon::clear()
{
    ring_.resize(0);
}

void GphPolygon::addPoint(double x, double y)
{
    ring_.append(x, y);
}

void GphPolygon::reservePoints(long n)
{
    if (n > 0)
        ring_.reserve(static_cast<std::size_t>(n));
}

float GphPolygon::Area() const
{
    return ring_.area();
}

long GphPolygon::count()
{
    return 1;
}

std::shared_ptr<BoundingBox> GphPolygon::bound()
{
    return ring_.bound();
}

void GphPolygon::plot()
{
    if (CoordFunctions::g_scaleX == 0 || ring_.empty())
        return;
    const std::vector<CanvasPoint> corners = ring_.toScreen(ring_.size());
    MapCanvas& canvas = mapCanvas();
    // A hole drawn alone is painted over in the background; the pen stays as
    // the caller left it.
    canvas.setFillColor(isHole ? DrawingSettings::colorValueOrBlack(DrawingSettings::mapBackcolor) : color);
    canvas.polygon(corners);
}

long GphPolygon::mouseOver(double x, double y, long)
{
    return ring_.contains(x, y) ? 0 : -1;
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
    // A ring without points has no first point to close on: the writers would
    // take one it does not have.
    return index == 0 && !ring_.empty() ? pointCount() + 1 : 0;
}

void GphPolygon::polygonNpoint(long index, long p, double& x, double& y)
{
    if (index == 0)
        ring_.closedPoint(p, pointCount(), x, y);
}
