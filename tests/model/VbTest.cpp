#include "model/Vb.h"

#include "FakeSystemServices.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(Vb, WholeNumberConversionRoundsHalvesToEven)
{
    struct Case { double v; std::int32_t expected; };
    const Case cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {-0.4, 0}, {2147483647.4, 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(Vb::CLng(c.v), c.expected) << c.v;
}

TEST(Vb, ConversionsOverflowOutsideTheirType)
{
    EXPECT_EQ(Vb::CInt(32767.4), 32767);
    EXPECT_EQ(Vb::CInt(-32768.5), -32768); // halves to even stays in range
    try {
        Vb::CInt(32767.5);
        FAIL() << "no overflow";
    } catch (const Vb::Error& e) {
        EXPECT_EQ(e.number(), Vb::OverflowError);
    }
    EXPECT_THROW(Vb::CLng(2147483648.0), Vb::Error);
    EXPECT_THROW(Vb::CByte(-1), Vb::Error);
    EXPECT_THROW(Vb::CSng(1e39), Vb::Error);
}

TEST(Vb, SingleKeepsSinglePrecision)
{
    EXPECT_EQ(Vb::CSng(0.1), 0.1f);
    EXPECT_NE(double(Vb::CSng(0.1)), 0.1);
}

// Every Long whose Single is taken by a product, and the edges beyond.
TEST(Vb, TenthsGiveTheSingleOfTheQuotient)
{
    std::int64_t differing = 0;
    for (std::int32_t v = -(1 << 24); v <= (1 << 24); ++v)
        differing += Vb::tenthsToSingle(v) != static_cast<float>(v / 10.0);
    EXPECT_EQ(differing, 0);
    for (std::int32_t v : {INT32_MIN, INT32_MIN + 1, -(1 << 24) - 1, (1 << 24) + 1, 123456789, INT32_MAX})
        EXPECT_EQ(Vb::tenthsToSingle(v), static_cast<float>(v / 10.0)) << v;
}

TEST(Vb, DatesAreDaySerialsFrom18991230)
{
    EXPECT_EQ(Vb::DateSerial(1899, 12, 30), 0);
    EXPECT_EQ(Vb::DateSerial(1900, 1, 1), 2);
    EXPECT_EQ(Vb::DateSerial(2000, 1, 1), 36526);
    EXPECT_EQ(Vb::DateSerial(2024, 2, 29), 45351);
    EXPECT_DOUBLE_EQ(Vb::TimeSerial(12, 0, 0), 0.5);
}

TEST(Vb, DatePartsOutOfRangeRollOver)
{
    struct Case { int y, m, d; int ey, em, ed; };
    const Case cases[] = {
        {2023, 13, 1, 2024, 1, 1}, {2024, 0, 1, 2023, 12, 1}, {2024, 3, 0, 2024, 2, 29},
        {2023, 2, 31, 2023, 3, 3}, {5, 6, 7, 2005, 6, 7},     {85, 1, 1, 1985, 1, 1},
        {2024, 15, 40, 2025, 4, 9},
    };
    for (const auto& c : cases) {
        Vb::DateParts p = Vb::splitDate(Vb::DateSerial(c.y, c.m, c.d));
        EXPECT_EQ(p.year, c.ey) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(p.month, c.em) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(p.day, c.ed) << c.y << "-" << c.m << "-" << c.d;
    }
    double t = Vb::TimeSerial(25, 61, 62); // 26:02:02 -> next day 02:02:02
    Vb::DateParts p = Vb::splitDate(Vb::DateSerial(2024, 1, 1) + t);
    EXPECT_EQ(p.day, 2);
    EXPECT_EQ(p.hour, 2);
    EXPECT_EQ(p.minute, 2);
    EXPECT_EQ(p.second, 2);
}

TEST(Vb, TimeOfDayRoundsToTheSecond)
{
    double serial = Vb::DateSerial(2024, 5, 6) + Vb::TimeSerial(23, 59, 59) + 0.4 / 86400;
    EXPECT_EQ(Vb::Second(serial), 59);
    EXPECT_EQ(Vb::Hour(serial), 23);
    EXPECT_EQ(Vb::DateValue(serial), Vb::DateSerial(2024, 5, 6));
}

TEST(Vb, NumberTextLikeStringConversion)
{
    struct Case { double v; const char* text; };
    const Case doubles[] = {{0, "0"}, {0.5, "0.5"}, {-0.5, "-0.5"}, {123.45, "123.45"}, {100, "100"},
                            {1e15, "1E+15"}, {123456789012345.0, "123456789012345"}, {0.0001, "0.0001"},
                            {0.00001, "1E-05"}, {1.0 / 3, "0.333333333333333"}, {-1.5e-7, "-1.5E-07"}};
    for (const auto& c : doubles)
        EXPECT_EQ(Vb::CStr(c.v, "."), c.text) << c.v;
    EXPECT_EQ(Vb::CStr(0.1f, "."), "0.1");
    EXPECT_EQ(Vb::CStr(1234567.0f, "."), "1234567");
    EXPECT_EQ(Vb::CStr(12345678.0f, "."), "1.234568E+07");
    EXPECT_EQ(Vb::CStr(2.5, ","), "2,5");
}

TEST(Vb, NumberTextTakesTheLocaleMarkByDefault)
{
    ScopedFakeSystemServices services;
    services.fake.separator = ",";
    EXPECT_EQ(Vb::CStr(12.75), "12,75");
    EXPECT_EQ(Vb::format(0.25, "0.00"), "0,25");
}

TEST(Vb, FormatPatterns)
{
    struct Case { double v; const char* pattern; const char* text; };
    const Case cases[] = {
        {0.25, "##.##########", ".25"},     {5, "##.##########", "5."},
        {-58.5, "##.##########", "-58.5"},  {1.0 / 3, "##.##########", ".3333333333"},
        {2.675, "0.00", "2.68"},            {0.125, "0.00", "0.13"},
        {-0.001, "0.00", "0.00"},           {1234567.891, "#,##0.00", "1,234,567.89"},
        {12, "000", "012"},                 {0.5, "0%", "50%"},
        {3.14159, "0.0 m", "3.1 m"},        {0, "#.##", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vb::format(c.v, c.pattern, "."), c.text) << c.v << " " << c.pattern;
}

TEST(Vb, ValReadsTheLeadingNumber)
{
    struct Case { const char* text; double v; };
    const Case cases[] = {{"  12.5abc", 12.5}, {"1 2 3", 123}, {"&HFF", 255}, {"-3e2", -300},
                          {"abc", 0}, {"", 0}, {"1,5", 1}, {".5", 0.5}, {"7e", 7}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Vb::Val(c.text), c.v) << c.text;
}

TEST(Vb, ValOfAHexOrOctalNumberBeyondSixtyThreeBitsOverflows)
{
    EXPECT_DOUBLE_EQ(Vb::Val("&HFFFFFFFFFFFFFFF"), 1152921504606846975.0);
    EXPECT_DOUBLE_EQ(Vb::Val("&H0000000000000000001F"), 31);
    EXPECT_DOUBLE_EQ(Vb::Val("&O777777777777777777777"), 9223372036854775807.0);
    for (const char* text : {"&H1000000000000000", "&hFFFFFFFFFFFFFFFFFFFFFFFF", "&O1000000000000000000000"}) {
        try {
            Vb::Val(text);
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
    EXPECT_FALSE(Vb::tryParseNumber("12.5", ",", v));
    EXPECT_TRUE(Vb::tryParseNumber("-0.25", ".", v));
    EXPECT_DOUBLE_EQ(v, -0.25);
    for (const char* bad : {"", "abc", "1.2.3", "12a", "-", "1e"})
        EXPECT_FALSE(Vb::tryParseNumber(bad, ".", v)) << bad;
}
