/*
 * Turns decimal degrees into the index's integer coordinates: 12.5 becomes 125000000.
 */
#include "RTreeFunctions.h"

#include "model/numbers/Vb.h"

namespace RTreeFunctions {

std::int32_t indexCoordinate(double degrees)
{
    return Vb::CLng(degrees * 10000000.0);
}

} // namespace RTreeFunctions
