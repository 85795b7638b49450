/*
 * Rounds a figure first, then converts it to text.
 */
#include "model/tracks/TrackDataBase.h"

#include "model/numbers/General.h"
#include "model/numbers/Vb.h"

std::string TrackDataBase::shown(double x)
{
    return Vb::CStr(General::roundSignificant(x));
}
