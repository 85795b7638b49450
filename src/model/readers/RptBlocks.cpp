#include "model/readers/RptBlocks.h"

#include "model/readers/RptBlockSteps.h"

#include "model/tracks/ConsoleColumns.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DoseStatistics.h"
#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/numbers/General.h"
#include "model/tracks/GphTrack.h"
#include "model/readers/RptRules.h"
#include "model/numbers/Vb.h"
#include "model/tracks/WorkerPool.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rptBlocks {

namespace {

using namespace rptFormat;
using namespace rptRules;
using namespace rptBlockSteps;

// Each core keeps its own cache of cosines.
LatitudeCosines& threadCosines()
{
    thread_local LatitudeCosines cosines;
    return cosines;
}

// And its own room for the runs of the tracks it builds.
ConsoleColumns::RunRoom& threadRunRoom()
{
    thread_local ConsoleColumns::RunRoom room;
    return room;
}

// A cut of the track at a record: a jump, or a sharp turn, after which the
// new track starts at the position before.
struct Cut {
    std::int64_t record;
    std::int64_t addedBefore; // in the block, its first valid record left out
    bool turn;
    Position before;
};

// A gap that closes a working segment: the times of the record before and of
// the record that closes it.
struct Close {
    double t0, t;
};

// What one block of records gives, judged without what came before it. Its
// first valid record needs the position, time, width and alarms of the
// record before, so it is only kept here; and so is the turn of a second
// valid record right after it, which needs the position before that.
struct Block {
    std::int64_t begin = 0, end = 0;
    std::int64_t valid = 0;
    // The damaged records, left out as though they were not there.
    std::int64_t damaged = 0;
    // A record without position came before the first valid one, and moved
    // the history on.
    bool noFixBeforeFirst = false;

    std::int64_t first = -1;
    Point firstPoint;
    std::int32_t firstTime = 0;
    std::array<std::int32_t, MaxChannels> firstApplied{};

    bool secondWaits = false;
    std::int64_t second = -1;
    Position secondAt;

    Point last;              // the last valid record
    Slot endBefore, endLast; // the history's second previous and previous after the block
    bool lastCloses = false; // of the last valid record, when it is not the first
    double lastT0 = 0;

    std::int64_t added = 0; // records added, the first valid one left out
    // Of each going step, the first valid record's left out: its length
    // times the width before, and its speed; room for every record.
    std::size_t steps = 0;
    std::vector<double> areas;
    std::vector<float> speeds;
    std::vector<Close> closes;
    std::vector<Cut> cuts;
    AlarmScore alarms;
    // No dose summed here is negative: a record holding one on the file's
    // channels is damaged and left out, so each sum is its own magnitude.
    std::array<std::int64_t, MaxChannels> doseSum{};
    Range total;
    std::array<Range, MaxChannels> channel;
    // The doses the ranges above leave out, of every valid record.
    Range totalOverLimit;
    std::array<Range, MaxChannels> channelOverLimit;
    bool anyDate = false;
    double dateMin = 0, dateMax = 0;
    std::array<std::vector<Run<std::int32_t>>, MaxChannels> setDoses;
    std::vector<Run<double>> days;

    void start(std::int64_t from, std::int64_t to)
    {
        begin = from;
        end = to;
        valid = 0;
        damaged = 0;
        noFixBeforeFirst = false;
        first = second = -1;
        secondWaits = false;
        endBefore = endLast = {};
        lastCloses = false;
        added = 0;
        steps = 0;
        if (areas.size() < std::size_t(to - from)) {
            areas.resize(std::size_t(to - from));
            speeds.resize(std::size_t(to - from));
        }
        closes.clear();
        cuts.clear();
        alarms = {};
        doseSum = {};
        total = {};
        channel = {};
        totalOverLimit = {};
        channelOverLimit = {};
        anyDate = false;
        for (auto& runs : setDoses)
            runs.clear();
        days.clear();
    }
};

// A track to build: the records from first up to end, those added among
// them, its first point at the turn before first when it starts at one.
struct Plan {
    std::int64_t first = 0, end = 0;
    std::int64_t firstId = 0;
    std::int64_t points = 0;
    bool atTurn = false;
    Position turn;
};

// The tracks cut in a window, to build on the cores: short tracks go
// together, so that a core builds some thousands of points at a time.
struct Building {
    std::vector<Plan> plans;
    std::vector<std::size_t> parts{0}; // the first plan of each part, and the end
    std::vector<std::shared_ptr<GphTrack>> tracks;

