#include "Vb.h"

#include "SystemServices.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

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

__extension__ typedef unsigned __int128 Wide;

constexpr auto powersOfTen = [] {
    std::array<std::uint64_t, 20> p{1};
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

std::uint64_t powerOfTen(int n)
{
    return powersOfTen[static_cast<std::size_t>(n)];
}

// The first `digits` significant digits of a positive finite x as a whole
// number, correctly rounded from its exact binary value, and the decimal
// exponent of the first: what to_chars writes in scientific form, computed in
// whole numbers. x is m / 2^shift exactly; below 2^52 and above 1e-8 the
// product m * 10^s that puts the last wanted digit in the units fits in 128
// bits, and that product shifted right, rounded to nearest, is the digits.
// False outside that range and when the part shifted out is exactly a half:
// the caller asks to_chars then.
bool exactSignificand(double x, int digits, std::uint64_t& significand, int& exponent)
{
    if (!(x >= 1e-8 && x < 0x1p52) || digits < 1 || digits > 15)
        return false;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>(bits >> 52); // x is positive and normal here
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int shift = 1075 - biased; // x = m / 2^shift, shift > 0
    // The decimal exponent from the binary one, off by at most one.
    int e = static_cast<int>(std::floor((biased - 1023) * 0.30102999566398120));
    const std::uint64_t low = powerOfTen(digits - 1), high = powerOfTen(digits);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int s = digits - 1 - e;
        if (s < 0 || s > 22)
            return false;
        Wide scaled = m;
        for (int rest = s; rest > 0; rest -= 19)
            scaled *= powerOfTen(std::min(rest, 19));
        const Wide one = 1;
        const Wide remainder = scaled & ((one << shift) - 1);
        const Wide half = one << (shift - 1);
        Wide value = scaled >> shift;
        if (remainder == half)
            return false;
        if (remainder > half)
            ++value;
        if (value >= high) {
            ++e;
            continue;
        }
        if (value < low) {
            --e;
            continue;
        }
        significand = static_cast<std::uint64_t>(value);
        exponent = e;
        return true;
    }
    return false;
}

// exactSignificand at 15 digits, with the common case (a Double from 2^-11
// up, whose digits take one 64-by-64 product) where the writers of millions
// of values can have it inline. Its estimate of the exponent, in whole
// numbers, is off by at most one as well.
inline bool fifteenDigits(double x, std::uint64_t& significand, int& exponent)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>(bits >> 52);
    const int shift = 1075 - biased;
    if (!(x >= 1e-8) || shift < 1 || shift > 63)
        return exactSignificand(x, 15, significand, exponent);
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const std::uint64_t mask = (std::uint64_t(1) << shift) - 1, half = std::uint64_t(1) << (shift - 1);
    int e = ((biased - 1023) * 1233) >> 12;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int s = 14 - e;
        if (s < 0 || s > 19)
            return exactSignificand(x, 15, significand, exponent);
        const Wide scaled = static_cast<Wide>(m) * powerOfTen(s);
        const std::uint64_t remainder = static_cast<std::uint64_t>(scaled) & mask;
        if (remainder == half)
            return false;
        const std::uint64_t value = static_cast<std::uint64_t>(scaled >> shift) + (remainder > half ? 1 : 0);
        if (value >= powersOfTen[15]) {
            ++e;
            continue;
        }
        if (value < powersOfTen[14]) {
            --e;
            continue;
        }
        significand = value;
        exponent = e;
        return true;
    }
    return false;
}

