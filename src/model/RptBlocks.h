#pragma once

// The RPT reader's way through a large work record: the file mapped into
// memory, its records judged a block at a time on the machine's cores, what
// runs from record to record (the area, the speeds, the working time, the
// track cuts) carried on from block to block in the file's order, and each
// track built whole on a core of its own once it is cut. The group, the sums
// and the statistics come out as the record loop leaves them, bit for bit.

#include "RptFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>

class FileGphGroup;
struct DoseStatistics;

namespace rptBlocks {

// The sizes of the way through. Tests make them tiny, so that block and
// window boundaries fall on every kind of record.
struct Tuning {
    // Smaller files, and files that are no regular file, go through the
    // record loop: for them the cores cost more than they give.
    std::uintmax_t minimumBytes = std::uintmax_t(4) << 20;
    // The records one core judges at a time: small enough that the blocks
    // of a window keep every core busy to the window's end.
    std::size_t blockRecords = std::size_t(1) << 14;
    // The blocks judged before the tracks cut so far are built and the
    // mapped pages behind them let go, which keeps the memory of a season's
    // file to a window's worth of its bytes.
    std::size_t windowBlocks = 32;
};
Tuning& tuning();

// What the reader knows before the first record.
struct Setup {
    const rptFormat::Header& header;
    float oldWidth; // the prompted width of the 4-column layout
    bool interactive;
    bool listWasEmpty;
    double today; // the day of undated points
};

// What the record loop leaves behind besides the tracks, for the reader's
// summary.
struct Figures {
    float area = 0;
    double speedSum = 0;
    std::int64_t steps = 0;
    std::array<double, rptFormat::MaxChannels> doseSum{};
    std::int64_t workingSeconds = 0;
    double segmentStart = 0;
    // The open segment runs from segmentStart to spanEnd.
    bool spanOpen = false;
    double spanEnd = 0;
    std::int64_t alarmScore = 0;
    // The time field of the first record added, when there is one.
    bool hasFirst = false;
    std::int32_t firstTime = 0;
    // The whole records, and whether bytes of one cut short follow them.
    std::int64_t records = 0;
    bool endsInsideARecord = false;
};

// Reads the records of the work record open as fd, whose header setup
// describes, into group's tracks, stats and figures, when it is a regular file
// of at least tuning().minimumBytes that can be mapped. False, with nothing
// touched, otherwise: the caller then reads it record by record.
bool readRecords(int fd, const Setup& setup, DoseStatistics& stats, FileGphGroup& group, Figures& figures);

} // namespace rptBlocks