    void plan(std::vector<Plan> cut)
    {
        constexpr std::int64_t PartRecords = 1 << 15;
        plans = std::move(cut);
        parts.assign(1, 0);
        std::int64_t inPart = 0;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            inPart += plans[i].end - plans[i].first;
            if (inPart >= PartRecords || i + 1 == plans.size()) {
                parts.push_back(i + 1);
                inPart = 0;
            }
        }
        tracks.assign(plans.size(), nullptr);
    }
};

template <int Channels, Layout L>
class BlockReader {
public:
    static constexpr std::size_t N = static_cast<std::size_t>(Channels);
    // A header file of two to four channels always carries four dose pairs.
    static constexpr int Pairs = Channels == 1 ? 1 : MaxChannels;
    static constexpr std::size_t Tail = 8 + 8 * std::size_t(Pairs);
    // The speed, alarms, width and time follow the pairs; the oldest layout
    // has a position, an unused Long and a dose.
    static constexpr std::size_t RecordSize = L == Layout::Old4 ? 16 : Tail + 16;

    BlockReader(const Setup& setup, const unsigned char* records, std::int64_t count, DoseStatistics& stats,
                FileGphGroup& group, Mapping& mapping)
        : setup_(setup), h_(setup.header), dated_(setup.header.versions != 0), records_(records), count_(count),
          stats_(stats), group_(group), mapping_(mapping)
    {
        for (std::size_t k = 0; k < setDoses_.size(); ++k)
            setDoses_[k].bind(stats_.channelDoseSets[k].get());
        dayRuns_.bind(stats_.dateSet.get());
        assert(h_.recordSize == RecordSize);
    }

    void read(Figures& figures);

private:
    const unsigned char* raw(std::int64_t r) const { return records_ + static_cast<std::size_t>(r) * RecordSize; }
    std::int32_t appliedOf(const unsigned char* raw, std::size_t k) const
    {
        // The old 4-column layout: the second Long is the applied dose.
        return L == Layout::Old4 ? readLong(raw + 12) : readLong(raw + 8 + 8 * k);
    }
    float widthOf(const unsigned char* raw, Widths& widths) const
    {
        if constexpr (L == Layout::Old4)
            return setup_.oldWidth;
        return widths.of(readLong(raw + Tail + 8));
    }
    std::int32_t tailField(const unsigned char* raw, std::size_t at) const
    {
        if constexpr (L == Layout::Old4)
            return 0;
        return readLong(raw + Tail + at);
    }
    float speedOf(const unsigned char* raw) const { return dated_ ? speedOf<true>(raw) : speedOf<false>(raw); }
    template <bool Dated>
    float speedOf(const unsigned char* raw) const
    {
        const std::int32_t speed = tailField(raw, 0);
        return Dated ? Vb::tenthsToSingle(speed) : static_cast<float>(speed);
    }
    ConsolePoint pointOf(const unsigned char* raw, std::int64_t id, Widths& widths) const;
    // The record's TrackData_caudal: its applied doses summed as Singles.
    static float totalOf(const std::array<std::int32_t, MaxChannels>& applied)
    {
        float total = 0;
        for (std::size_t k = 0; k < N; ++k)
            total += static_cast<float>(applied[k]);
        return total;
    }

    void scan(Block& b) const { dated_ ? scanAs<true>(b) : scanAs<false>(b); }
    // Whether the file is dated is a constant of the judgement of its records.
    template <bool Dated>
    void scanAs(Block& b) const;
    void take(const Block& b);
    void takeFirst(const Block& b);
    void sumDosesInOrder(const Block& b);
    void cut(std::int64_t at, std::int64_t added, bool turn, const Position& before);
    void buildPart(Building& building, std::size_t part) const;
    void handOver(Building& building);
    std::shared_ptr<GphTrack> build(const Plan& plan) const;

