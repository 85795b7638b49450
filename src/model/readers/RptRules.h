#pragma once

// What the records of a work record add up to beyond their own values: the
// limits of a dose, a step and a pause, the working time, and the running
// tallies that feed the window's sets.

#include "model/numbers/General.h"
#include "model/numbers/SetList.h"
#include "model/numbers/Vb.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rptRules {

// Applied doses from this value on are console errors and stay out of every
// dose figure.
constexpr std::int32_t DoseLimit = 5000;
// A step longer than this is a stray position: the point is not drawn.
constexpr float StrayStepMetres = 10000;
// Records whose gap is longer than this close a working segment.
constexpr float LongestPauseSeconds = 3600;
// Above this score the alarm field was the console's running counter.
constexpr int CounterScore = 30;

inline void widen(float& low, float& high, float value)
{
    low = value < low ? value : low;
    high = value > high ? value : high;
}

inline bool isPause(float gapSeconds)
{
    return gapSeconds < 0 || gapSeconds > LongestPauseSeconds;
}

// Whether the record at t closes the working segment of the record before it,
// at t0: a pause of more than an hour, or a clock going back. A console writes
// most times twice: no gap to measure.
inline bool closesSegment(double t0, double t)
{
    return t != t0 && isPause(static_cast<float>((t - t0) * 86400));
}

// The whole seconds of a working segment from start to end; a segment runs up
// to the record before the one that closes it.
inline std::int64_t segmentSeconds(double start, double end)
{
    return static_cast<std::int64_t>(Vb::roundHalfEven((end - start) * 86400));
}

// The days of dated records, which come in long runs of one day: each run
// goes to the set at once when the day changes and when the file ends. The set
// sees the same days in the same order, only each run folded into one call.
class DayRuns {
public:
    void bind(SetList* set) { set_ = set; }
    // The day value, times times over.
    void add(double value, std::int64_t times)
    {
        if (count_ == 0 || value != value_) {
            flush();
            value_ = value;
        }
        count_ += times;
    }
    void flush()
    {
        if (count_ > 0)
            set_->addDosisRepeated(value_, count_);
        count_ = 0;
    }

private:
    SetList* set_ = nullptr;
    double value_ = 0;
    std::int64_t count_ = 0;
};

// The set doses of one dose pair on their way to the pair's set. A pair's set
// dose comes in long runs of one value, so each run is held until it ends.
// Whole numbers give the same sum in any order while the sum stays below 2^52,
// and the set keeps its values sorted whatever the order they came in; so
// while the set can take them in any order, the runs are counted per value and
// each value goes to the set with its count, a batch at a time. Otherwise each
// run goes to the set when it ends, in the file's order. Either way the set
// ends as the doses added one by one would leave it.
class SetDoseCounts {
public:
    void bind(SetList* set)
    {
        set_ = set;
        startBatch();
    }

    // The set dose, times times over, times above 0.
    void add(std::int32_t dose, std::int64_t times)
    {
        // An empty run is dose 0 counted 0 times, so a 0 simply starts it.
        if (run_.dose == dose) {
            run_.count += times;
            return;
        }
        endRun();
        run_ = {dose, times};
    }

    // Doses counted before they go to the set: the owner ends a batch after
    // this many doses. No set dose is larger than 2^31, so the doses of a batch
    // add up to far less than 2^51; a batch's end costs a pass over the table.
    static constexpr std::int64_t Batch = std::int64_t(1) << 16;

    // Hands everything counted to the set and starts a new batch.
    void endBatch()
    {
        flush();
        startBatch();
    }

    // Hands everything counted to the set.
    void flush()
    {
        endRun();
        flushSlots();
    }

private:
    struct Slot {
        std::int32_t dose = 0;
        std::int64_t count = 0; // 0: a free slot
    };
    static constexpr std::size_t Slots = 64;

    void startBatch() { anyOrder_ = set_->sumsWholeNumbersInAnyOrder(static_cast<double>(Batch) * 2147483648.0); }

    void endRun()
    {
        if (run_.count == 0)
            return;
        if (anyOrder_)
            count(run_.dose, run_.count);
        else
            set_->addDosisRepeated(static_cast<double>(run_.dose), run_.count);
        run_ = {};
    }

    static std::size_t slotOf(std::int32_t dose)
    {
        return (static_cast<std::uint32_t>(dose) * 0x9E3779B1u) >> 26; // 0 to 63
    }

    void count(std::int32_t dose, std::int64_t times)
    {
        for (std::size_t i = slotOf(dose);; i = (i + 1) % Slots) {
            Slot& slot = slots_[i];
            if (slot.count == 0) {
                slot = {dose, times};
                // Kept three quarters empty at most, so that a dose finds its
                // place in a step or two.
                if (++used_ > Slots * 3 / 4)
                    flushSlots();
                return;
            }
            if (slot.dose == dose) {
                slot.count += times;
                return;
            }
        }
    }

    void flushSlots()
    {
        for (Slot& slot : slots_) {
            if (slot.count > 0)
                set_->addDosisRepeated(static_cast<double>(slot.dose), slot.count);
            slot = {};
        }
        used_ = 0;
    }

    SetList* set_ = nullptr;
    bool anyOrder_ = false;
    std::array<Slot, Slots> slots_{};
    std::size_t used_ = 0;
    Slot run_;
};

// The cosine of a latitude read as a Single, kept by the Single's bits: a
// field is worked back and forth over the same few thousand latitudes, and
// the cosine is the dearest step of a record. The answer is the cosine itself,
// to the last bit.
class LatitudeCosines {
public:
    LatitudeCosines() : bits_(Size, Empty), cosines_(Size, 1) {}

    [[gnu::always_inline]] double of(float lat)
    {
        const auto bits = std::bit_cast<std::uint32_t>(lat);
        const std::size_t i = bits % Size;
        if (bits_[i] != bits) [[unlikely]] {
            bits_[i] = bits;
            cosines_[i] = std::cos(General::degToRad(double(lat)));
        }
        return cosines_[i];
    }

private:
    // Neighbouring Singles fall into neighbouring entries: between 32 and 64
    // degrees 4096 of them span some 1.7 km of latitude.
    static constexpr std::size_t Size = 4096;
    // A NaN, which no valid latitude is: an entry not yet filled.
    static constexpr std::uint32_t Empty = 0x7FC00000u;
    // Apart, so that the test of a hit runs over a quarter of the table.
    std::vector<std::uint32_t> bits_;
    std::vector<double> cosines_;
};

} // namespace rptRules
