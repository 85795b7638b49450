#pragma once

// A plain polyline with one record per vertex, drawn as thin blue lines.

#include "model/geometry/GeoPoint.h"
#include "model/files/StillGph.h"
#include "model/tracks/TrackData.h"

#include <memory>
#include <string>
#include <vector>

class BoundingBox;

class GphPolyLine : public StillGph {
public:
    // x longitude, y latitude. An exact repeat of the last point only replaces
    // its record; otherwise the point is appended and the bound widened.
    void addPoint(double x, double y, const TrackDataPtr& pinfo);

    // Segments: one fewer than the points, 0 below two points.
    long count() override;
    std::shared_ptr<BoundingBox> bound() override;
    void plot() override;
    long mouseOver(double, double, long) override { return -1; }
    // The description of the record of point index; "" past the points.
    std::string getInfo(long index) override;

private:
    std::vector<GeoPoint> points;
    std::vector<TrackDataPtr> records;
    std::shared_ptr<BoundingBox> box;
};
