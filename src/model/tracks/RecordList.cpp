/*
 * Keeps one plain pointer per point beside a shorter list of runs, each holding the shared owner
 * for the points from its start up to the next run's. The owners keep the records alive, so both
 * lists must change together. Reading in place needs only the pointers; handing a record out also
 * looks up its owner. Members that concern one kind of record test its type at run time.
 */
#include "model/tracks/RecordList.h"

#include "model/tracks/TrackDataRPT.h"
#include "model/tracks/TrackDataSkv.h"

#include <algorithm>
#include <iterator>
#include <typeinfo>

// Needs at least one point, since last is the size less one. The plain pointer is taken before the
// owner is moved away.
void RecordList::replaceLast(TrackDataPtr&& record)
{
    const std::size_t last = records_.size() - 1;
    records_.back() = record.get();
    if (sameOwner(owners_.back().owner, record))
        return;
    // The last run also covers earlier points, whose records its owner must keep alive, so the new
    // record opens a run of its own.
    if (owners_.back().from != last) {
        owners_.push_back({last, std::move(record)});
        return;
    }
    // This run held the last point alone, so its owner can be exchanged. If the run before has the
    // same owner, the two merge.
    owners_.back().owner = std::move(record);
    if (owners_.size() > 1 && sameOwner(owners_[owners_.size() - 2].owner, owners_.back().owner))
        owners_.pop_back();
}

std::unique_ptr<RecordList> RecordList::takeFitted()
{
    auto fitted = std::make_unique<RecordList>();
    // Building from the range leaves behind the spare room of appending. The records themselves
    // stay where they are.
    fitted->records_ = std::vector<TrackData*>(records_.begin(), records_.end());
    fitted->owners_ = std::move(owners_);
    records_.clear();
    owners_.clear();
    return fitted;
}

int RecordList::channels() const
{
    if (records_.empty() || !records_.front())
        return 0;
    if (const auto* console = dynamic_cast<const TrackDataRPT*>(records_.front()))
        return console->channels();
    return 1;
}

ConstTrackDataPtr RecordList::pointRecord(std::size_t i) const
{
    // Finds the first run that starts after i; the one before it covers i. With runs from 0 and 3,
    // point 2 finds the run at 3 and steps back to 0. The first run starts at 0, so there is one
    // to step back to.
    const auto run = std::upper_bound(owners_.begin(), owners_.end(), i,
                                      [](std::size_t k, const OwnerRun& r) { return k < r.from; });
    return ConstTrackDataPtr(std::prev(run)->owner, records_[i]);
}

std::vector<ConstTrackDataPtr> RecordList::records() const
{
    std::vector<ConstTrackDataPtr> out;
    out.reserve(records_.size());
    for (std::size_t k = 0; k < owners_.size(); ++k) {
        const std::size_t end = k + 1 < owners_.size() ? owners_[k + 1].from : records_.size();
        for (std::size_t i = owners_[k].from; i < end; ++i)
            out.emplace_back(owners_[k].owner, records_[i]);
    }
    return out;
}

Cell RecordList::cell(std::size_t i, int col) const
{
    TrackData* r = records_[i];
    if (!r)
        return std::string();
    return r->getCell(col);
}

bool RecordList::consoleRow(std::size_t i, ConsoleRow& out) const
{
    const TrackData* r = records_[i];
    // The record's class is final: comparing the type is the whole cast.
    if (!r || typeid(*r) != typeid(TrackDataRPT))
        return false;
    static_cast<const TrackDataRPT*>(r)->fillRow(out);
    return true;
}

void RecordList::setWidth(float w)
{
    for (TrackData* r : records_)
        if (r)
            r->setTrocha(w);
}

void RecordList::clearAlarms()
{
    for (TrackData* r : records_)
        if (auto* console = dynamic_cast<TrackDataRPT*>(r))
            console->Alarmas = 0;
}

void RecordList::setSpeed(std::size_t i, float kmh)
{
    if (auto* console = dynamic_cast<TrackDataRPT*>(records_[i]))
        console->velocidad = kmh;
    else if (auto* tracker = dynamic_cast<TrackDataSkv*>(records_[i]))
        tracker->velocidad = kmh;
}
