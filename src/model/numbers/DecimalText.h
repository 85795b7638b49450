#pragma once

// The one way the program turns a Double into decimal digits: its significant
// digits correctly rounded from the exact binary value, worked in whole
// numbers, and one writer of digits. Vb's conversions (CStr, format) and the
// exports' writers of millions of values are faces of it, so that a number
// has the same characters wherever it is written.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace decimalText {

__extension__ typedef unsigned __int128 Wide;

// 10^0 to 10^19, every power of ten a 64-bit whole number holds.
inline constexpr auto powersOfTen = [] {
    std::array<std::uint64_t, 20> p{1};
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

inline std::uint64_t powerOfTen(int n)
{
    return powersOfTen[static_cast<std::size_t>(n)];
}

// The first `digits` (1 to 15) significant digits of a positive number as a
// whole number, and the decimal exponent of the first: what printf's "%.*e"
// writes, an exact half rounded to even.
struct Significand {
    std::uint64_t digits = 0;
    int exponent = 0;
};

namespace detail {

// The digits of m / 2^shift at the exponent e or the one above it, the part
// shifted out held in a Remainder: the rounding of the product to the units.
template <typename Remainder>
inline bool roundedFrom(std::uint64_t m, int shift, int e, int digits, Significand& r)
{
    const Remainder one = 1, mask = (one << shift) - 1, half = one << (shift - 1);
    for (int attempt = 0; attempt < 2; ++attempt, ++e) {
        const int s = digits - 1 - e; // the power of ten that brings the last digit to the units
        if (s < 0 || s > 22)
            return false;
        Wide scaled = static_cast<Wide>(m) * powerOfTen(s > 19 ? 19 : s);
        if (s > 19)
            scaled *= powerOfTen(s - 19);
        const Remainder remainder = static_cast<Remainder>(scaled) & mask;
        auto value = static_cast<std::uint64_t>(scaled >> shift);
        // Without a branch: which way the part shifted out goes is as good as
        // random from one value to the next.
        value += static_cast<std::uint64_t>(remainder > half) | (static_cast<std::uint64_t>(remainder == half) & value);
        if (value < powerOfTen(digits)) {
            r = {value, e};
            return true;
        }
        // The first digit stands one place higher, or the rounding carried into it.
    }
    return false;
}

bool smallSignificand(std::uint64_t m, int shift, int exponent, int digits, Significand& r);
Significand significandThroughCharConv(double a, int digits);

} // namespace detail

// The significand of a, 1e-8 <= a < 2^52 with its first digit no higher than
// the last wanted place allows; false outside. a is m / 2^shift exactly, and
// m * 10^s, with s the power that brings the last wanted digit to the units,
// fits in 128 bits there (s at most 22): that product shifted right, rounded,
// is the digits. From 2^-11 up the part shifted out fits in 64 bits, and s is
// at most 18: one 64-by-64 product, for the values of a job.
inline bool exactSignificand(double a, int digits, Significand& r)
{
    if (!(a >= 1e-8 && a < 0x1p52))
        return false;
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int biased = static_cast<int>(bits >> 52); // a is positive and normal here
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int shift = 1075 - biased;
    // floor(log10(2^(biased - 1023))) for every binary exponent of a Double:
    // the exponent of the first digit or the one below it.
    const int e = ((biased - 1023) * 78913) >> 18;
    if (shift > 63)
        return detail::smallSignificand(m, shift, e, digits, r);
    return detail::roundedFrom<std::uint64_t>(m, shift, e, digits, r);
}

// The significand of any positive finite a (of zero, 0 at exponent 0).
inline Significand significand(double a, int digits)
{
    Significand r;
    if (!exactSignificand(a, digits, r))
        r = detail::significandThroughCharConv(a, digits);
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

// The eight digits of value (below 10^8), zeros before it as needed: two
// halves whose digits are split side by side in the lanes of one 64-bit word.
inline void writeEightDigits(std::uint32_t value, char* out)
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
inline void writeSixteenDigits(std::uint64_t value, char* out)
{
    const std::uint64_t high = value / 100000000;
    writeEightDigits(static_cast<std::uint32_t>(high), out);
    writeEightDigits(static_cast<std::uint32_t>(value - high * 100000000), out + 8);
}

// value, of at most `count` digits, as exactly `count` digits (zeros before
// it as needed): eight at a time, then two at a time.
inline void writeDigits(std::uint64_t value, int count, char* out)
{
    while (count >= 8) {
        const std::uint64_t high = value / 100000000;
        writeEightDigits(static_cast<std::uint32_t>(value - high * 100000000), out + count - 8);
        value = high;
        count -= 8;
    }
    auto rest = static_cast<std::uint32_t>(value);
    for (; count >= 2; count -= 2) {
        std::memcpy(out + count - 2, &digitPairs[static_cast<std::size_t>(rest % 100) * 2], 2);
        rest /= 100;
    }
    if (count == 1)
        out[0] = static_cast<char>('0' + rest);
}

// The number of decimal digits of value, 1 for 0.
inline int digitCount(std::uint64_t value)
{
    const int bits = static_cast<int>(std::bit_width(value | 1));
    const int estimate = (bits * 1233) >> 12; // digits of 2^bits - 1, or one more
    return estimate + ((value | 1) >= powerOfTen(estimate) ? 1 : 0);
}

// v / 10^k (k below 20), and the remainder, by a constant divisor for each k:
// a division by a power of ten known only at run time costs more than all the
// rest of a value's text.
template <std::size_t... K>
std::uint64_t divideByPowerOfTen(std::uint64_t v, int k, std::uint64_t& remainder, std::index_sequence<K...>)
{
    std::uint64_t quotient = 0;
    (void)((k == static_cast<int>(K) ? (quotient = v / std::integral_constant<std::uint64_t, powersOfTen[K]>::value,
                                        remainder = v - quotient * powersOfTen[K], true)
                                     : false) ||
           ...);
    return quotient;
}

inline std::uint64_t divideByPowerOfTen(std::uint64_t v, int k, std::uint64_t& remainder)
{
    return divideByPowerOfTen(v, k, remainder, std::make_index_sequence<powersOfTen.size()>());
}

// ---- The text of the conversion to String ----

// The room writeNumber needs besides the mark, which a text holds once at
// most: more than the longest text, for copies of fixed size.
constexpr std::size_t NumberRoom = 40;
// The marks writeNumber takes; appendNumber takes any.
constexpr std::size_t LongestNumberMark = 16;

// x with up to `digits` (7 or 15) significant digits, trailing zeros dropped,
// in exponent form from 10^digits up and below 10^-4; "NaN", "Inf", "-Inf"
// beyond numbers. Written at p, which has room for NumberRoom characters and
// the mark (of at most LongestNumberMark); answers the end of the text.
char* writeNumber(char* p, double x, int digits, std::string_view mark);
// The same appended to out, with a mark of any length.
void appendNumber(std::string& out, double x, int digits, std::string_view mark);

// ---- The text of a pattern of plain places ----

// A pattern of plain places: forcedWhole "0" before the mark, then decimals
// places of which the first forcedDecimals are "0"; mark empty when the
// pattern has no decimal mark.
struct PlainPlaces {
    int forcedWhole = 0, decimals = 0, forcedDecimals = 0;
    std::string_view mark;

    // Whether the text of f keeps to PlainPlacesRoom.
    static bool fitsRoom(const PlainPlaces& f)
    {
        return f.decimals <= 15 && f.forcedWhole <= 32 && f.mark.size() <= 16;
    }
};

// The room writePlainPlaces uses: a sign, 32 forced zeros, 16 places for the
// whole digits and 16 for the decimals (it copies each in one piece of that
// size) and a mark of 16 characters.
constexpr std::size_t PlainPlacesRoom = 1 + 32 + 16 + 16 + 16;

// What Vb::format gives for a pattern of plain places, worked in whole
// numbers: the 15 significant digits, rounded to three places beyond the last
// shown one, then rounded half up on the first of those three. Written at out
// (room for PlainPlacesRoom characters), answering the end; nullptr, with
// nothing written, where format takes its long way (an exact half at the
// three places that the digits alone do not settle, places finer than the
// 15th digit but for the one case it knows, values beyond the exact
// significand): the caller formats those itself.
char* writePlainPlaces(char* out, double x, const PlainPlaces& f);

// A whole number, not zero, below 10^15 at the places of f: its digits are its
// own 15 and every place after them a zero. nullptr where writePlainPlaces
// declines the pattern.
[[gnu::always_inline]] inline char* writeWholePlaces(char* out, bool negative, std::uint64_t whole,
                                                     const PlainPlaces& f)
{
    if (!PlainPlaces::fitsRoom(f))
        return nullptr;
    char* p = out;
    if (negative)
        *p++ = '-';
    const int count = digitCount(whole);
    for (int i = count; i < f.forcedWhole; ++i)
        *p++ = '0';
    writeDigits(whole, count, p);
    p += count;
    for (char c : f.mark)
        *p++ = c;
    for (int i = 0; i < f.forcedDecimals; ++i)
        *p++ = '0';
    return p;
}

// writePlainPlaces with a short way for whole numbers, the most common values
// of a table's columns (a coordinate is hardly ever one, and skips the test).
inline char* writeTablePlaces(char* out, double x, const PlainPlaces& f)
{
    const double magnitude = x < 0 ? -x : x;
    if (x != 0 && magnitude < 1e15 && magnitude == static_cast<double>(static_cast<std::int64_t>(magnitude)))
        return writeWholePlaces(out, x < 0, static_cast<std::uint64_t>(magnitude), f);
    return writePlainPlaces(out, x, f);
}

} // namespace decimalText
