#include "RTreeFunctions.h"

#include "model/Vb.h"

#include <cstdint>

namespace RTreeFunctions {

std::int32_t maxLong(std::int32_t a, std::int32_t b)
{
    return a > b ? a : b;
}

std::int32_t minLong(std::int32_t a, std::int32_t b)
{
    return a < b ? a : b;
}

double rectArea(std::int32_t minX, std::int32_t maxX, std::int32_t minY, std::int32_t maxY)
{
    // Sides in 64 bits: a map wider than a Long can measure (about 214
    // degrees) still has an area.
    const std::int64_t height = std::int64_t(maxY) - minY;
    const std::int64_t width = std::int64_t(maxX) - minX;
    return double(height) * double(width);
}

double enlargement(std::int32_t aMinX, std::int32_t aMaxX, std::int32_t aMinY, std::int32_t aMaxY,
                   std::int32_t bMinX, std::int32_t bMaxX, std::int32_t bMinY, std::int32_t bMaxY)
{
    const double united = rectArea(minLong(aMinX, bMinX), maxLong(aMaxX, bMaxX), minLong(aMinY, bMinY),
                                   maxLong(aMaxY, bMaxY));
    return united - rectArea(aMinX, aMaxX, aMinY, aMaxY);
}

bool intervalContains(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2)
{
    return a1 <= b1 && b2 <= a2;
}

bool intervalsOverlap(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2)
{
    // Written as the four cases rather than a1 <= b2 && b1 <= a2 so that an
    // interval given with its ends swapped answers as it always has.
    return (b1 <= a1 && a2 <= b2) || (b1 <= a1 && a1 <= b2) || (b1 <= a2 && a2 <= b2) || (a1 <= b1 && b2 <= a2);
}

bool rectContains(std::int32_t aMinX, std::int32_t aMaxX, std::int32_t aMinY, std::int32_t aMaxY,
                  std::int32_t bMinX, std::int32_t bMaxX, std::int32_t bMinY, std::int32_t bMaxY)
{
    return intervalContains(aMinX, aMaxX, bMinX, bMaxX) && intervalContains(aMinY, aMaxY, bMinY, bMaxY);
}

bool rectsOverlap(std::int32_t aMinX, std::int32_t aMaxX, std::int32_t aMinY, std::int32_t aMaxY,
                  std::int32_t bMinX, std::int32_t bMaxX, std::int32_t bMinY, std::int32_t bMaxY)
{
    return intervalsOverlap(aMinX, aMaxX, bMinX, bMaxX) && intervalsOverlap(aMinY, aMaxY, bMinY, bMaxY);
}

std::int32_t indexCoordinate(double degrees)
{
    return Vb::CLng(degrees * 10000000.0);
}

} // namespace RTreeFunctions
