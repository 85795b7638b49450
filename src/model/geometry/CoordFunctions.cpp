/*
 * Converts between degrees, metres and pixels on a flat projection and builds the view tests,
 * angles, areas and coordinate texts on it. The view globals are shared state read afresh on each
 * call, so they must describe the current picture before a conversion or view test runs. With
 * their initial zero extent no point counts as in view. The polygon functions take a ring without
 * a repeated end vertex and join the last vertex to the first themselves.
 */
#include "model/geometry/CoordFunctions.h"

#include "model/numbers/General.h"
#include "model/numbers/Vb.h"

#include <cmath>
#include <limits>

namespace CoordFunctions {

float g_scaleX = 1;
float g_scaleY = 1;
double g_viewWestLon = 0;
double g_viewSouthLat = 0;
float g_viewWidthM = 0;
float g_viewHeightM = 0;
double g_pictureHeight = 0;

namespace {

constexpr double M = General::MetersPerDegree;

double cosDeg(double degrees)
{
    return std::cos(latitudeRadians(degrees));
}

} // namespace

std::int32_t farPixel(double v)
{
    double r = Vb::roundHalfEven(v);
    // The negated test also catches NaN, which fails every comparison, so the cast below never
    // meets a value outside the range.
    if (!(r > std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

namespace {

// Metres from the south edge and from the west edge at the point's own
// latitude, held as Singles the way the view extent is.
float northMetres(const GeoPoint& p)
{
    return static_cast<float>((p.lat - g_viewSouthLat) * M);
}

float eastMetres(double lon, double cosLat)
{
    return static_cast<float>((lon - g_viewWestLon) * M * cosLat);
}

float eastMetres(const GeoPoint& p)
{
    return eastMetres(p.lon, cosDeg(p.lat));
}

} // namespace

double cosLatitude(double lat)
{
    return cosDeg(lat);
}

GeoPoint screenToWorld(float x, float y)
{
    GeoPoint p;
    // Latitude comes first because the longitude needs its cosine. A y equal to g_pictureHeight
    // gives exactly the south edge.
    p.lat = (g_pictureHeight - y) * g_scaleY / M + g_viewSouthLat;
    p.lon = x * g_scaleX / (cosDeg(p.lat) * M) + g_viewWestLon;
    return p;
}

double arcCos(float x)
{
    // Both ends are answered apart because the formula below would divide by zero there.
    if (x == 1)
        return 0;
    if (x == -1)
        return Vb::Pi;
    // Written as a negation so that NaN throws too.
    if (!(std::fabs(x) < 1))
        throw Vb::Error(5, "CoordFunctions", "Invalid procedure call or argument");
    double d = x;
    return std::atan(-d / std::sqrt(1 - d * d)) + 2 * std::atan(1.0);
}

float turnAngle(const GeoPoint& p0, const GeoPoint& p1, const GeoPoint& p2)
{
    // Each step's longitude is scaled at the latitude where the step starts. Both axes stay in
    // degrees, since the unit cancels in the quotient.
    double ux = (p1.lon - p0.lon) * cosDeg(p0.lat), uy = p1.lat - p0.lat;
    double vx = (p2.lon - p1.lon) * cosDeg(p1.lat), vy = p2.lat - p1.lat;
    double n = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    // A repeated point gives a step without direction; 0 avoids the division by zero.
    if (n == 0)
        return 0;
    // Narrowing to Single turns a quotient a rounding error above 1, such as 1.0000000000000002,
    // into exactly 1, which arcCos accepts.
    auto q = static_cast<float>((ux * vx + uy * vy) / n);
    return static_cast<float>(arcCos(q) * (180 / Vb::Pi));
}

bool isPointInView(double lon, double lat)
{
    return isPointInView(lon, lat, cosDeg(lat));
}

bool isPointInView(double lon, double lat, double cosLat)
{
    GeoPoint p{lon, lat};
    return lon > g_viewWestLon && lat > g_viewSouthLat && northMetres(p) < g_viewHeightM &&
           eastMetres(lon, cosLat) < g_viewWidthM;
}

bool isSegmentInView(const GeoPoint& p0, const GeoPoint& p1)
{
    // Only p0 is tested directly; a segment that starts outside is left to the edge crossings
    // below.
    if (isPointInView(p0.lon, p0.lat))
        return true;
    const double W = g_viewWestLon, S = g_viewSouthLat;
    const float VW = g_viewWidthM, VH = g_viewHeightM;
    const float ys0 = northMetres(p0), ys1 = northMetres(p1);
    const float xs0 = eastMetres(p0), xs1 = eastMetres(p1);
    auto crossesBand = [&](double yc) { return (yc - S) * M < VH && yc > S; };
    auto crossesWidth = [&](double xc) { return (xc - W) * M * cosDeg(S) < VW && xc > W; };

    // Crossing the left or right edge.
    if (((ys0 < VH && p1.lat > S) || (ys1 < VH && p0.lat > S)) && p0.lon != p1.lon) {
        double m = (p1.lat - p0.lat) / (p1.lon - p0.lon);
        if ((p0.lon <= W && p1.lon > W) || (p1.lon <= W && p0.lon > W)) {
            if (crossesBand((W - p0.lon) * m + p0.lat))
                return true;
        }
        if ((xs0 > VW) != (xs1 > VW)) {
            // The right edge has no single longitude, because a degree shortens with latitude; it
            // is taken here at the latitude of p0.
            double xr = VW / (cosDeg(p0.lat) * M) + W;
            if (crossesBand((xr - p0.lon) * m + p0.lat))
                return true;
        }
    }

    // Crossing the bottom or top edge.
    if (!((xs0 < VW && p1.lon > W) || (xs1 < VW && p0.lon > W)) || p0.lat == p1.lat)
        return false;
    // Degrees of longitude per degree of latitude, the inverse of m. Equal latitudes have already
    // returned, so the divisor is not zero.
    double k = (p1.lon - p0.lon) / (p1.lat - p0.lat);
    if ((p0.lat <= S && p1.lat > S) || (p1.lat <= S && p0.lat > S)) {
        if (crossesWidth((S - p0.lat) * k + p0.lon))
            return true;
    }
    if ((ys0 > VH) != (ys1 > VH)) {
        double yt = VH / M + S;
        if (crossesWidth((yt - p0.lat) * k + p0.lon))
            return true;
    }
    return false;
}

bool pointInPolygon(double x, double y, const std::vector<GeoPoint>& poly)
{
    if (poly.empty())
        return false;
    bool inside = false;
    std::size_t j = poly.size() - 1;
    for (std::size_t i = 0; i < poly.size(); j = i++) {
        const GeoPoint& a = poly[i];
        const GeoPoint& b = poly[j];
        // A side along one latitude would divide by zero below, and it cannot be crossed by the
        // eastward ray.
        if (b.lat == a.lat)
            continue;
        double xint = (b.lon - a.lon) * (y - a.lat) / (b.lat - a.lat) + a.lon;
        // The lower end of a side counts and the upper does not, so a vertex level with y is not
        // counted twice where the ring passes through it. For the square (0,0), (2,0), (2,2),
        // (0,2) and the point (1,1), the side at longitude 2 flips the answer and the side at 0
        // does not, leaving it inside.
        if (xint > x && ((a.lat <= y && y < b.lat) || (b.lat <= y && y < a.lat)))
            inside = !inside;
    }
    return inside;
}

float polygonArea(const std::vector<GeoPoint>& poly)
{
    const std::size_t n = poly.size();
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const GeoPoint& a = poly[i];
        const GeoPoint& b = poly[(i + 1) % n];
        double xi = a.lon * M * cosDeg(a.lat), yi = a.lat * M;
        double xj = b.lon * M * cosDeg(b.lat), yj = b.lat * M;
        sum = static_cast<float>(sum + (yj * xi - xj * yi));
    }
    // The sum is twice the signed area, its sign set by the direction of the ring; the absolute
    // value makes both directions agree. An empty ring gives 0.
    return std::fabs(sum / 2);
}

MergedPolygonPtr unionPolygon(const MergedPolygonPtr& existing, const std::vector<GeoPoint>& pts)
{
    auto added = std::make_shared<MergedPolygon>();
    added->addContour().points = pts;
    if (existing)
        return existing->unite(*added);
    return added;
}

void toDegMinSec(double v, double& d, double& m, double& s)
{
    d = Vb::Fix(v);
    double a = std::fabs(v);
    m = (a - std::floor(a)) * 60;
    // The minutes must keep their fraction until the seconds are taken from it: -10.5125 gives d =
    // -10, m = 30.75, s = 45, and only then m = 30.
    s = (m - std::floor(m)) * 60;
    m = std::floor(m);
}

void toDegMin(double v, double& d, double& m)
{
    d = Vb::Fix(v);
    double a = std::fabs(v);
    m = (a - std::floor(a)) * 60;
}

std::string formatCoord(double v, std::int32_t format)
{
    // The degrees carry the sign, and between -1 and 0 they are a bare 0.
    auto degrees = [v](double d) { return (v < 0 ? "-" : "") + Vb::CStr(std::fabs(d)); };
    if (format == 1) {
        double d, m, s;
        toDegMinSec(v, d, m, s);
        // Seconds are cut, not rounded, so 59.999 shows as 59.99 and never as 60.
        return degrees(d) + "\u00BA " + Vb::CStr(std::floor(m)) + "' " + Vb::CStr(std::floor(s * 100) / 100) + "''";
    }
    if (format == 2) {
        double d, m;
        toDegMin(v, d, m);
        return degrees(d) + "\u00BA " + Vb::CStr(std::floor(m * 10000) / 10000) + "'";
    }
    // Cuts toward zero after six decimals: 12.34567891 becomes 12.345678.
    return Vb::CStr(Vb::Fix(v * 100 * 10000) / 1e6) + "\u00BA";
}

double fromDegMinSec(double d, double m, double s)
{
    return fromDegMinSec(d, m, s, false);
}

double fromDegMinSec(double d, double m, double s, bool negative)
{
    double v = std::fabs(m) / 60 + std::fabs(d) + std::fabs(s) / 3600;
    // The sign goes on after the magnitudes are added, so -10, 30, 45 gives -10.5125. signbit sees
    // the minus of a -0, which a comparison with 0 would miss.
    return (negative || std::signbit(d)) ? -v : v;
}

} // namespace CoordFunctions
