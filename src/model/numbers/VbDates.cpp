/*
 * Turns calendar dates and times into day serials, splits serials back into parts and writes them
 * as text. Both directions count days from 1970-01-01, and kEpoch shifts that count to the
 * serials' own day zero. splitDate does the work for the single-part functions, DateValue and
 * shortDate, so they round the time of day alike. The short-date pattern is the one changeable
 * state: shortDate uses whatever setShortDatePattern stored last.
 */
#include "model/numbers/Vb.h"

#include <charconv>
#include <cmath>

namespace Vb {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    // Rounds down for negative years as well, which keeps yoe within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 1 March, which is 0; 1 January is 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same 400-year blocks of 146097 days and years starting in
// March; the last line moves January and February back into the following year.
void civilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

// Negative (-25569), as the day lies before 1970; subtracting it turns a 1970 count into a serial,
// adding it does the reverse.
const long long kEpoch = daysFromCivil(1899, 12, 30);

std::string g_shortDatePattern = "dd/MM/yyyy";

} // namespace

double DateSerial(int year, int month, int day)
{
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    long long monthIndex = static_cast<long long>(year) * 12 + (month - 1);
    // Division rounding down, so m stays within 1 to 12. Month 0 of 1900 gives index 22799, hence
    // year 1899 and month 12.
    long long y = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    long long m = monthIndex - y * 12 + 1;
    long long first = daysFromCivil(y, static_cast<unsigned>(m), 1);
    // The day is added as an offset to the first of the month, which is what lets day 0 or day 32
    // roll over.
    return static_cast<double>(first - kEpoch + (day - 1));
}

double TimeSerial(int hour, int minute, int second)
{
    // Nothing is wrapped at 24 hours: 25 hours give a serial above 1.
    long long total = static_cast<long long>(hour) * 3600 + static_cast<long long>(minute) * 60 + second;
    return static_cast<double>(total) / 86400.0;
}

DateParts splitDate(double serial)
{
    DateParts parts;
    // Infinity and NaN give the default parts, 1899-12-30 at midnight.
    if (!std::isfinite(serial))
        return parts;
    double days = std::trunc(serial);
    // The fraction counts forward in time even below zero: -1.25 is day -1 at 06:00.
    long long seconds = std::llround(std::fabs(serial - days) * 86400.0);
    // Rounding to whole seconds can fill the day: 1.999999 gives 86400 seconds and becomes day 2
    // at 00:00:00. Without this step the hour would be 24.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += serial < 0 ? -1 : 1;
    }
    civilFromDays(static_cast<long long>(days) + kEpoch, parts.year, parts.month, parts.day);
    parts.hour = static_cast<int>(seconds / 3600);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.second = static_cast<int>(seconds % 60);
    return parts;
}

int Year(double serial)
{
    return splitDate(serial).year;
}
int Month(double serial)
{
    return splitDate(serial).month;
}
int Day(double serial)
{
    return splitDate(serial).day;
}
int Hour(double serial)
{
    return splitDate(serial).hour;
}
int Minute(double serial)
{
    return splitDate(serial).minute;
}
int Second(double serial)
{
    return splitDate(serial).second;
}

double DateValue(double serial)
{
    // A time that rounds up to midnight counts for the next day, so 1.999999 gives 2.
    DateParts p = splitDate(serial);
    return DateSerial(p.year, p.month, p.day);
}
void setShortDatePattern(const std::string& pattern)
{
    g_shortDatePattern = pattern;
}

const std::string& shortDatePattern()
{
    return g_shortDatePattern;
}

std::string shortDate(double serial)
{
    const DateParts p = splitDate(serial);
    const std::string& pattern = g_shortDatePattern;
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            std::size_t end = pattern.find('\'', i + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            if (end == std::string::npos)
                end = pattern.size();
            out += pattern.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (c == 'd' || c == 'M') {
            appendPadded(out, c == 'd' ? p.day : p.month, run >= 2 ? 2 : 1);
        } else if (c == 'y') {
            // The second remainder keeps the two digits positive for years below zero: -1 gives
            // 99.
            if (run <= 2)
                appendPadded(out, ((p.year % 100) + 100) % 100, 2);
            else
                appendPadded(out, p.year, 4);
        } else {
            out += std::string(run, c);
        }
        i += run;
    }
    return out;
}

void appendPadded(std::string& out, int value, int width)
{
    char digits[16];
    // Widened before the sign is changed, since the smallest int has no positive counterpart in
    // int.
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    // The sign counts towards the width: -5 at width 3 is "-05". A longer number is never cut.
    const int length = static_cast<int>(end - digits) + (value < 0 ? 1 : 0);
    if (value < 0)
        out += '-';
    if (length < width)
        out.append(static_cast<std::size_t>(width - length), '0');
    out.append(digits, static_cast<std::size_t>(end - digits));
}

std::string timeText(int hour, int minute, int second)
{
    std::string out;
    appendPadded(out, hour, 2);
    out += ':';
    appendPadded(out, minute, 2);
    out += ':';
    appendPadded(out, second, 2);
    return out;
}
} // namespace Vb
