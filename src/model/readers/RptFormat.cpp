#include "model/readers/RptFormat.h"

#include "model/geometry/CoordFunctions.h"
#include "model/readers/FileCloser.h"
#include "model/files/FileFormats.h"
#include "model/numbers/General.h"
#include "model/readers/RptReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace rptFormat {

namespace {

// In a 4-column file the speed place of an 8-column record holds the second
// record's latitude, whose bits are negative in the south and far above 1000
// in the north.
Layout headerlessLayout(const unsigned char* head)
{
    const std::int32_t speed = readLong(head + 16);
    return speed >= 0 && speed < 1000 ? Layout::Old8 : Layout::Old4;
}

// How many of the whole records in bytes at records the rule leaves out.
std::uintmax_t damagedAmong(const unsigned char* records, std::size_t bytes, const Header& h)
{
    std::uintmax_t damaged = 0;
    forLayout(h.layout, h.lastChannel, [&]<Layout L, int C>() {
        for (std::size_t at = 0; at + h.recordSize <= bytes; at += h.recordSize)
            damaged += rptFormat::consoleRecord<L, C>(records + at, h.versions != 0) ? 0 : 1;
        return true;
    });
    return damaged;
}

bool shownRecord(const unsigned char* raw, const Header& h)
{
    return forLayout(h.layout, h.lastChannel,
                     [&]<Layout L, int C>() { return rptFormat::shownRecord<L, C>(raw, h.versions != 0); });
}

} // namespace

bool parseHeader(const std::array<unsigned char, HeaderSize>& head, Header& h)
{
    if (readLong(&head[0]) == HeaderMagic) {
        h.layout = Layout::Header;
        h.serialHigh = readLong(&head[4]);
        h.serialLow = readLong(&head[8]);
        const std::int32_t channels = readLong(&head[12]);
        if (channels < 0 || channels > MaxChannels)
            return false;
        h.lastChannel = channels > 0 ? channels - 1 : 0;
        h.versions = readLong(&head[16]);
        h.machine = h.serialHigh >= SprayingSerialFrom ? Spraying : Seeding;
        h.recordSize = h.lastChannel == 0 ? 32 : 56;
        h.firstRecord = HeaderSize;
    } else {
        h.machine = OldLayout;
        h.lastChannel = 0;
        h.layout = headerlessLayout(head.data());
        h.recordSize = h.layout == Layout::Old8 ? 32 : 16;
        h.firstRecord = 0;
    }
    return true;
}

} // namespace rptFormat

