/*
 * Collects the records through pointRecord, in point order; stores may override it.
 */
#include "TrackRecords.h"

std::vector<TrackDataPtr> TrackRecords::records() const
{
    std::vector<TrackDataPtr> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        out.push_back(pointRecord(i));
    return out;
}
