#pragma once

// The arithmetic that the consoles' stored files and the program's shown texts
// depend on: whole-number conversion with halves to even, Single precision,
// 16-bit Integer limits, dates as day serials from 1899-12-30, and
// number-to-text conversion. The whole-number conversions are in Vb.cpp, the
// dates in VbDates.cpp, number to text in VbNumberText.cpp (over the digits of
// DecimalText) and text to number in VbParsing.cpp.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Vb {

constexpr double Pi = 3.14159265358979;
constexpr double HalfPi = 1.5707963267949;

// A run-time error with the number and source the program reports.
class Error : public std::runtime_error {
public:
    Error(long number, std::string source, const std::string& description)
        : std::runtime_error(description), number_(number), source_(std::move(source))
    {
    }
    long number() const { return number_; }
    const std::string& source() const { return source_; }

private:
    long number_;
    std::string source_;
};

constexpr long OverflowError = 6;

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double x);
// Nearest whole number, halves away from zero (the rounding of formatted text).
double roundHalfAway(double x);

// Whole-number conversions, halves to even; Error 6 "Overflow" outside the type.
std::int32_t CLng(double x);
std::int16_t CInt(double x);
std::uint8_t CByte(double x);
// Keeps single precision: the value a Single variable would hold.
float CSng(double x);
// The Single of a Long divided by 10 (a reading in tenths). Inline: readers
// convert a speed per record. Below 2^24 in size the product with 0.1 rounds
// to the same Single as the quotient, and takes a fraction of its time.
inline float tenthsToSingle(std::int32_t v)
{
    if (v > -(1 << 24) && v < (1 << 24))
        return static_cast<float>(v * 0.1);
    return static_cast<float>(v / 10.0);
}

double Int(double x); // floor
double Fix(double x); // toward zero

// Dates: day serials counted from 1899-12-30, the time of day as the fraction.
// Out-of-range parts roll over into the next unit (month 13 is January of the
// next year, day 0 the last day of the month before); years 0 to 29 mean 2000
// to 2029 and 30 to 99 mean 1930 to 1999.
double DateSerial(int year, int month, int day);
double TimeSerial(int hour, int minute, int second);

struct DateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
DateParts splitDate(double serial);
int Year(double serial);
int Month(double serial);
int Day(double serial);
int Hour(double serial);
int Minute(double serial);
int Second(double serial);
// The date part alone (time of day dropped).
double DateValue(double serial);

// The date part of a serial as the user's short date text, laid out by the
// short-date pattern in force: "d"/"dd" the day, "M"/"MM" the month, "yy"/"yyyy"
// the year, text between single quotes and any other character as it stands.
// The platform sets the user's pattern at start; "dd/MM/yyyy" until then.
std::string shortDate(double serial);
void setShortDatePattern(const std::string& pattern);
const std::string& shortDatePattern();
// "hh:mm:ss".
std::string timeText(int hour, int minute, int second);
// Appends value with at least `width` characters, zeros after the sign as
// needed, the way "%0*d" writes it; the time and date texts of every point
// of an export go through it.
void appendPadded(std::string& out, int value, int width);

// Number to text as the conversion to String does: 15 significant digits for a
// Double, 7 for a Single, exponent form for very large or small values, the
// given decimal mark ("" takes the user locale's).
std::string CStr(double x, std::string_view decimalSeparator = "");
std::string CStr(float x, std::string_view decimalSeparator = "");
std::string CStr(std::int64_t x);
inline std::string CStr(std::int32_t x)
{
    return CStr(std::int64_t(x));
}
inline std::string CStr(std::int16_t x)
{
    return CStr(std::int64_t(x));
}

// Number to text through a pattern of the number formatting: "0" forces a digit,
// "#" shows one when there is one, "." is the decimal mark, "," between digit
// places before the mark groups thousands, "%" multiplies by 100; any other
// character stands as it is. The last shown digit is rounded half away from
// zero after the value is taken to 15 significant digits. The decimal and
// grouping marks are the given ones ("" takes the user locale's decimal mark).
std::string format(double x, std::string_view pattern, std::string_view decimalSeparator = "",
                   std::string_view groupSeparator = ",");
// The text of format appended to out, for lines built in place.
void appendFormat(std::string& out, double x, std::string_view pattern, std::string_view decimalSeparator = "",
                  std::string_view groupSeparator = ",");

// One pattern read once, with its marks looked up once, for the exports that
// write millions of values through it: the text of format for each value.
class NumberFormat {
public:
    explicit NumberFormat(std::string_view pattern, std::string_view decimalSeparator = "",
                          std::string_view groupSeparator = ",");

    void append(std::string& out, double x) const;

    // The room write needs at out.
    static constexpr std::size_t WriteRoom = 96;
    // The text written at out, answering its end (the room beyond it may be
    // written over); nullptr, with nothing written, where only append gives
    // it (patterns with more than digit places, values that take the long way).
    char* write(char* out, double x) const;

private:
    std::string pattern_;
    std::string decimalSeparator_;
    std::string groupSeparator_;
    bool plainPlaces_ = false;
    bool point_ = false;
    int forcedWhole_ = 0;
    int decimals_ = 0;
    int forcedDecimals_ = 0;
};

// The Double nearest to a decimal text with "." as its mark: a sign, digits with
// at most one point, an exponent after "e" or "E"; beyond the range of a Double,
// infinity or zero with the sign. The text is the number alone (callers check
// its form). Whatever LC_NUMERIC says, which the C library's reading follows.
double decimalValue(std::string_view text);

// Reads a number the way Val does: leading blanks skipped, "." as decimal
// mark, reading stops at the first character that does not fit; "&H" hexadecimal
// and "&O" octal prefixes; 0 when nothing can be read.
double Val(std::string_view text);

// Reads a whole text as a number with the given decimal mark; false when the
// text (blanks around it aside) is not a number.
bool tryParseNumber(std::string_view text, std::string_view decimalSeparator, double& value);

// The user locale's decimal mark, "." when it cannot be read.
std::string localeDecimalSeparator();

// The marks a number kept as text in a table (a dose column) may carry as
// its decimal mark: "." and the user locale's. Such numbers have no
// thousands marks, so neither mark is taken for one.
std::string decimalMarks();
// Reads a whole text as a number whose decimal mark is any of decimalMarks();
// false when the text (blanks around it aside) is not one number.
bool tryParseEitherMark(std::string_view text, double& value);

// The marks a number the user types into a box may carry as its decimal mark:
// ".", "," and the user locale's, whatever that locale is. A comma typed in a
// "." locale is a decimal mark too (the keypad of many keyboards gives one),
// never a thousands mark: such numbers have none.
std::string typedDecimalMarks();
// Reads a whole text as a number whose decimal mark is any of
// typedDecimalMarks(); false when the text (blanks around it aside) is not
// one number, two marks included.
bool tryParseTypedNumber(std::string_view text, double& value);

} // namespace Vb
