#pragma once

// The rectangle arithmetic of the spatial index. Rectangles are four Longs in
// the order west, east, south, north (minX, maxX, minY, maxY); the index keeps
// coordinates in 10^-7 degree.

#include <cstdint>

namespace RTreeFunctions {

std::int32_t maxLong(std::int32_t a, std::int32_t b);
std::int32_t minLong(std::int32_t a, std::int32_t b);

// Each side is a 64-bit difference, so no rectangle of Long corners
// overflows; the product is a Double.
double rectArea(std::int32_t minX, std::int32_t maxX, std::int32_t minY, std::int32_t maxY);

// The area the union of A and B adds to A.
double enlargement(std::int32_t aMinX, std::int32_t aMaxX, std::int32_t aMinY, std::int32_t aMaxY,
                   std::int32_t bMinX, std::int32_t bMaxX, std::int32_t bMinY, std::int32_t bMaxY);

// [a1, a2] holds [b1, b2]; equal ends count.
bool intervalContains(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2);
// Closed intervals: touching ends overlap.
bool intervalsOverlap(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2);

// A holds B.
bool rectContains(std::int32_t aMinX, std::int32_t aMaxX, std::int32_t aMinY, std::int32_t aMaxY,
                  std::int32_t bMinX, std::int32_t bMaxX, std::int32_t bMinY, std::int32_t bMaxY);
bool rectsOverlap(std::int32_t aMinX, std::int32_t aMaxX, std::int32_t aMinY, std::int32_t aMaxY,
                  std::int32_t bMinX, std::int32_t bMaxX, std::int32_t bMinY, std::int32_t bMaxY);

// A longitude or latitude in decimal degrees as an index coordinate: degrees
// times 10^7, to the nearest Long, halves to the even one (Vb::CLng); Error 6
// "Overflow" beyond about 214.7 degrees.
std::int32_t indexCoordinate(double degrees);

} // namespace RTreeFunctions
