#include "RptReader.h"

#include "CoordFunctions.h"
#include "FileFormats.h"
#include "FileGphGroup.h"
#include "FileProperties.h"
#include "General.h"
#include "GphTrack.h"
#include "MessageSink.h"
#include "ReaderHost.h"
#include "TrackDataRPT.h"
#include "Vb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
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
    TrackDataRPT* make(TrackDataPtr& shared)
    {
        if (used_ == size_) {
            size_ = std::min<std::size_t>(size_ == 0 ? 16 : size_ * 2, 1024);
            block_ = std::make_shared<TrackDataRPT[]>(size_);
            used_ = 0;
        }
        TrackDataRPT* record = &block_[used_++];
        shared = TrackDataPtr(block_, record);
        return record;
    }

private:
    std::shared_ptr<TrackDataRPT[]> block_;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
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
    void takeRecord(const unsigned char* raw);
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

    GeoPoint secondPrevious_, previous_, current_;
    // The cosines of the three latitudes, for the quick test of a turn.
    double cosSecondPrevious_ = 1, cosPrevious_ = 1, cosCurrent_ = 1;
    // The last record made, also when it was dropped.
    TrackDataPtr recordBeforeShared_;
    TrackDataRPT* recordBefore_ = nullptr;
    // Held apart: a repeat of its position or the drops after it can leave
    // the first record in no track.
    TrackDataPtr firstRecordShared_;
    TrackDataRPT* firstRecord_ = nullptr;
    double recordBeforeTime_ = 0;
    // The day of the last dated record, which most records share.
    std::int32_t lastDatePacked_ = -1;
    double lastDate_ = 0;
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
    RecordStream stream(f, h_.recordSize);
    while (const unsigned char* raw = stream.next())
        takeRecord(raw);
}

void Reader::takeRecord(const unsigned char* raw)
{
    const int m = h_.lastChannel;
    const float lat = readSingle(raw);
    const float lon = readSingle(raw + 4);
    std::int32_t speed = 0, alarms = 0, width = 0, time = 0;

    const int pairs = m == 0 ? 1 : MaxChannels;
    for (int k = 0; k < pairs; ++k) {
        const std::int32_t a = readLong(raw + 8 + 8 * k);
        const std::int32_t s = readLong(raw + 12 + 8 * k);
        // Every pair feeds the sets, also those beyond the file's channels.
        if (interactive_)
            stats_.channelDoseSets[std::size_t(k)]->addDosis(s);
        if (k <= m) {
            if (h_.layout == Layout::Old4) {
                // The first Long is not used; the second is the applied dose.
                applied_[std::size_t(k)] = s;
                specified_[std::size_t(k)] = 0;
            } else {
                applied_[std::size_t(k)] = a;
                specified_[std::size_t(k)] = s;
            }
        }
    }
    if (h_.layout != Layout::Old4) {
        const unsigned char* tail = raw + (m == 0 ? 16 : 40);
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
    cosCurrent_ = std::cos(General::degToRad(current_.lat));

    if (recordBefore_)
        previousWidth_ = recordBefore_->trocha();
    TrackDataPtr shared;
    TrackDataRPT* const r = blocks_.make(shared);
    r->id = added_;
    r->setCaudal(applied_);
    r->setDosis(specified_);
    r->Alarmas = alarms;
    r->consola = h_.machine;
    r->tiene_fecha = false;
    // Whole numbers over 10 or 100 are always within the range of a Single.
    r->setTrocha(h_.layout == Layout::Old4 ? oldWidth_ : static_cast<float>(width / 100.0));

    double t = 0; // the record's fechaHora
    if (h_.versions != 0) {
        r->velocidad = static_cast<float>(speed / 10.0);
        const fileFormats::DosDateTime dt = fileFormats::unpackDosDateTime(time);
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
        }
        const double d = lastDate_;
        if (d < stats_.dateMin)
            stats_.dateMin = d;
        if (d > stats_.dateMax)
            stats_.dateMax = d;
        stats_.dateSet->addDosis(std::floor(d));
        t = d + (r->t_hora * 3600.0 + r->t_minutos * 60.0 + r->t_segundos) / 86400;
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
    if (recordBefore_) {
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

    const bool firstOfList = listWasEmpty_ && added_ == 0;
    const float total = r->TrackData_caudal();
    if (interactive_ && total < DoseLimit) {
        if (firstOfList) {
            stats_.totalDoseMin = stats_.totalDoseMax = total;
        } else {
            if (total < stats_.totalDoseMin)
                stats_.totalDoseMin = total;
            if (total > stats_.totalDoseMax)
                stats_.totalDoseMax = total;
        }
    }
    for (int k = 0; k <= m; ++k) {
        const std::int32_t a = applied_[std::size_t(k)];
        if (a >= DoseLimit)
            continue;
        doseSum_[std::size_t(k)] += a;
        if (!interactive_)
            continue;
        float& low = stats_.channelDoseMin[std::size_t(k)];
        float& high = stats_.channelDoseMax[std::size_t(k)];
        const auto value = static_cast<float>(a);
        if (firstOfList) {
            low = high = value;
        } else {
            if (value < low)
                low = value;
            if (value > high)
                high = value;
        }
    }

    recordBefore_ = r;
    recordBeforeShared_ = std::move(shared);
    recordBeforeTime_ = t;

    if (!track_)
        track_ = std::make_shared<GphTrack>();
    if (added_ == 0) {
        firstRecord_ = r;
        firstRecordShared_ = recordBeforeShared_;
    } else {
        const double dx = (current_.lon - previous_.lon) * General::MetersPerDegree * cosCurrent_;
        const double dy = (current_.lat - previous_.lat) * General::MetersPerDegree;
        // Valid positions lie less than the Earth apart: no Single overflows.
        const auto dist = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        // A stray point: not drawn, and its number goes to the next record; it
        // is still where the next step is measured from.
        if (dist > StrayStepMetres)
            return;
        if (3 * double(r->trocha()) < dist && dist > MinimumJumpMetres) {
            closeTrack();
        } else {
            area_ = static_cast<float>(double(area_) + double(dist) * double(previousWidth_));
            speedSum_ += r->velocidad;
            ++steps_;
            if (added_ >= 2 && mayTurnBeyondRightAngle() &&
                CoordFunctions::turnAngle(secondPrevious_, previous_, current_) > 90) {
                // The new track starts at the turn.
                closeTrack();
                track_->addPoint(previous_.lon, previous_.lat, recordBeforeShared_);
            }
        }
    }
    track_->addPoint(current_.lon, current_.lat, recordBeforeShared_);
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
