#pragma once

// The disk set to work early on what an export has written so far: the
// writers sync every file before they put it in place, and a sync that has
// to write a quarter of a gigabyte at the end waits for all of it, while
// writing that started as the blocks left overlaps with the export.

#include <cstdint>
#include <cstdio>

#ifdef __linux__
#include <fcntl.h>
#endif

namespace writeback {

// How many bytes the disk is handed at a time.
constexpr std::int64_t Stretch = std::int64_t(8) << 20;

// Starts writing what f holds from `from` up to `to` (byte offsets) to the
// disk, without waiting; from becomes to. Nothing happens for a stretch
// shorter than Stretch, which waits for the next call, or where the system
// has no such request. A failure here changes nothing: the sync at the end
// reports what could not be written.
inline void start(std::FILE* f, std::int64_t& from, std::int64_t to)
{
    if (to - from < Stretch)
        return;
#ifdef __linux__
    if (std::fflush(f) == 0)
        ::sync_file_range(::fileno(f), from, to - from, SYNC_FILE_RANGE_WRITE);
#else
    (void)f;
#endif
    from = to;
}

} // namespace writeback
