#include "RptReader.h"

#include "CoordFunctions.h"
#include "FileFormats.h"
#include "FileGphGroup.h"
#include "FileProperties.h"
#include "General.h"
#include "GphTrack.h"
#include "MessageSink.h"
#include "ReaderHost.h"
#include "SetList.h"
#include "TrackDataRPT.h"
#include "Vb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t HeaderMagic = 0x55AA;
constexpr std::size_t HeaderSize = 32;
constexpr std::int32_t SprayingSerialFrom = 0x6000;
constexpr int MaxChannels = 4;
// Applied doses from this value on are console errors and stay out of every
// dose figure.
constexpr std::int32_t DoseLimit = 5000;
// A step longer than this is a stray position: the point is not drawn.
constexpr float StrayStepMetres = 10000;
// A jump also needs more than this, whatever the working width.
constexpr float MinimumJumpMetres = 50;
// Records whose gap is longer than this close a working segment.
constexpr float LongestPauseSeconds = 3600;
// Above this score the alarm field was the console's running counter.
constexpr int CounterScore = 30;

enum class Layout { Header, Old8, Old4 };

enum MachineType : std::int32_t { Seeding = 0, Spraying = 1, OldLayout = 2 };

std::int32_t readLong(const unsigned char* p)
{
    const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                            std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}

