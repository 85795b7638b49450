/*
 * Rounds Doubles and narrows them to smaller types. The whole-number conversions round first and
 * test the range afterwards, so CInt(32767.4) gives 32767 while CInt(32767.5) rounds to 32768 and
 * throws through overflow.
 */
#include "model/numbers/Vb.h"

#include <cmath>
#include <limits>

namespace Vb {

namespace {

[[noreturn]] void overflow()
{
    throw Error(OverflowError, "", "Overflow");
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
    // Written as a negated range test because NaN fails both comparisons and so overflows too,
    // before the cast.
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
    // Infinity and NaN pass through unchanged.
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
} // namespace Vb
