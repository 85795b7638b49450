#include "model/readers/TextLogReader.h"

#include "model/geometry/CoordFunctions.h"
#include "model/files/FileFormats.h"
#include "model/readers/FileReader.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/numbers/General.h"
#include "model/tracks/GphTrack.h"
#include "model/numbers/PlainText.h"
#include "model/readers/ReaderHost.h"
#include "model/tracks/RecordBlocks.h"
#include "model/readers/RptReader.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Lines ending in CR, LF or CR LF, read through a buffer.
class LineReader {
public:
    explicit LineReader(std::FILE* f) : f_(f), buffer_(1 << 16) {}

    // False at the end of the file.
    bool next(std::string& line)
    {
        line.clear();
        bool any = false;
        ended_ = true;
        for (int c = get(); c != EOF; c = get()) {
            any = true;
            if (c == '\n')
                return true;
            if (c == '\r') {
                if (peek() == '\n')
                    get();
                return true;
            }
            line.push_back(static_cast<char>(c));
        }
        ended_ = false;
        return any;
    }

    // Whether the line next() gave ended with a line break: only the last
    // line of a file can lack it.
    bool lineEnded() const { return ended_; }

private:
    int get()
    {
        if (pos_ == end_ && !fill())
            return EOF;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }
    int peek()
    {
        if (pos_ == end_ && !fill())
            return EOF;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    bool fill()
    {
        pos_ = 0;
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), f_);
        if (end_ == 0 && std::ferror(f_))
            throw Vb::Error(57, "TextLogReader", "Device I/O error");
        return end_ > 0;
    }

    std::FILE* f_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool ended_ = true;
};

// Field n (from 1) of a tab-separated line, trimmed; "" when the line has fewer.
class Fields {
public:
    explicit Fields(std::string_view line)
    {
        std::size_t start = 0;
        for (;;) {
            const auto tab = line.find('\t', start);
            fields_.push_back(
                PlainText::blanksTrimmed(line.substr(start, tab == std::string_view::npos ? tab : tab - start)));
            if (tab == std::string_view::npos)
                break;
            start = tab + 1;
        }
    }
    std::string_view operator[](std::size_t n) const { return n >= 1 && n <= fields_.size() ? fields_[n - 1] : ""; }
    std::size_t count() const { return fields_.size(); }

private:
    std::vector<std::string_view> fields_;
};

bool contains(std::string_view s, char c)
{
    return s.find(c) != std::string_view::npos;
}

// A number in the user's regional form; a text that is not one fails the log.
double regionalNumber(std::string_view text)
{
    double value = 0;
    if (!Vb::tryParseNumber(text, Vb::localeDecimalSeparator(), value))
        throw Vb::Error(13, "TextLogReader", "Type mismatch");
    return value;
}

// A field that has a comma and no point was written with a comma as the
// decimal mark, whatever the user's region.
bool commaMarked(std::string_view text)
{
    return contains(text, ',') && !contains(text, '.');
}

// A number field read with "." as the decimal mark, or with the comma it was
// written with (a text that does not start with a number reads as 0).
double fieldNumber(std::string_view text)
{
    if (!commaMarked(text))
        return Vb::Val(text);
    std::string withPoint(text);
    withPoint[withPoint.find(',')] = '.';
    return Vb::Val(withPoint);
}