constexpr auto digitPairs = [] {
    std::array<char, 200> p{};
    for (int i = 0; i < 100; ++i) {
        p[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        p[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return p;
}();

void writePair(std::uint32_t pair, char* out)
{
    std::memcpy(out, &digitPairs[static_cast<std::size_t>(pair) * 2], 2);
}

// The eight digits of value (below 10^8), zeros before it as needed: two
// halves whose digits are split side by side in the lanes of one 64-bit word.
void writeEightDigits(std::uint32_t value, char* out)
{
    const std::uint32_t upper = value / 10000, lower = value % 10000;
    // Two lanes of 32 bits, the first four digits in the low one...
    const std::uint64_t quads = upper | (static_cast<std::uint64_t>(lower) << 32);
    // ...four of 16 bits, two digits each (x * 10486 >> 20 is x / 100 below 10^4)...
    const std::uint64_t hundreds = ((quads * 10486) >> 20) & 0x0000007F0000007FULL;
    const std::uint64_t pairs = hundreds | ((quads - hundreds * 100) << 16);
    // ...and eight of 8 bits, one digit each (x * 103 >> 10 is x / 10 below 100).
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
    const std::uint64_t digits = tens | ((pairs - tens * 10) << 8);
    const std::uint64_t text = digits + 0x3030303030303030ULL;
    static_assert(std::endian::native == std::endian::little, "the first digit is the lowest byte");
    std::memcpy(out, &text, 8);
}

// The sixteen digits of value (below 10^16), zeros before it as needed.
void writeSixteenDigits(std::uint64_t value, char* out)
{
    const std::uint64_t high = value / 100000000;
    writeEightDigits(static_cast<std::uint32_t>(high), out);
    writeEightDigits(static_cast<std::uint32_t>(value - high * 100000000), out + 8);
}

// value, of at most `count` digits, as exactly `count` digits (zeros before
// it as needed): eight at a time, then two at a time.
void writeDigits(std::uint64_t value, int count, char* out)
{
    while (count >= 8) {
        const std::uint64_t high = value / 100000000;
        writeEightDigits(static_cast<std::uint32_t>(value - high * 100000000), out + count - 8);
        value = high;
        count -= 8;
    }
    auto rest = static_cast<std::uint32_t>(value);
    for (; count >= 2; count -= 2) {
        writePair(rest % 100, out + count - 2);
        rest /= 100;
    }
    if (count == 1)
        out[0] = static_cast<char>('0' + rest);
}

// The number of decimal digits of value, 1 for 0.
int digitCount(std::uint64_t value)
{
    const int bits = std::bit_width(value | 1);
    const int estimate = (bits * 1233) >> 12; // digits of 2^bits - 1, or one more
    return estimate + ((value | 1) >= powerOfTen(estimate) ? 1 : 0);
}

bool exactSignificantDigits(double x, int digits, char* mantissa, int& exponent)
{
    std::uint64_t significand = 0;
    if (!exactSignificand(x, digits, significand, exponent))
        return false;
    writeDigits(significand, digits, mantissa);
    return true;
}

// v / 10^k, and the remainder, by a constant divisor for each k: a division
// by a power of ten known only at run time costs more than all the rest of a
// value's text.
template <std::size_t... K>
std::uint64_t divideByPowerOfTen(std::uint64_t v, int k, std::uint64_t& remainder, std::index_sequence<K...>)
{
    std::uint64_t quotient = 0;
    (void)((k == static_cast<int>(K)
                ? (quotient = v / std::integral_constant<std::uint64_t, powersOfTen[K]>::value,
                   remainder = v % std::integral_constant<std::uint64_t, powersOfTen[K]>::value, true)
                : false) ||
           ...);
    return quotient;
}

std::uint64_t divideByPowerOfTen(std::uint64_t v, int k, std::uint64_t& remainder)
{
    return divideByPowerOfTen(v, k, remainder, std::make_index_sequence<powersOfTen.size()>());
}

// A pattern of plain places: forcedWhole "0" before the mark, then decimals
// places of which the first forcedDecimals are "0"; mark empty when the
// pattern has no decimal mark.
struct PlainPlaces {
    int forcedWhole = 0, decimals = 0, forcedDecimals = 0;
    std::string_view mark;
};

// The room writePlainPlaces uses: a sign, 32 forced zeros, 16 places for the
// whole digits and 16 for the decimals (it copies each in one piece of that
// size) and a mark of 16 characters.
constexpr std::size_t PlainPlacesRoom = 1 + 32 + 16 + 16 + 16;

// Below this size the spacing of Doubles is finer than the last of the three
// places beyond the shown ones, so that the Double nearest a decimal of 15
// digits, written at those places, gives the digits back unchanged.
double finestExactAtPlaces(int places)
{
    return std::ldexp(1.0, 51) / static_cast<double>(powerOfTen(places));
}

// Where the Double nearest significand / 10^places lies against that decimal:
// side -1 below it, 0 on it, 1 above it. The quotient of two exact Doubles is
// that nearest Double; the comparison is made in whole numbers. False where
// they do not fit in 128 bits.
bool sideOfNearestDouble(std::uint64_t significand, int places, int& side)
{
    if (places < 0 || places > 19 || significand >= (std::uint64_t(1) << 53))
        return false;
    const double nearest = static_cast<double>(significand) / static_cast<double>(powerOfTen(places));
    if (!(nearest >= 1e-5 && nearest < 0x1p52))
        return false;
    const auto bits = std::bit_cast<std::uint64_t>(nearest);
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int shift = 1075 - static_cast<int>(bits >> 52); // nearest = m / 2^shift, shift below 70
    const Wide scaledNearest = static_cast<Wide>(m) * powerOfTen(places);
    const Wide scaledDecimal = static_cast<Wide>(significand) << shift;
    side = scaledNearest < scaledDecimal ? -1 : scaledNearest > scaledDecimal ? 1 : 0;
    return true;
}

// What format gives for a pattern of plain places, worked in whole numbers:
// the 15 digits as above, rounded to three places beyond the last shown one,
// then rounded half up on the first of those three. Written at out (room for
// PlainPlacesRoom characters), answering the end; nullptr, with nothing
// written, where format takes the slow way (an exact half at the three
// places, places finer than the 15th digit but for the one case below,
// values outside the range of exactSignificand): the caller formats those
// itself.
char* writePlainPlaces(char* out, double x, const PlainPlaces& f)
{
    if (f.decimals > 15 || f.forcedWhole > 32 || f.mark.size() > 16)
        return nullptr;
    // x rounded to the shown places, in units of the last.
    std::uint64_t shown = 0;
    if (x != 0) {
        const double magnitude = std::fabs(x);
        std::uint64_t significand = 0;
        int exponent = 0;
        if (!fifteenDigits(magnitude, significand, exponent))
            return nullptr;
        const int places = f.decimals + 3;
        const int beyond = 14 - exponent - places; // digits of the 15 finer than the three places
        std::uint64_t scaled = significand;
        if (beyond < 0) {
            // The 15 digits stop one place short of the three: the slow way
            // writes the Double nearest them at the three places, which gives
            // them back with a zero after while Doubles lie that close (a
            // longitude beyond 100 at ten decimals).
            if (beyond < -1 || !(magnitude < finestExactAtPlaces(places)))
                return nullptr;
            scaled = significand * 10;
        } else if (beyond > 15) {
            scaled = 0; // every digit lies beyond the places; less than a half of the last one
        } else if (beyond > 0) {
            std::uint64_t rest = 0;
            scaled = divideByPowerOfTen(significand, beyond, rest);
            const std::uint64_t unit = powerOfTen(beyond);
            if (rest * 2 == unit) {
                // Exactly a half beyond the three places: the slow way rounds
                // the Double nearest the 15 digits there, which lies on one
                // side of the half or, rarely, on it (then to even).
                int side = 0;
                if (!sideOfNearestDouble(significand, 14 - exponent, side))
                    return nullptr;
                if (side > 0 || (side == 0 && (scaled & 1)))
                    ++scaled;
            } else if (rest * 2 > unit) {
                ++scaled;
            }
        }
        shown = (scaled + 500) / 1000; // half up on the first of the three
    }
    // Sixteen digits of shown (less than 10^13 + 1); the whole part is what
    // stands before the last `decimals` of them, from its first digit that
    // is not a zero.
    char digits[32];
    writeSixteenDigits(shown, digits);
    const int wholeCount = std::max(0, digitCount(shown) - f.decimals);
    const char* fraction = digits + 16 - f.decimals;
    int fractionCount = f.decimals;
    while (fractionCount > f.forcedDecimals && fraction[fractionCount - 1] == '0')
        --fractionCount;
    char* p = out;
    if (x < 0 && shown != 0)
        *p++ = '-';
    for (int i = wholeCount; i < f.forcedWhole; ++i)
        *p++ = '0';
    // Copies of a fixed size, cut to the digits that count afterwards: the
    // room of out and of digits holds them.
    std::memcpy(p, fraction - wholeCount, 16);
    p += wholeCount;
    for (char c : f.mark)
        *p++ = c;
    std::memcpy(p, fraction, 16);
    return p + fractionCount;
}

bool appendPlainPlaces(std::string& out, double x, int forcedWhole, int decimals, int forcedDecimals, bool point,
                       std::string_view decimalSeparator)
{
    const std::string localeMark = point && decimalSeparator.empty() ? localeDecimalSeparator() : std::string();
    PlainPlaces f{forcedWhole, decimals, forcedDecimals, {}};
    if (point)
        f.mark = decimalSeparator.empty() ? std::string_view(localeMark) : decimalSeparator;
    char text[PlainPlacesRoom];
    const char* end = writePlainPlaces(text, x, f);
    if (!end)
        return false;
    out.append(text, static_cast<std::size_t>(end - text));
    return true;
}

// Digits of |x| rounded to `digits` significant digits (trailing zeros
// dropped), and the decimal exponent of the first one. Returns the number of
// mantissa digits written to `mantissa`, which holds at least `digits`.
int significantDigits(double x, int digits, char* mantissa, int& exponent)
{
    int count = digits;
    if (!exactSignificantDigits(std::fabs(x), digits, mantissa, exponent)) {
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific,
                                       digits - 1)
                             .ptr;
        const char* e = std::find(buffer, end, 'e');
        const char* exponentText = e + 1;
        if (exponentText < end && *exponentText == '+')
            ++exponentText;
        std::from_chars(exponentText, end, exponent);
        count = 0;
        for (const char* c = buffer; c < e; ++c)
            if (*c >= '0' && *c <= '9')
                mantissa[count++] = *c;
    }
    while (count > 1 && mantissa[count - 1] == '0')
        --count;
    return count;
}

// The text "%.*f" gives, at `places` decimals, for the Double nearest to a
// decimal of 15 significant digits (`mantissa`, the first at 10^exponent),
// written from the digits alone. That Double lies within a tenth of a unit of
// the 15th digit from the decimal; so while the last place is no finer than
// that digit, rounding the Double there gives what rounding the decimal
// gives, unless the digits beyond the place are exactly a half. False then,
// for a finer last place, for subnormal Doubles, and when rounding carries out
// of the first digit: the caller reads the Double and writes it instead.
bool fixedFromDigits(const char* mantissa, int exponent, int places, char* out, char*& end)
{
    if (exponent <= -300 || exponent + places > 14)
        return false;
    auto digitAt = [&](int index) { return index >= 0 && index < 15 ? mantissa[index] : '0'; };
    char* p = out;
    if (exponent >= 0)
        for (int k = 0; k <= exponent; ++k)
            *p++ = digitAt(k);
    else
        *p++ = '0';
    if (places > 0) {
        *p++ = '.';
        for (int k = 1; k <= places; ++k)
            *p++ = digitAt(exponent + k);
    }
    end = p;
    const int first = exponent + places + 1; // index of the first digit beyond the last place
    if (first >= 15 || first < 0)
        return true; // nothing beyond, or only zeros down to the first digit beyond
    bool rest = false;
    for (int k = first + 1; k < 15; ++k)
        rest |= mantissa[k] != '0';
    if (mantissa[first] < '5')
        return true;
    if (mantissa[first] == '5' && !rest)
        return false;
    for (char* c = end; c != out;) {
        --c;
        if (*c == '.')
            continue;
        if (*c != '9') {
            ++*c;
            return true;
        }
        *c = '0';
    }
    return false;
}

// Where the placeholders of a pattern are: before and after the decimal mark.
struct PatternLayout {
    std::size_t point = std::string_view::npos;
    int forcedWhole = 0, decimals = 0, forcedDecimals = 0;
    bool grouping = false, percent = false, plainPlaces = false;
};

PatternLayout readPattern(std::string_view pattern)
{
    PatternLayout layout;
    layout.plainPlaces = !pattern.empty();
    bool seenDigit = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '.' && layout.point == std::string_view::npos) {
            layout.point = i;
            continue;
        }
        const bool place = c == '0' || c == '#';
        layout.plainPlaces &= place;
        layout.percent |= c == '%';
        if (layout.point == std::string_view::npos) {
            layout.forcedWhole += c == '0';
            seenDigit |= place;
            layout.grouping |= c == ',' && seenDigit;
        } else if (place) {
            ++layout.decimals;
            if (c == '0')
                layout.forcedDecimals = layout.decimals;
        }
    }
    return layout;
}

