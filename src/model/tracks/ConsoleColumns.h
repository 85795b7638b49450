#pragma once

// The console records of one track as the work-record reader keeps them:
// column by column, the values that change from point to point once per
// point, and those that hold along a job (the specified doses, the working
// width, the alarm bits, the record numbers) once per run of equal values.
// Channel count, console kind and whether the points are dated are the
// track's. A job of a million points then holds some forty bytes a point
// instead of an object, a pointer and its share of an owner each. A record is
// made from the columns whenever one is asked for: the track's store changes
// the columns themselves.

#include "model/display/Cell.h"
#include "model/tracks/PackedColumn.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/tracks/TrackRecords.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// What a reader hands over for one console point.
struct ConsolePoint {
    std::array<std::int32_t, 4> applied{};
    std::array<std::int32_t, 4> specified{};
    float speed = 0; // km/h
    std::int32_t alarms = 0;
    std::int32_t id = 0;
    // As the file holds it: the packed date and time of a dated file, the
    // hour, minute and second bytes otherwise.
    std::int32_t time = 0;
    float width = 0; // metres
};

class ConsoleColumns final {
public:
    // channels 1 to 4; console as TrackDataRPT::consola.
    ConsoleColumns(int channels, std::int32_t console, bool dated);

    int channels() const { return channels_; }
    std::size_t size() const { return count_; }
    void reserve(std::size_t n);
    // Empties the columns and keeps their room.
    void clear();
    std::unique_ptr<ConsoleColumns> takeFitted();
    // Room for the runs of equal values, lent to the columns of one track
    // after another while a reader builds them: the runs grow in room that
    // is already there, and take room of their exact size once, at the end.
    struct RunRoom;
    // Columns that hold no runs yet take the room for them.
    void borrowRuns(RunRoom& room);
    // The runs of equal values in room of their exact size, for columns
    // reserved to the size they reach; the room borrowed goes back.
    void fitRuns(RunRoom& room);

    // Where look-ups along the runs of equal values left off; a thread that
    // reads beside others keeps its own.
    struct Hints {
        std::size_t width = 0, specified = 0, alarms = 0, ids = 0;
    };

    // N is the channel count: a reader knows it when it is compiled.
    // A point is numbered in 32 bits, its runs too.
    static constexpr std::size_t MaxPoints = 0xFFFFFFFFu;

    // Inline in the reader's loop, as every step of it is.
    template <std::size_t N>
    [[gnu::always_inline]] void append(const ConsolePoint& p)
    {
        const Index index = count_++;
        std::int32_t* values = values_.extend(N + 2);
        for (std::size_t k = 0; k < N; ++k)
            values[k] = p.applied[k];
        values[N] = std::bit_cast<std::int32_t>(p.speed);
        values[N + 1] = p.time;
        extend(widths_, index, p.width);
        extend(specified_, index, dosesOf<N>(p.specified));
        extend(alarms_, index, p.alarms);
        extend(ids_, index, idOffset(p.id, index));
    }
    // The last point takes the record p in place of its own.
    template <std::size_t N>
    void replaceLast(const ConsolePoint& p)
    {
        const auto last = static_cast<Index>(size() - 1);
        std::int32_t* values = values_.data() + std::size_t(last) * (N + 2);
        std::copy(p.applied.begin(), p.applied.begin() + N, values);
        values[N] = std::bit_cast<std::int32_t>(p.speed);
        values[N + 1] = p.time;
        setLast(widths_, last, p.width);
        setLast(specified_, last, dosesOf<N>(p.specified));
        setLast(alarms_, last, p.alarms);
        setLast(ids_, last, idOffset(p.id, last));
    }

    // The sum of the applied doses, as TrackDataRPT::caudal gives it.
    float rate(std::size_t i) const
    {
        const std::int32_t* doses = values_.data() + i * stride();
        float total = 0;
        for (int k = 0; k < channels_; ++k)
            total += static_cast<float>(doses[k]);
        return total;
    }
    // The columns keep hints of their own for the calls without.
    float width(std::size_t i) const { return valueAt(widths_, i, hints_.width); }
    float width(std::size_t i, Hints& hints) const { return valueAt(widths_, i, hints.width); }
    // What a point's colour is made from, as record(i) holds it.
    struct ColorValues {
        const std::int32_t* applied; // channels() values
        const std::int32_t* specified;
        std::int32_t alarms;
        std::int32_t console;
        bool dated;
        double day; // the date of a dated point
    };
    ColorValues colorValues(std::size_t i, Hints& hints) const
    {
        const std::int32_t* values = values_.data() + i * stride();
        ColorValues v{
            values, valueAt(specified_, i, hints.specified).data(), valueAt(alarms_, i, hints.alarms), console_, dated_,
            0};
        if (dated_) {
            const Time t = timeOf(values[channels_ + 1], true);
            v.day = Vb::DateSerial(t.year, t.month, t.day);
        }
        return v;
    }
    // The record of point i, as a reader would have made it.
    TrackDataRPT record(std::size_t i) const;
    ConstTrackDataPtr pointRecord(std::size_t i) const;
    std::vector<ConstTrackDataPtr> records() const;
    long color(std::size_t i) const { return record(i).color(); }
    // record(i).getCell(col), read from the columns.
    Cell cell(std::size_t i, int col) const;
    // What record(i).fillRow gives, read from the columns; always true.
    bool consoleRow(std::size_t i, ConsoleRow& out) const;
    // The time fields of r from a time as the file holds it.
    static void setTime(TrackDataRPT& r, std::int32_t time, bool dated);

