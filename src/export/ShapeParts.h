#pragma once

// What one ring of a graphic becomes in a shapefile or a KML document, so that
// the readers that check geometry (GDAL, GEOS) take every written shape as
// valid and as enclosing what the map fills:
// - a ring that encloses no area (a swath worked at width 0, a piece where the
//   machine stood still) is no shape at all, though its row stays;
// - a simple ring is written as the graphic gives it;
// - a swath piece whose sides cross at a turn, which the map fills as two
//   triangles, is those two triangles, meeting at the crossing point;
// - a band of swath pieces that folds over itself is the union of its
//   pieces;
// - any other ring that crosses or touches itself is what the geometry
//   library makes of it.
// Swath pieces are millions in a season: their four corners are judged here
// with exact-sign tests, and only the rare doubtful one goes to the library.

#include "model/geometry/GeoPoint.h"
#include "model/geometry/PolygonMerge.h"

#include <vector>

class ShapeParts {
public:
    enum class Kind {
        NoArea, // nothing to draw: a row without a shape
        Simple, // the ring as the graphic gives it is valid
        Parts,  // the polygons of contours() stand for it
    };

    // Judges a ring as a graphic hands it, open or closed on its first point.
    Kind judge(const std::vector<GeoPoint>& ring);
    // The same for a band of swath pieces: the left ends of its cross lines
    // in order, then their right ends backwards. A band that folds over
    // itself at a turn (its ring is no valid polygon, or one of its pieces
    // turns back) is the union of its pieces, so that it keeps all the
    // ground it covers.
    Kind judgeBand(const std::vector<GeoPoint>& band);

    // After Parts: each outer contour followed by its holes, without their
    // closing points, outer contours turning clockwise and holes
    // counter-clockwise, as a shapefile wants them.
    const std::vector<MergedContour>& contours() const { return parts_.contours; }

    // Twice the signed area of a ring, positive when it turns
    // counter-clockwise. Worked out from the first vertex, so that a ring a
    // few millimetres across keeps its turning where the coordinates are
    // tens of degrees.
    static double signedArea2(const std::vector<GeoPoint>& ring);

private:
    // band, when given, is the ring as a band of pieces (judgeBand).
    Kind judged(const std::vector<GeoPoint>& ring, const std::vector<GeoPoint>* band);
    Kind judgeQuad(const GeoPoint* p, const std::vector<GeoPoint>* band);
    Kind repaired(const std::vector<GeoPoint>& ring, const std::vector<GeoPoint>* band);
    // Parts after the library has filled them, turned as contours() says;
    // NoArea when they are none.
    Kind oriented();
    void setTriangles(const GeoPoint& crossing, const GeoPoint& a1, const GeoPoint& a2, const GeoPoint& b1,
                      const GeoPoint& b2);

    std::vector<GeoPoint> distinct_;
    MergedPolygon parts_;
};
