/*
 * Checks the Vb conversions between numbers, dates and text, first against tables of fixed answers
 * and then, for numbers written as text, against slower reference writers built on printf and
 * strtod. The reference functions and the value generators share the unnamed namespace, and the
 * comparison tests near the end feed the same value to both writers and demand equal characters.
 * Tests that depend on the locale's decimal mark hold a ScopedFakeSystemServices and set its
 * separator before the call under test. The random generators start from fixed seeds, so a failing
 * value turns up again on the next run with the same library.
 */
#include "model/numbers/Vb.h"

#include "ClassicNumbers.h"
#include "FakeSystemServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

TEST(Vb, WholeNumberConversionRoundsHalvesToEven)
{
    struct Case {
        double v;
        std::int32_t expected;
    };
    // 2.5 and 1.5 both give 2, because a half goes to the even neighbour. 2147483647.4 is beyond
    // the largest Long but rounds down to it, so the range has to be judged after rounding.
    const Case cases[] = {{2.5, 2},    {3.5, 4},  {-2.5, -2},
                          {-3.5, -4},  {0.5, 0},  {1.5, 2},
                          {2.4999, 2}, {-0.4, 0}, {2147483647.4, 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(Vb::CLng(c.v), c.expected) << c.v;
}

TEST(Vb, ConversionsOverflowOutsideTheirType)
{
    EXPECT_EQ(Vb::CInt(32767.4), 32767);
    EXPECT_EQ(Vb::CInt(-32768.5), -32768); // halves to even stays in range
    try {
        // Halves to even would take 32767.5 to 32768, one past the type. FAIL leaves the test when
        // nothing is thrown, and the catch is written out because EXPECT_THROW could not look at
        // the error number.
        Vb::CInt(32767.5);
        FAIL() << "no overflow";
    } catch (const Vb::Error& e) {
        EXPECT_EQ(e.number(), Vb::OverflowError);
    }
    // 2147483648 is one past the largest Long, a Byte has no negative values, and 1e39 exceeds the
    // largest Single of about 3.4e38.
    EXPECT_THROW(Vb::CLng(2147483648.0), Vb::Error);
    EXPECT_THROW(Vb::CByte(-1), Vb::Error);
    EXPECT_THROW(Vb::CSng(1e39), Vb::Error);
}

TEST(Vb, SingleKeepsSinglePrecision)
{
    EXPECT_EQ(Vb::CSng(0.1), 0.1f);
    // Widened back to Double, the Single nearest 0.1 is about 0.1000000015, so equality here would
    // mean that the narrowing never took place.
    EXPECT_NE(double(Vb::CSng(0.1)), 0.1);
}

// Every Long whose Single is taken by a product, and the edges beyond.
TEST(Vb, TenthsGiveTheSingleOfTheQuotient)
{
    // Mismatches are counted and asserted once, which keeps the assertion machinery out of a loop
    // of more than 33 million rounds.
    std::int64_t differing = 0;
    for (std::int32_t v = -(1 << 24); v <= (1 << 24); ++v)
        differing += Vb::tenthsToSingle(v) != static_cast<float>(v / 10.0);
    EXPECT_EQ(differing, 0);
    // The first values beyond 2^24 on both sides and the ends of the Long range must give the same
    // Single as the division, whichever way they are computed.
    for (std::int32_t v : {INT32_MIN, INT32_MIN + 1, -(1 << 24) - 1, (1 << 24) + 1, 123456789, INT32_MAX})
        EXPECT_EQ(Vb::tenthsToSingle(v), static_cast<float>(v / 10.0)) << v;
}

TEST(Vb, DatesAreDaySerialsFrom18991230)
{
    EXPECT_EQ(Vb::DateSerial(1899, 12, 30), 0);
    // 31 December 1899 is day 1, so the new year of 1900 is day 2.
    EXPECT_EQ(Vb::DateSerial(1900, 1, 1), 2);
    EXPECT_EQ(Vb::DateSerial(2000, 1, 1), 36526);
    EXPECT_EQ(Vb::DateSerial(2024, 2, 29), 45351);
    EXPECT_DOUBLE_EQ(Vb::TimeSerial(12, 0, 0), 0.5);
}

TEST(Vb, DatePartsOutOfRangeRollOver)
{
    struct Case {
        int y, m, d;
        int ey, em, ed;
    };
    // Day 0 is the last day of the month before, so 2024-03-00 is 29 February of a leap year.
    // Month 15 of 2024 is March 2025, and its day 40 runs 9 days past the 31 of March, to 9 April.
    // The years 5 and 85 are taken as 2005 and 1985.
    const Case cases[] = {
        {2023, 13, 1, 2024, 1, 1}, {2024, 0, 1, 2023, 12, 1}, {2024, 3, 0, 2024, 2, 29},  {2023, 2, 31, 2023, 3, 3},
        {5, 6, 7, 2005, 6, 7},     {85, 1, 1, 1985, 1, 1},    {2024, 15, 40, 2025, 4, 9},
    };
    for (const auto& c : cases) {
        Vb::DateParts p = Vb::splitDate(Vb::DateSerial(c.y, c.m, c.d));
        EXPECT_EQ(p.year, c.ey) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(p.month, c.em) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(p.day, c.ed) << c.y << "-" << c.m << "-" << c.d;
    }
    // The carries run upwards: 62 seconds leave 2 and add a minute, 62 minutes leave 2 and add an
    // hour, and 26 hours leave 2 and add a day. The result is therefore greater than 1, and adding
    // it to a date moves the day.
    double t = Vb::TimeSerial(25, 61, 62); // 26:02:02 -> next day 02:02:02
    Vb::DateParts p = Vb::splitDate(Vb::DateSerial(2024, 1, 1) + t);
    EXPECT_EQ(p.day, 2);
    EXPECT_EQ(p.hour, 2);
    EXPECT_EQ(p.minute, 2);
    EXPECT_EQ(p.second, 2);
}

TEST(Vb, TimeOfDayRoundsToTheSecond)
{
    // The extra 0.4 of a second must round away to 59. If it were rounded up, the second would
    // carry through the minute and hour into the next date.
    double serial = Vb::DateSerial(2024, 5, 6) + Vb::TimeSerial(23, 59, 59) + 0.4 / 86400;
    EXPECT_EQ(Vb::Second(serial), 59);
    EXPECT_EQ(Vb::Hour(serial), 23);
    EXPECT_EQ(Vb::DateValue(serial), Vb::DateSerial(2024, 5, 6));
}

TEST(Vb, NumberTextLikeStringConversion)
{
    struct Case {
        double v;
        const char* text;
    };
    // Up to 15 significant digits are written. The exponent form starts at 1E+15 and below 0.0001,
    // so 123456789012345 stays plain while 0.00001 becomes 1E-05.
    const Case doubles[] = {{0, "0"},
                            {0.5, "0.5"},
                            {-0.5, "-0.5"},
                            {123.45, "123.45"},
                            {100, "100"},
                            {1e15, "1E+15"},
                            {123456789012345.0, "123456789012345"},
                            {0.0001, "0.0001"},
                            {0.00001, "1E-05"},
                            {1.0 / 3, "0.333333333333333"},
                            {-1.5e-7, "-1.5E-07"}};
    for (const auto& c : doubles)
        EXPECT_EQ(Vb::CStr(c.v, "."), c.text) << c.v;
    // A Single is written to 7 digits. With the 15 digits of a Double, the same value would show
    // its binary error as 0.100000001490116.
    EXPECT_EQ(Vb::CStr(0.1f, "."), "0.1");
    EXPECT_EQ(Vb::CStr(1234567.0f, "."), "1234567");
    // Eight whole digits are one more than a Single's text holds, so the value is rounded to seven
    // and takes the exponent form.
    EXPECT_EQ(Vb::CStr(12345678.0f, "."), "1.234568E+07");
    EXPECT_EQ(Vb::CStr(2.5, ","), "2,5");
}

TEST(Vb, NumberTextTakesTheLocaleMarkByDefault)
{
    ScopedFakeSystemServices services;
    // The two calls below pass no mark, so the one they write has to come from this separator.
    services.fake.separator = ",";
    EXPECT_EQ(Vb::CStr(12.75), "12,75");
    EXPECT_EQ(Vb::format(0.25, "0.00"), "0,25");
}

TEST(Vb, FormatPatterns)
{
    struct Case {
        double v;
        const char* pattern;
        const char* text;
    };
    // A "#" place writes no zero of its own, which leaves ".25", "5." and even a lone "." for
    // zero. 2.675 is stored slightly below its decimal value and still gives 2.68, because
    // rounding works on its 15-digit decimal text with halves away from zero. -0.001 loses its
    // sign along with its digits.
    const Case cases[] = {
        {0.25, "##.##########", ".25"},
        {5, "##.##########", "5."},
        {-58.5, "##.##########", "-58.5"},
        {1.0 / 3, "##.##########", ".3333333333"},
        {2.675, "0.00", "2.68"},
        {0.125, "0.00", "0.13"},
        {-0.001, "0.00", "0.00"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {12, "000", "012"},
        {0.5, "0%", "50%"},
        {3.14159, "0.0 m", "3.1 m"},
        {0, "#.##", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vb::format(c.v, c.pattern, "."), c.text) << c.v << " " << c.pattern;
}

TEST(Vb, ValReadsTheLeadingNumber)
{
    struct Case {
        const char* text;
        double v;
    };
    // Reading stops at the first character that cannot continue the number, and text without a
    // number gives 0. Spaces inside are skipped, so "1 2 3" is 123, and an "e" without digits
    // after it is left out, so "7e" is 7.
    const Case cases[] = {{"  12.5abc", 12.5}, {"1 2 3", 123}, {"&HFF", 255}, {"-3e2", -300}, {"abc", 0}, {"", 0},
                          {"1,5", 1},          {".5", 0.5},    {"7e", 7}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Vb::Val(c.text), c.v) << c.text;
}

TEST(Vb, DecimalTextGivesTheNearestDoubleWithAPointInAnyLocale)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double v;
    };
    // -2e-324 is less than half the smallest Double above zero, so it becomes a zero that keeps
    // its minus sign. A zero mantissa stays zero however large the exponent is, and an exponent
    // too long for an integer type must still end in infinity.
    const Case cases[] = {
        {"13.5", 13.5},
        {"+7.75", 7.75},
        {"-99.995", -99.995},
        {"5.", 5},
        {".25", 0.25},
        {"-0", -0.0},
        {"1.5e3", 1500},
        {"2E-3", 0.002},
        {"0.1", 0.1},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        // Beyond a Double: infinity or zero with the sign, as the C library's reading gives.
        {"1e400", inf},
        {"-1.8e308", -inf},
        {"1e-400", 0},
        {"-2e-324", -0.0},
        {"1e99999999999999999999", inf},
        {"0.0000e999999999999", 0},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const auto& c : cases) {
        const double v = Vb::decimalValue(c.text);
        EXPECT_EQ(v, c.v) << c.text;
        // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(v), std::signbit(c.v)) << c.text;
    }
    // A comma is no mark here: what comes before it is the number.
    EXPECT_EQ(Vb::Val("13,5"), 13);
}

TEST(Vb, ValOfAHexOrOctalNumberBeyondSixtyThreeBitsOverflows)
{
    // Fifteen hex F's are 2^60 - 1 and twenty-one octal sevens are 2^63 - 1, the largest numbers
    // read here in each base. Leading zeros do not count towards the limit, as the long text for
    // 31 shows.
    EXPECT_DOUBLE_EQ(Vb::Val("&HFFFFFFFFFFFFFFF"), 1152921504606846975.0);
    EXPECT_DOUBLE_EQ(Vb::Val("&H0000000000000000001F"), 31);
    EXPECT_DOUBLE_EQ(Vb::Val("&O777777777777777777777"), 9223372036854775807.0);
    // The first text is one more than the fifteen F's above and the last is 2^63, one more than
    // the octal sevens, so both must throw at the very first step beyond.
    for (const char* text : {"&H1000000000000000", "&hFFFFFFFFFFFFFFFFFFFFFFFF", "&O1000000000000000000000"}) {
        try {
            Vb::Val(text);
            // Unlike FAIL, this does not leave the test, so the remaining texts are still tried.
            ADD_FAILURE() << text << " did not overflow";
        } catch (const Vb::Error& e) {
            EXPECT_EQ(e.number(), Vb::OverflowError) << text;
            EXPECT_STREQ(e.what(), "Overflow");
        }
    }
}

TEST(Vb, ParseNumberWithAGivenDecimalMark)
{
    double v = 0;
    EXPECT_TRUE(Vb::tryParseNumber(" 12,5 ", ",", v));
    EXPECT_DOUBLE_EQ(v, 12.5);
    // Only the given mark counts, so a point is refused when the mark is a comma.
    EXPECT_FALSE(Vb::tryParseNumber("12.5", ",", v));
    EXPECT_TRUE(Vb::tryParseNumber("-0.25", ".", v));
    EXPECT_DOUBLE_EQ(v, -0.25);
    // The whole text has to be a number here, while Val would accept the leading part of "12a" or
    // "1e".
    for (const char* bad : {"", "abc", "1.2.3", "12a", "-", "1e"})
        EXPECT_FALSE(Vb::tryParseNumber(bad, ".", v)) << bad;
}

TEST(Vb, ParseNumberWithEitherDecimalMark)
{
    struct Case {
        const char* separator;
        const char* text;
        bool numeric;
        double value;
    };
    const Case cases[] =
        {
            {",", "12.5", true, 12.5},  {",", "0.75", true, 0.75},   {",", "12,5", true, 12.5},
            {",", " 7,5 ", true, 7.5},  {",", "-0,25", true, -0.25}, {",", "125", true, 125},
            {",", "1.234,5", false, 0}, // two marks: no thousands mark is taken
            {",", "1,2,3", false, 0},   {",", "12,5kg", false, 0},   {",", "", false, 0},
            {".", "12.5", true, 12.5},  {".", "12,5", false, 0}, // the comma is no mark of this user's
            {"", "0.5", true, 0.5},                              // a locale that cannot be read writes "."
        };
    ScopedFakeSystemServices services;
    for (const auto& c : cases) {
        // The separator changes from case to case under one fake, so the parser has to ask for it
        // anew on each call rather than keep the first answer.
        services.fake.separator = c.separator;
        double v = -1;
        EXPECT_EQ(Vb::tryParseEitherMark(c.text, v), c.numeric) << c.text << " with " << c.separator;
        // The value is compared only after a successful parse; what a refused text leaves in v is
        // not laid down here.
        if (c.numeric) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text << " with " << c.separator;
        }
    }
    services.fake.separator = ",";
    EXPECT_EQ(Vb::decimalMarks(), ".,");
    services.fake.separator = ".";
    // A locale whose own mark is the point adds nothing, so the mark is not listed twice.
    EXPECT_EQ(Vb::decimalMarks(), ".");
}

// What the user types into a number box: "," is a decimal mark in a "."
// locale too, and a locale's own mark beside both.
TEST(Vb, TypedNumbersTakeAPointOrACommaInEveryLocale)
{
    struct Case {
        const char* separator;
        const char* text;
        bool numeric;
        double value;
    };
    // The apostrophe rows stand for a locale whose mark is neither "." nor ",": its own mark and
    // the comma are both accepted there. Text with two marks, units or no digits is refused in
    // each locale tried.
    const Case cases[] = {
        {".", "12,5", true, 12.5},  {".", "97,5", true, 97.5}, {".", "12.5", true, 12.5},
        {",", "12,5", true, 12.5},  {",", "0.75", true, 0.75}, {".", " -0,25 ", true, -0.25},
        {".", "1,234.5", false, 0}, {".", "1,2,3", false, 0}, // a second mark is no thousands mark
        {",", "1.234,5", false, 0}, {".", "12,5kg", false, 0}, {".", ",", false, 0},
        {".", "", false, 0},        {"'", "3'5", true, 3.5},   {"'", "3,5", true, 3.5},
        {"", "0,5", true, 0.5}, // a locale that cannot be read
    };
    ScopedFakeSystemServices services;
    for (const auto& c : cases) {
        services.fake.separator = c.separator;
        double v = -1;
        EXPECT_EQ(Vb::tryParseTypedNumber(c.text, v), c.numeric) << c.text << " with " << c.separator;
        if (c.numeric) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text << " with " << c.separator;
        }
    }
    services.fake.separator = ".";
    EXPECT_EQ(Vb::typedDecimalMarks(), ".,");
    services.fake.separator = ",";
    EXPECT_EQ(Vb::typedDecimalMarks(), ".,");
    services.fake.separator = "'";
    // The locale's mark is appended only when it is not already one of the two standing ones, so
    // the "." and "," locales give the same list.
    EXPECT_EQ(Vb::typedDecimalMarks(), ".,'");
}