float readSingle(const unsigned char* p)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(readLong(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Calls f(0) to f(N - 1), written out: the loops of a record run over the
// channels of its layout, a number known beforehand, and written out they cost
// no counting.
template <std::size_t N, class F> void forEachChannel(F&& f)
{
    [&]<std::size_t... K>(std::index_sequence<K...>) { (f(K), ...); }(std::make_index_sequence<N>{});
}

void widen(float& low, float& high, float value)
{
    low = value < low ? value : low;
    high = value > high ? value : high;
}

class FileCloser {
public:
    explicit FileCloser(std::FILE* f) : f_(f) {}
    ~FileCloser()
    {
        if (f_)
            std::fclose(f_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    std::FILE* f_;
};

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
        return record;
    }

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
};

// The records of one file live in blocks that grow as the file goes on, each
// record handed out as a pointer that shares its block: a million points cost
// a million records, not a million allocations with their bookkeeping.
class RecordBlocks {
public:
    // A new record, and the pointer to it that the tracks keep.
    TrackDataPtr make(TrackDataRPT*& record)
    {
        if (!block_ || block_->full()) {
            size_ = std::min<std::size_t>(size_ == 0 ? 16 : size_ * 2, 1024);
            block_ = std::make_shared<Block>(size_);
        }
        record = block_->make();
        return TrackDataPtr(block_, record);
    }

private:
    // Room for a number of records, each made in its place when it is needed
    // and never moved. A record is made by its own initialisers alone, not
    // cleared to zero beforehand: clearing the bytes first costs more than all
    // the rest of making it.
    class Block {
    public:
        explicit Block(std::size_t size) : slots_(new Slot[size]), size_(size) {}
        ~Block()
        {
            for (std::size_t i = 0; i < used_; ++i)
                std::destroy_at(std::launder(reinterpret_cast<TrackDataRPT*>(slots_[i].bytes)));
        }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        bool full() const { return used_ == size_; }
        TrackDataRPT* make() { return ::new (slots_[used_++].bytes) TrackDataRPT; }

    private:
        struct Slot {
            alignas(TrackDataRPT) unsigned char bytes[sizeof(TrackDataRPT)];
        };
        std::unique_ptr<Slot[]> slots_;
        std::size_t size_;
        std::size_t used_ = 0;
    };

    std::shared_ptr<Block> block_;
    std::size_t size_ = 0;
};

// The days of dated records, which come in long runs of one day: each run
// goes to the set at once when the day changes and when the file ends. The set
// sees the same days in the same order, only each run folded into one call.
class DayRuns {
public:
    void bind(SetList* set) { set_ = set; }
    void add(double value)
    {
        if (count_ == 0 || value != value_) {
            flush();
            value_ = value;
        }
        ++count_;
    }
    void flush()
    {
        if (count_ > 0)
            set_->addDosisRepeated(value_, count_);
        count_ = 0;
    }

private:
    SetList* set_ = nullptr;
    double value_ = 0;
    std::int64_t count_ = 0;
};

// The set doses of one dose pair on their way to the pair's set. Whole numbers
// give the same sum in any order while the sum stays below 2^52, and the set
// keeps its values sorted whatever the order they came in; so while the set
// can take them in any order, the doses are counted per value and each value
// goes to the set with its count, a batch at a time. Otherwise each run of
// equal doses goes to the set when it ends, in the file's order. Either way
// the set ends as the doses added one by one would leave it. Counting costs a
// record no guess: a dose is nearly always one of a few values met before,
// while a run ends at a record nobody can foresee.
class SetDoseCounts {
public:
    void bind(SetList* set)
    {
        set_ = set;
        startBatch();
    }

    void add(std::int32_t dose)
    {
        if (!anyOrder_) {
            addInOrder(dose);
            return;
        }
        Slot& slot = slots_[slotOf(dose)];
        if (slot.count > 0 && slot.dose == dose)
            ++slot.count;
        else
            count(dose);
        if (--batchLeft_ == 0)
            endBatch();
    }

    // Hands everything counted to the set.
    void flush()
    {
        flushRun();
        for (Slot& slot : slots_) {
            if (slot.count > 0)
                set_->addDosisRepeated(static_cast<double>(slot.dose), slot.count);
            slot = {};
        }
        used_ = 0;
    }

private:
    struct Slot {
        std::int32_t dose = 0;
        std::int64_t count = 0; // 0: a free slot
    };
    static constexpr std::size_t Slots = 64;
    // Doses counted before they go to the set. No set dose is larger than
    // 2^31, so the doses of a batch add up to at most 2^51.
    static constexpr std::int64_t Batch = std::int64_t(1) << 20;

    void startBatch()
    {
        anyOrder_ = set_->sumsWholeNumbersInAnyOrder(static_cast<double>(Batch) * 2147483648.0);
        batchLeft_ = Batch;
    }

    static std::size_t slotOf(std::int32_t dose)
    {
        return (static_cast<std::uint32_t>(dose) * 0x9E3779B1u) >> 26; // 0 to 63
    }

    void endBatch()
    {
        flush();
        startBatch();
    }

    void addInOrder(std::int32_t dose)
    {
        if (run_.count > 0 && run_.dose == dose) {
            ++run_.count;
            return;
        }
        flushRun();
        run_ = {dose, 1};
    }

    // A dose that is not in its own slot: further along, or new.
    void count(std::int32_t dose)
    {
        for (std::size_t i = slotOf(dose);; i = (i + 1) % Slots) {
            Slot& slot = slots_[i];
            if (slot.count == 0) {
                slot = {dose, 1};
                // Kept three quarters empty at most, so that a dose finds its
                // place in a step or two.
                if (++used_ > Slots * 3 / 4)
                    flush();
                return;
            }
            if (slot.dose == dose) {
                ++slot.count;
                return;
            }
        }
    }

    void flushRun()
    {
        if (run_.count > 0)
            set_->addDosisRepeated(static_cast<double>(run_.dose), run_.count);
        run_ = {};
    }

    SetList* set_ = nullptr;
    bool anyOrder_ = false;
    std::int64_t batchLeft_ = 0;
    std::array<Slot, Slots> slots_{};
    std::size_t used_ = 0;
    Slot run_;
};

// The cosine of a latitude read as a Single, kept by the Single's bits: a
// field is worked back and forth over the same few thousand latitudes, and
// the cosine is the dearest step of a record. The answer is the cosine itself,
// to the last bit.
class LatitudeCosines {
public:
    LatitudeCosines() : entries_(Size) {}

    double of(float lat)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &lat, sizeof bits);
        Entry& e = entries_[bits % Size];
        if (!e.filled || e.bits != bits) {
            e.bits = bits;
            e.filled = true;
            e.cosine = std::cos(General::degToRad(double(lat)));
        }
        return e.cosine;
    }

private:
    // Neighbouring Singles fall into neighbouring entries: between 32 and 64
    // degrees 4096 of them span some 1.7 km of latitude.
    static constexpr std::size_t Size = 4096;
    struct Entry {
        std::uint32_t bits = 0;
        bool filled = false;
        double cosine = 1;
    };
    std::vector<Entry> entries_;
};

