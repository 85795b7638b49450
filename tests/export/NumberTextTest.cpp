/*
 * Holds the text that numberText appends or writes for a number against what Vb::CStr gives for
 * the same number and decimal mark. sampleValues supplies the doubles, and toSingle narrows them
 * where a Single is wanted. The two written() overloads run append on a string that already has
 * content, while the last test calls write on a bare buffer. The random seeds are fixed and an
 * ASSERT ends its test at the first difference, so a failure shows one value that can be tried
 * again.
 */
#include "export/NumberText.h"

#include "model/numbers/Vb.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Values where the digits are decided at an edge: halves and other exact
// ties at the 7th and 15th digit, carries into a new first digit, the limits
// of the whole-number way, the changes between plain and exponent form, and
// the values beyond numbers; then random ones of every kind.
std::vector<double> sampleValues(std::size_t randomCount)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  2.5,
                                  0.25,
                                  0.125,
                                  8.5,
                                  12.5,
                                  1250,
                                  2800,
                                  -58.25,
                                  -34.5,
                                  0.1,
                                  0.2,
                                  0.3,
                                  1.0 / 3,
                                  2.0 / 3,
                                  12345675,
                                  1234567.5,
                                  123456.75,
                                  9999999.5,
                                  99999995,
                                  9.9999995,
                                  0.99999995,
                                  999999999999999.5,
                                  123456789012345.5,
                                  1234567890123456,
                                  99999999999999.95,
                                  9.99999999999999e14,
                                  1e-8,
                                  1e-5,
                                  1e-4,
                                  0.0001,
                                  0.00009999999,
                                  1e-9,
                                  1e-300,
                                  1e300,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  0x1p52,
                                  0x1p53,
                                  0x1p52 - 0.5,
                                  0x1p-27,
                                  inf,
                                  -inf,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN()};
    for (int e = -12; e <= 22; ++e) {
        const double p = std::pow(10.0, e);
        // For p = 1 these include 0.50000005 and 0.99999995, with a 5 just after the seventh
        // digit, and 0.9999999999999995, with a 5 just after the fifteenth. Rounding either row of
        // nines up carries into a new first digit.
        for (const double v : {p, 5 * p, 9.5 * p, 0.5 * p + 0.5 * p * 1e-7, p * (1 - 5e-8), p * (1 - 5e-16)}) {
            values.push_back(v);
            // Many of these decimal ties have no exact double, so the neighbours of each value are
            // tried too, one towards zero and one away from it, where the rounding may go the
            // other way.
            values.push_back(std::nextafter(v, 0.0));
            values.push_back(std::nextafter(v, inf));
        }
    }
    for (int k = -40; k <= 60; ++k)
        values.push_back(std::ldexp(1.0, k));
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> coordinate(-180, 180);
    std::uniform_int_distribution<int> exponent(-60, 60);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<std::int64_t> whole(-99999999, 99999999);
    for (std::size_t i = 0; i < randomCount; ++i) {
        switch (kind(random)) {
        case 0: values.push_back(coordinate(random)); break;
        case 1: values.push_back(std::ldexp(coordinate(random), exponent(random))); break;
        // An odd draw such as 12345675 gives 6172837.5, held exactly even as a Single, so its
        // seven digits end on a true tie.
        case 2: values.push_back(static_cast<double>(whole(random)) / 2); break; // halves
        case 3: values.push_back(static_cast<double>(whole(random)) / 1000); break;
        // The product has at most fifteen digits and stays below 2^52, so the half is kept
        // exactly: 12345678 becomes 123456780000000.5, a tie just after the fifteenth digit.
        case 4: values.push_back(static_cast<double>(whole(random)) * 1e7 + 0.5); break;
        default: values.push_back(std::bit_cast<double>(random())); break; // every exponent, NaNs too
        }
    }
    return values;
}

// The Single of v; beyond the Single range, which a conversion may not
// leave, its infinity.
float toSingle(double v)
{
    // NaN and the infinities fail isfinite and go through the cast, which keeps them. The bound is
    // strict: the largest Single itself is still cast, while a double barely above it becomes
    // infinite even where rounding would have brought it back.
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
        return std::signbit(v) ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

std::string written(double x, std::string_view mark)
{
    // The string starts with six characters so that append has to add behind them. Had it replaced
    // them with a short text such as 0.5, substr(6) would throw std::out_of_range.
    std::string out = "before";
    numberText::append(out, x, mark);
    return out.substr(6);
}

// A float argument picks this overload, so append gets the Single itself and not the double it
// widens to, whose digits run on: 0.1f widened is about 0.10000000149.
std::string written(float x, std::string_view mark)
{
    std::string out = "before";
    numberText::append(out, x, mark);
    return out.substr(6);
}

TEST(NumberText, DoublesGiveTheCharactersOfTheStringConversion)
{
    const std::vector<double> values = sampleValues(1'000'000);
    for (const char* mark : {".", ","})
        for (const double v : values)
            ASSERT_EQ(written(v, mark), Vb::CStr(v, mark)) << std::hexfloat << v << " mark " << mark;
}

TEST(NumberText, SinglesGiveTheCharactersOfTheStringConversion)
{
    std::vector<float> values;
    for (const double v : sampleValues(200'000))
        values.push_back(toSingle(v));
    // Tenths, the consoles' speeds, and random bit patterns of every exponent.
    for (std::int32_t t = -20000; t <= 20000; ++t)
        values.push_back(Vb::tenthsToSingle(t));
    std::mt19937 random(1218);
    // bit_cast needs both types to have the same size, and the engine's result type may be wider
    // than 32 bits, hence the cast to uint32_t first.
    for (int i = 0; i < 1'000'000; ++i)
        values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    for (const char* mark : {".", ","})
        for (const float v : values)
            ASSERT_EQ(written(v, mark), Vb::CStr(v, mark)) << std::hexfloat << v << " mark " << mark;
}

// Marks of several characters, and one too long for the text buffer.
TEST(NumberText, AnyMarkStandsWhereTheStringConversionPutsIt)
{
    const std::string longMark(40, '#');
    for (const std::string& mark : {std::string("<>"), std::string(" , "), longMark})
        for (const double v : sampleValues(20'000)) {
            ASSERT_EQ(written(v, mark), Vb::CStr(v, mark)) << v << " mark " << mark;
            ASSERT_EQ(written(toSingle(v), mark), Vb::CStr(toSingle(v), mark)) << v;
        }
}

// write() stays in the room it is promised: the bytes after it are untouched.
TEST(NumberText, WriteKeepsToItsRoom)
{
    const std::string mark = "<>";
    const std::size_t room = numberText::Room + mark.size();
    for (const double v : sampleValues(20'000)) {
        // The eight bytes beyond the room hold a known character, so a write just past the
        // promised end shows up as a changed one while still inside the buffer.
        std::string buffer(room + 8, '~');
        char* end = numberText::write(buffer.data(), v, mark);
        ASSERT_EQ(std::string(buffer.data(), end), Vb::CStr(v, mark)) << v;
        ASSERT_EQ(buffer.substr(room), std::string(8, '~')) << v;
        // The Single goes over the double's text in the same buffer, so characters after end may
        // be left from it; only those up to the returned pointer are compared.
        end = numberText::write(buffer.data(), toSingle(v), mark);
        ASSERT_EQ(std::string(buffer.data(), end), Vb::CStr(toSingle(v), mark)) << v;
        ASSERT_EQ(buffer.substr(room), std::string(8, '~')) << v;
    }
}

} // namespace
