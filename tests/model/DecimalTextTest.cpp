#include "model/numbers/DecimalText.h"

#include "ClassicNumbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The digits and exponent printf's "%.*e" writes for a.
decimalText::Significand printfSignificand(double a, int digits)
{
    char text[64];
    const ScopedClassicNumbers classic;
    std::snprintf(text, sizeof text, "%.*e", digits - 1, a);
    decimalText::Significand r;
    const char* c = text;
    for (; *c != 'e'; ++c)
        if (*c != '.')
            r.digits = r.digits * 10 + static_cast<std::uint64_t>(*c - '0');
    r.exponent = std::atoi(c + 1);
    return r;
}

// Every count of digits over the values that decide them: exact halves at the
// last digit (whole numbers and binary fractions that end in 5), the Doubles
// beside them, the edges of the powers of ten where the first digit moves or
// a rounding carries into a new one, the edges of the whole-number ways, and
// random Doubles of every size.
TEST(DecimalText, SignificandIsPrintfsRoundingOfTheExactValue)
{
    std::vector<double> values = {1e-8,
                                  1.5e-8,
                                  0x1p-11,
                                  std::nextafter(0x1p-11, 0.0),
                                  0x1p52,
                                  0x1p52 - 0.5,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  0.0};
    for (int e = -9; e <= 16; ++e) {
        const double p = std::pow(10.0, e);
        for (const double v : {p, 9.5 * p, 0.5 * p * (1 + 1e-7), p * (1 - 5e-8), p * (1 - 5e-16)})
            for (const double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)})
                values.push_back(w);
    }
    std::mt19937_64 random(20261221);
    std::uniform_int_distribution<std::int64_t> whole(1, 99'999'999'999'999);
    std::uniform_int_distribution<int> shift(-40, 12);
    for (int i = 0; i < 40'000; ++i) {
        // A whole number or a binary fraction ending in 5 is an exact half of
        // the digit above it.
        const double half = std::ldexp(static_cast<double>(whole(random) * 10 + 5), shift(random));
        values.push_back(half);
        values.push_back(std::nextafter(half, 0.0));
        values.push_back(std::nextafter(half, 1e300));
        values.push_back(std::fabs(std::bit_cast<double>(random())));
    }
    for (const double a : values) {
        if (!std::isfinite(a))
            continue;
        for (int digits = 1; digits <= 15; ++digits) {
            const decimalText::Significand expected = printfSignificand(a, digits);
            const decimalText::Significand r = decimalText::significand(a, digits);
            ASSERT_EQ(r.digits, expected.digits) << std::hexfloat << a << " at " << digits << " digits";
            ASSERT_EQ(r.exponent, expected.exponent) << std::hexfloat << a << " at " << digits << " digits";
        }
    }
}

TEST(DecimalText, DigitsAreWrittenInFullWithZerosBefore)
{
    for (int count = 1; count <= 19; ++count) {
        const std::uint64_t top = decimalText::powerOfTen(count) - 1;
        for (const std::uint64_t v : {std::uint64_t(0), std::uint64_t(7), top / 9, top / 3, top}) {
            char out[24] = {};
            decimalText::writeDigits(v, count, out);
            const std::string text = std::to_string(v);
            EXPECT_EQ(std::string(out, static_cast<std::size_t>(count)),
                      std::string(static_cast<std::size_t>(count) - text.size(), '0') + text)
                << v << " in " << count;
            if (count <= 16) {
                char sixteen[16];
                decimalText::writeSixteenDigits(v, sixteen);
                EXPECT_EQ(std::string(sixteen + 16 - count, static_cast<std::size_t>(count)),
                          std::string(out, static_cast<std::size_t>(count)));
            }
        }
        EXPECT_EQ(decimalText::digitCount(top), count);
        EXPECT_EQ(decimalText::digitCount(top + 1), count + 1);
    }
    EXPECT_EQ(decimalText::digitCount(0), 1);
}

} // namespace
