/*
 * Pins down integer rectangle arithmetic, closed-interval tests and the conversion of degrees to
 * index units, using tables of hand-worked cases. Each test loops over its own table and shares no
 * state with the others, so they can run in any order. The checks are non-fatal, so one failing
 * row does not hide the rows after it, and the inputs streamed into a message help tell which row
 * failed. Rectangles are passed as the two X ends followed by the two Y ends.
 */
#include "prescription/RTreeFunctions.h"

#include "model/numbers/Vb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t LongMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t LongMin = std::numeric_limits<std::int32_t>::min();

TEST(RTreeFunctionsTest, MinAndMaxOfLongs)
{
    struct Case {
        std::int32_t a, b, min, max;
    };
    // The last row spans the whole range: a comparison made by subtracting the two in 32 bits
    // would overflow there.
    const Case cases[] = {{1, 2, 1, 2}, {2, 1, 1, 2}, {-5, -5, -5, -5}, {LongMin, LongMax, LongMin, LongMax}};
    for (const auto& c : cases) {
        EXPECT_EQ(RTreeFunctions::minLong(c.a, c.b), c.min) << c.a << " " << c.b;
        EXPECT_EQ(RTreeFunctions::maxLong(c.a, c.b), c.max) << c.a << " " << c.b;
    }
}

TEST(RTreeFunctionsTest, AreaIsTheProductOfLongSides)
{
    struct Case {
        std::int32_t minX, maxX, minY, maxY;
        double area;
    };
    // In the row from LongMin to -1 the side is -1 + 2147483648 = 2147483647, the longest that
    // still fits 32 bits.
    const Case cases[] = {
        {0, 10, 0, 3, 30},
        {-5, 5, -2, 2, 40},
        {3, 3, 0, 100, 0}, // a line has no area
        // both sides near the Long limit: the product is a Double, not a Long
        {0, LongMax, 0, LongMax, double(LongMax) * double(LongMax)},
        {LongMin, -1, 0, 1, double(LongMax)},
        // a reversed side is a negative difference, not an error
        {10, 0, 0, 1, -10},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RTreeFunctions::rectArea(c.minX, c.maxX, c.minY, c.maxY), c.area) << c.minX << " " << c.maxX;
}

TEST(RTreeFunctionsTest, SidesBeyondTheLongRangeAreStillMeasured)
{
    // A map more than 214.7 degrees wide has sides a Long cannot hold.
    struct Case {
        std::int32_t minX, maxX, minY, maxY;
        double area;
    };
    // The first side is 0 + 2147483648, one more than LongMax, so the subtraction itself has to be
    // done in a wider type, not just the product. The last area needs more digits than a double
    // holds, which the few units of rounding allowed by EXPECT_DOUBLE_EQ absorb.
    const Case cases[] = {{LongMin, 0, 0, 1, 2147483648.0},
                          {-1, LongMax, 0, 1, 2147483648.0},
                          {0, 1, -2000000000, 2000000000, 4e9},
                          {LongMin, LongMax, LongMin, LongMax, 4294967295.0 * 4294967295.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RTreeFunctions::rectArea(c.minX, c.maxX, c.minY, c.maxY), c.area) << c.minX << " " << c.maxX;
    // The union runs from -1800000000 to 1800000001, 3600000001 wide and 1 high; the first
    // rectangle's own area of 1 is then taken off.
    EXPECT_DOUBLE_EQ(RTreeFunctions::enlargement(-1800000000, -1799999999, 0, 1, 1800000000, 1800000001, 0, 1),
                     3600000001.0 - 1);
}

TEST(RTreeFunctionsTest, EnlargementIsWhatTheUnionAddsToTheFirst)
{
    struct Case {
        std::int32_t a[4];
        std::int32_t b[4];
        double enlargement;
    };
    // The order of the arguments matters: swapping the first row's rectangles gives 100 - 1 = 99
    // instead of 0. For the far point the union is 5 by 5, so 25 - 1 = 24.
    const Case cases[] = {
        {{0, 10, 0, 10}, {2, 3, 2, 3}, 0},      // inside
        {{2, 3, 2, 3}, {0, 10, 0, 10}, 99},     // the first inside the second
        {{0, 10, 0, 10}, {10, 20, 0, 10}, 100}, // touching side by side
        {{0, 1, 0, 1}, {5, 5, 5, 5}, 24},       // a far point
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RTreeFunctions::enlargement(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]),
                         c.enlargement);
}

