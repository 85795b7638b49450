/*
 * Exercises the General helpers for text, paths, numbers, time, angles, locale and waiting,
 * largely through tables of inputs and expected answers that a loop runs one by one, naming the
 * failing input. Most helpers depend on their arguments alone. Those that read the decimal
 * separator, the language or the tick counter run against a ScopedFakeSystemServices whose fields
 * the test sets first. The program folder is a global, so its test saves it and puts it back.
 */
#include "model/numbers/General.h"

#include "FakeSystemServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// count is kept apart from the length of fields because the two can differ: the line with the
// unclosed quote counts one field, yet fields 2 and 3 are still asked for and must come back
// empty.
struct FieldCase {
    const char* line;
    const char* sep;
    const char* q;
    int count;
    std::vector<std::string> fields; // fields 1.. and one past the last, which is ""
};

// A separator at the very end closes the last field and opens no empty one, so "a,b," has 2
// fields, while "a,,b" has 3. An empty line still counts as one field. Quotes stay in the returned
// text.
const FieldCase kFieldCases[] = {
    {"a\tb", "\t", "", 2, {"a", "b", ""}},
    {"", ",", "", 1, {"", ""}},
    {"a,b", ",", "", 2, {"a", "b", ""}},
    {"a,b,", ",", "", 2, {"a", "b", ""}},
    {"a,,b", ",", "", 3, {"a", "", "b", ""}},
    // a text that starts with a line break: the first field is empty
    {"\r\nfirst line\r\nsecond", "\r\n", "", 3, {"", "first line", "second", ""}},
    {"\"a-b\"-c", "-", "\"", 2, {"\"a-b\"", "c", ""}},
    {"x,\"a,b\",\"c\",d", ",", "\"", 4, {"x", "\"a,b\"", "\"c\"", "d", ""}},
    // without a quote character the quotes split like any text
    {"\"a,b\",c", ",", "", 3, {"\"a", "b\"", "c", ""}},
    // a quote never closed hides every later separator, the appended one too
    {"a,\"b,c", ",", "\"", 1, {"a", "", ""}},
    {"a b  c", " ", "", 4, {"a", "b", "", "c", ""}},
};

} // namespace

TEST(General, FieldsOfDelimitedLines)
{
    for (const auto& c : kFieldCases) {
        EXPECT_EQ(General::countFields(c.line, c.sep, c.q), c.count) << c.line;
        // fields[0] is field 1, hence the + 1; the last entry asks one past the end, where the
        // answer is empty text and not an error.
        for (std::size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(General::getField(c.line, int(i) + 1, c.sep, c.q), c.fields[i]) << c.line << " field " << i + 1;
    }
    // Numbering starts at 1, so 0 and negative numbers name no field and give empty text.
    EXPECT_EQ(General::getField("a,b", 0, ",", ""), "");
    EXPECT_EQ(General::getField("a,b", -1, ",", ""), "");
}

TEST(General, PositionsInsideQuotes)
{
    // a " b c " d " e   (the last quote is never closed)
    const std::string s = "a\"bc\"d\"e";
    // A position is inside when the quotes up to and including it are odd in number. So the
    // opening quote at 1 is inside, the closing quote at 4 makes two and is outside, and the
    // unclosed quote at 6 leaves the rest inside.
    struct Case {
        std::size_t pos;
        bool inside;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {5, false}, {6, true}, {7, true}};
    for (const auto& c : cases)
        EXPECT_EQ(General::isInQuotes(s, c.pos, "\""), c.inside) << c.pos;
    // Position 2 is inside when the quote character is given; with an empty one nothing counts as
    // quoted.
    EXPECT_FALSE(General::isInQuotes(s, 2, ""));
}

TEST(General, PathsSplitAtEitherSeparator)
{
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    };
    // The split falls after the last separator of either kind, and the folder keeps that
    // separator, so folder plus name gives the path again. Without a separator the whole text is
    // the name.
    const Case cases[] = {
        {"C:\\datos\\lote1.rpt", "lote1.rpt", "C:\\datos\\"},
        {"/home/ana/campo/lote1.rpt", "lote1.rpt", "/home/ana/campo/"},
        {"campo/sur\\lote1.rpt", "lote1.rpt", "campo/sur\\"},
        {"lote1.rpt", "lote1.rpt", ""},
        {"/home/ana/", "", "/home/ana/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(General::getFileName(c.path), c.name) << c.path;
        EXPECT_EQ(General::getFolder(c.path), c.folder) << c.path;
    }
}

TEST(General, FolderSeparatorAppendedOnce)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // Despite its name, addBackslash appends a forward slash, even to a path written with
    // backslashes. Either kind at the end counts as already there, and an empty path becomes "/".
    const Case cases[] = {{"/home/ana", "/home/ana/"},
                          {"/home/ana/", "/home/ana/"},
                          {"C:\\datos\\", "C:\\datos\\"},
                          {"C:\\datos", "C:\\datos/"},
                          {"", "/"}};
    for (const auto& c : cases)
        EXPECT_EQ(General::addBackslash(c.path), c.expected) << c.path;
}

