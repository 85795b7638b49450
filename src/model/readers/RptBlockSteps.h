#pragma once

// The small steps of the RPT reader's way through the records: a record's
// position and what the running figures read of it, the judgement of a step,
// the alarm score and the dose ranges of a stretch of records, runs of equal
// values, the times and widths of the fields, and the file's bytes in memory.

#include "model/geometry/CoordFunctions.h"
#include "model/files/FileFormats.h"
#include "model/numbers/General.h"
#include "model/readers/RptFormat.h"
#include "model/readers/RptRules.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace rptBlockSteps {

using namespace rptFormat;
using namespace rptRules;

// A position of the records' history, with the cosine of its latitude. The
// history starts from 0, 0 with a cosine of 1 before the first record.
struct Position {
    double lon = 0;
    double lat = 0;
    double cos = 1;
};

// A record with valid coordinates, as far as the running figures read it.
struct Point {
    Position at;
    float width = 0;
    double t = 0; // fechaHora
    std::int32_t alarms = 0;
    float speed = 0;
};

// A slot of the position history at the end of a block: a position of
// the block, or, when none reached it, the last position before the block.
struct Slot {
    bool known = false;
    Position at;
};

enum class Step : std::uint8_t { Dropped, Jump, Goes };

struct Judged {
    Step step;
    float dist;
};

// The step from prev to cur: a stray position dropped (not drawn, its number
// going to the next record, and still where the next step is measured from),
// a jump that cuts the track, or a step that goes on.
[[gnu::always_inline]] inline Judged judgeStep(const Position& prev, const Position& cur, float width)
{
    const double dx = (cur.lon - prev.lon) * General::MetersPerDegree * cur.cos;
    const double dy = (cur.lat - prev.lat) * General::MetersPerDegree;
    // Valid positions lie less than the Earth apart: no Single overflows.
    const auto dist = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    if (dist > StrayStepMetres)
        return {Step::Dropped, dist};
    if (3 * double(width) < dist && dist > MinimumJumpMetres)
        return {Step::Jump, dist};
    return {Step::Goes, dist};
}

// Whether the steps a -> b -> c turn by more than a right angle, after which
// a new track starts at b. Most steps go on roughly straight; only a step
// against the one before (a negative dot product of the two ground steps) can
// turn by more than 90 degrees. A product of 0 or more gives at most 90
// degrees, also after the angle is rounded to a Single, so the full angle is
// needed only otherwise.
inline bool turnsSharply(const Position& a, const Position& b, const Position& c)
{
    const double ux = (b.lon - a.lon) * a.cos;
    const double uy = b.lat - a.lat;
    const double vx = (c.lon - b.lon) * b.cos;
    const double vy = c.lat - b.lat;
    if (!(ux * vx + uy * vy < 0))
        return false;
    return CoordFunctions::turnAngle({a.lon, a.lat}, {b.lon, b.lat}, {c.lon, c.lat}) > 90;
}

// The alarm-counter score over a stretch of records, as a function of the
// score before it: s -> max(floor, s + shift), for the scores of 0 and more
// the counter keeps. A field that climbs by one record after record is a
// counter, not alarms.
struct AlarmScore {
    std::int64_t floor = 0;
    std::int64_t shift = 0;
    static bool countsUp(std::int64_t before, std::int32_t alarms) { return std::int64_t(alarms) == before + 1; }
    void then(bool countsUp)
    {
        if (countsUp) {
            ++floor;
            ++shift;
        } else {
            floor = std::max<std::int64_t>(0, floor - 3);
            shift -= 3;
        }
    }
    std::int64_t of(std::int64_t score) const { return std::max(floor, score + shift); }
};

// A range of doses widened value by value; empty while low is above high.
struct Range {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    void add(float v) { widen(low, high, v); }
    void widenInto(float& low_, float& high_) const
    {
        if (low <= high) {
            widen(low_, high_, low);
            widen(low_, high_, high);
        }
    }
};

template <class V>
struct Run {
    V value;
    std::int64_t count;
};

// Counts the runs of equal values into out; a value mostly goes on as it was.
template <class V>
class RunCounter {
public:
    explicit RunCounter(std::vector<Run<V>>& out) : out_(&out) {}
    [[gnu::always_inline]] void add(const V& value)
    {
        if (count_ > 0 && value == value_) [[likely]]
            ++count_;
        else
            startRun(value);
    }
    void finish()
    {
        if (count_ > 0)
            out_->push_back({value_, count_});
        count_ = 0;
    }

private:
    [[gnu::noinline]] void startRun(const V& value)
    {
        finish();
        value_ = value;
        count_ = 1;
    }
    std::vector<Run<V>>* out_;
    V value_{};
    std::int64_t count_ = 0;
};

