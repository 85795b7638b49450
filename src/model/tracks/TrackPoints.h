#pragma once

// The positions of a track. A console writes each position as two Singles,
// so a track read from a work record keeps them as Singles, half the room of
// Doubles, and hands them out as the Doubles they are exactly; a position
// that is no Single (a text log's decimal degrees) turns the whole track to
// Doubles, once.

#include "model/geometry/GeoPoint.h"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <vector>

class TrackPoints {
public:
    std::size_t size() const { return singles_ ? floats_.size() : doubles_.size(); }
    bool empty() const { return size() == 0; }
    GeoPoint operator[](std::size_t i) const
    {
        if (singles_)
            return {double(floats_[i].lon), double(floats_[i].lat)};
        return doubles_[i];
    }
    // operator[] that throws std::out_of_range past the end.
    GeoPoint at(std::size_t i) const
    {
        if (i >= size())
            throw std::out_of_range("TrackPoints::at");
        return (*this)[i];
    }
    GeoPoint front() const { return (*this)[0]; }
    GeoPoint back() const { return (*this)[size() - 1]; }
    bool heldAsSingles() const { return singles_; }
    friend bool operator==(const TrackPoints& a, const TrackPoints& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i]))
                return false;
        return true;
    }

    // Inline in a reader's loop, as every step of it is; a point that is
    // no Single goes the long way.
    [[gnu::always_inline]] void push_back(const GeoPoint& p)
    {
        if (singles_) {
            const SinglePoint s{static_cast<float>(p.lon), static_cast<float>(p.lat)};
            if (double(s.lon) == p.lon && double(s.lat) == p.lat) [[likely]] {
                floats_.push_back(s);
                return;
            }
        }
        pushBackDouble(p);
    }
    void reserve(std::size_t n)
    {
        if (singles_)
            floats_.reserve(n);
        else
            doubles_.reserve(n);
    }
    void clear()
    {
        floats_.clear();
        doubles_.clear();
        singles_ = true;
    }
    // The same positions in storage of their exact size.
    TrackPoints fitted() const
    {
        TrackPoints t;
        t.singles_ = singles_;
        t.floats_ = std::vector<SinglePoint>(floats_.begin(), floats_.end());
        t.doubles_ = std::vector<GeoPoint>(doubles_.begin(), doubles_.end());
        return t;
    }

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = GeoPoint;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = GeoPoint;

        const_iterator() = default;
        const_iterator(const TrackPoints* points, std::size_t i) : points_(points), i_(i) {}
        GeoPoint operator*() const { return (*points_)[i_]; }
        GeoPoint operator[](difference_type k) const { return (*points_)[i_ + std::size_t(k)]; }
        const_iterator& operator++()
        {
            ++i_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++i_;
            return before;
        }
        const_iterator& operator--()
        {
            --i_;
            return *this;
        }
        const_iterator& operator+=(difference_type k)
        {
            i_ += std::size_t(k);
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type k) { return it += k; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return difference_type(a.i_) - difference_type(b.i_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

    private:
        const TrackPoints* points_ = nullptr;
        std::size_t i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct SinglePoint {
        float lon, lat;
    };

    void toDoubles()
    {
        doubles_.reserve(floats_.capacity());
        for (const SinglePoint& s : floats_)
            doubles_.push_back({double(s.lon), double(s.lat)});
        floats_ = {};
        singles_ = false;
    }
    [[gnu::noinline]] void pushBackDouble(const GeoPoint& p)
    {
        if (singles_)
            toDoubles();
        doubles_.push_back(p);
    }

    bool singles_ = true;
    std::vector<SinglePoint> floats_;
    std::vector<GeoPoint> doubles_;
};
