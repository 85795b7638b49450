#pragma once

// One ring of a prescription polygon read from a shapefile: an outer boundary
// or a hole, as the loader decided. Its multi-polygon draws, hit-tests and
// measures it; drawn alone it fills with its own colour, or with the map
// background when it is a hole.

#include "model/display/Exportable.h"
#include "model/geometry/GeoPoint.h"
#include "model/geometry/Ring.h"
#include "model/files/StillGph.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GphPolygon : public StillGph, public ExportablePolygon {
public:
    // Error number of a point index outside 0 to pointCount() - 1.
    static constexpr long PointIndexError = 9;

    // Takes its fill colour from the shape colour setting (mapShapeColor).
    GphPolygon();

    // Fill colour when drawn alone, red + 256 green + 65536 blue.
    long color = 0;
    // A dose of the ring itself; the prescription keeps its doses in the
    // multi-polygon and leaves this at 0.
    float value = 0;
    bool isHole = false;
    // A copy of another ring of its multi-polygon (ShapefilePart::repeats):
    // the ground they enclose counts once, in the area and in the fill.
    bool repeats = false;

    // Number of points; the ring is open (the first point is not repeated).
    long pointCount() const { return ring_.size(); }
    // Map-picture position of point i by the current view.
    void pointToScreen(long i, std::int32_t& x, std::int32_t& y) const;
    // The map-picture positions of every point, appended to corners.
    void appendScreenPoints(std::vector<CanvasPoint>& corners) const { ring_.appendScreen(corners); }
    // Longitude and latitude of point i.
    double getPointX(long i) const;
    double getPointY(long i) const;
    // Removes every point; the bound keeps its extent.
    void clear();
    // Appends a point (x longitude, y latitude) and widens the bound by it.
    void addPoint(double x, double y);
    // Room for n points, for a reader that knows how many come.
    void reservePoints(long n);
    // Square metres.
    float Area() const;
    // The bound as bound() gives it, without making a shared box.
    const BoundingBox& box() const { return ring_.box(); }

    // Gph
    long count() override;
    std::shared_ptr<BoundingBox> bound() override;
    void plot() override;
    // 0 when the point lies in the ring, else -1; startOn is not read.
    long mouseOver(double x, double y, long startOn) override;
    std::string getInfo(long index) override;

    // ExportablePolygon: the ring as one polygon closed on its first point; a
    // ring without points is a polygon of none.
    long polygonCount() override;
    long polygonNCount(long index) override;
    void polygonNpoint(long index, long p, double& x, double& y) override;

private:
    Ring ring_{"GphPolygon"};
};

using GphPolygonPtr = std::shared_ptr<GphPolygon>;