std::string hexDigits(std::uint32_t v, std::size_t width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    std::string padded = std::string(width, '0') + text;
    return padded.substr(padded.size() - width);
}

std::string rounded(double x)
{
    return Vb::CStr(General::roundSignificant(x));
}

std::string widthPrompt()
{
    std::string text = fileFormats::loadString(192);
    return text.empty() ? "Ingrese la nueva trocha (mts)" : text;
}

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

class Reader {
public:
    Reader(ReaderHost& host, const std::string& path, bool interactive)
        : host_(host), path_(path), interactive_(interactive)
    {
    }

    FilePtr read();

private:
    bool readHeader(std::FILE* f, Header& h);
    void readRecords(std::FILE* f);
    // The loop and the record of one layout with its number of channels.
    template <int Channels, Layout L> void takeRecords(RecordStream& stream);
    template <int Channels, Layout L> void takeRecord(const unsigned char* raw);
    void addSummary();
    bool mayTurnBeyondRightAngle() const;
    void closeTrack();

    ReaderHost& host_;
    const std::string& path_;
    const bool interactive_;

    Header h_;
    float oldWidth_ = 0; // the prompted width of the 4-column layout
    bool listWasEmpty_ = false;
    DoseStatistics stats_;

    std::shared_ptr<FileGphGroup> group_ = std::make_shared<FileGphGroup>();
    GphTrackPtr track_;
    RecordBlocks blocks_;
    std::vector<std::int32_t> applied_;
    std::vector<std::int32_t> specified_;
    std::array<SetDoseCounts, MaxChannels> setDoses_;
    DayRuns dayRuns_;

    GeoPoint secondPrevious_, previous_, current_;
    // The cosines of the three latitudes, for the quick test of a turn.
    double cosSecondPrevious_ = 1, cosPrevious_ = 1, cosCurrent_ = 1;
    LatitudeCosines cosines_;
    // Of the last record made, also when it was dropped: whether there is one,
    // its width and its fechaHora.
    bool hasRecordBefore_ = false;
    float recordBeforeWidth_ = 0;
    // Held apart: a repeat of its position or the drops after it can leave
    // the first record in no track.
    TrackDataPtr firstRecordShared_;
    TrackDataRPT* firstRecord_ = nullptr;
    double recordBeforeTime_ = 0;
    // The day of the last dated record, which most records share.
    std::int32_t lastDatePacked_ = -1;
    // The last packed date and time unpacked, and what it gave.
    std::int32_t lastTimePacked_ = 0;
    fileFormats::DosDateTime lastTime_ = fileFormats::unpackDosDateTime(0);
    double lastDate_ = 0;
    double lastDay_ = 0;
    std::int32_t added_ = 0;
    float previousWidth_ = 0;
    float area_ = 0;
    double speedSum_ = 0;
    std::int64_t steps_ = 0;
    std::array<double, MaxChannels> doseSum_{};
    std::int64_t workingSeconds_ = 0;
    double segmentStart_ = 0;
    double span_ = 0;
    std::int64_t previousAlarm_ = 0;
    std::int64_t alarmScore_ = 0;
};

