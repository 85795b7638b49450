#pragma once

// The RPT reader's way through the records of a work record, small or large:
// the file in memory, its records judged a block at a time on the machine's
// cores, what runs from record to record (the area, the speeds, the working
// time, the track cuts) carried on from block to block in the file's order,
// and each track built whole on a core of its own once it is cut. The group,
// the sums and the statistics come out as one pass over the records in the
// file's order would leave them, bit for bit, whatever the blocks.

#include "model/readers/RptFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

class FileGphGroup;
struct DoseStatistics;

namespace rptBlocks {

// The sizes of the way through. Tests make them tiny, so that block and
// window boundaries fall on every kind of record.
struct Tuning {
    // Files from this size on are mapped into memory. Smaller ones, and
    // files that are no regular file or cannot be mapped, are read into a
    // buffer: for them the mapping costs more than it gives.
    std::uintmax_t mappedFromBytes = std::uintmax_t(4) << 20;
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

// What the records leave behind besides the tracks, for the reader's summary.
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
    // The whole records left out as damaged (rptFormat::consoleRecord).
    std::int64_t damaged = 0;
    bool endsInsideARecord = false;
};

// Reads the records of the work record open as f, whose header setup
// describes and which is read up to its first record, into group's tracks,
// stats and figures. A read that fails throws Vb::Error.
void readRecords(std::FILE* f, const Setup& setup, DoseStatistics& stats, FileGphGroup& group, Figures& figures);

} // namespace rptBlocks
