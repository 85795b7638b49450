#pragma once

// Live and peak heap bytes of the program, as asked of operator new: the
// memory benchmarks read what a file read holds from them. Included by one
// source file of a benchmark program, which it gives its own operator new and
// delete.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace CountedHeap {

inline std::atomic<std::int64_t> g_liveBytes{0};
inline std::atomic<std::int64_t> g_peakBytes{0};
inline constexpr std::size_t Prefix = 16; // keeps the alignment of malloc

inline void* allocate(std::size_t n)
{
    auto* base = static_cast<unsigned char*>(std::malloc(n + Prefix));
    if (!base)
        return nullptr;
    std::memcpy(base, &n, sizeof n);
    const std::int64_t live = g_liveBytes.fetch_add(std::int64_t(n), std::memory_order_relaxed) + std::int64_t(n);
    std::int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return base + Prefix;
}

inline void release(void* p) noexcept
{
    if (!p)
        return;
    auto* base = static_cast<unsigned char*>(p) - Prefix;
    std::size_t n;
    std::memcpy(&n, base, sizeof n);
    g_liveBytes.fetch_sub(std::int64_t(n), std::memory_order_relaxed);
    std::free(base);
}

// The peak counted from now on starts at what is live now.
inline std::int64_t restartPeak()
{
    const std::int64_t live = g_liveBytes.load();
    g_peakBytes.store(live);
    return live;
}

} // namespace CountedHeap

// The sanitizers bring their own operator new and delete, and a run under
// one (scripts/tsan) measures nothing: the heap then counts nothing.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define FIELDORA_COUNTED_HEAP_OFF
#endif
#endif
#ifndef FIELDORA_COUNTED_HEAP_OFF
void* operator new(std::size_t n)
{
    if (void* p = CountedHeap::allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return CountedHeap::allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return CountedHeap::allocate(n);
}
void operator delete(void* p) noexcept
{
    CountedHeap::release(p);
}
void operator delete[](void* p) noexcept
{
    CountedHeap::release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    CountedHeap::release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    CountedHeap::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    CountedHeap::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    CountedHeap::release(p);
}
#endif
