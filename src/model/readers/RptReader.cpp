/*
 * Turns an open work record into a group of tracks with a Spanish text summary, and asks for the
 * working width when the layout has none. The header is parsed first, since it fixes the record
 * layout; rptBlocks then walks the records and returns its figures, from which the summary's
 * averages are worked out. Sums stay in the Reader and the dose statistics in a private copy, so
 * the host's statistics, button caption and file list change only after the whole read has
 * succeeded. Failures come back as a reason instead of a group.
 */
#include "model/readers/RptReader.h"

#include "model/tracks/ConsoleColumns.h"
#include "model/files/FileFormats.h"
#include "model/readers/FileReader.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/numbers/General.h"
#include "model/tracks/GphTrack.h"
#include "model/readers/ReaderHost.h"
#include "model/readers/RptBlocks.h"
#include "model/readers/RptFormat.h"
#include "model/readers/RptRules.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>

namespace {

using namespace rptFormat;
using namespace rptRules;

// Puts width zeros in front and keeps the last width characters, so short values are padded and
// long ones lose their high digits: with width 4, 0x1F gives "001F" and 0x12345 gives "2345".
std::string hexDigits(std::uint32_t v, std::size_t width)
{
    // A 32-bit value has at most 8 hex digits, so to_chars cannot run out of room here.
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

// Serves a single read: the sums, flags and group start from their defaults and are never reset,
// so a second read on the same object would add to the first.
class Reader {
public:
    Reader(ReaderHost& host, const std::string& path, bool interactive)
        : host_(host), path_(path), interactive_(interactive)
    {
    }

    ReadResult read(std::FILE* f);

private:
    ReadResult readGroup(std::FILE* f);
    // Reads the header from the file's start; why the file is not read, or
    // nothing when its records follow.
    std::optional<ReadReason> readHeader(std::FILE* f, Header& h);
    // The records, read in blocks on the machine's cores.
    void readRecords(std::FILE* f);
    // The whole seconds from the segment's start to end.
    std::int64_t segmentSeconds(double end) const;
    void addSummary();

    ReaderHost& host_;
    // Held by reference: the caller's string must outlive the Reader.
    const std::string& path_;
    const bool interactive_;

    Header h_;
    float oldWidth_ = 0; // the prompted width of the 4-column layout
    // The file ends inside its header or inside a record; the whole records
    // read before that.
    bool headerCut_ = false;
    bool endsEarly_ = false;
    std::int64_t recordsRead_ = 0;
    // The damaged records left out.
    std::int64_t leftOut_ = 0;
    bool listWasEmpty_ = false;
    // A working copy of the host's statistics, written back only when the read succeeds.
    DoseStatistics stats_;

    std::shared_ptr<FileGphGroup> group_ = std::make_shared<FileGphGroup>();
    // The first record's time, all the summary reads of it.
    TrackDataRPT firstRecord_;
    // The day of undated points.
    double today_ = 0;
    // In square metres; the summary divides by 10000 for hectares.
    float area_ = 0;
    double speedSum_ = 0;
    // The common divisor of the speed and dose averages.
    std::int64_t steps_ = 0;
    std::array<double, MaxChannels> doseSum_{};
    std::int64_t workingSeconds_ = 0;
    double segmentStart_ = 0;
    // The open segment runs from segmentStart_ to spanEnd_.
    bool spanOpen_ = false;
    double spanEnd_ = 0;
    std::int64_t alarmScore_ = 0;
};

// Both notices rest on figures copied after the last record. A refused header, a cancelled prompt
// or an exception leaves them at false and 0, and the host is told nothing.
ReadResult Reader::read(std::FILE* f)
{
    ReadResult group = readGroup(f);
    // Also when nothing of the file could be loaded: the cut is then the
    // reason why.
    if (endsEarly_)
        host_.fileEndsEarly(path_, recordsRead_);
    if (leftOut_ > 0)
        host_.damagedRecordsLeftOut(path_, leftOut_);
    return group;
}

ReadResult Reader::readGroup(std::FILE* f)
{
    // Undated points all fall on the day the read began.
    TrackDataRPT::TodayCapture today;
    try {
        listWasEmpty_ = host_.fileListEmpty();
        stats_ = host_.doseStatistics().deepCopy();
        // With no file listed, the ranges start afresh instead of widening those left in the
        // copied statistics.
        if (listWasEmpty_)
            stats_.resetRanges();

        if (std::optional<ReadReason> unread = readHeader(f, h_))
            return *unread;
        readRecords(f);
        // The last segment has no later record to close it, so its seconds are added here, before
        // the summary reads the total.
        if (spanOpen_)
            workingSeconds_ += segmentSeconds(spanEnd_);
        // Nothing to average over: the file is not read.
        if (steps_ == 0)
            return ReadReason::of(ReadReason::Kind::NothingToShow, path_);
        // The score covers the whole file, so this can be decided only after the last record, and
        // it clears the alarms of the group as a whole.
        if (alarmScore_ > CounterScore)
            group_->clearAlarmas();
        group_->FileName = General::getFileName(path_);
        group_->filePath = path_;
        group_->iconName = "rptfile";
        addSummary();
    } catch (...) {
        // Catches everything thrown above, including the Vb::Error of a failed disk read, before
        // the host's statistics are touched.
        return ReadReason::failedWith(path_);
    }

    host_.doseStatistics().assignFrom(stats_);
    host_.setDrawAllCaption(h_.machine == Spraying  ? "Ver solo fumigado"
                            : h_.machine == Seeding ? "Ver solo sembrado"
                                                    : "Ver solo trabajado");
    // A read that is not interactive leaves the file list alone; the caller gets the group only as
    // the result.
    if (interactive_)
        host_.addFile(group_, true, false);
    return FilePtr(group_);
}

std::optional<ReadReason> Reader::readHeader(std::FILE* f, Header& h)
{
    const ReadReason unreadable = ReadReason::of(ReadReason::Kind::CannotRead, path_);
    if (std::fseek(f, 0, SEEK_SET) != 0)
        return unreadable;
    // Bytes past the end of a short file read as 0.
    std::array<unsigned char, HeaderSize> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), f);
    // Fewer bytes than a header is no failure by itself, as a headerless file may be that short;
    // only a stream error is.
    if (got < head.size() && std::ferror(f))
        return unreadable;