    const Setup& setup_;
    const Header& h_;
    const bool dated_;
    const unsigned char* records_;
    const std::int64_t count_;
    DoseStatistics& stats_;
    FileGphGroup& group_;
    Mapping& mapping_;
    // Per record: 1 when it is added to a track. Shared by the threads of a
    // read: scan() writes the records of the window judged on the cores,
    // takeFirst() those of the window taken on the reading thread, and
    // build() reads those of the tracks cut before the window taken, on the
    // cores, all at once; read() asserts that the three lie apart.
    std::unique_ptr<std::uint8_t[]> added_;

    // What runs on from block to block: the loop's position history after the
    // last record, the record before, and the figures.
    Position historyBefore_, historyLast_;
    bool anyValid_ = false;
    Point recordBefore_;
    std::int64_t previousAlarm_ = 0;
    std::int64_t addedCount_ = 0;
    Figures figures_;
    std::array<SetDoseCounts, MaxChannels> setDoses_;
    std::int64_t setBatchLeft_ = SetDoseCounts::Batch;
    DayRuns dayRuns_;
    Plan open_;
    bool hasOpen_ = false;
    std::vector<Plan> closed_;
};

template <int Channels, Layout L>
ConsolePoint BlockReader<Channels, L>::pointOf(const unsigned char* raw, std::int64_t id, Widths& widths) const
{
    ConsolePoint p;
    p.id = static_cast<std::int32_t>(static_cast<std::uint32_t>(id));
    if constexpr (L == Layout::Old4) {
        p.applied[0] = readLong(raw + 12);
    } else {
        for (std::size_t k = 0; k < N; ++k) {
            p.applied[k] = readLong(raw + 8 + 8 * k);
            p.specified[k] = readLong(raw + 12 + 8 * k);
        }
    }
    p.alarms = tailField(raw, 4);
    p.width = widthOf(raw, widths);
    p.time = tailField(raw, 12);
    p.speed = speedOf(raw);
    return p;
}

