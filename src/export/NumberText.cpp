#include "NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace numberText {

namespace {

__extension__ typedef unsigned __int128 Wide;

// 10^0 to 10^19.
constexpr std::uint64_t tens[] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u,
                                  1000000000u, 10000000000u, 100000000000u, 1000000000000u, 10000000000000u,
                                  100000000000000u, 1000000000000000u, 10000000000000000u, 100000000000000000u,
                                  1000000000000000000u, 10000000000000000000u};

// A positive x rounded to `digits` significant digits: the digits as a whole
// number and the power of ten of the first.
struct Rounded {
    std::uint64_t digits = 0;
    int exponent = 0;
};

// scaled / 2^shift, 0 < shift < 128, rounded to the nearest whole number,
// which is below 2^64 here; false when the part shifted out is exactly a half.
// Values from 2^-11 up need no more than 64-bit steps.
bool roundShifted(Wide scaled, int shift, std::uint64_t& value)
{
    if (shift < 64) {
        const auto low = static_cast<std::uint64_t>(scaled), high = static_cast<std::uint64_t>(scaled >> 64);
        const std::uint64_t half = std::uint64_t(1) << (shift - 1), dropped = low & ((half << 1) - 1);
        value = (high << (64 - shift)) | (low >> shift);
        value += dropped > half ? 1 : 0;
        return dropped != half;
    }
    const Wide half = Wide(1) << (shift - 1), dropped = scaled & ((half << 1) - 1);
    value = static_cast<std::uint64_t>(scaled >> shift) + (dropped > half ? 1 : 0);
    return dropped != half;
}

// What to_chars gives in scientific form, worked in whole numbers: x is
// m * 2^-shift exactly, and m * 10^s, with s the power that brings the last
// wanted digit to the units, is exact in 128 bits for 1e-8 <= x < 2^52 and
// s <= 22. The exponent of the first digit is the estimate from the binary
// exponent or the one above it. False outside that range and when x lies
// exactly halfway between two roundings: to_chars settles those.
bool roundExactly(double x, int digits, Rounded& r)
{
    if (!(x >= 1e-8 && x < 0x1p52))
        return false;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>(bits >> 52);
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int shift = 1075 - biased;
    // floor((biased - 1023) * log10(2)) for every binary exponent of a Double
    const int estimate = ((biased - 1023) * 78913) >> 18;
    for (int exponent = estimate; exponent <= estimate + 1; ++exponent) {
        const int s = digits - 1 - exponent;
        if (s < 0 || s > 22)
            return false;
        const Wide scaled = s > 19 ? Wide(m) * tens[19] * tens[s - 19] : Wide(m) * tens[s];
        std::uint64_t value = 0;
        if (!roundShifted(scaled, shift, value))
            return false;
        if (value >= tens[digits])
            continue; // the first digit stands one place higher
        if (value < tens[digits - 1])
            return false;
        r.digits = value;
        r.exponent = exponent;
        return true;
    }
    return false;
}

Rounded roundThroughCharConv(double x, int digits)
{
    char text[48];
    const char* end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, digits - 1).ptr;
    Rounded r;
    const char* c = text;
    for (; c < end && *c != 'e'; ++c)
        if (*c != '.')
            r.digits = r.digits * 10 + static_cast<std::uint64_t>(*c - '0');
    if (c < end && *++c == '+')
        ++c;
    std::from_chars(c, end, r.exponent);
    return r;
}

constexpr auto digitPairs = [] {
    std::array<char, 200> p{};
    for (std::size_t i = 0; i < 100; ++i) {
        p[2 * i] = static_cast<char>('0' + i / 10);
        p[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return p;
}();

// The eight digits of value, below 10^8, leading zeros included, in 32-bit
// steps, which cost a fraction of 64-bit ones.
inline void writeEightDigits(char* p, std::uint32_t value)
{
    const std::uint32_t high = value / 10000, low = value % 10000;
    std::memcpy(p, &digitPairs[high / 100 * 2], 2);
    std::memcpy(p + 2, &digitPairs[high % 100 * 2], 2);
    std::memcpy(p + 4, &digitPairs[low / 100 * 2], 2);
    std::memcpy(p + 6, &digitPairs[low % 100 * 2], 2);
}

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

// Up to `digits` significant digits, trailing zeros dropped; exponent form
// from the power 10^digits up and below 10^-4.
char* writeNumber(char* p, double x, int digits, std::string_view mark)
{
    Rounded r;
    if (!roundExactly(std::fabs(x), digits, r)) {
        if (x == 0) {
            *p = '0';
            return p + 1;
        }
        if (std::isnan(x))
            return std::copy_n("NaN", 3, p);
        if (std::isinf(x))
            return x < 0 ? std::copy_n("-Inf", 4, p) : std::copy_n("Inf", 3, p);
        r = roundThroughCharConv(std::fabs(x), digits);
    }
    // The digits end at the sixteenth place; the places after it are read by
    // the copies of fixed size only.
    char places[32];
    std::memset(places + 16, 0, 16);
    if (r.digits >= 100000000)
        writeEightDigits(places, static_cast<std::uint32_t>(r.digits / 100000000));
    else
        std::memcpy(places, "00000000", 8);
    writeEightDigits(places + 8, static_cast<std::uint32_t>(r.digits % 100000000));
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
    char text[Room + 16];
    if (mark.size() > 16) {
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

} // namespace

char* write(char* p, double x, std::string_view decimalMark)
{
    return writeNumber(p, x, 15, decimalMark);
}

char* write(char* p, float x, std::string_view decimalMark)
{
    return writeNumber(p, static_cast<double>(x), 7, decimalMark);
}

void append(std::string& out, double x, std::string_view decimalMark)
{
    appendNumber(out, x, 15, decimalMark);
}

void append(std::string& out, float x, std::string_view decimalMark)
{
    appendNumber(out, static_cast<double>(x), 7, decimalMark);
}

} // namespace numberText