    const bool parsed = parseHeader(head, h);
    // A header cut short holds no record; one of the old layouts is read
    // from the first byte, and its records tell.
    headerCut_ = parsed && h.layout == Layout::Header && got < head.size();
    if (!parsed) {
        // parseHeader fails only for a channel count below 0 or above MaxChannels, so this one
        // reason covers it.
        ReadReason tooMany = ReadReason::of(ReadReason::Kind::TooManyChannels, path_);
        tooMany.most = MaxChannels;
        return tooMany;
    }
    if (h.layout == Layout::Old4 && !RptReader::askWorkingWidth(host_, oldWidth_))
        return ReadReason::of(ReadReason::Kind::Cancelled, path_);
    // Goes back to byte 0 for the headerless layouts, whose first record was already consumed as
    // the supposed header, and to byte 32 for the current one.
    if (std::fseek(f, h.firstRecord, SEEK_SET) != 0)
        return unreadable;
    return std::nullopt;
}

void Reader::readRecords(std::FILE* f)
{
    today_ = TrackDataRPT::today();
    rptBlocks::Figures figures;
    // The braces fill Setup by position, so their order must follow its declaration. It refers to
    // h_ rather than copying it.
    rptBlocks::readRecords(f, {h_, oldWidth_, interactive_, listWasEmpty_, today_}, stats_, *group_, figures);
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
    // A file ending inside its header leaves no bytes where records would start, so the record
    // figures alone could not show that cut.
    endsEarly_ = headerCut_ || figures.endsInsideARecord;
    leftOut_ = figures.damaged;
}

