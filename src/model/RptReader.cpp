#include "RptReader.h"

#include "CoordFunctions.h"
#include "FileFormats.h"
#include "FileGphGroup.h"
#include "FileProperties.h"
#include "General.h"
#include "GphTrack.h"
#include "MessageSink.h"
#include "ReaderHost.h"
#include "RptBlocks.h"
#include "RptFormat.h"
#include "RptRules.h"
#include "SetList.h"
#include "TrackDataRPT.h"
#include "Vb.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

using namespace rptFormat;
using namespace rptRules;

std::string hexDigits(std::uint32_t v, std::size_t width)
{
    char text[16];
    char* end = std::to_chars(text, text + sizeof text, v, 16).ptr;
    std::transform(text, end, text, [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
    std::string padded = std::string(width, '0') + std::string(text, end);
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


class Reader {
public:
    Reader(ReaderHost& host, const std::string& path, bool interactive)
        : host_(host), path_(path), interactive_(interactive)
    {
    }

    FilePtr read();

private:
    FilePtr readGroup();
    bool readHeader(std::FILE* f, Header& h);
    void readRecords(std::FILE* f);
    // The records of a large file read block-wise on the machine's cores;
    // false when the file is to be read record by record.
    bool readBlocks(std::FILE* f);
    // The loop and the record of one layout with its number of channels.
    template <int Channels, Layout L> void takeRecords(RecordStream& stream);
    template <int Channels, Layout L> void takeRecord(const unsigned char* raw);
    // Unpacks a packed date and time into lastDate_, lastDay_ and lastDateTime_.
    void unpackTime(std::int32_t time);
    // The whole seconds from the segment's start to end.
    std::int64_t segmentSeconds(double end) const;
    void addSummary();
    bool mayTurnBeyondRightAngle() const;
    void closeTrack();
    void endSetBatches();

    ReaderHost& host_;
    const std::string& path_;
    const bool interactive_;

    Header h_;
    float oldWidth_ = 0; // the prompted width of the 4-column layout
    // The file ends inside its header or inside a record; the whole records
    // read before that.
    bool headerCut_ = false;
    bool endsEarly_ = false;
    std::int64_t recordsRead_ = 0;
    bool listWasEmpty_ = false;
    DoseStatistics stats_;

    std::shared_ptr<FileGphGroup> group_ = std::make_shared<FileGphGroup>();
    // Every track of the file is built here, in room for the whole file, and
    // the group takes a copy of its exact size.
    GphTrack building_;
    std::array<SetDoseCounts, MaxChannels> setDoses_;
    std::int64_t setBatchLeft_ = SetDoseCounts::Batch;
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
    TrackDataRPT firstRecord_;
    // The day of undated points.
    double today_ = 0;
    double recordBeforeTime_ = 0;
    // The day of the last dated record, which most records share.
    std::int32_t lastDatePacked_ = -1;
    // The last packed date and time unpacked, and what it gave.
    bool hasTime_ = false;
    std::int32_t lastTimePacked_ = 0;
    double lastDate_ = 0;
    double lastDay_ = 0;
    double lastDateTime_ = 0;
    // The last width read and its metres.
    std::int32_t lastWidthRaw_ = 0;
    float lastWidthMetres_ = 0;
    std::int32_t added_ = 0;
    float previousWidth_ = 0;
    float area_ = 0;
    double speedSum_ = 0;
    std::int64_t steps_ = 0;
    std::array<double, MaxChannels> doseSum_{};
    std::int64_t workingSeconds_ = 0;
    double segmentStart_ = 0;
    // The open segment runs from segmentStart_ to spanEnd_.
    bool spanOpen_ = false;
    double spanEnd_ = 0;
    std::int64_t previousAlarm_ = 0;
    std::int64_t alarmScore_ = 0;
};

FilePtr Reader::read()
{
    FilePtr group = readGroup();
    // Also when nothing of the file could be loaded: the cut is then the
    // reason why.
    if (endsEarly_)
        host_.fileEndsEarly(path_, recordsRead_);
    return group;
}

FilePtr Reader::readGroup()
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
        if (spanOpen_)
            workingSeconds_ += segmentSeconds(spanEnd_);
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

    const bool parsed = parseHeader(head, h);
    // A header cut short holds no record; one of the old layouts is read
    // from the first byte, and its records tell.
    headerCut_ = parsed && h.layout == Layout::Header && got < head.size();
    if (!parsed) {
        messageSink().show("Esta versión de Fieldora no es compatible con archivos de mas de " +
                               Vb::CStr(std::int32_t(MaxChannels)) + " columnas",
                           MessageButtons::Ok, MessageIcon::Exclamation);
        return false;
    }
    if (h.layout == Layout::Old4 && !RptReader::askWorkingWidth(host_, oldWidth_))
        return false;
    return std::fseek(f, h.firstRecord, SEEK_SET) == 0;
}

void Reader::readRecords(std::FILE* f)
{
    today_ = TrackDataRPT::today();
    if (readBlocks(f))
        return;
    for (std::size_t k = 0; k < setDoses_.size(); ++k)
        setDoses_[k].bind(stats_.channelDoseSets[k].get());
    dayRuns_.bind(stats_.dateSet.get());
    building_.startConsolePoints(h_.layout == Layout::Header ? h_.lastChannel + 1 : 1, h_.machine, h_.versions != 0);
    // No track holds more points than the file has records, and one more
    // where it starts at a turn; past a size no work record reaches, the
    // columns grow as they fill.
    constexpr std::uintmax_t RoomLimit = std::uintmax_t(1) << 24;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    const auto first = static_cast<std::uintmax_t>(h_.firstRecord);
    try {
        if (!error && size > first)
            building_.reserve(static_cast<std::size_t>(std::min((size - first) / h_.recordSize + 1, RoomLimit)));
    } catch (const std::bad_alloc&) {
        // Without the room the columns grow as they fill, as far as memory goes.
    }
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
    // No record count is written anywhere: a file whose bytes after the
    // header are no whole number of records ends before its records do.
    recordsRead_ = stream.records();
    endsEarly_ = headerCut_ || stream.endsInsideARecord();
    group_->addGph(building_.takeFitted());
}

bool Reader::readBlocks(std::FILE* f)
{
    rptBlocks::Figures figures;
    if (!rptBlocks::readRecords(fileno(f), {h_, oldWidth_, interactive_, listWasEmpty_, today_}, stats_, *group_,
                                figures))
        return false;
    area_ = figures.area;
    speedSum_ = figures.speedSum;
    steps_ = figures.steps;
    doseSum_ = figures.doseSum;
    workingSeconds_ = figures.workingSeconds;
    segmentStart_ = figures.segmentStart;
    spanOpen_ = figures.spanOpen;
    spanEnd_ = figures.spanEnd;
    alarmScore_ = figures.alarmScore;
    if (figures.hasFirst)
        ConsoleColumns::setTime(firstRecord_, figures.firstTime, h_.versions != 0);
    recordsRead_ = figures.records;
    endsEarly_ = headerCut_ || figures.endsInsideARecord;
    return true;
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
    if (interactive_) {
        forEachChannel<Pairs>([&](std::size_t k) { setDoses_[k].add(second[k]); });
        // Every pair has had one more dose: one count for all their batches.
        if (--setBatchLeft_ == 0)
            endSetBatches();
    }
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
    // The width changes seldom along a file.
    if constexpr (L != Layout::Old4) {
        if (width != lastWidthRaw_) {
            lastWidthRaw_ = width;
            // Whole numbers over 100 are always within the range of a Single.
            lastWidthMetres_ = static_cast<float>(width / 100.0);
        }
    }
    const float widthMetres = L == Layout::Old4 ? oldWidth_ : lastWidthMetres_;
    const bool dated = h_.versions != 0;
    // The packed time counts in two-second steps, so a console that records
    // every second writes each value twice.
    if (dated && (time != lastTimePacked_ || !hasTime_))
        unpackTime(time);

    // The record, complete when everything it holds is known.
    ConsolePoint p;
    p.id = added_;
    // The old 4-column layout: the first Long is not used, the second is the
    // applied dose, and there is no specified dose.
    const std::array<std::int32_t, MaxChannels>& applied = L == Layout::Old4 ? second : first;
    if constexpr (L == Layout::Old4) {
        p.applied[0] = applied[0];
    } else {
        forEachChannel<Channels>([&](std::size_t k) {
            p.applied[k] = applied[k];
            p.specified[k] = second[k];
        });
    }
    p.alarms = alarms;
    p.width = widthMetres;
    p.time = time;
    double t = 0; // the record's fechaHora
    if (dated) {
        p.speed = Vb::tenthsToSingle(speed);
        dayRuns_.add(lastDay_);
        t = lastDateTime_;
    } else {
        p.speed = static_cast<float>(speed);
        const auto bits = static_cast<std::uint32_t>(time);
        const int hour = int(bits & 0xFF), minute = int((bits >> 8) & 0xFF), seconds = int((bits >> 16) & 0xFF);
        t = today_ + (hour * 3600.0 + minute * 60.0 + seconds) / 86400;
    }

    // Working time: a pause of more than an hour, or a clock going back, closes
    // the segment; the span of a segment runs up to the record before the one
    // that closes it, and is worked out only when it is needed.
    if (hasRecordBefore_) {
        const double t0 = recordBeforeTime_;
        // A console writes most times twice: no gap to measure.
        const bool closes = t != t0 && isPause(static_cast<float>((t - t0) * 86400));
        if (closes) {
            workingSeconds_ += segmentSeconds(t0);
            segmentStart_ = t;
            spanOpen_ = false;
        } else {
            spanEnd_ = t0;
            spanOpen_ = true;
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
        if (total >= DoseLimit)
            widen(stats_.totalOverLimitMin, stats_.totalOverLimitMax, total);
        forEachChannel<Channels>([&](std::size_t k) {
            if (applied[k] >= DoseLimit)
                widen(stats_.channelOverLimitMin[k], stats_.channelOverLimitMax[k], static_cast<float>(applied[k]));
        });
    }

    hasRecordBefore_ = true;
    recordBeforeWidth_ = widthMetres;
    recordBeforeTime_ = t;

    constexpr auto N = static_cast<std::size_t>(Channels);
    if (added_ == 0) {
        // The start time is all the summary reads of it.
        ConsoleColumns::setTime(firstRecord_, time, dated);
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
            speedSum_ += p.speed;
            ++steps_;
            if (added_ >= 2 && mayTurnBeyondRightAngle() &&
                CoordFunctions::turnAngle(secondPrevious_, previous_, current_) > 90) {
                // The new track starts at the turn.
                closeTrack();
                building_.addConsolePoint<N>(previous_.lon, previous_.lat, cosPrevious_, p);
            }
        }
    }
    building_.addConsolePoint<N>(current_.lon, current_.lat, cosCurrent_, p);
    ++added_;
}

void Reader::unpackTime(std::int32_t time)
{
    hasTime_ = true;
    lastTimePacked_ = time;
    const fileFormats::DosDateTime dt = fileFormats::unpackDosDateTime(time);
    const std::int32_t datePacked = static_cast<std::int32_t>(static_cast<std::uint32_t>(time) >> 16);
    if (datePacked != lastDatePacked_) {
        lastDatePacked_ = datePacked;
        lastDate_ = Vb::DateSerial(dt.year, dt.month, dt.day);
        lastDay_ = std::floor(lastDate_);
        // The date range needs each date once.
        if (lastDate_ < stats_.dateMin)
            stats_.dateMin = lastDate_;
        if (lastDate_ > stats_.dateMax)
            stats_.dateMax = lastDate_;
    }
    // Whole seconds, exact in an Integer as in a Double.
    const int seconds = dt.hour * 3600 + dt.minute * 60 + dt.second;
    lastDateTime_ = lastDate_ + seconds / 86400.0;
}

std::int64_t Reader::segmentSeconds(double end) const
{
    return static_cast<std::int64_t>(Vb::roundHalfEven((end - segmentStart_) * 86400));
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

void Reader::endSetBatches()
{
    for (SetDoseCounts& doses : setDoses_)
        doses.endBatch();
    setBatchLeft_ = SetDoseCounts::Batch;
}

void Reader::closeTrack()
{
    group_->addGph(building_.takeFitted());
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
    summary.addProperty("Hora inicio:", firstRecord_.fechaHoraStr(), "");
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