// The working width in metres of the width fields, which change seldom along
// a file.
class Widths {
public:
    float of(std::int32_t centimetres)
    {
        if (centimetres != raw_) {
            raw_ = centimetres;
            // Whole numbers over 100 are always within the range of a Single.
            metres_ = static_cast<float>(centimetres / 100.0);
        }
        return metres_;
    }

private:
    std::int32_t raw_ = 0;
    float metres_ = 0;
};

// The fechaHora of time fields, with the day and the date range of dated
// ones; the last field unpacked is kept, since most records share it.
class RecordTimes {
public:
    RecordTimes(bool dated, double today) : dated_(dated), today_(today) {}

    [[gnu::always_inline]] double of(std::int32_t time)
    {
        if (time != packed_)
            unpack(time);
        return t_;
    }
    double day() const { return day_; }

    bool anyDate = false;
    double dateMin = 0, dateMax = 0;

private:
    void unpack(std::int32_t time)
    {
        packed_ = time;
        if (!dated_) {
            const auto bits = static_cast<std::uint32_t>(time);
            const int hour = int(bits & 0xFF), minute = int((bits >> 8) & 0xFF), second = int((bits >> 16) & 0xFF);
            t_ = today_ + (hour * 3600.0 + minute * 60.0 + second) / 86400;
            return;
        }
        const fileFormats::DosDateTime dt = fileFormats::unpackDosDateTime(time);
        const auto datePacked = static_cast<std::int32_t>(static_cast<std::uint32_t>(time) >> 16);
        if (datePacked != datePacked_) {
            datePacked_ = datePacked;
            date_ = Vb::DateSerial(dt.year, dt.month, dt.day);
            day_ = std::floor(date_);
            if (!anyDate) {
                anyDate = true;
                dateMin = dateMax = date_;
            } else {
                dateMin = date_ < dateMin ? date_ : dateMin;
                dateMax = date_ > dateMax ? date_ : dateMax;
            }
        }
        const int seconds = dt.hour * 3600 + dt.minute * 60 + dt.second;
        t_ = date_ + seconds / 86400.0;
    }

    bool dated_;
    double today_;
    // No Long before the first field unpacked.
    std::int64_t packed_ = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int32_t datePacked_ = -1;
    double date_ = 0, day_ = 0, t_ = 0;
};

// The file's bytes in memory: mapped, or read into a buffer of their own.
class Mapping {
public:
    ~Mapping()
    {
        if (mapped_)
            munmap(data_, size_);
    }
    bool map(int fd, std::size_t size)
    {
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED)
            return false;
        data_ = static_cast<unsigned char*>(p);
        size_ = size;
        mapped_ = true;
        madvise(data_, size_, MADV_SEQUENTIAL);
        return true;
    }
    // Reads what is left of f, some expected bytes (0 when the file does not
    // tell), into the buffer.
    void read(std::FILE* f, std::size_t expected)
    {
        // One byte more, so that a file of the size expected ends the first
        // read short and the second finds its end.
        buffer_.resize((expected > 0 ? expected : std::size_t(1) << 16) + 1);
        std::size_t used = 0;
        for (;;) {
            if (used == buffer_.size())
                buffer_.resize(buffer_.size() * 2);
            const std::size_t got = std::fread(buffer_.data() + used, 1, buffer_.size() - used, f);
            if (got == 0) {
                if (std::ferror(f))
                    throw Vb::Error(57, "RptReader", "Device I/O error");
                break;
            }
            used += got;
        }
        data_ = buffer_.data();
        size_ = used;
    }
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    void willNeed(std::size_t from, std::size_t to) { advise(from, to, MADV_WILLNEED, false); }
    // Maps the pages from from to to ahead of their reading, which then takes
    // no page fault; a kernel that cannot leaves them to the faults.
    void populate(std::size_t from, std::size_t to)
    {
        if (populates_.load(std::memory_order_relaxed) && !advise(from, to, PopulateRead, false))
            populates_.store(false, std::memory_order_relaxed);
    }
    // The pages wholly below to are not read again; the file's cache keeps them.
    void release(std::size_t to) { advise(released_, to, MADV_DONTNEED, true); }

private:
    // Whether the advice was taken, or there was nothing to advise.
    bool advise(std::size_t from, std::size_t to, int advice, bool behind)
    {
        if (!mapped_)
            return true;
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        to = std::min(to, size_);
        std::size_t begin = from / page * page;
        std::size_t finish = behind ? to / page * page : (to + page - 1) / page * page;
        finish = std::min(finish, (size_ + page - 1) / page * page);
        if (finish <= begin)
            return true;
        const bool taken = madvise(data_ + begin, finish - begin, advice) == 0;
        if (behind)
            released_ = finish;
        return taken;
    }

#ifdef MADV_POPULATE_READ
    static constexpr int PopulateRead = MADV_POPULATE_READ;
#else
    static constexpr int PopulateRead = 22;
#endif

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::vector<unsigned char> buffer_;
    std::size_t released_ = 0;
    std::atomic<bool> populates_{true};
};

} // namespace rptBlockSteps