FilePtr Reader::read()
{
    if (!fileFormats::fileExists(path_))
        return nullptr;
    // Undated points all fall on the day the read began.
    TrackDataRPT::TodayCapture today;
    try {
        listWasEmpty_ = host_.fileListEmpty();
        stats_ = host_.doseStatistics().deepCopy();
        if (listWasEmpty_)
            stats_.resetRanges();

        std::FILE* f = std::fopen(path_.c_str(), "rb");
        if (!f)
            return nullptr;
        FileCloser closer(f);
        if (!readHeader(f, h_))
            return nullptr;
        readRecords(f);
        group_->addGph(track_ ? track_ : std::make_shared<GphTrack>());
        workingSeconds_ += static_cast<std::int64_t>(span_);
        // Nothing to average over: the file is not read.
        if (steps_ == 0)
            return nullptr;
        if (alarmScore_ > CounterScore)
            group_->clearAlarmas();
        group_->FileName = General::getFileName(path_);
        group_->filePath = path_;
        group_->iconName = "rptfile";
        addSummary();
    } catch (...) {
        return nullptr;
    }

    host_.doseStatistics().assignFrom(stats_);
    host_.setDrawAllCaption(h_.machine == Spraying  ? "Ver solo fumigado"
                            : h_.machine == Seeding ? "Ver solo sembrado"
                                                    : "Ver solo trabajado");
    if (interactive_)
        host_.addFile(group_, true, false);
    return group_;
}

bool Reader::readHeader(std::FILE* f, Header& h)
{
    // Bytes past the end of a short file read as 0.
    std::array<unsigned char, HeaderSize> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), f);
    if (got < head.size() && std::ferror(f))
        return false;

    if (readLong(&head[0]) == HeaderMagic) {
        h.layout = Layout::Header;
        h.serialHigh = readLong(&head[4]);
        h.serialLow = readLong(&head[8]);
        const std::int32_t channels = readLong(&head[12]);
        if (channels < 0 || channels > MaxChannels) {
            messageSink().show("Esta versión de Fieldora no es compatible con archivos de mas de " +
                                   Vb::CStr(std::int32_t(MaxChannels)) + " columnas",
                               MessageButtons::Ok, MessageIcon::Exclamation);
            return false;
        }
        h.lastChannel = channels > 0 ? channels - 1 : 0;
        h.versions = readLong(&head[16]);
        h.machine = h.serialHigh >= SprayingSerialFrom ? Spraying : Seeding;
        h.recordSize = h.lastChannel == 0 ? 32 : 56;
        h.firstRecord = HeaderSize;
    } else {
        h.machine = OldLayout;
        h.lastChannel = 0;
        // In a 4-column file the speed place of an 8-column record holds the
        // second record's latitude, whose bits are negative in the south and far
        // above 1000 in the north.
        const std::int32_t speed = readLong(&head[16]);
        h.layout = speed >= 0 && speed < 1000 ? Layout::Old8 : Layout::Old4;
        h.recordSize = h.layout == Layout::Old8 ? 32 : 16;
        h.firstRecord = 0;
        if (h.layout == Layout::Old4 && !RptReader::askWorkingWidth(host_, oldWidth_))
            return false;
    }
    return std::fseek(f, h.firstRecord, SEEK_SET) == 0;
}

void Reader::readRecords(std::FILE* f)
{
    applied_.assign(static_cast<std::size_t>(h_.lastChannel) + 1, 0);
    specified_.assign(applied_.size(), 0);
    for (std::size_t k = 0; k < setDoses_.size(); ++k)
        setDoses_[k].bind(stats_.channelDoseSets[k].get());
    dayRuns_.bind(stats_.dateSet.get());
    RecordStream stream(f, h_.recordSize);
    switch (h_.layout) {
    case Layout::Header:
        switch (h_.lastChannel) {
        case 0: takeRecords<1, Layout::Header>(stream); break;
        case 1: takeRecords<2, Layout::Header>(stream); break;
        case 2: takeRecords<3, Layout::Header>(stream); break;
        default: takeRecords<4, Layout::Header>(stream); break;
        }
        break;
    case Layout::Old8: takeRecords<1, Layout::Old8>(stream); break;
    case Layout::Old4: takeRecords<1, Layout::Old4>(stream); break;
    }
    for (SetDoseCounts& doses : setDoses_)
        doses.flush();
    dayRuns_.flush();
}