template <int Channels, Layout L>
template <bool Dated>
void BlockReader<Channels, L>::scanAs(Block& b) const
{
    LatitudeCosines& cosines = threadCosines();
    RecordTimes times(Dated, setup_.today);
    const bool interactive = setup_.interactive;
    Slot before, last; // the history, unknown at the block's start
    Point prev;
    Widths widths;
    std::array<RunCounter<std::int32_t>, MaxChannels> setDoses{
        RunCounter<std::int32_t>(b.setDoses[0]), RunCounter<std::int32_t>(b.setDoses[1]),
        RunCounter<std::int32_t>(b.setDoses[2]), RunCounter<std::int32_t>(b.setDoses[3])};
    RunCounter<double> days(b.days);
    const unsigned char* p = raw(b.begin);
    for (std::int64_t r = b.begin; r < b.end; ++r, p += RecordSize) {
        const float lat = readSingle(p);
        const float lon = readSingle(p + 4);
        // A damaged record is not there: not even the history of positions
        // moves for it.
        const RecordKind kind = judgeRecord<L, Channels - 1>(p, Dated);
        if (kind == RecordKind::Damaged) [[unlikely]] {
            added_[r] = 0;
            ++b.damaged;
            continue;
        }
        const bool fix = kind == RecordKind::WithFix;
        // Every pair feeds the sets, also those beyond the file's channels.
        if (interactive)
            for (std::size_t k = 0; k < std::size_t(Pairs); ++k)
                setDoses[k].add(readLong(p + 12 + 8 * k));
        if (!fix) {
            added_[r] = 0;
            before = last;
            b.noFixBeforeFirst = b.noFixBeforeFirst || b.valid == 0;
            continue;
        }
        Point cur;
        cur.at = {double(lon), double(lat), cosines.of(lat)};
        cur.width = widthOf(p, widths);
        const std::int32_t time = tailField(p, 12);
        cur.t = times.of(time);
        cur.alarms = tailField(p, 4);
        cur.speed = speedOf<Dated>(p);
        // The total is summed as the doses are read: loaded back from the
        // array at once, they would wait for their stores.
        std::array<std::int32_t, MaxChannels> applied{};
        float total = 0;
        for (std::size_t k = 0; k < N; ++k) {
            applied[k] = appliedOf(p, k);
            total += static_cast<float>(applied[k]);
            assert(applied[k] >= 0);
            if (applied[k] < DoseLimit)
                b.doseSum[k] += applied[k];
        }
        if (Dated)
            days.add(times.day());
        if (interactive) {
            // The block's first record widens the ranges in takeFirst(), where
            // the record before it is known; the doses over the limit have
            // no record before them to wait for.
            const bool first = b.valid == 0;
            if (total >= DoseLimit)
                b.totalOverLimit.add(total);
            else if (!first)
                b.total.add(total);
            for (std::size_t k = 0; k < N; ++k) {
                if (applied[k] >= DoseLimit)
                    b.channelOverLimit[k].add(static_cast<float>(applied[k]));
                else if (!first)
                    b.channel[k].add(static_cast<float>(applied[k]));
            }
        }

        if (b.valid++ == 0) {
            b.first = r;
            b.firstPoint = cur;
            b.firstTime = time;
            b.firstApplied = applied;
        } else {
            b.alarms.then(AlarmScore::countsUp(prev.alarms, cur.alarms));
            const double t0 = prev.t;
            const bool closes = closesSegment(t0, cur.t);
            if (closes)
                b.closes.push_back({t0, cur.t});
            b.lastCloses = closes;
            b.lastT0 = t0;

            const Judged judged = judgeStep(last.at, cur.at, cur.width);
            if (judged.step == Step::Dropped) {
                added_[r] = 0;
            } else {
                if (judged.step == Step::Jump) {
                    b.cuts.push_back({r, b.added, false, {}});
                } else {
                    b.areas[b.steps] = double(judged.dist) * double(prev.width);
                    b.speeds[b.steps++] = cur.speed;
                    if (!before.known) {
                        b.secondWaits = true;
                        b.second = r;
                        b.secondAt = cur.at;
                    } else if (turnsSharply(before.at, last.at, cur.at)) {
                        b.cuts.push_back({r, b.added, true, last.at});
                    }
                }
                added_[r] = 1;
                ++b.added;
            }
        }
        before = last;
        last = {true, cur.at};
        prev = cur;
    }
    for (auto& runs : setDoses)
        runs.finish();
    days.finish();
    b.last = prev;
    b.endBefore = before;
    b.endLast = last;
    b.anyDate = times.anyDate;
    b.dateMin = times.dateMin;
    b.dateMax = times.dateMax;
}

template <int Channels, Layout L>
void BlockReader<Channels, L>::cut(std::int64_t at, std::int64_t added, bool turn, const Position& before)
{
    open_.end = at;
    open_.points = added - open_.firstId + (open_.atTurn ? 1 : 0);
    closed_.push_back(open_);
    open_ = {at, 0, added, 0, turn, before};
}

