#pragma once

// Field boundaries merged into one shape. The polygon arithmetic is done by
// GEOS; this is the small polygon object the program builds and reads back.

#include "model/geometry/GeoPoint.h"

#include <memory>
#include <vector>

// One ring of a merged shape, without the repeated closing point.
struct MergedContour {
    std::vector<GeoPoint> points;
    bool hole = false; // a hole belongs to the last outer contour before it
};

class MergedPolygon {
public:
    std::vector<MergedContour> contours;

    // Appends an empty outer contour and answers it for filling.
    MergedContour& addContour();
    // The union of this shape and other, as a new shape: each outer contour is
    // followed by its holes. Raises std::runtime_error when the geometry library
    // fails.
    std::shared_ptr<MergedPolygon> unite(const MergedPolygon& other) const;

    // What a ring drawn in any way (open or closed on its first point)
    // encloses, as the geometry library sees it: true when the ring is a
    // valid polygon as it stands; otherwise false, with parts holding the
    // valid polygons that cover what it encloses, each outer contour followed
    // by its holes (none when it encloses no area). Raises std::runtime_error
    // when the geometry library fails.
    static bool repairRing(const std::vector<GeoPoint>& ring, MergedPolygon& parts);
    // Whether a ring drawn in any way is a valid polygon as it stands.
    static bool isValidRing(const std::vector<GeoPoint>& ring);
    // The ground a band of swath pieces covers: band holds the left ends of
    // its cross lines in order and then their right ends backwards, an even
    // number of points, and parts become the union of its pieces, the
    // quadrilaterals between consecutive cross lines, each outer contour
    // followed by its holes (none when they enclose no area). Raises
    // std::runtime_error when the geometry library fails.
    static void unitePieces(const std::vector<GeoPoint>& band, MergedPolygon& parts);
};

using MergedPolygonPtr = std::shared_ptr<MergedPolygon>;
