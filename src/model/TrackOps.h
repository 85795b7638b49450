#pragma once

#include "TrackData.h"

// What a file group needs of its tracks beyond Gph: the area worked with too
// large a dose error, and the point records for wiping alarm bits. The track
// graphic implements it; a group passes over every graphic that does not.
class TrackOps {
public:
    virtual ~TrackOps() = default;

    // Hectares of the swaths whose dose error exceeds errormin percent.
    virtual float getHectareasError(float errormin) = 0;
    // Number of points (not segments) of the track.
    virtual long pointCount() = 0;
    // The record of point i, 0 <= i < pointCount().
    virtual TrackDataPtr pointInfo(long i) = 0;
};
