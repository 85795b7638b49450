#include "GphPolygonMulti.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/display/MapCanvas.h"
#include "model/numbers/Vb.h"

void GphPolygonMulti::addPolygon(const GphPolygonPtr& g)
{
    if (!g)
        return;
    if (firstRing_)
        otherRings_.push_back(g);
    else
        firstRing_ = g;
    box_.addBoundingBox(g->box());
    if (boundBox_)
        *boundBox_ = box_;
}

void GphPolygonMulti::reserveRings(int n)
{
    if (n > 1)
        otherRings_.reserve(static_cast<std::size_t>(n - 1));
}

float GphPolygonMulti::Area() const
{
    float total = 0;
    for (std::size_t i = 0; i < ringTotal(); ++i) {
        const GphPolygonPtr& r = ringAt(i);
        if (r->repeats)
            continue;
        if (r->isHole)
            total -= r->Area();
        else
            total += r->Area();
    }
    return total;
}

GphPolygonPtr GphPolygonMulti::ring(int i) const
{
    if (i < 0 || i >= ringCount())
        return nullptr;
    return ringAt(static_cast<std::size_t>(i));
}

long GphPolygonMulti::count()
{
    return 1;
}

std::shared_ptr<BoundingBox> GphPolygonMulti::bound()
{
    if (!boundBox_)
        boundBox_ = std::make_shared<BoundingBox>(box_);
    return boundBox_;
}

void GphPolygonMulti::plot()
{
    if (CoordFunctions::g_scaleX == 0 || !firstRing_)
        return;
    // A map draws its polygons one after the other: the lists serve each in
    // turn rather than being made anew for every polygon.
    thread_local std::vector<long> ringCounts;
    thread_local std::vector<CanvasPoint> corners;
    ringCounts.clear();
    corners.clear();
    std::size_t total = 0;
    // A copy of a ring would cancel it in the even-odd fill.
    for (std::size_t i = 0; i < ringTotal(); ++i) {
        if (ringAt(i)->repeats)
            continue;
        ringCounts.push_back(ringAt(i)->pointCount());
        total += static_cast<std::size_t>(ringAt(i)->pointCount());
    }
    corners.reserve(total);
    for (std::size_t i = 0; i < ringTotal(); ++i)
        if (!ringAt(i)->repeats)
            ringAt(i)->appendScreenPoints(corners);
    MapCanvas& canvas = mapCanvas();
    canvas.setFillColor(color);
    canvas.setForeColor(DrawingSettings::colorValueOrBlack(DrawingSettings::mapForecolor));
    // The even-odd fill cuts the holes; which rings are holes plays no part here.
    canvas.polyPolygon(corners, ringCounts);
}

long GphPolygonMulti::mouseOver(double x, double y, long)
{
    long result = -1;
    for (long i = ringCount() - 1; i >= 0; --i) {
        const GphPolygonPtr& r = ringAt(static_cast<std::size_t>(i));
        if (r->mouseOver(x, y, 0) > -1) {
            // A point in any hole is off the polygon, whatever outer ring holds it.
            if (r->isHole)
                return -1;
            if (result == -1)
                result = i;
        }
    }
    return result;
}

std::string GphPolygonMulti::getInfo(long)
{
    return "";
}