// The number-to-text conversions as they were written first, on printf and
// strtod: the faster ones must give the same characters.
namespace {

// Digits of |x| rounded to `digits` significant digits, and the decimal exponent
// of the first one.
void referenceSignificantDigits(double x, int digits, std::string& mantissa, int& exponent)
{
    char buffer[64];
    const ScopedClassicNumbers classic;
    // One digit stands before the mark, hence digits - 1 after it. For 123.45 at 15 digits the
    // text is 1.23450000000000e+02, which leaves the mantissa "12345" and the exponent 2.
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, std::fabs(x));
    std::string text(buffer);
    auto e = text.find('e');
    exponent = std::atoi(text.c_str() + e + 1);
    mantissa.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (std::isdigit(static_cast<unsigned char>(text[i])))
            mantissa += text[i];
    // One digit always remains, because the caller reads mantissa[0].
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
}

// Builds the text from the rounded digits and their exponent. Since the exponent is taken after
// rounding, 999999999999999.9 at 15 digits already counts as 1E+15 and takes the exponent form.
std::string referenceNumberText(double x, int digits, int largeExponent, std::string_view separator)
{
    if (x == 0)
        return "0";
    // NaN and the infinities have to leave before the digits are taken, because their printf text
    // has no "e" to split at.
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x < 0 ? "-Inf" : "Inf";
    std::string mantissa;
    int exponent = 0;
    referenceSignificantDigits(x, digits, mantissa, exponent);
    std::string sep(separator);
    std::string out = x < 0 ? "-" : "";
    if (exponent >= largeExponent || exponent < -4) {
        out += mantissa[0];
        if (mantissa.size() > 1)
            out += sep + mantissa.substr(1);
        char e[16];
        // The exponent has at least two digits and grows when it needs more: E-05, but E-324.
        std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + e;
    }
    if (exponent < 0) {
        // An exponent of -4 puts three zeros after the mark, so 0.0001 is "0", the mark, "000" and
        // the mantissa "1".
        out += "0" + sep + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
        return out;
    }
    auto whole = static_cast<std::size_t>(exponent) + 1;
    // The trailing zeros stripped from the mantissa are put back up to the units place: 100 has
    // the mantissa "1" and three whole digits, so two zeros follow.
    if (mantissa.size() <= whole) {
        out += mantissa + std::string(whole - mantissa.size(), '0');
    } else {
        out += mantissa.substr(0, whole) + sep + mantissa.substr(whole);
    }
    return out;
}