template <int Channels, Layout L>
void Reader::takeRecords(RecordStream& stream)
{
    while (const unsigned char* raw = stream.next())
        takeRecord<Channels, L>(raw);
}

template <int Channels, Layout L>
void Reader::takeRecord(const unsigned char* raw)
{
    // A header file of two to four channels always carries four dose pairs.
    constexpr int Pairs = Channels == 1 ? 1 : MaxChannels;
    const float lat = readSingle(raw);
    const float lon = readSingle(raw + 4);
    std::int32_t speed = 0, alarms = 0, width = 0, time = 0;

    std::array<std::int32_t, MaxChannels> first{}, second{};
    forEachChannel<Pairs>([&](std::size_t k) {
        first[k] = readLong(raw + 8 + 8 * k);
        second[k] = readLong(raw + 12 + 8 * k);
    });
    // Every pair feeds the sets, also those beyond the file's channels.
    if (interactive_)
        forEachChannel<Pairs>([&](std::size_t k) { setDoses_[k].add(second[k]); });
    forEachChannel<Channels>([&](std::size_t k) {
        if constexpr (L == Layout::Old4) {
            // The first Long is not used; the second is the applied dose.
            applied_[k] = second[k];
            specified_[k] = 0;
        } else {
            applied_[k] = first[k];
            specified_[k] = second[k];
        }
    });
    if constexpr (L != Layout::Old4) {
        const unsigned char* tail = raw + 8 + 8 * Pairs;
        speed = readLong(tail);
        alarms = readLong(tail + 4);
        width = readLong(tail + 8);
        time = readLong(tail + 12);
    }

    secondPrevious_ = previous_;
    previous_ = current_;
    cosSecondPrevious_ = cosPrevious_;
    cosPrevious_ = cosCurrent_;
    if (!CoordFunctions::isValidLat(lat) || !CoordFunctions::isValidLon(lon))
        return;
    current_ = {double(lon), double(lat)};
    cosCurrent_ = cosines_.of(lat);

    if (hasRecordBefore_)
        previousWidth_ = recordBeforeWidth_;
    TrackDataRPT* r = nullptr;
    TrackDataPtr shared = blocks_.make(r);
    r->id = added_;
    r->setCaudal(applied_);
    r->setDosis(specified_);
    r->Alarmas = alarms;
    r->consola = h_.machine;
    r->tiene_fecha = false;
    // Whole numbers over 10 or 100 are always within the range of a Single.
    const float widthMetres = L == Layout::Old4 ? oldWidth_ : static_cast<float>(width / 100.0);
    r->setTrocha(widthMetres);

    double t = 0; // the record's fechaHora
    if (h_.versions != 0) {
        r->velocidad = static_cast<float>(speed / 10.0);
        // The packed time counts in two-second steps, so a console that
        // records every second writes each value twice.
        if (time != lastTimePacked_) {
            lastTimePacked_ = time;
            lastTime_ = fileFormats::unpackDosDateTime(time);
        }
        const fileFormats::DosDateTime& dt = lastTime_;
        r->t_hora = dt.hour;
        r->t_minutos = dt.minute;
        r->t_segundos = dt.second;
        r->t_dia = dt.day;
        r->t_mes = dt.month;
        r->t_anio = dt.year;
        r->tiene_fecha = true;
        const std::int32_t datePacked = static_cast<std::int32_t>(static_cast<std::uint32_t>(time) >> 16);
        if (datePacked != lastDatePacked_) {
            lastDatePacked_ = datePacked;
            lastDate_ = r->fecha();
            lastDay_ = std::floor(lastDate_);
        }
        const double d = lastDate_;
        if (d < stats_.dateMin)
            stats_.dateMin = d;
        if (d > stats_.dateMax)
            stats_.dateMax = d;
        dayRuns_.add(lastDay_);
        t = d + (dt.hour * 3600.0 + dt.minute * 60.0 + dt.second) / 86400;
    } else {
        r->velocidad = static_cast<float>(speed);
        const auto bits = static_cast<std::uint32_t>(time);
        r->t_hora = static_cast<std::uint8_t>(bits & 0xFF);
        r->t_minutos = static_cast<std::uint8_t>((bits >> 8) & 0xFF);
        r->t_segundos = static_cast<std::uint8_t>((bits >> 16) & 0xFF);
        t = r->fechaHora();
    }

    // Working time: a pause of more than an hour, or a clock going back, closes
    // the segment; the span of a segment runs up to the record before the one
    // that closes it.
    if (hasRecordBefore_) {
        const double t0 = recordBeforeTime_;
        const auto gap = static_cast<float>((t - t0) * 86400);
        span_ = Vb::roundHalfEven((t0 - segmentStart_) * 86400);
        if (gap < 0 || gap > LongestPauseSeconds) {
            workingSeconds_ += static_cast<std::int64_t>(span_);
            segmentStart_ = t;
            span_ = 0;
        }
    } else {
        segmentStart_ = t;
    }

    // A field that climbs by one record after record is a counter, not alarms.
    if (std::int64_t(alarms) == previousAlarm_ + 1)
        ++alarmScore_;
    else
        alarmScore_ = std::max<std::int64_t>(0, alarmScore_ - 3);
    previousAlarm_ = alarms;

    const std::array<std::int32_t, MaxChannels>& applied = L == Layout::Old4 ? second : first;
    // The record's TrackData_caudal, summed the same way.
    float total = 0;
    forEachChannel<Channels>([&](std::size_t k) { total += static_cast<float>(applied[k]); });
    forEachChannel<Channels>([&](std::size_t k) {
        if (applied[k] < DoseLimit)
            doseSum_[k] += applied[k];
    });
    if (interactive_) {
        if (listWasEmpty_ && added_ == 0) {
            // The first record of the list starts the ranges.
            if (total < DoseLimit)
                stats_.totalDoseMin = stats_.totalDoseMax = total;
            forEachChannel<Channels>([&](std::size_t k) {
                if (applied[k] < DoseLimit)
                    stats_.channelDoseMin[k] = stats_.channelDoseMax[k] = static_cast<float>(applied[k]);
            });
        } else {
            if (total < DoseLimit)
                widen(stats_.totalDoseMin, stats_.totalDoseMax, total);
            forEachChannel<Channels>([&](std::size_t k) {
                if (applied[k] < DoseLimit)
                    widen(stats_.channelDoseMin[k], stats_.channelDoseMax[k], static_cast<float>(applied[k]));
            });
        }
    }

    hasRecordBefore_ = true;
    recordBeforeWidth_ = widthMetres;
    recordBeforeTime_ = t;

    if (!track_)
        track_ = std::make_shared<GphTrack>();
    if (added_ == 0) {
        firstRecord_ = r;
        firstRecordShared_ = shared;
    } else {
        const double dx = (current_.lon - previous_.lon) * General::MetersPerDegree * cosCurrent_;
        const double dy = (current_.lat - previous_.lat) * General::MetersPerDegree;
        // Valid positions lie less than the Earth apart: no Single overflows.
        const auto dist = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        // A stray point: not drawn, and its number goes to the next record; it
        // is still where the next step is measured from.
        if (dist > StrayStepMetres)
            return;
        if (3 * double(widthMetres) < dist && dist > MinimumJumpMetres) {
            closeTrack();
        } else {
            area_ = static_cast<float>(double(area_) + double(dist) * double(previousWidth_));
            speedSum_ += r->velocidad;
            ++steps_;
            if (added_ >= 2 && mayTurnBeyondRightAngle() &&
                CoordFunctions::turnAngle(secondPrevious_, previous_, current_) > 90) {
                // The new track starts at the turn.
                closeTrack();
                track_->addPoint(previous_.lon, previous_.lat, shared);
            }
        }
    }
    track_->addPoint(current_.lon, current_.lat, std::move(shared));
    ++added_;
}