namespace RptReader {

using namespace rptFormat;

namespace {

// The first HeaderSize bytes of a work record open for reading (those past the
// end of a short file as 0), read from its start.
class Head {
public:
    explicit Head(std::FILE* f)
    {
        if (std::fseek(f, 0, SEEK_SET) != 0)
            return;
        const std::size_t got = std::fread(head_.data(), 1, head_.size(), f);
        read_ = got == head_.size() || !std::ferror(f);
    }
    // False when the first bytes could not be read.
    bool read() const { return read_; }
    const std::array<unsigned char, HeaderSize>& bytes() const { return head_; }

private:
    std::array<unsigned char, HeaderSize> head_{};
    bool read_ = false;
};

bool formsTrack(std::FILE* f, const Head& record)
{
    if (!record.read())
        return false;
    const std::array<unsigned char, HeaderSize>& head = record.bytes();
    if (readLong(&head[0]) == HeaderMagic)
        return true;
    if (std::fseek(f, 0, SEEK_SET) != 0)
        return false;

    const bool widthRecorded = headerlessLayout(head.data()) == Layout::Old8;
    RecordStream stream(f, widthRecorded ? 32 : 16);
    // Two steps in a row short enough to be swaths: bytes that are no work
    // record give no such run, a real job gives thousands.
    int shortSteps = 0;
    bool hasPrevious = false;
    float previousLat = 0, previousLon = 0;
    while (const unsigned char* raw = stream.next()) {
        const float lat = readSingle(raw);
        const float lon = readSingle(raw + 4);
        // Random bytes read as Singles fall within a degree of 0, 0 most of
        // the time, open sea where no field lies.
        if (!CoordFunctions::isValidLat(lat) || !CoordFunctions::isValidLon(lon) ||
            (std::fabs(lat) < 1 && std::fabs(lon) < 1)) {
            hasPrevious = false;
            shortSteps = 0;
            continue;
        }
        if (hasPrevious) {
            const double dx = (double(lon) - previousLon) * General::MetersPerDegree * std::cos(General::degToRad(lat));
            const double dy = (double(lat) - previousLat) * General::MetersPerDegree;
            // The reader's jump needs three widths, of a width a console can
            // have; the 4-column width is asked later.
            const std::int32_t widthCm = widthRecorded ? readLong(raw + 24) : 0;
            const double swathStep = widthCm > 0 && consoleWidth(widthCm)
                                         ? std::max(3 * widthCm / 100.0, double(MinimumJumpMetres))
                                         : double(MinimumJumpMetres);
            shortSteps = std::sqrt(dx * dx + dy * dy) <= swathStep ? shortSteps + 1 : 0;
            if (shortSteps == 2)
                return true;
        }
        hasPrevious = true;
        previousLat = lat;
        previousLon = lon;
    }
    return false;
}

bool holdsConsoleRecords(std::FILE* f, std::uintmax_t size, const Head& record)
{
    if (!record.read())
        return false;
    Header h;
    // A channel count out of range: the reader says so itself.
    if (!parseHeader(record.bytes(), h))
        return true;
    const auto first = static_cast<std::uintmax_t>(h.firstRecord);
    const std::uintmax_t records = size > first ? (size - first) / h.recordSize : 0;

    // A small file is judged whole; a large one by runs of records spread
    // evenly from its start to its end, so that a season's file costs a few
    // reads whatever its length.
    constexpr std::uintmax_t Runs = 32;
    constexpr std::uintmax_t RunRecords = 128;
    const bool whole = records <= Runs * RunRecords;
    const std::uintmax_t runs = whole ? 1 : Runs;
    const std::uintmax_t runRecords = whole ? records : RunRecords;
    std::vector<unsigned char> run(static_cast<std::size_t>(runRecords) * h.recordSize);
    std::uintmax_t judged = 0, foreign = 0;
    for (std::uintmax_t i = 0; i < runs; ++i) {
        const std::uintmax_t from = runs == 1 ? 0 : i * (records - runRecords) / (runs - 1);
        if (std::fseek(f, static_cast<long>(first + from * h.recordSize), SEEK_SET) != 0)
            return false;
        const std::size_t read = std::fread(run.data(), 1, run.size(), f);
        if (read < run.size() && std::ferror(f))
            return false;
        judged += read / h.recordSize;
        foreign += damagedAmong(run.data(), read, h);
    }
    // Mostly: more than half. The samples have no such record; the generated
    // jobs of the tests, stray doses and all, up to 5 in a hundred; random
    // bytes after a sound header all of them but once in some 10^11 records,
    // as few have a speed and a width that small.
    return foreign * 2 <= judged;
}

bool headerAlone(std::uintmax_t size, const Head& record)
{
    return size == HeaderSize && record.read() && readLong(&record.bytes()[0]) == HeaderMagic;
}

// Whether a file of the current layout holds whole records, and not one that
// the reader would show: each has no fix yet, or is damaged. Read through, it
// has nothing to show, like its header alone. A header followed by a record
// cut short is read, and the cut is told.
bool nothingWithAFix(std::FILE* f, std::uintmax_t size, const Head& record)
{
    Header h;
    if (!record.read() || readLong(&record.bytes()[0]) != HeaderMagic || !parseHeader(record.bytes(), h) ||
        size < HeaderSize + h.recordSize || std::fseek(f, long(HeaderSize), SEEK_SET) != 0)
        return false;
    // A console's file mostly has its fix from its first record on: the rest
    // is read only for a file that has none there.
    std::array<unsigned char, 56> first{}; // room for the largest record
    if (std::fread(first.data(), 1, h.recordSize, f) != h.recordSize)
        return false;
    if (shownRecord(first.data(), h))
        return false;
    RecordStream stream(f, h.recordSize);
    while (const unsigned char* raw = stream.next())
        if (shownRecord(raw, h))
            return false;
    return true;
}

// Judges the work record at path, open for the judgement only.
template <class Judge>
bool judgeAt(const std::string& path, Judge judge)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    FileCloser closer(f);
    return judge(f, size, Head(f));
}

} // namespace

bool formsTrack(const std::string& path)
{
    return judgeAt(path, [](std::FILE* f, std::uintmax_t, const Head& head) { return formsTrack(f, head); });
}

bool holdsConsoleRecords(const std::string& path)
{
    return judgeAt(
        path, [](std::FILE* f, std::uintmax_t size, const Head& head) { return holdsConsoleRecords(f, size, head); });
}

std::optional<ReadReason> refusal(std::FILE* f, std::uintmax_t size, const std::string& path)
{
    const Head head(f);
    // A header alone carries the signature but holds no point to show, nor
    // does one followed by records without a fix; a sound header can also
    // lead bytes that are no console's records.
    if (!formsTrack(f, head) || headerAlone(size, head) || !holdsConsoleRecords(f, size, head) ||
        nothingWithAFix(f, size, head))
        return ReadReason::of(ReadReason::Kind::NotAWorkRecord, path);
    return std::nullopt;
}

} // namespace RptReader