template <int Channels, Layout L>
void BlockReader<Channels, L>::takeFirst(const Block& b)
{
    const Point& f = b.firstPoint;
    if (setup_.interactive) {
        const float total = totalOf(b.firstApplied);
        if (setup_.listWasEmpty && !anyValid_) {
            // The first record of the list starts the ranges.
            if (total < DoseLimit)
                stats_.totalDoseMin = stats_.totalDoseMax = total;
            for (std::size_t k = 0; k < N; ++k)
                if (b.firstApplied[k] < DoseLimit)
                    stats_.channelDoseMin[k] = stats_.channelDoseMax[k] = static_cast<float>(b.firstApplied[k]);
        } else {
            if (total < DoseLimit)
                widen(stats_.totalDoseMin, stats_.totalDoseMax, total);
            for (std::size_t k = 0; k < N; ++k)
                if (b.firstApplied[k] < DoseLimit)
                    widen(stats_.channelDoseMin[k], stats_.channelDoseMax[k], static_cast<float>(b.firstApplied[k]));
        }
    }
    AlarmScore alarms;
    alarms.then(AlarmScore::countsUp(previousAlarm_, f.alarms));
    figures_.alarmScore = alarms.of(figures_.alarmScore);
    previousAlarm_ = f.alarms;

    if (!anyValid_) {
        // The file's first record.
        figures_.segmentStart = f.t;
        figures_.hasFirst = true;
        figures_.firstTime = b.firstTime;
        open_ = {b.first, 0, 0, 0, false, {}};
        hasOpen_ = true;
        added_[b.first] = 1;
        addedCount_ = 1;
        return;
    }
    const double t0 = recordBefore_.t;
    if (closesSegment(t0, f.t)) {
        figures_.workingSeconds += segmentSeconds(figures_.segmentStart, t0);
        figures_.segmentStart = f.t;
        figures_.spanOpen = false;
    } else {
        figures_.spanEnd = t0;
        figures_.spanOpen = true;
    }
    const Judged judged = judgeStep(historyLast_, f.at, f.width);
    if (judged.step == Step::Dropped) {
        added_[b.first] = 0;
        return;
    }
    if (judged.step == Step::Jump) {
        cut(b.first, addedCount_, false, {});
    } else {
        figures_.area = static_cast<float>(double(figures_.area) + double(judged.dist) * double(recordBefore_.width));
        figures_.speedSum += f.speed;
        ++figures_.steps;
        // With no record without position between, the one before the
        // block is the second previous position.
        const Position& second = b.noFixBeforeFirst ? historyLast_ : historyBefore_;
        if (addedCount_ >= 2 && turnsSharply(second, historyLast_, f.at))
            cut(b.first, addedCount_, true, historyLast_);
    }
    added_[b.first] = 1;
    ++addedCount_;
}

template <int Channels, Layout L>
void BlockReader<Channels, L>::sumDosesInOrder(const Block& b)
{
    for (std::int64_t r = b.begin; r < b.end; ++r) {
        const unsigned char* p = raw(r);
        if (!shownRecord<L, Channels - 1>(p, dated_))
            continue;
        for (std::size_t k = 0; k < N; ++k) {
            const std::int32_t a = appliedOf(p, k);
            if (a < DoseLimit)
                figures_.doseSum[k] += a;
        }
    }
}