std::int64_t Reader::segmentSeconds(double end) const
{
    return rptRules::segmentSeconds(segmentStart_, end);
}

// Needs steps_ above 0, which readGroup checks first; the averages would otherwise divide by zero.
void Reader::addSummary()
{
    FileProperties& summary = *group_->resumen();
    summary.addProperty("Nombre Archivo:", General::getFileName(path_), "");
    summary.addProperty("Numero de Serie:",
                        hexDigits(static_cast<std::uint32_t>(h_.serialHigh), 4) + "-" +
                            hexDigits(static_cast<std::uint32_t>(h_.serialLow), 8),
                        "");
    if (h_.versions != 0) {
        // Firmware sits in the low 16 bits and hardware in the high 16: 0x00020105 gives 0x0105
        // and 0x0002.
        const auto v = static_cast<std::uint32_t>(h_.versions);
        summary.addProperty("Ver. Firmware:", fileFormats::versionText(std::uint16_t(v & 0xFFFF)), "");
        summary.addProperty("Ver. Hardware:", fileFormats::versionText(std::uint16_t(v >> 16)), "");
    }
    // 125000 square metres give 12.5 hectares, narrowed to a Single before rounding.
    const std::string hectares = rounded(Vb::CSng(area_ / 10000.0));
    switch (h_.machine) {
    case Seeding: summary.addProperty("Hect. Sembradas: ", hectares, ""); break;
    case Spraying: summary.addProperty("Hectáreas fumig: ", hectares, ""); break;
    case OldLayout: summary.addProperty("Hect. Trabajadas: ", hectares, ""); break;
    }
    const std::string doseUnit = h_.machine == Spraying ? "lt/hect" : "unid/hect";
    const auto steps = static_cast<double>(steps_);
    // Channels count from 0 in the data and from 1 in the label, so k = 0 is shown as "C 1"; a
    // single channel gets no number.
    for (int k = 0; k <= h_.lastChannel; ++k) {
        const std::string name =
            h_.lastChannel == 0 ? "Dosis Prom.: " : "Dosis Prom. (C " + Vb::CStr(std::int32_t(k + 1)) + "):";
        summary.addProperty(name, rounded(doseSum_[std::size_t(k)] / steps), doseUnit);
    }
    summary.addProperty("Vel Promedio:", rounded(speedSum_ / steps), "km/h");
    summary.addProperty("Hora inicio:", firstRecord_.fechaHoraStr(), "");
    // Halves go to the even minute: 150 seconds are 2.5 and show 2, 210 are 3.5 and show 4.
    summary.addProperty("Duración:", Vb::CStr(static_cast<std::int64_t>(Vb::roundHalfEven(workingSeconds_ / 60.0))),
                        "min");
}

} // namespace

namespace RptReader {

ReadResult readRpt(ReaderHost& host, std::FILE* f, const std::string& path, bool interactive)
{
    return Reader(host, path, interactive).read(f);
}

// Returns a bare pointer, so the reason for a file that does not open is lost to the caller.
FilePtr readRpt(ReaderHost& host, const std::string& path, bool interactive)
{
    fileReaders::OpenFile file;
    if (file.open(path))
        return nullptr;
    return readRpt(host, file.file(), path, interactive).file();
}

bool askWorkingWidth(ReaderHost& host, float& width)
{
    // An empty answer counts as cancelling and leaves width as it was.
    std::string answer = host.showInput(widthPrompt(), "Fieldora", "16", true);
    if (answer.empty())
        return false;
    // An answer of 250 becomes 200, and the host's stored input is changed too, so that it matches
    // the width used.
    if (Vb::Val(answer) > 200) {
        answer = "200";
        host.setInputResult(answer);
    }
    // Whole metres only, halves to even: 16.5 gives 16 and 17.5 gives 18.
    width = static_cast<float>(Vb::roundHalfEven(Vb::Val(answer)));
    return true;
}

} // namespace RptReader