TEST(RTreeFunctionsTest, IntervalsAreClosed)
{
    struct Case {
        std::int32_t a1, a2, b1, b2;
        // Containment asks whether a holds b, not the reverse; overlap is the same either way
        // round.
        bool contains, overlap;
    };
    // In the last row neither end of b lies inside a, yet they overlap, so testing b's ends alone
    // would not be enough.
    const Case cases[] = {
        {0, 10, 2, 8, true, true},     {0, 10, 0, 10, true, true},   // equal ends count
        {2, 8, 0, 10, false, true},    {0, 10, 10, 20, false, true}, // touching ends overlap
        {10, 20, 0, 10, false, true},  {0, 10, 11, 20, false, false},
        {11, 20, 0, 10, false, false}, {5, 5, 5, 5, true, true}, // points
        {0, 10, 5, 5, true, true},     {0, 10, -1, 11, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RTreeFunctions::intervalContains(c.a1, c.a2, c.b1, c.b2), c.contains)
            << c.a1 << " " << c.a2 << " " << c.b1 << " " << c.b2;
        EXPECT_EQ(RTreeFunctions::intervalsOverlap(c.a1, c.a2, c.b1, c.b2), c.overlap)
            << c.a1 << " " << c.a2 << " " << c.b1 << " " << c.b2;
    }
}

TEST(RTreeFunctionsTest, RectanglesCombineBothAxes)
{
    struct Case {
        std::int32_t a[4];
        std::int32_t b[4];
        bool contains, overlap;
    };
    // The two disjoint rows each fail on one axis only, so a check that ignored either axis would
    // be caught.
    const Case cases[] = {
        {{0, 10, 0, 10}, {0, 10, 0, 10}, true, true},
        {{0, 10, 0, 10}, {10, 10, 10, 10}, true, true}, // corner point
        {{0, 10, 0, 10}, {5, 15, 5, 15}, false, true},
        {{0, 10, 0, 10}, {5, 6, 11, 12}, false, false}, // X overlaps, Y does not
        {{0, 10, 0, 10}, {11, 12, 5, 6}, false, false},
        {{5, 6, 5, 6}, {0, 10, 0, 10}, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RTreeFunctions::rectContains(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]),
                  c.contains);
        EXPECT_EQ(RTreeFunctions::rectsOverlap(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]),
                  c.overlap);
    }
}

TEST(RTreeFunctionsTest, IndexCoordinateRoundsHalvesToEven)
{
    // Binary fractions of a degree whose tenfold-million multiple ends in a
    // half exactly: 1/256 degree is 39062.5 units.
    struct Case {
        double degrees;
        std::int32_t units;
    };
    // 3/256 degree is 117187.5 units and goes up to the even 117188, while 39062.5 goes down to
    // 39062; rounding halves away from zero would give 39063. The last two rows, 0.4 and 0.6 of a
    // unit, show ordinary rounding to the nearest.
    const Case cases[] = {
        {1.0 / 256, 39062},
        {3.0 / 256, 117188},
        {-1.0 / 256, -39062},
        {-3.0 / 256, -117188},
        {-58.5, -585000000},
        {-34.25, -342500000},
        {0, 0},
        {180, 1800000000},
        {0.00000004, 0},
        {0.00000006, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RTreeFunctions::indexCoordinate(c.degrees), c.units) << c.degrees;
}

TEST(RTreeFunctionsTest, IndexCoordinateBeyondTheLongRangeIsAnOverflow)
{
    // 215 degrees is 2150000000 units, just past LongMax, and -215 is just below LongMin.
    for (double degrees : {215.0, -215.0}) {
        try {
            RTreeFunctions::indexCoordinate(degrees);
            // Reached only when nothing was thrown; an exception of an unrelated type leaves the
            // loop and fails the test through the framework.
            ADD_FAILURE() << degrees;
        } catch (const Vb::Error& e) {
            EXPECT_EQ(e.number(), Vb::OverflowError);
        }
    }
}

} // namespace
