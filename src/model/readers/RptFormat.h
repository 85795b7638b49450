#pragma once

// The RPT work record's layouts as they lie in the file: the header of the
// current layout, the two headerless layouts told apart by their first record,
// and the fixed records read a block at a time. Shared by the reader and the
// quick check of whether a file is a work record at all.

#include "model/files/FileFormats.h"
#include "model/geometry/CoordFunctions.h"
#include "model/readers/FileCloser.h"
#include "model/numbers/Vb.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace rptFormat {

constexpr std::int32_t HeaderMagic = 0x55AA;
constexpr std::size_t HeaderSize = 32;
constexpr std::int32_t SprayingSerialFrom = 0x6000;
constexpr int MaxChannels = 4;
// A jump also needs more than this, whatever the working width.
constexpr float MinimumJumpMetres = 50;

enum class Layout { Header, Old8, Old4 };

enum MachineType : std::int32_t { Seeding = 0, Spraying = 1, OldLayout = 2 };

inline std::int32_t readLong(const unsigned char* p)
{
    const std::uint32_t v =
        std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

inline float readSingle(const unsigned char* p)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(readLong(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Which records a console writes: the one rule that tells the records the
// reader keeps from the damaged ones it leaves out, a whole record at a time
// (judgeRecord, below, which also tells whether a kept record has a fix;
// consoleRecord and shownRecord are its two answers). It judges every field
// that the summary, the drawing or an export takes a figure from, but the
// alarms, whose 32 bits all have a meaning:
//   1. a position on the Earth, 0 where the console had no fix yet (onTheEarth);
//   2. no negative dose or set dose on the file's channels (consoleDoses);
//   3. a speed from 0 and below 1000 km/h (consoleSpeed);
//   4. a working width from 0 to 200 m (consoleWidth);
//   5. a time of day no later than 23:59:59 (consoleTime).
// A console's records pass it all but always; random bytes all but never
// (their speed and width must be small numbers too), but for 13 in a hundred
// in the oldest layout, which has only a position and a dose to tell; and a
// record that a failing card or a broken copy changed mostly fails it.
// Its sites, each calling judgeRecord itself: through consoleRecord, the
// refusal's sampling (RptReader::holdsConsoleRecords); through shownRecord,
// the refusal of a file with nothing to show (nothingWithAFix) and the dose
// sums taken in the file's order (BlockReader::sumDosesInOrder); and the
// records' judgement on the cores (BlockReader::scanAs), which leaves a
// damaged record out before anything of it is used.

// Whether a record's position is one on the Earth, 0 where the console had no
// fix yet; not a number is none.
[[gnu::always_inline]] inline bool onTheEarth(float lat, float lon)
{
    return std::fabs(lat) <= 90 && std::fabs(lon) <= 180;
}

// Whether a position on the Earth is a fix, one the track goes through: 0, and
// the very edges of the Earth, are none.
[[gnu::always_inline]] inline bool hasFix(float lat, float lon)
{
    return CoordFunctions::isValidLat(lat) && CoordFunctions::isValidLon(lon);
}

// Whether any of the little-endian Longs at longs + 4 K is negative: the top
// bit of its last byte set.
template <std::size_t... K>
[[gnu::always_inline]] inline bool anyNegative(const unsigned char* longs, std::index_sequence<K...>)
{
    return ((longs[4 * K + 3] | ...) & 0x80) != 0;
}

// Whether a record holds no negative dose or set dose on the file's channels
// 0 to LastChannel.
template <Layout L, int LastChannel>
[[gnu::always_inline]] inline bool consoleDoses(const unsigned char* raw)
{
    // The oldest layout's third Long is not used: only its applied dose tells.
    if constexpr (L == Layout::Old4)
        return readLong(raw + 12) >= 0;
    // The dose pairs of the channels lie side by side from offset 8.
    return !anyNegative(raw + 8, std::make_index_sequence<2 * std::size_t(LastChannel + 1)>());
}

// No machine works at 1000 km/h or more, far beyond the fastest: the old
// layouts' probe already takes a first record's speed below 1000 for a
// console's. A dated file records tenths.
constexpr std::int32_t SpeedLimitKmh = 1000;

// Whether a record's speed field is one a console writes.
[[gnu::always_inline]] inline bool consoleSpeed(std::int32_t field, bool dated)
{
    // A negative field is above every limit as an unsigned number.
    return static_cast<std::uint32_t>(field) < static_cast<std::uint32_t>(dated ? 10 * SpeedLimitKmh : SpeedLimitKmh);
}

// The widest working width a console records, in centimetres: 200 m, the
// widest the program takes (its width prompts make a larger answer 200),
// some four times the widest booms.
constexpr std::int32_t WidestWidthCentimetres = 20000;

// Whether a record's width field is one a console writes, 0 included.
[[gnu::always_inline]] inline bool consoleWidth(std::int32_t centimetres)
{
    return static_cast<std::uint32_t>(centimetres) <= static_cast<std::uint32_t>(WidestWidthCentimetres);
}

// Whether a record's time field holds a time of day no later than 23:59:59,
// packed with its date when the file is dated. The packed form has 5 bits of
// hours, 6 of minutes and 5 of seconds counted in twos, as
// fileFormats::unpackDosDateTime takes them out, the time of day alone a byte
// each. Each field is lifted by what takes its largest value to the top of
// the field: a field past that value carries into the next one, and the
// carries show in the bits of the sum that its terms do not explain.
[[gnu::always_inline]] inline bool consoleTime(std::int32_t field, bool dated)
{
    struct Fields {
        std::uint32_t bits, lift, carries;
    };
    // Hours to 23 lifted by 32 - 24, minutes to 59 by 64 - 60, seconds to 29
    // (58) by 32 - 30.
    constexpr Fields packed{0xFFFF, 8u << 11 | 4u << 5 | 2u, 1u << 16 | 1u << 11 | 1u << 5};
    // Hours to 23 lifted by 256 - 24, minutes and seconds to 59 by 256 - 60.
    constexpr Fields bytes{0xFFFFFF, 196u << 16 | 196u << 8 | 232u, 1u << 24 | 1u << 16 | 1u << 8};
    const Fields& f = dated ? packed : bytes;
    const std::uint32_t time = static_cast<std::uint32_t>(field) & f.bits;
    return ((time ^ f.lift ^ (time + f.lift)) & f.carries) == 0;
}

// The offset of the speed, alarms, width and time fields in a record of the
// layout and channels; the oldest layout has none of them.
template <Layout L, int LastChannel>
constexpr std::size_t TailFields = 8 + 8 * std::size_t(LastChannel == 0 ? 1 : MaxChannels);

// What the rule makes of a record: damaged, or one a console writes, with a
// fix or without one.
enum class RecordKind : std::uint8_t { Damaged, WithoutFix, WithFix };

// The rule, of a record of the layout and channels.
template <Layout L, int LastChannel>
[[gnu::always_inline]] inline RecordKind judgeRecord(const unsigned char* raw, bool dated)
{
    const float lat = readSingle(raw), lon = readSingle(raw + 4);
    // A fix lies on the Earth, and most records have one.
    const bool fix = hasFix(lat, lon);
    if (!(fix || onTheEarth(lat, lon)) || !consoleDoses<L, LastChannel>(raw))
        return RecordKind::Damaged;
    if constexpr (L != Layout::Old4) {
        const unsigned char* tail = raw + TailFields<L, LastChannel>;
        if (!consoleSpeed(readLong(tail), dated) || !consoleWidth(readLong(tail + 8)) ||
            !consoleTime(readLong(tail + 12), dated))
            return RecordKind::Damaged;
    }
    return fix ? RecordKind::WithFix : RecordKind::WithoutFix;
}

// Whether a whole record holds what a console writes.
template <Layout L, int LastChannel>
[[gnu::always_inline]] inline bool consoleRecord(const unsigned char* raw, bool dated)
{
    return judgeRecord<L, LastChannel>(raw, dated) != RecordKind::Damaged;
}

// Whether the reader shows the record: one a console writes, with a fix.
template <Layout L, int LastChannel>
[[gnu::always_inline]] inline bool shownRecord(const unsigned char* raw, bool dated)
{
    return judgeRecord<L, LastChannel>(raw, dated) == RecordKind::WithFix;
}

// Calls judge.template operator()<L, LastChannel>() for the layout and the
// last channel of a header, which the record judgements take as constants.
template <class Judge>
bool forLayout(Layout layout, int lastChannel, Judge judge)
{
    switch (layout) {
    case Layout::Old4: return judge.template operator()<Layout::Old4, 0>();
    case Layout::Old8: return judge.template operator()<Layout::Old8, 0>();
    case Layout::Header: break;
    }
    switch (lastChannel) {
    case 0: return judge.template operator()<Layout::Header, 0>();
    case 1: return judge.template operator()<Layout::Header, 1>();
    case 2: return judge.template operator()<Layout::Header, 2>();
    default: return judge.template operator()<Layout::Header, 3>();
    }
}

// Hands out the file's whole records one after another, read in large blocks.
// A last record cut short by the end of the file is never handed out.
class RecordStream {
public:
    RecordStream(std::FILE* f, std::size_t recordSize) : f_(f), recordSize_(recordSize), buffer_(BufferSize) {}

    const unsigned char* next()
    {
        if (end_ - pos_ < recordSize_ && !refill())
            return nullptr;
        const unsigned char* record = buffer_.data() + pos_;
        pos_ += recordSize_;
        ++handedOut_;
        return record;
    }

    // The whole records handed out so far.
    std::int64_t records() const { return handedOut_; }
    // Once next() has answered nullptr: whether bytes of a record cut short
    // were left at the end of the file.
    bool endsInsideARecord() const { return end_ > pos_; }

private:
    static constexpr std::size_t BufferSize = 1 << 16;

    bool refill()
    {
        const std::size_t left = end_ - pos_;
        std::memmove(buffer_.data(), buffer_.data() + pos_, left);
        pos_ = 0;
        end_ = left;
        while (!eof_ && end_ < recordSize_) {
            const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, f_);
            if (got == 0) {
                if (std::ferror(f_))
                    throw Vb::Error(57, "RptReader", "Device I/O error");
                eof_ = true;
            }
            end_ += got;
        }
        return end_ >= recordSize_;
    }

    std::FILE* f_;
    std::size_t recordSize_;
    std::vector<unsigned char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::int64_t handedOut_ = 0;
};

struct Header {
    Layout layout = Layout::Old8;
    std::int32_t serialHigh = 0;
    std::int32_t serialLow = 0;
    std::int32_t versions = 0;
    int lastChannel = 0; // m: the channels are 0 to m
    MachineType machine = OldLayout;
    std::size_t recordSize = 32;
    long firstRecord = 0; // offset
};

// Fills h from the file's first HeaderSize bytes (those past the end of a
// short file as 0). False when a header gives a channel count out of range.
bool parseHeader(const std::array<unsigned char, HeaderSize>& head, Header& h);

} // namespace rptFormat