// The exports format every value of a file with one pattern: the layout of
// the last pattern is kept rather than read again each time.
PatternLayout patternLayout(std::string_view pattern)
{
    thread_local std::string lastPattern;
    thread_local PatternLayout lastLayout = readPattern({});
    if (pattern != lastPattern) {
        lastLayout = readPattern(pattern);
        lastPattern.assign(pattern);
    }
    return lastLayout;
}

std::string numberText(double x, int digits, int largeExponent, std::string_view separator)
{
    if (x == 0)
        return "0";
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x < 0 ? "-Inf" : "Inf";
    char mantissa[32];
    int exponent = 0;
    const int count = significantDigits(x, digits, mantissa, exponent);
    const std::string_view digitsText(mantissa, static_cast<std::size_t>(count));
    const std::string localeMark = separator.empty() ? localeDecimalSeparator() : std::string();
    const std::string_view sep = separator.empty() ? std::string_view(localeMark) : separator;
    std::string out;
    out.reserve(static_cast<std::size_t>(count) + 24);
    if (x < 0)
        out += '-';
    if (exponent >= largeExponent || exponent < -4) {
        out += mantissa[0];
        if (count > 1) {
            out += sep;
            out += digitsText.substr(1);
        }
        const int magnitude = std::abs(exponent);
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        if (magnitude < 10)
            out += '0';
        char e[8];
        out.append(e, std::to_chars(e, e + sizeof e, magnitude).ptr);
        return out;
    }
    if (exponent < 0) {
        out += '0';
        out += sep;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digitsText;
        return out;
    }
    const auto whole = static_cast<std::size_t>(exponent + 1);
    if (digitsText.size() <= whole) {
        out += digitsText;
        out.append(whole - digitsText.size(), '0');
    } else {
        out += digitsText.substr(0, whole);
        out += sep;
        out += digitsText.substr(whole);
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
    std::string out;
    appendFormat(out, x, pattern, decimalSeparator, groupSeparator);
    return out;
}

void appendFormat(std::string& out, double x, std::string_view pattern, std::string_view decimalSeparator,
                  std::string_view groupSeparator)
{
    const PatternLayout layout = patternLayout(pattern);
    const std::size_t point = layout.point;
    const int forcedWhole = layout.forcedWhole, decimals = layout.decimals, forcedDecimals = layout.forcedDecimals;
    const bool grouping = layout.grouping, percent = layout.percent, plainPlaces = layout.plainPlaces;
    if (plainPlaces && appendPlainPlaces(out, x, forcedWhole, decimals, forcedDecimals,
                                         point != std::string_view::npos, decimalSeparator))
        return;
    if (percent)
        x *= 100;

    // Take the value to 15 significant digits, then write it with three digits
    // beyond the last shown one: the rounding below looks at the first of them
    // only, as the text of the original conversion did.
    char scientific[32];
    char* scientificEnd = nullptr;
    auto writeScientific = [&] {
        scientificEnd = std::to_chars(scientific, scientific + sizeof scientific - 1, std::fabs(x),
                                      std::chars_format::scientific, 14)
                            .ptr;
    };
    // The widest fixed text is 309 whole digits, the mark and the decimals,
    // behind one place kept for a carry out of the first digit.
    const std::size_t fixedSize = 1 + 320 + static_cast<std::size_t>(decimals) + 3;
    char stackDigits[400];
    std::string heapDigits;
    char* digits = stackDigits;
    if (fixedSize > sizeof stackDigits) {
        heapDigits.resize(fixedSize);
        digits = heapDigits.data();
    }
    digits[0] = '0';
    char* digitsEnd = nullptr;
    char mantissa[15];
    int exponent = 0;
    const bool finite = std::isfinite(x);
    if (finite && !exactSignificantDigits(std::fabs(x), 15, mantissa, exponent)) {
        writeScientific();
        mantissa[0] = scientific[0];
        std::memcpy(mantissa + 1, scientific + 2, 14);
        const char* exponentText = scientific + 17; // past "d.dddddddddddddde"
        if (*exponentText == '+')
            ++exponentText;
        std::from_chars(exponentText, scientificEnd, exponent);
    }
    if (!finite || !fixedFromDigits(mantissa, exponent, decimals + 3, digits + 1, digitsEnd)) {
        if (!scientificEnd)
            writeScientific();
        // Beyond the range of a Double once rounded (the largest ones) this is
        // infinity, as the original conversion's reading gave.
        const double rounded = decimalValue(std::string_view(scientific, static_cast<std::size_t>(scientificEnd - scientific)));
        digitsEnd = std::to_chars(digits + 1, digits + fixedSize, rounded, std::chars_format::fixed, decimals + 3).ptr;
    }

    // Whole digits and at most `decimals` decimal digits, side by side, so
    // that a carry runs from the fraction into the whole part.
    char* dot = std::find(digits + 1, digitsEnd, '.');
    const std::size_t wholeCount = static_cast<std::size_t>(dot - digits - 1);
    std::size_t fractionCount = dot == digitsEnd ? 0 : static_cast<std::size_t>(digitsEnd - dot - 1);
    bool roundUp = false;
    if (fractionCount > static_cast<std::size_t>(decimals)) {
        roundUp = dot[1 + decimals] >= '5';
        fractionCount = static_cast<std::size_t>(decimals);
    }
    if (fractionCount)
        std::memmove(dot, dot + 1, fractionCount);
    bool carriedOut = false;
    if (roundUp) {
        std::size_t i = 1 + wholeCount + fractionCount;
        while (i > 1 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i > 1)
            ++digits[i - 1];
        else
            carriedOut = true;
    }
    if (carriedOut)
        digits[0] = '1';
    std::string_view whole(digits + (carriedOut ? 0 : 1), wholeCount + (carriedOut ? 1 : 0));
    std::string_view fraction(whole.data() + whole.size(), fractionCount);
    while (static_cast<int>(fraction.size()) > forcedDecimals && !fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    // Leading zeros of the whole part only as far as "0" places force them.
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string_view::npos ? std::string_view{} : whole.substr(firstNonZero);
    const bool isZero = whole.empty() && fraction.find_first_not_of('0') == std::string_view::npos;

    const std::size_t firstPlace = pattern.find_first_of("0#.");
    const std::size_t lastPlace = pattern.find_last_of("0#.");
    if (x < 0 && !isZero)
        out += '-';
    if (firstPlace == std::string_view::npos) {
        out += pattern;
        return;
    }
    out.reserve(out.size() + pattern.size() + whole.size() + fraction.size() + 8);
    // Literal characters before the first and after the last placeholder stay
    // where they are.
    for (std::size_t i = 0; i < firstPlace; ++i)
        if (pattern[i] != ',')
            out += pattern[i];
    const std::size_t padding =
        static_cast<int>(whole.size()) < forcedWhole ? static_cast<std::size_t>(forcedWhole) - whole.size() : 0;
    const std::size_t shown = padding + whole.size();
    for (std::size_t i = 0; i < shown; ++i) {
        if (grouping && shown > 3 && i && (shown - i) % 3 == 0)
            out += groupSeparator;
        out += i < padding ? '0' : whole[i - padding];
    }
    if (point != std::string_view::npos) {
        if (decimalSeparator.empty())
            out += localeDecimalSeparator();
        else
            out += decimalSeparator;
        out += fraction;
    }
    for (std::size_t i = lastPlace + 1; i < pattern.size(); ++i)
        out += pattern[i];
}

NumberFormat::NumberFormat(std::string_view pattern, std::string_view decimalSeparator,
                           std::string_view groupSeparator)
    : pattern_(pattern),
      decimalSeparator_(decimalSeparator.empty() ? localeDecimalSeparator() : std::string(decimalSeparator)),
      groupSeparator_(groupSeparator)
{
    const PatternLayout layout = readPattern(pattern_);
    plainPlaces_ = layout.plainPlaces;
    point_ = layout.point != std::string_view::npos;
    forcedWhole_ = layout.forcedWhole;
    decimals_ = layout.decimals;
    forcedDecimals_ = layout.forcedDecimals;
}

char* NumberFormat::write(char* out, double x) const
{
    static_assert(WriteRoom >= PlainPlacesRoom);
    if (!plainPlaces_)
        return nullptr;
    return writePlainPlaces(out, x, {forcedWhole_, decimals_, forcedDecimals_,
                                     point_ ? std::string_view(decimalSeparator_) : std::string_view()});
}

void NumberFormat::append(std::string& out, double x) const
{
    char text[WriteRoom];
    if (const char* end = write(text, x))
        out.append(text, static_cast<std::size_t>(end - text));
    else
        appendFormat(out, x, pattern_, decimalSeparator_, groupSeparator_);
}

double decimalValue(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    double value = 0;
    const std::errc ec = std::from_chars(begin, end, value, std::chars_format::general).ec;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a Double: which, by the place of the first
        // significant digit against the point, moved by the exponent.
        long long place = 0;
        bool seenPoint = false, significant = false;
        const char* p = begin;
        for (; p != end && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'); ++p) {
            if (*p == '.') {
                seenPoint = true;
            } else if (!significant && *p != '0') {
                significant = true;
                place = seenPoint ? place - 1 : 0;
            } else if (!significant && seenPoint) {
                --place;
            } else if (significant && !seenPoint) {
                ++place;
            }
        }
        long long exponent = 0;
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            const bool exponentNegative = p != end && *p == '-';
            if (p != end && (*p == '-' || *p == '+'))
                ++p;
            for (; p != end && std::isdigit(static_cast<unsigned char>(*p)); ++p)
                exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
            if (exponentNegative)
                exponent = -exponent;
        }
        value = place + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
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
    return decimalValue(number);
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
    value = decimalValue(body);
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
            appendPadded(out, c == 'd' ? p.day : p.month, run >= 2 ? 2 : 1);
        } else if (c == 'y') {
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
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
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
