#include "export/FixedPlaces.h"

#include "model/numbers/Vb.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

// The pattern format takes for the same places: "0.000" and the like.
std::string patternOf(int decimals)
{
    return "0." + std::string(static_cast<std::size_t>(decimals), '0');
}

// Whether write gives what format gives, or declines; counts the declines.
::testing::AssertionResult sameAsFormat(double x, int decimals, long& declined)
{
    char out[fixedPlaces::MaxLength];
    const std::size_t n = fixedPlaces::write(x, decimals, out);
    if (n == 0) {
        ++declined;
        return ::testing::AssertionSuccess();
    }
    const std::string expected = Vb::format(x, patternOf(decimals), ".");
    const std::string written(out, n);
    if (written == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << x << " at " << decimals << " places: \"" << written
                                         << "\", format gives \"" << expected << "\"";
}

TEST(FixedPlacesTest, KnownValuesAtThreePlaces)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.000"},
        {-0.0, "0.000"},
        {1, "1.000"},
        {-58.123456789, "-58.123"},
        {0.0004, "0.000"},
        {-0.0004, "0.000"}, // no sign on a value shown as zero
        {0.0006, "0.001"},
        {2.0005, "2.001"},   // a half at the last place goes up
        {-2.0005, "-2.001"}, // and away from zero
        {999999.9996, "1000000.000"},
        {12.5f, "12.500"},
        {110, "110.000"},
        {123456789.123, "123456789.123"},
    };
    for (const Case& c : cases) {
        char out[fixedPlaces::MaxLength];
        const std::size_t n = fixedPlaces::write(c.value, 3, out);
        EXPECT_EQ(std::string(out, n), c.text) << c.value;
        EXPECT_EQ(Vb::format(c.value, "0.000", "."), c.text) << c.value;
    }
}

TEST(FixedPlacesTest, DeclinesWhatItCannotWriteTheSameWay)
{
    const double declined[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               1e-9,
                               -5e-324,
                               1e15,
                               -3e20,
                               std::numeric_limits<double>::max()};
    for (double x : declined) {
        char out[fixedPlaces::MaxLength];
        EXPECT_EQ(fixedPlaces::write(x, 3, out), 0u) << x;
    }
    char out[fixedPlaces::MaxLength];
    EXPECT_EQ(fixedPlaces::write(1.5, 0, out), 0u);
    EXPECT_EQ(fixedPlaces::write(1.5, fixedPlaces::MaxDecimals + 1, out), 0u);
}

// Millions of values of every kind the tables hold: Singles widened to
// Doubles, whole numbers, decimals and their halves at and beyond the last
// place, both signs, from the smallest to the largest magnitudes written.
TEST(FixedPlacesTest, GivesFormatsTextOverMillionsOfValues)
{
    std::mt19937_64 random(19);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> magnitude(-9, 12);
    long declined = 0;
    auto check = [&](double x) {
        for (int decimals : {3, 2, 1, 6}) {
            ASSERT_TRUE(sameAsFormat(x, decimals, declined));
            ASSERT_TRUE(sameAsFormat(-x, decimals, declined));
        }
    };
    for (int i = 0; i < 150'000; ++i) {
        const double x = unit(random) * std::pow(10.0, magnitude(random));
        check(x);
        check(static_cast<float>(x));
        check(std::round(x * 1000) / 1000);
        check((std::floor(x * 1000) + 0.5) / 1000); // halves at the fourth place, as near as a Double gets
        check(std::floor(x * 1e6) / 1e6 + 5e-7);
        check(std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) + 1));
    }
    for (std::int64_t k = -100'000; k <= 100'000; ++k) {
        check(static_cast<double>(k));
        check(static_cast<double>(k) / 16); // exact binary halves and quarters
        check(static_cast<double>(k) / 2000);
    }
}

// The values of a sprayer's table, rates, speeds and widths at three places,
// go the short way nearly always.
TEST(FixedPlacesTest, TableValuesRarelyNeedTheCallersFormat)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(0.001, 100'000);
    long declined = 0;
    const long tried = 200'000;
    for (long i = 0; i < tried; ++i) {
        const double x = i % 2 ? value(random) : static_cast<float>(value(random));
        ASSERT_TRUE(sameAsFormat(x, 3, declined));
    }
    EXPECT_LT(declined, tried / 1000);
}

} // namespace
