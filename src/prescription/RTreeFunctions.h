#pragma once

// The rectangle arithmetic of the spatial index. Rectangles are four Longs in
// the order west, east, south, north (minX, maxX, minY, maxY); the index keeps
// coordinates in 10^-7 degree.

#include <cstdint>

namespace RTreeFunctions {

// Inline: an insertion into a tree of 100,000 entries weighs tens of
// millions of these.

inline std::int32_t maxLong(std::int32_t a, std::int32_t b)
{
    return a > b ? a : b;
}

inline std::int32_t minLong(std::int32_t a, std::int32_t b)
{
    return a < b ? a : b;
}

// Each side is a 64-bit difference, so no rectangle of Long corners
// overflows (a map wider than a Long can measure, about 214 degrees, still
// has an area); the product is a Double.
inline double rectArea(std::int32_t minX, std::int32_t maxX, std::int32_t minY, std::int32_t maxY)
{
    const std::int64_t height = std::int64_t(maxY) - minY;
    const std::int64_t width = std::int64_t(maxX) - minX;
    return double(height) * double(width);
}

// The area the union of A and B adds to A.
inline double enlargement(std::int32_t aMinX, std::int32_t aMaxX, std::int32_t aMinY, std::int32_t aMaxY,
                          std::int32_t bMinX, std::int32_t bMaxX, std::int32_t bMinY, std::int32_t bMaxY)
{
    const double united =
        rectArea(minLong(aMinX, bMinX), maxLong(aMaxX, bMaxX), minLong(aMinY, bMinY), maxLong(aMaxY, bMaxY));
    return united - rectArea(aMinX, aMaxX, aMinY, aMaxY);
}

// [a1, a2] holds [b1, b2]; equal ends count.
inline bool intervalContains(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2)
{
    return a1 <= b1 && b2 <= a2;
}

// Closed intervals: touching ends overlap. Written as the four cases rather
// than a1 <= b2 && b1 <= a2 so that an interval given with its ends swapped
// answers as it always has.
inline bool intervalsOverlap(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2)
{
    return (b1 <= a1 && a2 <= b2) || (b1 <= a1 && a1 <= b2) || (b1 <= a2 && a2 <= b2) || (a1 <= b1 && b2 <= a2);
}

// A holds B.
inline bool rectContains(std::int32_t aMinX, std::int32_t aMaxX, std::int32_t aMinY, std::int32_t aMaxY,
                         std::int32_t bMinX, std::int32_t bMaxX, std::int32_t bMinY, std::int32_t bMaxY)
{
    return intervalContains(aMinX, aMaxX, bMinX, bMaxX) && intervalContains(aMinY, aMaxY, bMinY, bMaxY);
}

inline bool rectsOverlap(std::int32_t aMinX, std::int32_t aMaxX, std::int32_t aMinY, std::int32_t aMaxY,
                         std::int32_t bMinX, std::int32_t bMaxX, std::int32_t bMinY, std::int32_t bMaxY)
{
    return intervalsOverlap(aMinX, aMaxX, bMinX, bMaxX) && intervalsOverlap(aMinY, aMaxY, bMinY, bMaxY);
}

// A longitude or latitude in decimal degrees as an index coordinate: degrees
// times 10^7, to the nearest Long, halves to the even one (Vb::CLng); Error 6
// "Overflow" beyond about 214.7 degrees.
std::int32_t indexCoordinate(double degrees);

} // namespace RTreeFunctions
