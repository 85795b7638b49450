#pragma once

// Geometry shared by every graphic and mouse tool: the flat local projection of
// the map picture (111320 m per degree of latitude, 111320 x cos(latitude) m per
// degree of longitude), view tests, turn angles, polygons and coordinate texts.

#include "General.h"
#include "GeoPoint.h"
#include "PolygonMerge.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CoordFunctions {

// The view, written by the main window whenever it changes.
extern float g_scaleX;        // metres per pixel, horizontally
extern float g_scaleY;        // metres per pixel, vertically
extern double g_viewWestLon;  // longitude of the picture's lower-left corner
extern double g_viewSouthLat; // latitude of the picture's lower-left corner
extern float g_viewWidthM;    // visible width in metres
extern float g_viewHeightM;   // visible height in metres
// Height of the map picture in pixels: rows count down from the top while
// latitude grows upward. The main window sets it whenever the picture is resized.
extern double g_pictureHeight;

// A recorded coordinate is invalid when it is exactly 0 or reaches the pole or
// the antimeridian. Inline: readers test every record.
inline bool isValidLat(double v)
{
    const double a = std::fabs(v);
    return a > 0 && a < 90;
}
inline bool isValidLon(double v)
{
    const double a = std::fabs(v);
    return a > 0 && a < 180;
}

inline void worldToScreen(double lon, double lat, std::int32_t& x, std::int32_t& y);
GeoPoint screenToWorld(float x, float y);

// cos(lat°), the stretch of a degree of longitude at that latitude, exactly as
// the conversions here take it. The overloads below take it from a caller
// that has it already (the track drawing reuses it for a point's swath edge
// and its view test) and answer exactly what the plain forms answer.
double cosLatitude(double lat);
inline void worldToScreen(double lon, double lat, double cosLat, std::int32_t& x, std::int32_t& y);
bool isPointInView(double lon, double lat, double cosLat);
bool isSegmentInView(const GeoPoint& p0, double cosLat0, const GeoPoint& p1);

// Degrees between the steps p0->p1 and p1->p2: 0 straight on, 180 a reversal.
float turnAngle(const GeoPoint& p0, const GeoPoint& p1, const GeoPoint& p2);
double arcCos(float x);

// Strictly inside the visible window (the west and south edges are outside).
bool isPointInView(double lon, double lat);
// Whether a segment may show in the visible window.
bool isSegmentInView(const GeoPoint& p0, const GeoPoint& p1);

// Crossing-number test, the ring closed from the last vertex to the first.
bool pointInPolygon(double x, double y, const std::vector<GeoPoint>& poly);
// Square metres, summed in single precision.
float polygonArea(const std::vector<GeoPoint>& poly);

// A new shape made of pts, united with existing when there is one.
MergedPolygonPtr unionPolygon(const MergedPolygonPtr& existing, const std::vector<GeoPoint>& pts);

// d keeps the sign (truncated toward zero), m whole minutes, s seconds.
void toDegMinSec(double v, double& d, double& m, double& s);
// d keeps the sign, m decimal minutes.
void toDegMin(double v, double& d, double& m);
// The coordinate text of the setting "mapCoordType": 1 degrees, minutes and
// seconds; 2 degrees and decimal minutes; otherwise decimal degrees. Values
// between -1 and 0 keep their minus sign.
std::string formatCoord(double v, std::int32_t format);
// Negative when d is below 0 (a -0 included).
double fromDegMinSec(double d, double m, double s);
// Negative when d is below 0 or negative is set: the way to enter -0º 30'.
double fromDegMinSec(double d, double m, double s, bool negative);

// Pixel rounding, halves to even; a point far off a deeply zoomed view
// saturates at the edge of the range instead of failing the drawing. Out of
// line: the values beyond the fast path of pixel below.
std::int32_t farPixel(double v);

// Inline with the conversions below: a redraw turns millions of swath edges
// into pixels. Under 2^30 in size, adding and taking away 1.5 x 2^52 leaves v
// rounded to a whole number by the default rounding mode, halves to even, as
// farPixel rounds it, and the result needs no saturation.
inline std::int32_t pixel(double v)
{
    if (std::fabs(v) < 0x1p30) {
        constexpr double Shift = 0x1.8p52;
        const double r = (v + Shift) - Shift;
        return static_cast<std::int32_t>(r);
    }
    return farPixel(v);
}

inline void worldToScreen(double lon, double lat, double cosLat, std::int32_t& x, std::int32_t& y)
{
    constexpr double M = General::MetersPerDegree;
    const std::int32_t t = pixel((lat - g_viewSouthLat) * M / g_scaleY);
    x = pixel((lon - g_viewWestLon) * M * cosLat / g_scaleX);
    y = pixel(g_pictureHeight - t);
}

inline void worldToScreen(double lon, double lat, std::int32_t& x, std::int32_t& y)
{
    worldToScreen(lon, lat, cosLatitude(lat), x, y);
}

} // namespace CoordFunctions
