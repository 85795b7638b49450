#include "model/geometry/BoundingBox.h"

#include "model/numbers/General.h"
#include "model/display/Gph.h"
#include "model/numbers/Vb.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The cosine of a latitude in degrees. The points of a track keep coming back
// to the same latitudes (a work record holds them as Singles), so the last
// cosines are kept by the bits of their latitude; the answer is always the
// cosine itself.
double cosDeg(double degrees)
{
    struct Entry {
        std::uint64_t bits;
        double cosine;
        bool filled;
    };
    // Indexed by the low bits of a Single's mantissa, which neighbouring
    // latitudes do not share.
    constexpr std::size_t Size = 2048;
    static thread_local Entry kept[Size];
    std::uint64_t bits;
    std::memcpy(&bits, &degrees, sizeof bits);
    Entry& e = kept[(bits >> 29) % Size];
    if (!e.filled || e.bits != bits)
        e = {bits, std::cos(General::degToRad(degrees)), true};
    return e.cosine;
}

} // namespace

void BoundingBox::clear()
{
    initialized = false;
}

void BoundingBox::addGph(const std::shared_ptr<Gph>& newOne)
{
    if (newOne)
        addBoundingBox(newOne->bound());
}

bool BoundingBox::equals(const BoundingBox& bb) const
{
    return XMin == bb.XMin && YMin == bb.YMin && XMax == bb.XMax && YMax == bb.YMax && Width == bb.Width &&
           Height == bb.Height;
}

void BoundingBox::addBoundingBox(const std::shared_ptr<BoundingBox>& newOne)
{
    if (newOne)
        addBoundingBox(*newOne);
}

void BoundingBox::addBoundingBox(const BoundingBox& b)
{
    // A graphic without points has an empty box; taking its zeros as corners
    // would stretch the extent to the equator and the prime meridian.
    if (!b.initialized)
        return;
    if (!initialized) {
        Width = b.Width;
        Height = b.Height;
        XMin = b.XMin;
        YMin = b.YMin;
        XMax = b.XMax;
        YMax = b.YMax;
        initialized = true;
        return;
    }
    if (b.XMax > XMax)
        XMax = b.XMax;
    if (b.YMax > YMax)
        YMax = b.YMax;

    if (b.YMin < YMin) {
        Height += (YMin - b.YMin) * General::MetersPerDegree;
        YMin = b.YMin;
        if (b.Height > Height)
            Height = b.Height;
    } else {
        double c = Vb::CLng((b.YMin - YMin) * General::MetersPerDegree + b.Height);
        if (c > Height)
            Height = c;
    }

    const double k = cosDeg(YMin);
    if (b.XMin < XMin) {
        Width += (XMin - b.XMin) * General::MetersPerDegree * k;
        XMin = b.XMin;
        if (b.Width > Width)
            Width = b.Width;
    } else {
        double c = Vb::CLng((b.XMin - XMin) * General::MetersPerDegree * k + b.Width);
        if (c > Width)
            Width = c;
    }
}

void BoundingBox::start(double x, double y)
{
    XMin = XMax = x;
    YMin = YMax = y;
    Width = 0;
    Height = 0;
    initialized = true;
}

double BoundingBox::cosDegOf(double y)
{
    // The points of a boundary follow each other along its sides, many at
    // one latitude: the last cosine serves them all.
    thread_local double lastY = std::numeric_limits<double>::quiet_NaN();
    thread_local double lastCos = 1;
    if (!(y == lastY)) {
        lastY = y;
        lastCos = cosDeg(y);
    }
    return lastCos;
}

void BoundingBox::newCosYMin()
{
    cosYMinOf_ = YMin;
    cosYMin_ = cosDeg(YMin);
}

std::int32_t BoundingBox::distanceTo(const BoundingBox& bb) const
{
    double lon = (XMax + XMin) / 2;
    double lat = (YMax + YMin) / 2;
    double otherLon = (bb.XMax + bb.XMin) / 2;
    double otherLat = (bb.YMax + bb.YMin) / 2;
    return Vb::CLng(General::distanceMeters(lat, lon, otherLat, otherLon));
}