template <int Channels, Layout L>
void BlockReader<Channels, L>::take(const Block& b)
{
    if (setup_.interactive) {
        // The batches of the set doses end after every Batch records of the
        // file that feed them (all but the damaged ones), for every pair at
        // once; the pairs beyond the layout's hold nothing to hand over.
        for (std::size_t k = 0; k < std::size_t(Pairs); ++k) {
            std::int64_t left = setBatchLeft_;
            for (Run<std::int32_t> run : b.setDoses[k]) {
                while (run.count > 0) {
                    const std::int64_t n = std::min(run.count, left);
                    setDoses_[k].add(run.value, n);
                    run.count -= n;
                    left -= n;
                    if (left == 0) {
                        setDoses_[k].endBatch();
                        left = SetDoseCounts::Batch;
                    }
                }
            }
        }
        setBatchLeft_ -= (b.end - b.begin - b.damaged) % SetDoseCounts::Batch;
        if (setBatchLeft_ <= 0)
            setBatchLeft_ += SetDoseCounts::Batch;
    }
    for (const Run<double>& day : b.days)
        dayRuns_.add(day.value, day.count);
    if (b.anyDate) {
        if (b.dateMin < stats_.dateMin)
            stats_.dateMin = b.dateMin;
        if (b.dateMax > stats_.dateMax)
            stats_.dateMax = b.dateMax;
    }
    figures_.damaged += b.damaged;
    if (b.valid == 0) {
        if (b.noFixBeforeFirst)
            historyBefore_ = historyLast_;
        return;
    }

    takeFirst(b);
    const std::int64_t addedBefore = addedCount_;
    if (b.secondWaits && addedBefore >= 2 && turnsSharply(historyLast_, b.firstPoint.at, b.secondAt))
        cut(b.second, addedBefore, true, b.firstPoint.at);
    for (const Cut& c : b.cuts) {
        const std::int64_t added = addedBefore + c.addedBefore;
        // Before the third record a turn is only a step.
        if (!c.turn || added >= 2)
            cut(c.record, added, c.turn, c.before);
    }
    addedCount_ = addedBefore + b.added;

    float area = figures_.area;
    double speedSum = figures_.speedSum;
    for (std::size_t i = 0; i < b.steps; ++i) {
        area = static_cast<float>(double(area) + b.areas[i]);
        speedSum += b.speeds[i];
    }
    figures_.area = area;
    figures_.speedSum = speedSum;
    figures_.steps += static_cast<std::int64_t>(b.steps);

    for (const Close& c : b.closes) {
        figures_.workingSeconds += segmentSeconds(figures_.segmentStart, c.t0);
        figures_.segmentStart = c.t;
    }
    if (b.valid >= 2) {
        if (b.lastCloses) {
            figures_.spanOpen = false;
        } else {
            figures_.spanEnd = b.lastT0;
            figures_.spanOpen = true;
        }
    }
    figures_.alarmScore = b.alarms.of(figures_.alarmScore);
    previousAlarm_ = b.last.alarms;

    if (setup_.interactive) {
        b.total.widenInto(stats_.totalDoseMin, stats_.totalDoseMax);
        for (std::size_t k = 0; k < N; ++k)
            b.channel[k].widenInto(stats_.channelDoseMin[k], stats_.channelDoseMax[k]);
        b.totalOverLimit.widenInto(stats_.totalOverLimitMin, stats_.totalOverLimitMax);
        for (std::size_t k = 0; k < N; ++k)
            b.channelOverLimit[k].widenInto(stats_.channelOverLimitMin[k], stats_.channelOverLimitMax[k]);
    }
    // Whole doses add up exactly, in any order, while no sum reaches 2^53;
    // past that they are added in the file's order.
    constexpr double Exact = 4503599627370496.0; // 2^52
    bool exact = true;
    for (std::size_t k = 0; k < N; ++k)
        exact = exact && double(b.doseSum[k]) < Exact && figures_.doseSum[k] < Exact;
    if (exact) {
        for (std::size_t k = 0; k < N; ++k)
            figures_.doseSum[k] += static_cast<double>(b.doseSum[k]);
    } else {
        sumDosesInOrder(b);
    }

    const Position last = historyLast_;
    historyBefore_ = b.endBefore.known ? b.endBefore.at : last;
    historyLast_ = b.endLast.at;
    anyValid_ = true;
    recordBefore_ = b.last;
}

template <int Channels, Layout L>
std::shared_ptr<GphTrack> BlockReader<Channels, L>::build(const Plan& plan) const
{
    auto track = std::make_shared<GphTrack>();
    track->startConsolePoints(h_.layout == Layout::Header ? h_.lastChannel + 1 : 1, h_.machine, dated_);
    track->reserve(static_cast<std::size_t>(plan.points));
    ConsoleColumns::RunRoom& room = threadRunRoom();
    track->borrowRuns(room);
    LatitudeCosines& cosines = threadCosines();
    Widths widths;
    std::int64_t id = plan.firstId;
    if (plan.atTurn) {
        // The new track starts at the turn, with the record that turned.
        const ConsolePoint p = pointOf(raw(plan.first), id, widths);
        track->addConsolePoint<N>(plan.turn.lon, plan.turn.lat, plan.turn.cos, p);
    }
    for (std::int64_t r = plan.first; r < plan.end; ++r) {
        if (!added_[r])
            continue;
        const unsigned char* p = raw(r);
        const float lat = readSingle(p);
        track->addConsolePoint<N>(double(readSingle(p + 4)), double(lat), cosines.of(lat), pointOf(p, id++, widths));
    }
    // An exact repeat of a position only replaced the record before.
    if (track->pointCount() != plan.points) {
        auto fitted = track->takeFitted();
        track->fitRuns(room);
        return fitted;
    }
    track->fitRuns(room);
    return track;
}