// Reads the places out of the pattern, rounds the value as decimal text, trims or pads both
// halves, and finally lays the number between the pattern's literal characters. The sign is
// decided last, because only the rounded digits tell whether anything but zero is left.
std::string referenceFormat(double x, std::string_view pattern, std::string_view decimalSeparator,
                            std::string_view groupSeparator)
{
    std::string sep(decimalSeparator);
    // Where the placeholders are: before and after the decimal mark.
    std::size_t point = pattern.find('.');
    std::string_view before = pattern.substr(0, point);
    // Without the npos test, point + 1 would wrap to 0 and the whole pattern would be read again
    // as decimals.
    std::string_view after = point == std::string_view::npos ? std::string_view{} : pattern.substr(point + 1);
    int forcedWhole = 0, decimals = 0, forcedDecimals = 0;
    bool grouping = false, percent = pattern.find('%') != std::string_view::npos;
    bool seenDigit = false;
    for (char c : before) {
        if (c == '0')
            ++forcedWhole;
        if (c == '0' || c == '#')
            seenDigit = true;
        // A comma asks for grouping only once a digit place has come before it.
        if (c == ',' && seenDigit)
            grouping = true;
    }
    for (char c : after) {
        if (c == '0' || c == '#') {
            ++decimals;
            // Zeros are forced up to the last "0" place, so "#0.0#" allows two decimals and forces
            // one.
            if (c == '0')
                forcedDecimals = decimals;
        }
    }
    if (percent)
        x *= 100;

    // Take the value to 15 significant digits, then round in decimal.
    char buffer[400];
    // printf and strtod both follow the C locale's decimal mark, and the search below looks for a
    // point, so this guard has to stay alive across all three calls.
    const ScopedClassicNumbers classic;
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(x));
    double decimalValue = std::strtod(buffer, nullptr);
    // The three extra digits keep printf's own rounding away from the place that decides. For
    // 2.675 with two decimals the text is 2.67500, and the 5 in the third place rounds it up to
    // 2.68. The largest Double has 309 whole digits, which fits the buffer along with the decimals
    // of the patterns used here.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 3, decimalValue);
    std::string digits(buffer);
    // Round half away from zero at `decimals` places on the decimal text.
    auto dot = digits.find('.');
    // An infinity or NaN prints without a mark, so its letters become the whole part and the
    // fraction stays empty. The later steps pad them like digits.
    std::string whole = digits.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : digits.substr(dot + 1);
    bool roundUp =
        fraction.size() > static_cast<std::size_t>(decimals) && fraction[static_cast<std::size_t>(decimals)] >= '5';
    fraction = fraction.substr(0, static_cast<std::size_t>(decimals));
    if (roundUp) {
        // Whole part and fraction are joined so that a carry can cross the mark: 9.995 at two
        // decimals is "999", which becomes "1000" and is split again into "10" and "00".
        std::string all = whole + fraction;
        int i = static_cast<int>(all.size()) - 1;
        while (i >= 0) {
            if (all[static_cast<std::size_t>(i)] == '9') {
                all[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++all[static_cast<std::size_t>(i)];
                break;
            }
        }
        // An index below zero means that each digit was a 9 and has turned to 0, so the number
        // grows by a leading 1.
        if (i < 0)
            all.insert(all.begin(), '1');
        // The split is counted from the end, since the fraction keeps its length while the whole
        // part may have gained a digit.
        whole = all.substr(0, all.size() - fraction.size());
        fraction = all.substr(all.size() - fraction.size());
    }
    while (static_cast<int>(fraction.size()) > forcedDecimals && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    // Leading zeros of the whole part only as far as "0" places force them.
    std::size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "" : whole.substr(firstNonZero);
    if (static_cast<int>(whole.size()) < forcedWhole)
        whole.insert(0, static_cast<std::size_t>(forcedWhole) - whole.size(), '0');
    if (grouping && whole.size() > 3) {
        std::string grouped;
        int count = 0;
        for (auto it = whole.rbegin(); it != whole.rend(); ++it) {
            // Digits are taken from the right, and a separator goes in ahead of the fourth, the
            // seventh and so on, never in front of the first digit.
            if (count && count % 3 == 0)
                grouped.insert(0, groupSeparator);
            grouped.insert(grouped.begin(), *it);
            ++count;
        }
        whole = grouped;
    }
    // Two empty halves count as zero as well, so a value that rounds away under "#.##" gets no
    // minus sign.
    bool isZero =
        whole.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    std::string number = whole;
    // The mark follows the pattern and not the digits, which is why 5 under "##.##########" ends
    // in a point.
    if (point != std::string_view::npos)
        number += sep + fraction;

    // Lay the number into the pattern: literal characters before the first and
    // after the last placeholder stay where they are.
    std::size_t firstPlace = pattern.find_first_of("0#.");
    std::size_t lastPlace = pattern.find_last_of("0#.");
    std::string out;
    if (x < 0 && !isZero)
        out += "-";
    // A pattern without any place comes back as it is, apart from a minus sign for a negative
    // value.
    if (firstPlace == std::string_view::npos)
        return out + std::string(pattern);
    for (std::size_t i = 0; i < firstPlace; ++i)
        if (pattern[i] != ',')
            out += pattern[i];
    out += number;
    for (std::size_t i = lastPlace + 1; i < pattern.size(); ++i)
        out += pattern[i];
    return out;
}

std::string referenceCStr(double x, const char* mark)
{
    return referenceNumberText(x, 15, 15, mark);
}
std::string referenceCStr(float x, const char* mark)
{
    // Every Single is exactly a Double, so widening does not change the digits that are rounded to
    // seven.
    return referenceNumberText(double(x), 7, 7, mark);
}

// Values the writers meet (coordinates, doses, widths, speeds), halves and
// near-halves at every rounding place, and the extremes of a Double.
std::vector<double> sampleValues(std::size_t randomCount)
{
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  2.5,
                                  0.125,
                                  0.0005,
                                  0.0015,
                                  0.9995,
                                  9.9995,
                                  99999.9995,
                                  999999999999999.0,
                                  1e15,
                                  1e16,
                                  1e21,
                                  1e22,
                                  1e-5,
                                  1e-4,
                                  1.23e-7,
                                  5e-324,
                                  1.7976931348623157e308,
                                  2.2250738585072014e-308,
                                  0.1,
                                  0.7,
                                  1.005,
                                  2.675,
                                  -58.123456789,
                                  -34.6037232,
                                  123456.7890125,
                                  4294967295.0,
                                  1.0 / 3,
                                  2.0 / 3,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int places = 0; places <= 12; ++places) {
        // Each k gives a multiple of half a unit at this place, for example 0.0025 for k = 5 at
        // three places. The neighbouring Doubles on both sides show whether a near-half is
        // mistaken for a half.
        const double step = std::pow(10.0, -places);
        for (int k : {1, 5, 15, 25, 125, 995, 12345})
            for (double v : {k * step * 0.5, k * step * 0.5 + 1, -k * step * 0.5 - 58}) {
                values.push_back(v);
                values.push_back(std::nextafter(v, 0.0));
                values.push_back(std::nextafter(v, 1e300));
            }
    }
    // Around the powers of ten, where the first digit moves, and on Doubles
    // that lie exactly halfway between two texts of 15 or 7 digits.
    for (int e = -10; e <= 17; ++e) {
        const double p = std::pow(10.0, e);
        // The factor 0.99999995 lies half a unit of the seventh digit below the power, so rounding
        // may lift the value to the next exponent.
        for (double v : {p, p * 0.99999999999999994, p * 0.9999999999999995, p * 0.99999995})
            for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) {
                values.push_back(w);
                values.push_back(-w);
            }
    }
    // 123456789012345.5 is held exactly and needs 16 digits, so writing it with 15 is a true tie.
    for (double whole : {123456789012345.0, 999999999999999.0, 100000000000000.0, 1234567.0, 9999999.0})
        for (double v : {whole + 0.5, whole * 2 + 1, whole * 4 + 2, (whole + 0.5) / 1024})
            values.push_back(v);
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> coordinate(-180, 180);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (std::size_t i = 0; i < randomCount; ++i) {
        switch (i % 4) {
        case 0: values.push_back(coordinate(random)); break;
        case 1: values.push_back(std::ldexp(coordinate(random), exponent(random))); break;
        case 2: values.push_back(std::round(coordinate(random) * 2000) / 1000); break; // thousandths and halves
        // Random bits reach any Double at all, including NaN, the infinities and the tiniest
        // values, which the other three kinds would hardly ever give.
        default: {
            const std::uint64_t b = bits(random);
            double v;
            std::memcpy(&v, &b, sizeof v);
            values.push_back(v);
        }
        }
    }
    return values;
}