TEST(General, AppFilePathJoinsTheProgramFolder)
{
    // The folder is shared by the whole test program. The checks below are EXPECT and not ASSERT,
    // so a failure still reaches the line that restores it.
    const std::string saved = General::g_appFolder;
    General::g_appFolder = "/opt/fieldora";
    EXPECT_EQ(General::appFilePath("matriculas.txt"), "/opt/fieldora/matriculas.txt");
    General::g_appFolder = "/opt/fieldora/";
    EXPECT_EQ(General::appFilePath("matriculas.txt"), "/opt/fieldora/matriculas.txt");
    General::g_appFolder = saved;
    // This holds only while the folder saved at the start has no separator at its end, as a second
    // one would not be added.
    EXPECT_EQ(General::appFilePath("x"), saved + "/x");
}

TEST(General, RoundSignificantKeepsAboutThreeDigits)
{
    struct Case {
        double x;
        double expected;
    };
    // The expected values fit 2 minus the rounded log10 of the size as the number of decimals, so
    // the step lies near 3.162: 3.16 keeps two decimals and 3.17 one. For 98765 the logarithm
    // rounds to 5, giving -3 decimals, which is rounding to thousands: 99000.
    const Case cases[] = {
        {0, 0},         {-0.5, -0.5},
        {123.45, 123},  {3.16, 3.16},
        {3.17, 3.2},    {-47.35, -47},
        {999.6, 1000},  {0.012345, 0.0123},
        {12.25, 12.2},  /* 122.5 rounds to the even 122 */ {5000, 5000},
        {98765, 99000},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(General::roundSignificant(c.x), c.expected) << c.x;
}

TEST(General, TimeDifferencesWrapAtMidnight)
{
    // An end earlier than the start is taken as the next day: 23:50 to 0:10 is 10 + 10 minutes.
    // Equal times give 0 and not a full day, and one minute back gives 1440 - 1.
    EXPECT_EQ(General::minutesBetween(23, 50, 0, 10), 20);
    EXPECT_EQ(General::minutesBetween(8, 15, 9, 0), 45);
    EXPECT_EQ(General::minutesBetween(9, 0, 9, 0), 0);
    EXPECT_EQ(General::minutesBetween(9, 1, 9, 0), 1439);
    EXPECT_EQ(General::secondsBetween(10, 20, 30, 10, 20, 30), 0);
    EXPECT_EQ(General::secondsBetween(23, 59, 59, 0, 0, 1), 2);
    EXPECT_EQ(General::secondsBetween(0, 0, 0, 23, 59, 59), 86399);
}

TEST(General, DecimalPointWhateverTheLocale)
{
    ScopedFakeSystemServices services;
    // The same texts are expected under both separators, so the point never follows the locale.
    for (const char* sep : {",", "."}) {
        services.fake.separator = sep;
        struct Case {
            double x;
            const char* expected;
        };
        // At most ten decimals are kept and zeros at the end are dropped: -34.123456789012 rounds
        // to -34.1234567890 and loses its last 0. A zero before the point is not written, but the
        // point stays even on a whole number, as in "5.".
        const Case cases[] = {{-58.5, "-58.5"},
                              {5, "5."},
                              {0.25, ".25"},
                              {1234567.5, "1234567.5"},
                              {-34.123456789012, "-34.123456789"},
                              {2.0 / 3, ".6666666667"}};
        for (const auto& c : cases)
            EXPECT_EQ(General::formatDecimalPoint(c.x), c.expected) << c.x << " under " << sep;
    }
}

TEST(General, ArcCosAndDegrees)
{
    // The two ends are compared exactly and the values between within a tolerance; beyond 1 there
    // is no angle and an error is thrown.
    EXPECT_EQ(General::arcCos(-1), 3.14159265358979);
    EXPECT_EQ(General::arcCos(1), 0);
    EXPECT_NEAR(General::arcCos(0), 1.5707963267949, 1e-15);
    EXPECT_NEAR(General::arcCos(0.5), 1.0471975511966, 1e-12);
    EXPECT_THROW(General::arcCos(1.5), Vb::Error);
    EXPECT_EQ(General::degToRad(180), 3.14159265358979);
}

TEST(General, DistanceOnTheSphere)
{
    struct Case {
        double lat1, lon1, lat2, lon2, metres;
    };
    const Case cases[] = {
        {-34, -58, -33, -58, 111320},      // one degree along a meridian
        {0, -0.5, 0, 0.5, 111320},         // across the prime meridian
        {-34.5, -60.25, -34.5, -60.25, 0}, // same point: the cosine is held at 1
        {0, 0, 0, 180, 180 * 111320.0},    // opposite points: held at -1
        {60, 10, 60, 11, 55659.47},        // one degree of longitude at 60 degrees, on the great circle
    };
    // The tolerance of 0.1 m is tight enough to tell the great circle from the parallel: half of
    // 111320 is 55660, about 0.53 m more than the 55659.47 expected at 60 degrees.
    for (const auto& c : cases)
        EXPECT_NEAR(General::distanceMeters(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, 0.1)
            << c.lat1 << "," << c.lon1 << " to " << c.lat2 << "," << c.lon2;
}

TEST(General, HexadecimalTexts)
{
    struct Case {
        const char* text;
        const char* padded;
        std::int32_t value;
    };
    const Case six[] = {{"FF", "0000FF", 255},           {"010203", "010203", 66051},    {"", "000000", 0},
                        {"1234567", "234567", 0x234567}, {"ffffff", "ffffff", 0xFFFFFF}, {"G1", "0000G1", 0}};
    for (const auto& c : six) {
        // The conversion rewrites its argument to exactly six digits, so it needs a variable of
        // its own. Short texts get zeros in front, long ones keep their last six: "1234567"
        // becomes "234567". A text that is not hexadecimal gives 0 but is padded all the same.
        std::string s = c.text;
        EXPECT_EQ(General::hexToLong(s), c.value) << c.text;
        EXPECT_EQ(s, c.padded);
    }
    const Case eight[] = {
        {"7FFFFFFF", "7FFFFFFF", 2147483647}, {"ABC", "00000ABC", 2748}, {"1020304", "01020304", 16909060}};
    for (const auto& c : eight) {
        std::string s = c.text;
        EXPECT_EQ(General::hex8ToLong(s), c.value) << c.text;
        EXPECT_EQ(s, c.padded);
    }
    // One more than the largest 32-bit signed value, 2147483647: it is refused with an error and
    // does not wrap to a negative number.
    std::string tooBig = "80000000";
    EXPECT_THROW(General::hex8ToLong(tooBig), Vb::Error);
}

TEST(General, LocaleLanguageAndSeparator)
{
    ScopedFakeSystemServices services;
    struct Case {
        const char* code;
        std::int32_t number;
    };
    // Neither the region after the underscore nor the case of the code matters, and an unknown or
    // empty code gives 0.
    const Case cases[] = {{"es", 10},    {"en", 9},  {"pt", 22}, {"fr", 12}, {"de", 7}, {"it", 16},
                          {"pt_BR", 22}, {"ES", 10}, {"nl", 19}, {"", 0},    {"xx", 0}};
    for (const auto& c : cases) {
        services.fake.language = c.code;
        EXPECT_EQ(General::getSystemLanguage(), c.number) << c.code;
    }
    services.fake.separator = ",";
    EXPECT_EQ(General::getDecimalSeparator(), ",");

    struct Hex {
        const char* text;
        std::int32_t number;
    };
    // Only texts of exactly four digits are read. The high digits do not change the language: 0C0A
    // and 2C0A both end in 0A, which is 10.
    const Hex hex[] = {{"0C0A", 10}, {"2C0A", 10}, {"0409", 9}, {"0416", 22}, {"C0A", 0}, {"", 0}, {"00C0A", 0}};
    for (const auto& c : hex)
        EXPECT_EQ(General::langIdFromHex(c.text), c.number) << c.text;
}

TEST(General, UBoundExOfLists)
{
    const std::vector<int> empty;
    const std::vector<int> five{0, 1, 2, 3, 4};
    EXPECT_EQ(UBoundEx(empty), -1);
    EXPECT_EQ(UBoundEx(empty, 0), -1); // empty answers -1 before the dimension is checked
    EXPECT_EQ(UBoundEx(empty, 2), -1);
    EXPECT_EQ(UBoundEx(five), 4);
    EXPECT_EQ(UBoundEx(five, 2), -1);
    // Caught by hand because EXPECT_THROW would check only the type, while callers can also read
    // the number, source and message.
    try {
        UBoundEx(five, 0);
        FAIL() << "no error for dimension 0";
    } catch (const Vb::Error& e) {
        EXPECT_EQ(e.number(), -2147211504);
        EXPECT_EQ(e.source(), "UBoundEx");
        EXPECT_STREQ(e.what(), "Invalid Dimension");
    }
}

TEST(General, PauseKeepsTheWindowAlive)
{
    ScopedFakeSystemServices services;
    FakeSystemServices& fake = services.fake;

    // A wait of zero or less returns at once, without yielding or sleeping even a single time.
    General::pause(0);
    EXPECT_EQ(fake.yields, 0);
    EXPECT_EQ(fake.sleeps, 0);
    General::pause(-5);
    EXPECT_EQ(fake.yields, 0);

    // Slices of 100 / 8 = 12.5, rounded to the even 12 ms: nine until 100 ms have passed.
    int commandsHandled = 0;
    fake.onYield = [&] { ++commandsHandled; };
    fake.ticks = 5000;
    General::pause(100);
    EXPECT_EQ(commandsHandled, 9);
    // Eight slices make 96 ms, still short of 100, so a ninth runs and the clock ends at 5000 + 9
    // * 12.
    EXPECT_EQ(fake.ticks, 5108u);

    // The same wait across the wrap of the 32-bit counter.
    fake.yields = 0;
    fake.ticks = 0xFFFFFFFFu - 20;
    General::pause(100);
    EXPECT_EQ(fake.yields, 9);
    // The sum wraps in unsigned arithmetic to 87, just as the counter does. Elapsed time must
    // therefore be taken as an unsigned difference, since comparing with a fixed end time would
    // fail here.
    EXPECT_EQ(fake.ticks, 0xFFFFFFFFu - 20 + 108);
}
