#pragma once

// One record of a prescription shapefile: its rings in the order of the
// record's parts, the record's dose and its fill colour. It is drawn in one
// even-odd fill, so its holes stay open on what lies under them.

#include "GphPolygon.h"

#include "model/geometry/BoundingBox.h"

#include "model/files/StillGph.h"

#include <memory>
#include <string>
#include <vector>

class GphPolygonMulti : public StillGph {
public:
    // The record's dose in the chosen dose column.
    float value = 0;
    // Fill colour, red + 256 green + 65536 blue.
    long color = 0;

    // Appends a complete ring and widens the bound by the ring's bound.
    void addPolygon(const GphPolygonPtr& g);
    // Room for n rings, for a reader that knows how many come.
    void reserveRings(int n);
    // Net square metres: holes subtract, and a copy of a ring (repeats)
    // counts once with it.
    float Area() const;

    int ringCount() const { return static_cast<int>(ringTotal()); }
    // Ring i (0 to ringCount() - 1), for inspection; nullptr outside.
    GphPolygonPtr ring(int i) const;

    // The union of the rings' bounds, as bound() gives it.
    const BoundingBox& box() const { return box_; }

    // Gph
    long count() override;
    std::shared_ptr<BoundingBox> bound() override;
    void plot() override;
    // The highest index among the outer rings holding the point, or -1 when
    // none does or a hole holds it; startOn is not read.
    long mouseOver(double x, double y, long startOn) override;
    std::string getInfo(long index) override;

private:
    std::size_t ringTotal() const { return firstRing_ ? otherRings_.size() + 1 : 0; }
    const GphPolygonPtr& ringAt(std::size_t i) const { return i == 0 ? firstRing_ : otherRings_[i - 1]; }

    // The rings in order: nearly every record is one ring, which needs no
    // list of its own.
    GphPolygonPtr firstRing_;
    std::vector<GphPolygonPtr> otherRings_;
    // A prescription holds a hundred thousand polygons and reads their
    // bounds through box(): the shared copy is made only when bound() is
    // asked, and kept equal to box_ from then on.
    BoundingBox box_;
    std::shared_ptr<BoundingBox> boundBox_;
};

using GphPolygonMultiPtr = std::shared_ptr<GphPolygonMulti>;