// A window's blocks are taken in this thread while the cores judge the
// blocks of the next window and build the tracks cut before it: the scan's
// records, the taken blocks and the tracks' records are all apart, and
// between the windows only the hand-over of the tracks waits for the cores.
template <int Channels, Layout L>
void BlockReader<Channels, L>::read(Figures& figures)
{
    added_ =
        std::unique_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(std::max<std::int64_t>(count_, 1))]);
    const Tuning& t = tuning();
    const auto blockRecords = static_cast<std::int64_t>(std::max<std::size_t>(t.blockRecords, 1));
    const std::int64_t windowRecords =
        blockRecords * static_cast<std::int64_t>(std::max<std::size_t>(t.windowBlocks, 1));
    const std::size_t firstByte = static_cast<std::size_t>(records_ - mapping_.data());
    const auto byteAt = [&](std::int64_t r) { return firstByte + static_cast<std::size_t>(r) * h_.recordSize; };
    // The blocks of the window taken and of the one judged meanwhile.
    std::array<std::vector<Block>, 2> blocks;
    const auto startWindow = [&](std::int64_t w, std::vector<Block>& into) {
        const std::int64_t windowEnd = std::min(count_, w + windowRecords);
        mapping_.willNeed(byteAt(windowEnd), byteAt(std::min(count_, windowEnd + windowRecords)));
        const auto n = static_cast<std::size_t>((windowEnd - w + blockRecords - 1) / blockRecords);
        if (into.size() < n)
            into.resize(n);
        for (std::size_t k = 0; k < n; ++k)
            into[k].start(w + std::int64_t(k) * blockRecords,
                          std::min(windowEnd, w + std::int64_t(k + 1) * blockRecords));
        return n;
    };
    // The window judged after the one judged now is mapped meanwhile, by one
    // of the cores, so that its judging takes no page faults.
    const auto populate = [&](std::int64_t w) {
        if (w < count_)
            mapping_.populate(byteAt(w), byteAt(std::min(count_, w + windowRecords)));
    };
    // On one core the blocks are judged right before they are taken, in one
    // set that the cache still holds.
    const bool ahead = WorkerPool::threads() > 1;
    std::size_t scanned = 0;
    if (ahead && count_ > 0) {
        scanned = startWindow(0, blocks[0]);
        WorkerPool::forEach(scanned + 1, [&](std::size_t k) {
            if (k == 0)
                populate(windowRecords);
            else
                scan(blocks[0][k - 1]);
        });
    }
    Building building;
    // The bytes below this no track still to build reads again.
    std::size_t released = 0;
    for (std::int64_t w = 0, i = 0; w < count_; w += windowRecords, ++i) {
        const std::int64_t windowEnd = std::min(count_, w + windowRecords);
        std::vector<Block>& taken = blocks[ahead ? std::size_t(i % 2) : 0];
        std::vector<Block>& next = blocks[ahead ? std::size_t((i + 1) % 2) : 0];
        std::size_t n = scanned;
        if (ahead)
            scanned = windowEnd < count_ ? startWindow(windowEnd, next) : 0;
        else
            n = scanned = startWindow(w, next);
        // The tracks to build end before the window taken, whose blocks end
        // where the next window's, judged meanwhile, begin: what each of the
        // three touches of added_ lies apart from the others'.
        assert(building.plans.empty() || building.plans.back().end <= w);
        assert(!ahead || scanned == 0 || next[0].begin == windowEnd);
        // The mapping goes first, then the tracks' parts, the longer jobs.
        const std::size_t parts = building.parts.size() - 1;
        const std::int64_t mapped = (ahead ? windowEnd : w) + windowRecords;
        WorkerPool::Batch cores(1 + parts + scanned, [&](std::size_t k) {
            if (k == 0) {
                mapping_.release(released);
                populate(mapped);
            } else if (k <= parts)
                buildPart(building, k - 1);
            else
                scan(next[k - 1 - parts]);
        });
        if (!ahead)
            cores.finish();
        for (std::size_t k = 0; k < n; ++k)
            take(taken[k]);
        cores.finish();
        handOver(building);
        building.plan(std::move(closed_));
        closed_.clear();
        // What no track still to build reads again.
        std::int64_t kept = windowEnd;
        if (!building.plans.empty())
            kept = std::min(kept, building.plans.front().first);
        if (hasOpen_)
            kept = std::min(kept, open_.first);
        // Let go by a core, beside the next window's work.
        released = byteAt(kept);
    }
    if (hasOpen_) {
        open_.end = count_;
        open_.points = addedCount_ - open_.firstId + (open_.atTurn ? 1 : 0);
        building.plans.push_back(open_);
        building.plan(std::move(building.plans));
        WorkerPool::forEach(building.parts.size() - 1, [&](std::size_t k) { buildPart(building, k); });
        handOver(building);
    } else {
        WorkerPool::forEach(building.parts.size() - 1, [&](std::size_t k) { buildPart(building, k); });
        handOver(building);
        // A file without a valid record still hands over its one empty track.
        auto track = std::make_shared<GphTrack>();
        track->startConsolePoints(h_.layout == Layout::Header ? h_.lastChannel + 1 : 1, h_.machine, dated_);
        group_.addGph(track->takeFitted());
    }
    for (SetDoseCounts& doses : setDoses_)
        doses.flush();
    dayRuns_.flush();
    figures_.records = figures.records;
    figures_.endsInsideARecord = figures.endsInsideARecord;
    figures = figures_;
}

