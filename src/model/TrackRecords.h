#pragma once

// The records of a track's points, wherever a reader put them: one record
// object per point (RecordList) or the console columns of a work record
// (ConsoleColumns). The track reads and changes its points through this one
// store, so that a member of the track means the same whatever the source,
// and a change the track makes reaches every point.

#include "Cell.h"
#include "TrackData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TrackDataRPT;
struct ConsoleRow;

class TrackRecords {
public:
    virtual ~TrackRecords() = default;

    // Where look-ups along runs of equal values left off, for a store that
    // keeps such runs; a thread that reads beside others keeps its own.
    struct Hints {
        std::size_t width = 0, specified = 0, alarms = 0, ids = 0;
    };

    virtual std::size_t size() const = 0;
    virtual void reserve(std::size_t n) = 0;
    // The same records in storage of their exact size, leaving this store
    // empty with its room kept.
    virtual std::unique_ptr<TrackRecords> takeFitted() = 0;
    // The dose channels the records hold.
    virtual int channels() const = 0;

    // Point i's record as it stands, to read: the record itself where one is
    // held, one made from the columns otherwise. Changes go through the
    // members below, which reach the point wherever it is kept.
    virtual TrackDataPtr pointRecord(std::size_t i) const = 0;
    // Every point's, in order.
    virtual std::vector<TrackDataPtr> records() const;
    // Point i's console record: the one held, or made into made; nullptr
    // when the point holds another kind of record.
    virtual TrackDataRPT* consoleRecord(std::size_t i, TrackDataRPT& made) const = 0;

    // What the drawing, the hit test and the exports read of point i.
    virtual float rate(std::size_t i) const = 0;
    // The store's own hints for the window's thread, the caller's on others.
    virtual float width(std::size_t i) const = 0;
    virtual float width(std::size_t i, Hints& hints) const = 0;
    virtual long color(std::size_t i) const = 0;
    virtual Cell cell(std::size_t i, int col) const = 0;
    // The values point i's console cells are made from; false, with out as it
    // was, when the point holds no console record.
    virtual bool consoleRow(std::size_t i, ConsoleRow& out) const = 0;

    // Every point's working width, or alarm bits, at once.
    virtual void setWidth(float w) = 0;
    virtual void clearAlarms() = 0;
};
