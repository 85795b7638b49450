#pragma once

// Geometry shared by every graphic and mouse tool: the flat local projection of
// the map picture (111320 m per degree of latitude, 111320 x cos(latitude) m per
// degree of longitude), view tests, turn angles, polygons and coordinate texts.

#include "model/numbers/General.h"
#include "model/geometry/GeoPoint.h"
#include "model/geometry/PolygonMerge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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
// that has it already, and answer exactly what the plain forms answer.
double cosLatitude(double lat);
// The angle in radians whose cosine cosLatitude takes.
inline double latitudeRadians(double lat)
{
    return lat * Vb::Pi / 180;
}
inline void worldToScreen(double lon, double lat, double cosLat, std::int32_t& x, std::int32_t& y);
bool isPointInView(double lon, double lat, double cosLat);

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

// The two halves of worldToScreen: the row of a latitude, and the column,
// before rounding, of a longitude at a latitude of the given cosine.
inline std::int32_t screenY(double lat)
{
    const std::int32_t t = pixel((lat - g_viewSouthLat) * General::MetersPerDegree / g_scaleY);
    return pixel(g_pictureHeight - t);
}

inline double screenColumn(double lon, double cosLat)
{
    return (lon - g_viewWestLon) * General::MetersPerDegree * cosLat / g_scaleX;
}

inline void worldToScreen(double lon, double lat, double cosLat, std::int32_t& x, std::int32_t& y)
{
    x = pixel(screenColumn(lon, cosLat));
    y = screenY(lat);
}

inline void worldToScreen(double lon, double lat, std::int32_t& x, std::int32_t& y)
{
    worldToScreen(lon, lat, cosLatitude(lat), x, y);
}

// Bounds on cosLatitude for latitudes near one whose cosine was taken, from
// that cosine and its sine by a short series: the swath edges and points of a
// field lie within a few kilometres of each other, and a redraw converts
// millions of them. The bounds hold the cosine the library gives (within one
// unit in the last place of the true cosine) with a wide margin: the series
// and the sine taken from the cosine are off by less than 1e-11 within the
// reach. The conversions below use them only where every cosine within the
// bounds gives the same answer.
class NearCosine {
public:
    NearCosine() = default;
    // Anchored at lat; anchors nothing (every bound fails) at or beyond the
    // poles and for a latitude that is no number.
    explicit NearCosine(double lat)
    {
        const double c = cosLatitude(lat);
        if (c > 0 && std::fabs(latitudeRadians(lat)) < 2) {
            lat_ = lat;
            cos_ = c;
            sin_ = std::copysign(std::sqrt(std::max(0.0, 1 - c * c)), lat);
        }
    }
    // lo <= cosLatitude(lat) <= hi, with lo above 0 (both the cosine itself
    // at the anchor's own latitude); false when lat lies beyond the reach of
    // the anchor, is no number, or comes too near a pole. The step in radians
    // is taken without the division that latitudeRadians makes: that is off
    // by less than 1e-14, well within the margin.
    bool bounds(double lat, double& lo, double& hi) const
    {
        if (lat == lat_) {
            lo = hi = cos_;
            return true;
        }
        const double d = (lat - lat_) * RadiansPerDegree;
        if (!(std::fabs(d) <= Reach))
            return false;
        const double c = cos_ - sin_ * d - cos_ * (d * d * 0.5);
        lo = c - Slack;
        hi = c + Slack;
        return lo > 0;
    }

private:
    static constexpr double RadiansPerDegree = Vb::Pi / 180;
    static constexpr double Reach = 0x1p-12; // radians: 1.5 km of latitude
    static constexpr double Slack = 0x1p-36;
    double lat_ = std::numeric_limits<double>::quiet_NaN();
    double cos_ = 1, sin_ = 0;
};

// The column worldToScreen gives a longitude lonLo <= lon <= lonHi at a
// latitude whose cosine lies within 0 < cosLo <= cos <= cosHi: every step of
// the conversion is monotone in both, so the ends bound every value between.
// False when the ends round to different columns (or lie far off the
// picture), and x is then not set.
inline bool screenXWithin(double lonLo, double lonHi, double cosLo, double cosHi, std::int32_t& x)
{
    if (!(g_scaleX > 0))
        return false;
    const double west = lonLo - g_viewWestLon, east = lonHi - g_viewWestLon;
    const double lo = screenColumn(lonLo, west < 0 ? cosHi : cosLo);
    const double hi = screenColumn(lonHi, east > 0 ? cosHi : cosLo);
    if (!(std::fabs(lo) < 0x1p30 && std::fabs(hi) < 0x1p30))
        return false;
    const std::int32_t first = pixel(lo);
    if (first != pixel(hi))
        return false;
    x = first;
    return true;
}

// isPointInView for a point whose latitude's cosine lies within
// 0 < cosLo <= cos <= cosHi: 1 in view, 0 not, -1 when the bounds do not
// decide it.
inline int pointInViewWithin(double lon, double lat, double cosLo, double cosHi)
{
    constexpr double M = General::MetersPerDegree;
    if (!(lon > g_viewWestLon && lat > g_viewSouthLat &&
          static_cast<float>((lat - g_viewSouthLat) * M) < g_viewHeightM))
        return 0;
    const double east = (lon - g_viewWestLon) * M;
    if (static_cast<float>(east * cosHi) < g_viewWidthM)
        return 1;
    if (!(static_cast<float>(east * cosLo) < g_viewWidthM))
        return 0;
    return -1;
}

} // namespace CoordFunctions
