/*
 * Zeroes alarm bits point by point; null or other records are skipped.
 */
#include "TrackOps.h"

#include "TrackDataRPT.h"

void TrackOps::clearAlarms()
{
    for (long i = 0; i < pointCount(); ++i)
        if (auto record = std::dynamic_pointer_cast<TrackDataRPT>(pointInfo(i)))
            record->Alarmas = 0;
}