// The coordinates of a job written at ten decimals: every binade a latitude
// or longitude takes, Doubles next to the decimals that end in a half at the
// places the rounding looks at, and the sizes where the spacing of Doubles
// reaches those places (beyond 225 at ten decimals).
std::vector<double> coordinateValues(std::size_t randomCount)
{
    std::vector<double> values = {225.17998533204267, 225.1799853320427, 225.18, 224.99999999999997, 256, 511.9999, 512,
                                  999.99999999995, 100, 99.99999999999999, 99.999999999995, 9.9999999999995,
                                  179.99999999995, -179.99999999995, 0.00048828125, 0.00048828124999999995,
                                  // Doubles that are themselves a decimal ending in a half beyond the places.
                                  1.00006103515625, -7.00018310546875, 0.00006103515625, 12.5000000000005,
                                  1.0000000000000500};
    std::mt19937_64 random(20261219);
    std::uniform_real_distribution<double> degrees(-180, 180);
    std::uniform_int_distribution<int> binade(-12, 10);
    std::uniform_int_distribution<int> steps(-3, 3);
    for (std::size_t i = 0; i < randomCount; ++i) {
        double v = degrees(random);
        switch (i % 4) {
        case 0: break;
        // The scaled value lies between 1 and 1.18, so ldexp alone chooses the binade, from 2^-12
        // to 2^10. The sign is put back afterwards.
        case 1: v = std::ldexp(std::fabs(v) / 1000 + 1, binade(random)) * (v < 0 ? -1 : 1); break;
        default: {
            // A decimal of 11, 12 or 13 places that ends in 5, and its neighbours.
            const int places = 11 + static_cast<int>(i % 3);
            const double scale = std::pow(10.0, places);
            // With 11 places, 1.23456789012345 becomes 123456789015 / 1e11, which is
            // 1.23456789015, a half at the tenth decimal.
            v = (std::round(v * scale / 10) * 10 + 5) / scale;
            // The two loops draw their steps separately, so the value ends up at most three
            // Doubles away on either side, or stays where it was.
            for (int k = steps(random); k < 0; ++k)
                v = std::nextafter(v, -1e300);
            for (int k = steps(random); k > 0; --k)
                v = std::nextafter(v, 1e300);
        }
        }
        values.push_back(v);
    }
    return values;
}

} // namespace

