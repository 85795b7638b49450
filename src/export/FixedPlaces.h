#pragma once

// Numbers of a fixed count of decimals written straight into a character
// buffer, for the table rows of an export: the text Vb::format gives for a
// pattern of one forced whole digit and `decimals` forced decimals ("0.000",
// "#0.00") with "." as the mark, without a string per value. It works the
// value the same way, in whole numbers: its 15 significant digits, correctly
// rounded from the exact binary value, rounded to three places beyond the
// last shown one, then half up on the first of those. An exact half at those
// three places format settles by reading the digits back as a Double; write
// settles it only where the digits are the Double's whole value. For the
// other halves, and for values beyond its range (no number, below 1e-8, too
// many whole digits), it writes nothing and the caller formats the value
// itself.

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace fixedPlaces {

// The most decimals write takes, and the room its text needs.
constexpr int MaxDecimals = 6;
constexpr std::size_t MaxLength = 24;

namespace detail {

__extension__ typedef unsigned __int128 Wide;

constexpr auto powersOfTen = [] {
    std::array<Wide, 23> p{1};
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

inline std::uint64_t power(int n)
{
    return static_cast<std::uint64_t>(powersOfTen[static_cast<std::size_t>(n)]);
}

// The 15 significant digits of a (positive, 1e-8 <= a < 2^52) as a whole
// number and the decimal exponent of the first, and whether they are a's
// whole value.
inline bool fifteenDigits(double a, std::uint64_t& digits, int& exponent, bool& exact)
{
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int biased = static_cast<int>(bits >> 52);
    const Wide m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int shift = 1075 - biased; // a = m / 2^shift, shift > 0 in the range
    const Wide one = 1;
    const Wide low = power(14), high = power(15);
    // The decimal exponent of a, from its binary one and a look at the next
    // power of ten; a value next to a power is set right by the loop.
    static constexpr auto tens = [] {
        std::array<double, 26> t{};
        for (int k = 0; k < 26; ++k) {
            double v = 1;
            for (int j = 0; j < (k < 9 ? 9 - k : k - 9); ++j)
                v = k < 9 ? v / 10 : v * 10;
            t[static_cast<std::size_t>(k)] = v; // 10^(k - 9)
        }
        return t;
    }();
    int e = ((biased - 1023) * 1233) >> 12;
    if (e >= -9 && e < 16 && a >= tens[static_cast<std::size_t>(e + 10)])
        ++e;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int s = 14 - e;
        if (s < 0 || s > 22)
            return false;
        const Wide scaled = m * powersOfTen[static_cast<std::size_t>(s)];
        const Wide remainder = scaled & ((one << shift) - 1);
        const Wide half = one << (shift - 1);
        Wide value = scaled >> shift;
        // A tie goes to even, as in the scientific text format falls back on.
        if (remainder == half)
            value += value & 1;
        else if (remainder > half)
            ++value;
        if (value >= high) {
            ++e;
            continue;
        }
        if (value < low) {
            --e;
            continue;
        }
        digits = static_cast<std::uint64_t>(value);
        exponent = e;
        exact = remainder == 0;
        return true;
    }
    return false;
}

// v divided by 10^k (0 <= k <= 15), with the divisor a constant of each
// case: a division by a power known only at run time costs more than the
// rest of a number.
template <std::size_t... K>
inline std::uint64_t divideByPower(std::uint64_t v, int k, std::index_sequence<K...>)
{
    std::uint64_t quotient = v;
    (void)((k == static_cast<int>(K) ? (quotient = v / static_cast<std::uint64_t>(powersOfTen[K]), true) : false) ||
           ...);
    return quotient;
}

template <int Decimals>
std::size_t writePlaces(double x, char* out)
{
    constexpr auto unit = static_cast<std::uint64_t>(powersOfTen[Decimals]);
    if (x == 0) {
        out[0] = '0';
        out[1] = '.';
        for (int i = 0; i < Decimals; ++i)
            out[2 + i] = '0';
        return 2 + Decimals;
    }
    const double a = std::fabs(x);
    // Whole numbers, the most common values of a table, need no digits worked out.
    constexpr auto wholeLimit = static_cast<double>(powersOfTen[12 - Decimals]);
    if (a < wholeLimit && static_cast<double>(static_cast<std::uint64_t>(a)) == a) {
        char* p = out;
        if (x < 0)
            *p++ = '-';
        p = std::to_chars(p, out + MaxLength, static_cast<std::uint64_t>(a)).ptr;
        *p++ = '.';
        for (int i = 0; i < Decimals; ++i)
            *p++ = '0';
        return static_cast<std::size_t>(p - out);
    }
    if (!(a >= 1e-8 && a < 0x1p52))
        return 0;
    std::uint64_t digits = 0;
    int exponent = 0;
    bool exact = false;
    if (!fifteenDigits(a, digits, exponent, exact))
        return 0;
    const int beyond = 14 - exponent - (Decimals + 3); // of the 15 digits, those finer than the three places
    if (beyond < 0)
        return 0;
    std::uint64_t scaled = digits;
    if (beyond > 15) {
        scaled = 0;
    } else if (beyond > 0) {
        scaled = divideByPower(digits, beyond, std::make_index_sequence<16>());
        const std::uint64_t rest = digits - scaled * power(beyond);
        const std::uint64_t half = power(beyond) / 2; // of an even power: exact
        if (rest == half) {
            if (!exact)
                return 0;
            scaled += scaled & 1;
        } else if (rest > half) {
            ++scaled;
        }
    }
    // x in units of the last place
    const std::uint64_t shown = scaled / 1000 + ((scaled / 100) % 10 >= 5 ? 1 : 0);
    const std::uint64_t whole = shown / unit;
    std::uint64_t fraction = shown % unit;
    char* p = out;
    if (x < 0 && shown != 0)
        *p++ = '-';
    p = std::to_chars(p, out + MaxLength, whole).ptr;
    *p++ = '.';
    for (int i = Decimals - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return static_cast<std::size_t>(p + Decimals - out);
}

} // namespace detail

// Writes x with `decimals` places (1 to MaxDecimals) at out, which holds
// MaxLength characters; the count written, 0 where the caller must format x
// itself.
inline std::size_t write(double x, int decimals, char* out)
{
    switch (decimals) {
    case 1: return detail::writePlaces<1>(x, out);
    case 2: return detail::writePlaces<2>(x, out);
    case 3: return detail::writePlaces<3>(x, out);
    case 4: return detail::writePlaces<4>(x, out);
    case 5: return detail::writePlaces<5>(x, out);
    case 6: return detail::writePlaces<6>(x, out);
    default: return 0;
    }
}

} // namespace fixedPlaces
