#include "Vb.h"

#include "SystemServices.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Vb {

namespace {

[[noreturn]] void overflow()
{
    throw Error(OverflowError, "", "Overflow");
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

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

const long long kEpoch = daysFromCivil(1899, 12, 30);

std::string decimalMark(std::string_view given)
{
    return given.empty() ? localeDecimalSeparator() : std::string(given);
}

// Digits of |x| rounded to `digits` significant digits, and the decimal exponent
// of the first one.
void significantDigits(double x, int digits, std::string& mantissa, int& exponent)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, std::fabs(x));
    std::string text(buffer);
    auto e = text.find('e');
    exponent = std::atoi(text.c_str() + e + 1);
    mantissa.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (std::isdigit(static_cast<unsigned char>(text[i])))
            mantissa += text[i];
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
}

std::string numberText(double x, int digits, int largeExponent, std::string_view separator)
{
    if (x == 0)
        return "0";
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x < 0 ? "-Inf" : "Inf";
    std::string mantissa;
    int exponent = 0;
    significantDigits(x, digits, mantissa, exponent);
    std::string sep = decimalMark(separator);
    std::string out = x < 0 ? "-" : "";
    if (exponent >= largeExponent || exponent < -4) {
        out += mantissa[0];
        if (mantissa.size() > 1)
            out += sep + mantissa.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + e;
    }
    if (exponent < 0) {
        out += "0" + sep + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
        return out;
    }
    auto whole = static_cast<std::size_t>(exponent + 1);
    if (mantissa.size() <= whole) {
        out += mantissa + std::string(whole - mantissa.size(), '0');
    } else {
        out += mantissa.substr(0, whole) + sep + mantissa.substr(whole);
    }
    return out;
}

} // namespace

double roundHalfEven(double x)
{
    return std::nearbyint(x); // the default rounding mode rounds halves to even
}

double roundHalfAway(double x)
{
    return std::round(x);
}

std::int32_t CLng(double x)
{
    double r = roundHalfEven(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        overflow();
    return static_cast<std::int32_t>(r);
}

std::int16_t CInt(double x)
{
    double r = roundHalfEven(x);
    if (!(r >= -32768.0 && r <= 32767.0))
        overflow();
    return static_cast<std::int16_t>(r);
}

std::uint8_t CByte(double x)
{
    double r = roundHalfEven(x);
    if (!(r >= 0.0 && r <= 255.0))
        overflow();
    return static_cast<std::uint8_t>(r);
}

float CSng(double x)
{
    if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max())
        overflow();
    return static_cast<float>(x);
}

double Int(double x)
{
    return std::floor(x);
}

double Fix(double x)
{
    return std::trunc(x);
}

double DateSerial(int year, int month, int day)
{
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    long long monthIndex = static_cast<long long>(year) * 12 + (month - 1);
    long long y = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    long long m = monthIndex - y * 12 + 1;
    long long first = daysFromCivil(y, static_cast<unsigned>(m), 1);
    return static_cast<double>(first - kEpoch + (day - 1));
}

double TimeSerial(int hour, int minute, int second)
{
    long long total = static_cast<long long>(hour) * 3600 + static_cast<long long>(minute) * 60 + second;
    return static_cast<double>(total) / 86400.0;
}

DateParts splitDate(double serial)
{
    DateParts parts;
    if (!std::isfinite(serial))
        return parts;
    double days = std::trunc(serial);
    long long seconds = std::llround(std::fabs(serial - days) * 86400.0);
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

int Year(double serial) { return splitDate(serial).year; }
int Month(double serial) { return splitDate(serial).month; }
int Day(double serial) { return splitDate(serial).day; }
int Hour(double serial) { return splitDate(serial).hour; }
int Minute(double serial) { return splitDate(serial).minute; }
int Second(double serial) { return splitDate(serial).second; }

double DateValue(double serial)
{
    DateParts p = splitDate(serial);
    return DateSerial(p.year, p.month, p.day);
}

std::string CStr(double x, std::string_view decimalSeparator)
{
    return numberText(x, 15, 15, decimalSeparator);
}

std::string CStr(float x, std::string_view decimalSeparator)
{
    return numberText(static_cast<double>(x), 7, 7, decimalSeparator);
}

std::string CStr(std::int64_t x)
{
    return std::to_string(x);
}

std::string format(double x, std::string_view pattern, std::string_view decimalSeparator,
                   std::string_view groupSeparator)
{
    std::string sep = decimalMark(decimalSeparator);
    // Where the placeholders are: before and after the decimal mark.
    std::size_t point = pattern.find('.');
    std::string_view before = pattern.substr(0, point);
    std::string_view after = point == std::string_view::npos ? std::string_view{} : pattern.substr(point + 1);
    int forcedWhole = 0, decimals = 0, forcedDecimals = 0;
    bool grouping = false, percent = pattern.find('%') != std::string_view::npos;
    bool seenDigit = false;
    for (char c : before) {
        if (c == '0')
            ++forcedWhole;
        if (c == '0' || c == '#')
            seenDigit = true;
        if (c == ',' && seenDigit)
            grouping = true;
    }
    for (char c : after) {
        if (c == '0' || c == '#') {
            ++decimals;
            if (c == '0')
                forcedDecimals = decimals;
        }
    }
    if (percent)
        x *= 100;

    // Take the value to 15 significant digits, then round in decimal.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(x));
    double decimalValue = std::strtod(buffer, nullptr);
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 3, decimalValue);
    std::string digits(buffer);
    // Round half away from zero at `decimals` places on the decimal text.
    auto dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : digits.substr(dot + 1);
    bool roundUp = fraction.size() > static_cast<std::size_t>(decimals) && fraction[static_cast<std::size_t>(decimals)] >= '5';
    fraction = fraction.substr(0, static_cast<std::size_t>(decimals));
    if (roundUp) {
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
        if (i < 0)
            all.insert(all.begin(), '1');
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
            if (count && count % 3 == 0)
                grouped.insert(0, groupSeparator);
            grouped.insert(grouped.begin(), *it);
            ++count;
        }
        whole = grouped;
    }
    bool isZero = whole.find_first_not_of("0") == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    std::string number = whole;
    if (point != std::string_view::npos)
        number += sep + fraction;

    // Lay the number into the pattern: literal characters before the first and
    // after the last placeholder stay where they are.
    std::size_t firstPlace = pattern.find_first_of("0#.");
    std::size_t lastPlace = pattern.find_last_of("0#.");
    std::string out;
    if (x < 0 && !isZero)
        out += "-";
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

