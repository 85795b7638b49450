#include "model/numbers/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace decimalText {

namespace detail {

// Below 2^-11 the part shifted out takes more than 64 bits: apart, so that
// the common case stays small enough to be inline.
bool smallSignificand(std::uint64_t m, int shift, int exponent, int digits, Significand& r)
{
    return roundedFrom<Wide>(m, shift, exponent, digits, r);
}

Significand significandThroughCharConv(double a, int digits)
{
    char text[48];
    const char* end = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific, digits - 1).ptr;
    Significand r;
    const char* c = text;
    for (; c < end && *c != 'e'; ++c)
        if (*c != '.')
            r.digits = r.digits * 10 + static_cast<std::uint64_t>(*c - '0');
    if (c < end && *++c == '+')
        ++c;
    std::from_chars(c, end, r.exponent);
    return r;
}

} // namespace detail

namespace {

char* copyMark(char* p, std::string_view mark)
{
    if (mark.size() == 1) {
        *p = mark[0];
        return p + 1;
    }
    std::memcpy(p, mark.data(), mark.size());
    return p + mark.size();
}

// count digits of at most 15: a copy of fixed size, which the room allows,
// costs less than one of the exact size.
char* copyDigits(char* p, const char* digits, int count)
{
    std::memcpy(p, digits, 16);
    return p + count;
}

} // namespace

char* writeNumber(char* p, double x, int digits, std::string_view mark)
{
    Significand r;
    if (!exactSignificand(std::fabs(x), digits, r)) {
        if (x == 0) {
            *p = '0';
            return p + 1;
        }
        if (std::isnan(x))
            return std::copy_n("NaN", 3, p);
        if (std::isinf(x))
            return x < 0 ? std::copy_n("-Inf", 4, p) : std::copy_n("Inf", 3, p);
        r = detail::significandThroughCharConv(std::fabs(x), digits);
    }
    // The digits end at the sixteenth place; the places after it are read by
    // the copies of fixed size only.
    char places[32];
    std::memset(places + 16, 0, 16);
    if (digits > 8) {
        writeSixteenDigits(r.digits, places);
    } else {
        std::memset(places, '0', 8);
        writeEightDigits(static_cast<std::uint32_t>(r.digits), places + 8);
    }
    const char* const shown = places + 16 - digits;
    int count = digits;
    while (count > 1 && shown[count - 1] == '0')
        --count;

    if (x < 0)
        *p++ = '-';
    const int e = r.exponent;
    if (e >= digits || e < -4) {
        *p++ = shown[0];
        if (count > 1) {
            p = copyMark(p, mark);
            p = copyDigits(p, shown + 1, count - 1);
        }
        *p++ = 'E';
        *p++ = e < 0 ? '-' : '+';
        const int magnitude = std::abs(e);
        if (magnitude < 10)
            *p++ = '0';
        return std::to_chars(p, p + 4, magnitude).ptr;
    }
    if (e < 0) {
        *p++ = '0';
        p = copyMark(p, mark);
        p = std::fill_n(p, -e - 1, '0');
        return copyDigits(p, shown, count);
    }
    if (count <= e + 1) {
        p = copyDigits(p, shown, count);
        return std::fill_n(p, e + 1 - count, '0');
    }
    p = copyDigits(p, shown, e + 1);
    p = copyMark(p, mark);
    return copyDigits(p, shown + e + 1, count - e - 1);
}

void appendNumber(std::string& out, double x, int digits, std::string_view mark)
{
    char text[NumberRoom + LongestNumberMark];
    if (mark.size() > LongestNumberMark) {
        // The text holds the mark once at most.
        const std::size_t start = out.size();
        out.append(text, writeNumber(text, x, digits, "."));
        const std::size_t at = out.find('.', start);
        if (at != std::string::npos)
            out.replace(at, 1, mark);
        return;
    }
    out.append(text, writeNumber(text, x, digits, mark));
}

namespace {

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

} // namespace

char* writePlainPlaces(char* out, double x, const PlainPlaces& f)
{
    if (!PlainPlaces::fitsRoom(f))
        return nullptr;
    // x rounded to the shown places, in units of the last.
    std::uint64_t shown = 0;
    if (x != 0) {
        const double magnitude = std::fabs(x);
        Significand r;
        if (!exactSignificand(magnitude, 15, r))
            return nullptr;
        const int places = f.decimals + 3;
        const int beyond = 14 - r.exponent - places; // digits of the 15 finer than the three places
        std::uint64_t scaled = r.digits;
        if (beyond < 0) {
            // The 15 digits stop one place short of the three: the long way
            // writes the Double nearest them at the three places, which gives
            // them back with a zero after while Doubles lie that close (a
            // longitude beyond 100 at ten decimals).
            if (beyond < -1 || !(magnitude < finestExactAtPlaces(places)))
                return nullptr;
            scaled = r.digits * 10;
        } else if (beyond > 15) {
            scaled = 0; // every digit lies beyond the places; less than a half of the last one
        } else if (beyond > 0) {
            std::uint64_t rest = 0;
            scaled = divideByPowerOfTen(r.digits, beyond, rest);
            const std::uint64_t unit = powerOfTen(beyond);
            if (rest * 2 == unit) {
                // Exactly a half beyond the three places: the long way rounds
                // the Double nearest the 15 digits there, which lies on one
                // side of the half or, rarely, on it (then to even).
                int side = 0;
                if (!sideOfNearestDouble(r.digits, 14 - r.exponent, side))
                    return nullptr;
                if (side > 0 || (side == 0 && (scaled & 1)))
                    ++scaled;
            }
            scaled += static_cast<std::uint64_t>(rest * 2 > unit); // as good as random: no branch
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

} // namespace decimalText
