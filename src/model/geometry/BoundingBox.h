#pragma once

#include "model/numbers/General.h"

#include <cstdint>
#include <limits>
#include <memory>

class Gph;

// The extent of a graphic, a file or everything loaded: corners in degrees and
// an east-west and north-south extent in metres that grows as points and boxes
// are added (not recomputed from the corners, so the order of adds matters).
class BoundingBox {
public:
    double XMin = 0; // west edge, degrees of longitude
    double YMin = 0; // south edge, degrees of latitude
    double XMax = 0;
    double YMax = 0;
    double Width = 0;  // metres
    double Height = 0; // metres

    // Empties the box; the fields keep their values until the next add.
    void clear();
    void addGph(const std::shared_ptr<Gph>& newOne);
    // Exact comparison of the six fields.
    bool equals(const BoundingBox& bb) const;
    // An empty box adds nothing.
    void addBoundingBox(const BoundingBox& newOne);
    void addBoundingBox(const std::shared_ptr<BoundingBox>& newOne);
    // x longitude, y latitude. Inline: a reader adds every point of a job.
    void addPoint(double x, double y) { add(x, y, nullptr); }
    // The same, for a caller that knows cosY, the cosine of y as
    // std::cos(General::degToRad(y)) gives it.
    void addPoint(double x, double y, double cosY) { add(x, y, &cosY); }
    // Metres between the centres of the two boxes, rounded.
    std::int32_t distanceTo(const BoundingBox& bb) const;

    // The box box holds, made there empty first when it holds none: a bound
    // is never null.
    static const std::shared_ptr<BoundingBox>& ensure(std::shared_ptr<BoundingBox>& box)
    {
        if (!box)
            box = std::make_shared<BoundingBox>();
        return box;
    }

    // False for a new or cleared box.
    bool isInitialized() const { return initialized; }

private:
    // cosY: nullptr, or the cosine of y.
    void add(double x, double y, const double* cosY)
    {
        if (!initialized) {
            start(x, y);
            return;
        }
        // The west step is measured at the south edge as it stood before this point.
        if (x < XMin) {
            Width += (XMin - x) * General::MetersPerDegree * cosYMin();
            XMin = x;
        }
        if (y < YMin) {
            Height += (YMin - y) * General::MetersPerDegree;
            YMin = y;
            if (cosY) {
                cosYMinOf_ = y;
                cosYMin_ = *cosY;
            }
        }
        if (x > XMax)
            XMax = x;
        if (y > YMax)
            YMax = y;
        widen(x, y, cosY);
    }
    void start(double x, double y);
    // The height and the width from the south and west edges to the point.
    void widen(double x, double y, const double* cosY)
    {
        const double h = (y - YMin) * General::MetersPerDegree;
        if (h > Height)
            Height = h;
        // A cosine is at most 1, so a point whose step from the west edge,
        // before the cosine, is no wider than the box cannot widen it: most
        // points of a track fall inside the box so far, and the cosine is the
        // dear part.
        const double across = (x - XMin) * General::MetersPerDegree;
        if (across > Width) {
            const double w = across * (cosY ? *cosY : cosDegOf(y));
            if (w > Width)
                Width = w;
        }
    }
    static double cosDegOf(double y);
    // The cosine of YMin, kept while YMin stays: a track going west measures
    // every step at the same south edge.
    double cosYMin()
    {
        if (!(cosYMinOf_ == YMin))
            newCosYMin();
        return cosYMin_;
    }
    void newCosYMin();

    bool initialized = false;
    double cosYMinOf_ = std::numeric_limits<double>::quiet_NaN(); // the YMin of cosYMin_; none yet
    double cosYMin_ = 1;
};