// Most steps go on roughly straight; only a step against the one before (a
// negative dot product of the two ground steps) can turn by more than 90
// degrees. A product of 0 or more gives at most 90 degrees, also after the
// angle is rounded to a Single, so the full angle is needed only otherwise.
bool Reader::mayTurnBeyondRightAngle() const
{
    const double ux = (previous_.lon - secondPrevious_.lon) * cosSecondPrevious_;
    const double uy = previous_.lat - secondPrevious_.lat;
    const double vx = (current_.lon - previous_.lon) * cosPrevious_;
    const double vy = current_.lat - previous_.lat;
    return ux * vx + uy * vy < 0;
}

void Reader::closeTrack()
{
    group_->addGph(track_ ? track_ : std::make_shared<GphTrack>());
    track_ = std::make_shared<GphTrack>();
}

void Reader::addSummary()
{
    FileProperties& summary = *group_->resumen();
    summary.addProperty("Nombre Archivo:", General::getFileName(path_), "");
    summary.addProperty("Numero de Serie:",
                        hexDigits(static_cast<std::uint32_t>(h_.serialHigh), 4) + "-" +
                            hexDigits(static_cast<std::uint32_t>(h_.serialLow), 8),
                        "");
    if (h_.versions != 0) {
        const auto v = static_cast<std::uint32_t>(h_.versions);
        summary.addProperty("Ver. Firmware:", fileFormats::versionText(std::uint16_t(v & 0xFFFF)), "");
        summary.addProperty("Ver. Hardware:", fileFormats::versionText(std::uint16_t(v >> 16)), "");
    }
    const std::string hectares = rounded(Vb::CSng(area_ / 10000.0));
    switch (h_.machine) {
    case Seeding: summary.addProperty("Hect. Sembradas: ", hectares, ""); break;
    case Spraying: summary.addProperty("Hectáreas fumig: ", hectares, ""); break;
    case OldLayout: summary.addProperty("Hect. Trabajadas: ", hectares, ""); break;
    }
    const std::string doseUnit = h_.machine == Spraying ? "lt/hect" : "unid/hect";
    const auto steps = static_cast<double>(steps_);
    for (int k = 0; k <= h_.lastChannel; ++k) {
        const std::string name =
            h_.lastChannel == 0 ? "Dosis Prom.: " : "Dosis Prom. (C " + Vb::CStr(std::int32_t(k + 1)) + "):";
        summary.addProperty(name, rounded(doseSum_[std::size_t(k)] / steps), doseUnit);
    }
    summary.addProperty("Vel Promedio:", rounded(speedSum_ / steps), "km/h");
    summary.addProperty("Hora inicio:", firstRecord_->fechaHoraStr(), "");
    summary.addProperty("Duración:", Vb::CStr(static_cast<std::int64_t>(Vb::roundHalfEven(workingSeconds_ / 60.0))),
                        "min");
}

} // namespace

namespace RptReader {

FilePtr readRpt(ReaderHost& host, const std::string& path, bool interactive)
{
    return Reader(host, path, interactive).read();
}

bool askWorkingWidth(ReaderHost& host, float& width)
{
    std::string answer = host.showInput(widthPrompt(), "Fieldora", "16", true);
    if (answer.empty())
        return false;
    if (Vb::Val(answer) > 200) {
        answer = "200";
        host.setInputResult(answer);
    }
    width = static_cast<float>(Vb::roundHalfEven(Vb::Val(answer)));
    return true;
}

} // namespace RptReader
