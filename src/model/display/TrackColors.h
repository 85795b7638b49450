#pragma once

// The colours of a track's points as its drawing worked them out, same
// index as the points, with a stamp of what they were worked out from. Every
// change of the records clears them (the colours follow the records), and
// each clearing takes a stamp no track has had before: a drawing that found
// a track with the same stamp and the same number of points found the same
// records.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TrackColors {
public:
    TrackColors() = default;
    TrackColors(const TrackColors& other) : values_(other.values_) {}
    TrackColors(TrackColors&& other) noexcept : values_(std::move(other.values_)), stamp_(other.stamp_)
    {
        other.clear();
    }
    TrackColors& operator=(const TrackColors& other)
    {
        values_ = other.values_;
        stamp_ = nextStamp();
        return *this;
    }
    TrackColors& operator=(TrackColors&& other) noexcept
    {
        values_ = std::move(other.values_);
        stamp_ = other.stamp_;
        other.clear();
        return *this;
    }

    void clear()
    {
        values_.clear();
        stamp_ = nextStamp();
    }
    // Forgets the colours but not what they were worked out from: the same
    // records, asked for at other points.
    void forget() { values_.clear(); }
    void resize(std::size_t n, std::uint32_t value) { values_.resize(n, value); }
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    std::uint32_t& operator[](std::size_t i) { return values_[i]; }
    std::uint32_t operator[](std::size_t i) const { return values_[i]; }

    std::uint64_t stamp() const { return stamp_; }

private:
    static std::uint64_t nextStamp()
    {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }

    std::vector<std::uint32_t> values_;
    std::uint64_t stamp_ = nextStamp();
};