    void setWidth(float w) { widths_.assign(1, {0, w}); }
    void clearAlarms() { alarms_.assign(1, {0, 0}); }
    void setSpeed(std::size_t i, float kmh)
    {
        values_[i * stride() + std::size_t(channels_)] = std::bit_cast<std::int32_t>(kmh);
    }

private:
    using Index = std::uint32_t;
    using Doses = std::array<std::int32_t, 4>;
    template <class V>
    struct Run {
        Index from; // the first point of the run
        V value;
    };

    // A point's values: its applied doses, the bits of its speed, its time.
    std::size_t stride() const { return std::size_t(channels_) + 2; }
    // The record number less the point's index, taken round 2^32 so that
    // every pair of numbers has one.
    static std::uint32_t idOffset(std::int32_t id, Index index) { return std::uint32_t(id) - index; }
    struct Time {
        std::uint8_t hour, minute, second, day, month;
        std::int16_t year;
    };

    template <std::size_t N>
    static Doses dosesOf(const Doses& doses)
    {
        Doses kept{};
        std::copy(doses.begin(), doses.begin() + N, kept.begin());
        return kept;
    }
    // Widths compared by their bits, so that a run gives back each value as it came.
    static bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
    static bool same(const Doses& a, const Doses& b)
    {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
    }
    template <class V>
    static bool same(const V& a, const V& b)
    {
        return a == b;
    }
    // Inline, the new run out of line: a value mostly goes on as it was.
    template <class V>
    static void extend(std::vector<Run<V>>& runs, Index index, const V& value)
    {
        if (runs.empty() || !same(runs.back().value, value)) [[unlikely]]
            startRun(runs, index, value);
    }
    template <class V>
    [[gnu::noinline]] static void startRun(std::vector<Run<V>>& runs, Index index, const V& value)
    {
        runs.push_back({index, value});
    }
    // The run of the last point, which may be the last run or a run of its own.
    template <class V>
    static void setLast(std::vector<Run<V>>& runs, Index last, const V& value)
    {
        if (runs.back().from != last) {
            extend(runs, last, value);
            return;
        }
        runs.back().value = value;
        if (runs.size() > 1 && same(runs[runs.size() - 2].value, value))
            runs.pop_back();
    }
    // hint: the run found last time. Exports and the drawing go through the
    // points in order, and a job whose alarms come and go has thousands of
    // runs, so the run of the point before, or the one after it, is tried
    // before a search.
    template <class V>
    static const V& valueAt(const std::vector<Run<V>>& runs, std::size_t i, std::size_t& hint)
    {
        // Most jobs keep one width and one set of alarm bits a long way.
        if (runs.size() == 1 || i >= runs.back().from)
            return runs.back().value;
        const auto holds = [&](std::size_t k) {
            return k + 1 < runs.size() && std::size_t(runs[k].from) <= i && i < std::size_t(runs[k + 1].from);
        };
        if (holds(hint))
            return runs[hint].value;
        if (holds(hint + 1))
            return runs[++hint].value;
        const auto after = std::upper_bound(runs.begin(), runs.end(), i,
                                            [](std::size_t k, const Run<V>& r) { return k < std::size_t(r.from); });
        hint = static_cast<std::size_t>(after - runs.begin()) - 1;
        return runs[hint].value;
    }
    Time timeAt(std::size_t i) const;
    static Time timeOf(std::int32_t time, bool dated);
    float speedAt(std::size_t i) const { return std::bit_cast<float>(values_[i * stride() + std::size_t(channels_)]); }

    int channels_;
    std::int32_t console_;
    bool dated_;
    Index count_ = 0;
    // stride() values a point, in one column: a point is written and read
    // whole.
    PackedColumn<std::int32_t> values_;
    std::vector<Run<float>> widths_;
    std::vector<Run<Doses>> specified_;
    std::vector<Run<std::int32_t>> alarms_;
    // The record number less the point's index: it steps only where the
    // reader dropped or replaced a record or repeated one at a turn.
    std::vector<Run<std::uint32_t>> ids_;
    // The runs valueAt found last, one per column of runs. Written by the
    // const look-ups of one thread only, the window's (a record, a cell, an
    // export's row); the drawing's threads pass Hints of their own.
    mutable Hints hints_;
};

struct ConsoleColumns::RunRoom {
    std::vector<Run<float>> widths;
    std::vector<Run<Doses>> specified;
    std::vector<Run<std::int32_t>> alarms;
    std::vector<Run<std::uint32_t>> ids;
};

static_assert(TrackRecords<ConsoleColumns>);
