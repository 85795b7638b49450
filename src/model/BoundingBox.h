#pragma once

#include <cstdint>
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
    // x longitude, y latitude.
    void addPoint(double x, double y);
    // Metres between the centres of the two boxes, rounded.
    std::int32_t distanceTo(const BoundingBox& bb) const;

    // False for a new or cleared box.
    bool isInitialized() const { return initialized; }

private:
    bool initialized = false;
};