TEST(Vb, NumberFormatGivesTheCharactersOfThePrintfConversion)
{
    const char* patterns[] = {
        "0.000", "##.##########", "#,##0.00",          "0",         "000", "0%", "0.0 m", "#.##", "0.00", "#,##0",
        "#0.0#", "$ 0.0000000",   "0.000000000000000", "00000.0000"};
    std::vector<double> values = sampleValues(30000);
    const std::vector<double> coordinates = coordinateValues(30000);
    values.insert(values.end(), coordinates.begin(), coordinates.end());
    // The second mark has several characters, so a writer that assumes a mark of one character
    // would fail.
    for (const char* mark : {",", " mark "}) {
        for (const char* pattern : patterns) {
            const Vb::NumberFormat format(pattern, mark);
            std::string text;
            for (double v : values) {
                const std::string expected = referenceFormat(v, pattern, mark, ",");
                text.clear();
                format.append(text, v);
                // ASSERT ends the test at the first difference, which avoids a flood of messages
                // from so many values.
                ASSERT_EQ(text, expected) << v << " " << pattern << " " << mark;
                char written[Vb::NumberFormat::WriteRoom];
                // write may decline a value by returning null, and only append has to handle them
                // all. The returned pointer marks the end of the text, so no terminator is relied
                // on.
                if (const char* end = format.write(written, v)) {
                    ASSERT_EQ(std::string(static_cast<const char*>(written), end), expected)
                        << v << " " << pattern << " " << mark;
                }
            }
        }
    }
}

