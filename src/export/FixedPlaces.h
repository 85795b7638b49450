#pragma once

// Numbers of a fixed count of decimals written straight into a character
// buffer, for the table rows of an export: the text Vb::format gives for a
// pattern of one forced whole digit and `decimals` forced decimals ("0.000",
// "#0.00") with "." as the mark, without a string per value. Where format
// takes its long way (no number, below 1e-8, too many whole digits, a half
// that the digits alone do not settle) it writes nothing and the caller
// formats the value itself.

#include "model/numbers/DecimalText.h"

#include <cstddef>

namespace fixedPlaces {

// The most decimals write takes, and the room its text needs.
constexpr int MaxDecimals = 6;
constexpr std::size_t MaxLength = decimalText::PlainPlacesRoom;

// Writes x with `decimals` places (1 to MaxDecimals) at out, which holds
// MaxLength characters; the count written, 0 where the caller must format x
// itself.
inline std::size_t write(double x, int decimals, char* out)
{
    if (decimals < 1 || decimals > MaxDecimals)
        return 0;
    const char* end = decimalText::writeTablePlaces(out, x, {1, decimals, decimals, "."});
    return end ? static_cast<std::size_t>(end - out) : 0;
}

} // namespace fixedPlaces
