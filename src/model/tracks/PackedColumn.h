#pragma once

// A growable array of plain values for columns a reader fills a million
// values at a time: a whole point's values are taken with one check of the
// room, and written in place without being zeroed first. A copy holds its
// values in room of their exact size.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

// On, every column goes the plain way of a std::vector instead: its room
// zeroed when it is allocated, and each value given room, checked and zeroed
// on its own before it is written. The benchmarks and the tests hold the
// packed way to it; the program never turns it on.
inline bool g_plainPackedColumns = false;

template <class T>
class PackedColumn {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PackedColumn() = default;
    PackedColumn(const PackedColumn& other) : data_(allocate(other.size_)), size_(other.size_), capacity_(other.size_)
    {
        if (size_ > 0)
            std::memcpy(data_.get(), other.data_.get(), size_ * sizeof(T));
    }
    PackedColumn(PackedColumn&& other) noexcept { swap(other); }
    PackedColumn& operator=(PackedColumn other) noexcept
    {
        swap(other);
        return *this;
    }

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    void reserve(std::size_t n)
    {
        if (n > capacity_)
            regrow(n);
    }
    // Keeps the room.
    void clear() { size_ = 0; }
    // Room for n more values at the end, counted in the size: the caller
    // writes every one of them.
    T* extend(std::size_t n)
    {
        if (g_plainPackedColumns) [[unlikely]]
            return extendPlainly(n);
        if (capacity_ - size_ < n) [[unlikely]]
            regrow(std::max(size_ + n, 2 * capacity_));
        T* at = data_.get() + size_;
        size_ += n;
        return at;
    }

private:
    // Left uninitialised: every value is written before it is read.
    static std::unique_ptr<T[]> allocate(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        return std::unique_ptr<T[]>(g_plainPackedColumns ? new T[n]() : new T[n]);
    }
    T* extendPlainly(std::size_t n)
    {
        const std::size_t at = size_;
        for (std::size_t k = 0; k < n; ++k) {
            if (size_ == capacity_)
                regrow(std::max<std::size_t>(1, 2 * capacity_));
            data_[size_++] = T{};
        }
        return data_.get() + at;
    }
    [[gnu::noinline]] void regrow(std::size_t n)
    {
        std::unique_ptr<T[]> room = allocate(n);
        if (size_ > 0)
            std::memcpy(room.get(), data_.get(), size_ * sizeof(T));
        data_ = std::move(room);
        capacity_ = n;
    }
    void swap(PackedColumn& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};
