/*
 * Rounds a Double to significant digits before writing it as text.
 */
#include "TrackDataBase.h"

#include "General.h"
#include "Vb.h"

std::string TrackDataBase::shown(double x)
{
    return Vb::CStr(General::roundSignificant(x));
}
