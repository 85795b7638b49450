#pragma once

#include "model/display/Cell.h"

#include <memory>
#include <string>

// The record of one track point.
class TrackData {
public:
    virtual ~TrackData() = default;

    // Applied rate at the point; the point counts as applied when above 0.
    virtual float caudal() const = 0;
    virtual void setCaudal(float value) = 0;
    // Working width at the point, metres.
    virtual float trocha() const = 0;
    virtual void setTrocha(float value) = 0;
    // Colour (red + 256 green + 65536 blue) of the swath that starts at this point.
    virtual long color() const = 0;
    // The point's description for the info tool.
    virtual std::string resumen() const = 0;
    virtual int getColumnCount() const = 0;
    virtual std::string getColumnNname(int index) const = 0;
    // 0 whole number, 1 number with decimals, 2 text, 3 date.
    virtual long getColumnNtype(int index) const = 0;
    virtual Cell getCell(int col) const = 0;
};

using TrackDataPtr = std::shared_ptr<TrackData>;
// A record handed out to be read: a track's records change only through the
// track's own members.
using ConstTrackDataPtr = std::shared_ptr<const TrackData>;