TEST(Vb, CoordinatesAtTenDecimalsGiveTheCharactersOfThePrintfConversion)
{
    const Vb::NumberFormat format("##.##########", ".");
    char text[Vb::NumberFormat::WriteRoom];
    for (double v : coordinateValues(1500000)) {
        const std::string expected = referenceFormat(v, "##.##########", ".", ",");
        ASSERT_EQ(Vb::format(v, "##.##########", "."), expected) << v;
        if (const char* end = format.write(text, v)) {
            ASSERT_EQ(std::string(static_cast<const char*>(text), end), expected) << v;
        }
    }
    // Every latitude and longitude but one on an exact half takes the short way.
    std::mt19937_64 random(20261220);
    std::uniform_real_distribution<double> degrees(-180, 180);
    for (int i = 0; i < 100000; ++i) {
        // The comparisons above would also pass if write declined everything; this makes sure that
        // ordinary coordinates really go through it.
        const double v = degrees(random);
        ASSERT_NE(format.write(text, v), nullptr) << v;
    }
}

TEST(Vb, NumberFormatTakesTheLocaleMarkOnceWhenMade)
{
    ScopedFakeSystemServices services;
    services.fake.separator = ",";
    const Vb::NumberFormat format("0.00");
    // The format made above must keep its comma, while the one made below takes the new mark.
    services.fake.separator = ";";
    std::string text;
    format.append(text, 0.25);
    EXPECT_EQ(text, "0,25");
    const Vb::NumberFormat grouped("#,##0.0", "", ".");
    text.clear();
    grouped.append(text, 1234567.25);
    // 1234567.25 lies halfway at one decimal and is rounded away from zero, hence the 3.
    EXPECT_EQ(text, "1.234.567;3");
}