double Val(std::string_view text)
{
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    skipBlanks();
    if (i + 1 < text.size() && text[i] == '&') {
        char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
        if (base) {
            i += 2;
            // Beyond 15 hex or 21 octal digits the value leaves a signed 64-bit
            // whole number; leading zeros add nothing.
            const int maxDigits = base == 16 ? 15 : 21;
            int digits = 0;
            long long value = 0;
            while (i < text.size()) {
                int digit = std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
                          : (base == 16 && std::isxdigit(static_cast<unsigned char>(text[i])))
                              ? std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 10
                              : -1;
                if (digit < 0 || digit >= base)
                    break;
                if ((value != 0 || digit != 0) && ++digits > maxDigits)
                    overflow();
                value = value * base + digit;
                ++i;
            }
            return static_cast<double>(value);
        }
    }
    // Val ignores blanks inside the number too.
    std::string number;
    bool seenPoint = false, seenExponent = false, seenDigit = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        number += text[i++];
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t')
            continue;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number += c;
            seenDigit = true;
        } else if (c == '.' && !seenPoint && !seenExponent) {
            number += c;
            seenPoint = true;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && seenDigit && !seenExponent) {
            std::size_t j = i + 1;
            std::string exponent = "e";
            if (j < text.size() && (text[j] == '-' || text[j] == '+'))
                exponent += text[j++];
            if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
                number += exponent;
                seenExponent = true;
                i = j - 1;
            } else {
                break;
            }
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0;
    return std::strtod(number.c_str(), nullptr);
}

bool tryParseNumber(std::string_view text, std::string_view decimalSeparator, double& value)
{
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return false;
    std::string body(text.substr(begin, end - begin + 1));
    std::string sep = decimalSeparator.empty() ? "." : std::string(decimalSeparator);
    if (sep != ".") {
        if (body.find('.') != std::string::npos)
            return false;
        auto at = body.find(sep);
        if (at != std::string::npos)
            body.replace(at, sep.size(), ".");
    }
    std::size_t i = 0;
    if (i < body.size() && (body[i] == '-' || body[i] == '+'))
        ++i;
    bool digits = false;
    for (; i < body.size() && (std::isdigit(static_cast<unsigned char>(body[i])) || body[i] == '.'); ++i)
        digits |= body[i] != '.';
    if (!digits)
        return false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '-' || body[i] == '+'))
            ++i;
        bool exponentDigits = false;
        for (; i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])); ++i)
            exponentDigits = true;
        if (!exponentDigits)
            return false;
    }
    if (i != body.size() || std::count(body.begin(), body.end(), '.') > 1)
        return false;
    value = std::strtod(body.c_str(), nullptr);
    return std::isfinite(value);
}

std::string localeDecimalSeparator()
{
    std::string sep = systemServices().decimalSeparator();
    return sep.empty() ? "." : sep;
}

} // namespace Vb

// ---- Short date text (added for the point records and the summaries) ----
namespace Vb {

namespace {
std::string g_shortDatePattern = "dd/MM/yyyy";
} // namespace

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
    char buffer[16];
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            std::size_t end = pattern.find('\'', i + 1);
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
            int value = c == 'd' ? p.day : p.month;
            std::snprintf(buffer, sizeof buffer, run >= 2 ? "%02d" : "%d", value);
            out += buffer;
        } else if (c == 'y') {
            if (run <= 2)
                std::snprintf(buffer, sizeof buffer, "%02d", ((p.year % 100) + 100) % 100);
            else
                std::snprintf(buffer, sizeof buffer, "%04d", p.year);
            out += buffer;
        } else {
            out += std::string(run, c);
        }
        i += run;
    }
    return out;
}

} // namespace Vb
