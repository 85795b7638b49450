#pragma once

// The records of a track's points as the general readers hand them over: one
// record object per point. A reader makes its records in blocks, so one
// owner holds the records of a thousand points and a point keeps a plain
// pointer beside the runs of points that share an owner.

#include "model/tracks/TrackRecords.h"

#include <cstddef>
#include <memory>
#include <vector>

class RecordList final {
public:
    // Inline, and the record moved in: a reader hands over a million records.
    void append(TrackDataPtr&& record)
    {
        const std::size_t index = records_.size();
        records_.push_back(record.get());
        if (owners_.empty() || !sameOwner(owners_.back().owner, record))
            owners_.push_back({index, std::move(record)});
    }
    // The last point takes record in place of its own.
    void replaceLast(TrackDataPtr&& record);

    std::size_t size() const { return records_.size(); }
    void reserve(std::size_t n) { records_.reserve(n); }
    std::unique_ptr<RecordList> takeFitted();
    // One reader made every record of a track, all with the same channels:
    // the first record's, one for a tracker's flow, none without records.
    int channels() const;

    // Point i's record, looked at in place; nullptr where none was given.
    const TrackData* recordAt(std::size_t i) const { return records_[i]; }
    ConstTrackDataPtr pointRecord(std::size_t i) const;
    std::vector<ConstTrackDataPtr> records() const;

    float rate(std::size_t i) const { return records_[i]->caudal(); }
    float width(std::size_t i) const { return records_[i]->trocha(); }
    long color(std::size_t i) const { return records_[i]->color(); }
    Cell cell(std::size_t i, int col) const;
    bool consoleRow(std::size_t i, ConsoleRow& out) const;

    void setWidth(float w);
    void clearAlarms();
    // The speed of a console or tracker record; other records have none.
    void setSpeed(std::size_t i, float kmh);

private:
    // The owner of the records of the points from `from` on, up to the next
    // run's.
    struct OwnerRun {
        std::size_t from;
        TrackDataPtr owner;
    };

    static bool sameOwner(const TrackDataPtr& a, const TrackDataPtr& b)
    {
        return !a.owner_before(b) && !b.owner_before(a);
    }

    std::vector<TrackData*> records_;
    std::vector<OwnerRun> owners_;
};

static_assert(TrackRecords<RecordList>);