// The coordinates are read with "." as the decimal mark when the latitude
// field has one, else in the user's regional form, unless they were written
// with a decimal comma.
double coordinate(std::string_view text, bool pointMarked)
{
    // An empty place is no position, like 0 (spreadsheets leave rows of tabs).
    if (text.empty())
        return 0;
    if (commaMarked(text))
        return fieldNumber(text);
    return pointMarked ? Vb::Val(text) : regionalNumber(text);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a field is written in the form of another: the same marks and
// separators in the same order, and as many digits between them. A cut takes
// the end off a field ("06:47:2" of "06:47:19", "9." of "9.6"), and a field
// that keeps its form was not cut. Only the first digits, a number's whole
// part or a time's hours, grow and shrink with the value ("10.2" after "9.6",
// "100" after "90").
bool sameForm(std::string_view field, std::string_view before)
{
    std::size_t i = 0, j = 0;
    bool wholePart = true;
    while (i < field.size() && j < before.size()) {
        const bool digit = isDigit(field[i]);
        if (digit != isDigit(before[j]))
            return false;
        if (!digit) {
            if (field[i++] != before[j++])
                return false;
            continue;
        }
        const std::size_t from = i, beforeFrom = j;
        while (i < field.size() && isDigit(field[i]))
            ++i;
        while (j < before.size() && isDigit(before[j]))
            ++j;
        if (!wholePart && i - from != j - beforeFrom)
            return false;
        wholePart = false;
    }
    return i == field.size() && j == before.size();
}

class Reader {
public:
    Reader(ReaderHost& host, const std::string& path) : host_(host), path_(path) {}

    ReadResult read(std::FILE* f);

private:
    ReadResult readLog(std::FILE* f);
    bool takeLine(const std::string& line);
    // The last line of a file that lacks its line break; false, with nothing
    // taken, when it was cut with the file.
    bool takeLastLine(const std::string& line);

    ReaderHost& host_;
    const std::string& path_;

    int columns_ = 0;
    float promptedWidth_ = 0;
    // The data lines read whole, and whether the file ends inside one.
    std::int64_t recordsRead_ = 0;
    bool endsEarly_ = false;
    // The data line before the one being read, "" before the first.
    std::string lineBefore_;
    bool listWasEmpty_ = false;
    // The ranges the applied doses widen: the total's and that of the first
    // channel, the log's one channel.
    struct Range {
        float min = 0;
        float max = 0;
    };
    Range total_;
    Range channel_;

    std::shared_ptr<FileGphGroup> group_ = std::make_shared<FileGphGroup>();
    GphTrackPtr track_;
    GeoPoint secondPrevious_, previous_, current_;
    RecordBlocks<TrackDataRPT> records_;
    TrackDataRPTPtr firstRecord_;
    TrackDataRPTPtr lastRecord_;
    long lines_ = 0; // data lines taken
    float lastWidth_ = 0;
    float area_ = 0; // hectares
    double doseSum_ = 0;
    double speedSum_ = 0;
    std::int64_t steps_ = 0;
};

ReadResult Reader::read(std::FILE* f)
{
    ReadResult ok = readLog(f);
    // Also when nothing of the log could be loaded: the cut is then the
    // reason why.
    if (endsEarly_)
        host_.fileEndsEarly(path_, recordsRead_);
    return ok;
}

ReadResult Reader::readLog(std::FILE* f)
{
    const ReadReason nothing = ReadReason::of(ReadReason::Kind::NothingToShow, path_);
    const ReadReason cancelled = ReadReason::of(ReadReason::Kind::Cancelled, path_);
    try {
        if (std::fseek(f, 0, SEEK_SET) != 0)
            return ReadReason::of(ReadReason::Kind::CannotRead, path_);
        LineReader lines(f);
        std::string title, layout;
        if (!lines.next(title))
            return nothing; // empty
        // A log of one line has no layout line.
        if (!lines.next(layout))
            return nothing;

        columns_ = General::countFields(layout, "\t", "");
        if (columns_ != 4 && columns_ != 8) {
            const std::string answer = host_.showInput("Formato de 4 o 8 columnas?", "Fieldora", "8", true);
            if (answer.empty())
                return cancelled;
            const double n = Vb::roundHalfEven(Vb::Val(answer));
            columns_ = n == 4 ? 4 : n == 8 ? 8 : 0;
            // An answer that is no layout declines the log as a cancel does.
            if (columns_ == 0)
                return cancelled;
        }
        if (columns_ == 4 && !RptReader::askWorkingWidth(host_, promptedWidth_))
            return cancelled;

        listWasEmpty_ = host_.fileListEmpty();
        const DoseStatistics& before = host_.doseStatistics();
        total_ = {before.totalDoseMin, before.totalDoseMax};
        channel_ = {before.channelDoseMin[0], before.channelDoseMax[0]};

        std::string line;
        while (lines.next(line)) {
            if (PlainText::blanksTrimmed(line).empty())
                continue;
            if (lines.lineEnded()) {
                takeLine(line);
            } else if (!takeLastLine(line)) {
                endsEarly_ = true;
                break;
            }
            ++recordsRead_;
            // Swapped, not copied: next() clears the line it fills.
            std::swap(lineBefore_, line);
        }

        if (!track_)
            track_ = std::make_shared<GphTrack>();
        group_->addGph(track_);
        if (steps_ == 0)
            return nothing;
        group_->FileName = General::getFileName(path_);
        group_->filePath = path_;

        const auto steps = static_cast<double>(steps_);
        FileProperties& summary = *group_->resumen();
        summary.addProperty("Nombre Archivo:", General::getFileName(path_), "");
        summary.addProperty("Hectáreas fumig:", Vb::CStr(General::roundSignificant(area_)), "");
        summary.addProperty("Dosis Promedio:", Vb::CStr(General::roundSignificant(doseSum_ / steps)), "lt/hect");
        summary.addProperty("Vel Promedio:", Vb::CStr(General::roundSignificant(speedSum_ / steps)), "km/h");
        summary.addProperty("Hora inicio:", firstRecord_->hora(), "");
        summary.addProperty(
            "Duración:",
            Vb::CStr(std::int32_t(General::minutesBetween(firstRecord_->t_hora, firstRecord_->t_minutos,
                                                          lastRecord_->t_hora, lastRecord_->t_minutos))),
            "min");
    } catch (...) {
        return ReadReason::failedWith(path_);
    }
    DoseStatistics& stats = host_.doseStatistics();
    // Alone, the log's doses are all there is: the other channels and the
    // days start empty, as a work record read alone starts them.
    if (listWasEmpty_)
        stats.resetRanges();
    stats.totalDoseMin = total_.min;
    stats.totalDoseMax = total_.max;
    stats.channelDoseMin[0] = channel_.min;
    stats.channelDoseMax[0] = channel_.max;
    host_.addFile(group_, true, false);
    return FilePtr(group_);
}

bool Reader::takeLastLine(const std::string& line)
{
    // The console ends every line it writes; a log saved by hand may lack the
    // last line break, but then its last line has every field, and each in
    // the form the same field has in the line before.
    const Fields field(line);
    const auto columns = static_cast<std::size_t>(columns_);
    if (field.count() < columns || field[columns].empty())
        return false;
    if (!lineBefore_.empty()) {
        const Fields before(lineBefore_);
        for (std::size_t n = 1; n <= columns; ++n)
            if (!sameForm(field[n], before[n]))
                return false;
    }
    try {
        takeLine(line);
    } catch (const Vb::Error&) {
        // A field cut in its middle ("12:3" for a time): the line fails
        // before its point is added, and nothing follows it.
        return false;
    }
    return true;
}

bool Reader::takeLine(const std::string& line)
{
    if (PlainText::blanksTrimmed(line).empty())
        return false;
    const Fields field(line);

    // A line without a position would put a point at the pole or at 0, 0:
    // the console writes such lines before it has a fix.
    const bool pointMarked = contains(field[1], '.');
    const double lat = coordinate(field[1], pointMarked);
    const double lon = coordinate(field[2], pointMarked);
    if (!CoordFunctions::isValidLat(lat) || !CoordFunctions::isValidLon(lon))
        return false;

    auto r = records_.make();
    const std::int32_t applied = Vb::CLng(fieldNumber(field[3]));
    r->setCaudal({applied});
    float previousWidth = promptedWidth_;
    if (columns_ == 8) {
        r->setDosis({Vb::CLng(fieldNumber(field[4]))});
        r->velocidad = Vb::CSng(fieldNumber(field[5]));
        // The text export writes the alarm bits here, which need more than a
        // byte: such a value is not a section count and is not kept.
        const double sections = Vb::roundHalfEven(fieldNumber(field[6]));
        r->secciones = sections >= 0 && sections <= 255 ? static_cast<std::uint8_t>(sections) : 0;
        r->setTrocha(Vb::CSng(fieldNumber(field[7]) / 100));
        previousWidth = lastWidth_;
        lastWidth_ = r->trocha();

        std::vector<std::string_view> parts;
        const std::string_view time = field[8];
        for (std::size_t start = 0;;) {
            const auto colon = time.find(':', start);
            parts.push_back(time.substr(start, colon == std::string_view::npos ? colon : colon - start));
            if (colon == std::string_view::npos)
                break;
            start = colon + 1;
        }
        if (time.empty() || parts.size() < 3)
            throw Vb::Error(9, "TextLogReader", "Subscript out of range");
        r->t_hora = Vb::CByte(regionalNumber(parts[0]));
        r->t_minutos = Vb::CByte(regionalNumber(parts[1]));
        r->t_segundos = Vb::CByte(regionalNumber(parts[2]));
    } else {
        r->setDosis({0});
        r->velocidad = Vb::CSng(fieldNumber(field[4]));
        r->setTrocha(promptedWidth_);
    }

    secondPrevious_ = previous_;
    previous_ = current_;
    current_ = {lon, lat};
    ++lines_;

    const auto a = static_cast<float>(applied);
    // The log's one dose is its total and its first channel's.
    for (Range* range : {&total_, &channel_}) {
        if (listWasEmpty_ && lines_ == 1) {
            range->min = range->max = a;
        } else {
            if (range->min > a)
                range->min = a;
            if (range->max < a)
                range->max = a;
        }
    }

    if (!track_)
        track_ = std::make_shared<GphTrack>();
    if (lines_ == 1) {
        doseSum_ = applied;
        speedSum_ = r->velocidad;
        firstRecord_ = r;
    } else {
        const double dx =
            (current_.lon - previous_.lon) * General::MetersPerDegree * std::cos(General::degToRad(current_.lat));
        const double dy = (current_.lat - previous_.lat) * General::MetersPerDegree;
        const float dist = Vb::CSng(std::sqrt(dx * dx + dy * dy));
        // No minimum jump here, and no stray points: a far point only cuts the track.
        if (3 * double(r->trocha()) < dist) {
            group_->addGph(track_);
            track_ = std::make_shared<GphTrack>();
        } else {
            area_ = Vb::CSng(double(area_) + double(dist) * double(previousWidth) / 10000);
            doseSum_ += applied;
            speedSum_ += r->velocidad;
            ++steps_;
            if (lines_ >= 3 && CoordFunctions::turnAngle(secondPrevious_, previous_, current_) > 90) {
                group_->addGph(track_);
                track_ = std::make_shared<GphTrack>();
                track_->addPoint(previous_.lon, previous_.lat, r);
            }
        }
    }
    track_->addPoint(current_.lon, current_.lat, r);
    lastRecord_ = r;
    return true;
}

} // namespace

namespace TextLogReader {

ReadResult readTxtLog(ReaderHost& host, std::FILE* f, const std::string& path)
{
    return Reader(host, path).read(f);
}

void readTxtLog(ReaderHost& host, const std::string& path, bool& ok)
{
    fileReaders::OpenFile file;
    if (file.open(path))
        return;
    if (readTxtLog(host, file.file(), path))
        ok = true;
}

} // namespace TextLogReader