template <int Channels, Layout L>
void BlockReader<Channels, L>::buildPart(Building& building, std::size_t part) const
{
    for (std::size_t i = building.parts[part]; i < building.parts[part + 1]; ++i)
        building.tracks[i] = build(building.plans[i]);
}

// The tracks built go to the group in the file's order.
template <int Channels, Layout L>
void BlockReader<Channels, L>::handOver(Building& building)
{
    for (auto& track : building.tracks)
        group_.addGph(std::move(track));
    building.plan({});
}

template <int Channels, Layout L>
void readAs(const Setup& setup, const unsigned char* records, std::int64_t count, DoseStatistics& stats,
            FileGphGroup& group, Mapping& mapping, Figures& figures)
{
    BlockReader<Channels, L>(setup, records, count, stats, group, mapping).read(figures);
}

} // namespace

Tuning& tuning()
{
    static Tuning t;
    return t;
}

void readRecords(std::FILE* f, const Setup& setup, DoseStatistics& stats, FileGphGroup& group, Figures& figures)
{
    const Header& h = setup.header;
    struct stat st {};
    const bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    const auto size = regular ? static_cast<std::uintmax_t>(st.st_size) : 0;
    const auto first = static_cast<std::uintmax_t>(h.firstRecord);
    Mapping bytes;
    // The byte of the first record in memory.
    std::size_t from = 0;
    if (regular && size >= tuning().mappedFromBytes && size > first &&
        size <= std::numeric_limits<std::size_t>::max() && bytes.map(fileno(f), static_cast<std::size_t>(size)))
        from = static_cast<std::size_t>(first);
    else
        bytes.read(f, size > first && size - first < std::numeric_limits<std::size_t>::max()
                          ? static_cast<std::size_t>(size - first)
                          : 0);
    // No record count is written anywhere: a file whose bytes after the
    // header are no whole number of records ends before its records do.
    figures = {};
    figures.records = static_cast<std::int64_t>((bytes.size() - from) / h.recordSize);
    figures.endsInsideARecord = (bytes.size() - from) % h.recordSize != 0;
    const unsigned char* records = bytes.data() + from;
    const std::int64_t n = figures.records;
    switch (h.layout) {
    case Layout::Header:
        switch (h.lastChannel) {
        case 0: readAs<1, Layout::Header>(setup, records, n, stats, group, bytes, figures); break;
        case 1: readAs<2, Layout::Header>(setup, records, n, stats, group, bytes, figures); break;
        case 2: readAs<3, Layout::Header>(setup, records, n, stats, group, bytes, figures); break;
        default: readAs<4, Layout::Header>(setup, records, n, stats, group, bytes, figures); break;
        }
        break;
    case Layout::Old8: readAs<1, Layout::Old8>(setup, records, n, stats, group, bytes, figures); break;
    case Layout::Old4: readAs<1, Layout::Old4>(setup, records, n, stats, group, bytes, figures); break;
    }
}

} // namespace rptBlocks
