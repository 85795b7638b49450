#pragma once

// The disk set to work early on what an export has written so far: the
// writers sync every file before they put it in place, and a sync that has
// to write a quarter of a gigabyte at the end waits for all of it, while
// writing that started as the blocks left overlaps with the export.

#include "model/saving/ReplacementCalls.h"

#include <cstdint>
#include <cstdio>

#ifdef __linux__
#include <fcntl.h>
#endif

namespace writeback {

// How many bytes the disk is handed at a time.
constexpr std::int64_t Stretch = std::int64_t(8) << 20;

// Asks the system to start writing bytes [from, to) of the open file fd to
// the disk. Only a request: where the system refuses it, the sync at the end
// writes and reports the rest.
inline void request(int fd, std::int64_t from, std::int64_t to)
{
#ifdef __linux__
    ::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)from;
    (void)to;
#endif
}

// Starts writing what f holds from `from` up to `to` (byte offsets) to the
// disk, without waiting; from becomes to. Nothing happens for a stretch
// shorter than Stretch, which waits for the next call. False when the bytes
// f still held could not be handed to the system: the file is incomplete. A
// system without the request, or one that refuses it, changes nothing else:
// the sync at the end writes and reports the rest.
inline bool start(std::FILE* f, std::int64_t& from, std::int64_t to)
{
    if (to - from < Stretch)
        return true;
    if (std::fflush(f) != 0)
        return false;
    request(FileReplacement::descriptorOf(f), from, to);
    from = to;
    return true;
}

} // namespace writeback
