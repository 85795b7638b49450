/*
 * Keeps vertices and their records in two parallel vectors, so one index names the same vertex in
 * both, and widens the bound with each vertex appended; drawing then joins neighbouring pairs.
 */
#include "model/files/GphPolyLine.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/MapCanvas.h"

#include <cstdint>

namespace {

constexpr long LineColor = 0xFF0000; // pure blue

} // namespace

void GphPolyLine::addPoint(double x, double y, const TrackDataPtr& pinfo)
{
    // Only the last point is compared, so a later return to an earlier position is stored again.
    // Replacing the record here keeps both vectors equally long.
    if (!points.empty() && points.back().lon == x && points.back().lat == y) {
        records.back() = pinfo;
        return;
    }
    points.push_back({x, y});
    records.push_back(pinfo);
    BoundingBox::ensure(box)->addPoint(x, y);
}

long GphPolyLine::count()
{
    // Without the size test an empty line would answer -1.
    return points.size() < 2 ? 0 : static_cast<long>(points.size()) - 1;
}

std::shared_ptr<BoundingBox> GphPolyLine::bound()
{
    return BoundingBox::ensure(box);
}

void GphPolyLine::plot()
{
    if (points.size() < 2)
        return;
    MapCanvas& map = mapCanvas();
    map.setDrawWidth(1);
    map.setForeColor(LineColor);
    map.setDrawStyle(DrawStyle::Solid);
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        if (!CoordFunctions::isSegmentInView(points[k], points[k + 1]))
            continue;
        std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        CoordFunctions::worldToScreen(points[k].lon, points[k].lat, x1, y1);
        CoordFunctions::worldToScreen(points[k + 1].lon, points[k + 1].lat, x2, y2);
        map.line(x1, y1, x2, y2);
    }
}

std::string GphPolyLine::getInfo(long index)
{
    // Takes a point index, not a segment index: with 3 points count() is 2, yet index 2 still
    // answers. A null record gives "".
    if (index < 0 || static_cast<std::size_t>(index) >= records.size() || !records[static_cast<std::size_t>(index)])
        return "";
    return records[static_cast<std::size_t>(index)]->resumen();
}