TEST(Vb, FormatGivesTheCharactersOfThePrintfConversion)
{
    const char* patterns[] = {"0.000", "##.##########", "#,##0.00", "0",     "000",   "0%",
                              "0.0 m", "#.##",          "0.00",     "#,##0", "#0.0#", "$ 0.0000000"};
    const std::vector<double> values = sampleValues(100000);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Alternating the mark by index covers both without doubling the work.
        const char* mark = i % 2 ? "," : ".";
        for (const char* pattern : patterns)
            ASSERT_EQ(Vb::format(values[i], pattern, mark), referenceFormat(values[i], pattern, mark, ","))
                << values[i] << " " << pattern;
    }
}

TEST(Vb, NumberTextGivesTheCharactersOfThePrintfConversion)
{
    for (double v : sampleValues(1000000)) {
        ASSERT_EQ(Vb::CStr(v, ","), referenceCStr(v, ",")) << v;
        // Both sides narrow the value in the same way, so any difference comes from the writing
        // alone.
        ASSERT_EQ(Vb::CStr(float(v), "."), referenceCStr(float(v), ".")) << v;
    }
}

TEST(Vb, PaddedNumbersAreWrittenAsPrintfPadsThem)
{
    struct Case {
        int value;
        int width;
    };
    // The width includes the minus sign, so -5 in four places is "-005", and it is only a minimum,
    // so 255 is not cut to two. The last value is the smallest int, which has no positive
    // counterpart in that type.
    const Case cases[] = {{0, 2},  {5, 2}, {59, 2},   {255, 2}, {-5, 2},
                          {-5, 4}, {7, 1}, {2026, 4}, {26, 4},  {-2147483647 - 1, 2}};
    for (const auto& c : cases) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%0*d", c.width, c.value);
        // The leading "x" shows that the number is added to the text and does not replace it.
        std::string text = "x";
        Vb::appendPadded(text, c.value, c.width);
        EXPECT_EQ(text, std::string("x") + expected) << c.value << " " << c.width;
    }
    EXPECT_EQ(Vb::timeText(7, 5, 0), "07:05:00");
}
