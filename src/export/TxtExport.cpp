#include "TxtExport.h"

#include "ConsoleKinds.h"
#include "ExportFailure.h"
#include "LineWriter.h"
#include "NumberText.h"

#include "model/display/Cell.h"
#include "model/numbers/ClockText.h"
#include "model/display/Exportable.h"
#include "model/display/ExportState.h"
#include "model/files/FileFormats.h"
#include "model/numbers/General.h"
#include "model/tracks/GphTrack.h"
#include "model/numbers/PlainText.h"
#include "model/saving/ReplacingFile.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <string_view>
#include <variant>
#include <vector>

namespace txtExport {

namespace {

// The first n characters; a character of several bytes is never split.
std::string leftChars(const std::string& s, int n)
{
    std::size_t i = 0;
    for (int taken = 0; i < s.size() && taken < n; ++taken) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return s.substr(0, i);
}

void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    if (from.empty() || from == to)
        return;
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

// A date as the conversion to text writes it: the short date, and the time of
// day when there is one.
std::string dateText(double serial)
{
    std::string text = Vb::shortDate(serial);
    if (serial != std::floor(serial)) {
        const Vb::DateParts p = Vb::splitDate(serial);
        text += ' ';
        text += Vb::timeText(p.hour, p.minute, p.second);
    }
    return text;
}

// Point lines in the making, written through a pointer into room made ahead
// (appending a dozen short texts to a string one by one costs more than the
// digits), and handed to the writer a run at a time with their line ends
// inside. The locale's decimal marks of a line become decSep as the
// replacement over the whole line text does it; when both marks are one
// character that no number text holds otherwise, numbers are written with
// decSep at once and only the other texts are looked through.
class PointLines {
public:
    PointLines(LineWriter& lines, const std::string& localeMark, const std::string& decSep, const std::string& sep)
        : lines_(lines), from_(localeMark), to_(decSep), sep_(sep)
    {
        if (from_.empty() || from_ == to_)
            marks_ = Marks::Kept;
        else if (from_.size() == 1 && to_.size() == 1 && !isNumberCharacter(from_[0]))
            marks_ = Marks::CharForChar;
        if (marks_ == Marks::CharForChar)
            std::replace(sep_.begin(), sep_.end(), from_[0], to_[0]);
    }

    // The mark numbers are written with.
    std::string_view numberMark() const { return marks_ == Marks::CharForChar ? to_ : from_; }

    void startLine() { lineStart_ = size_; }
    void endLine()
    {
        if (marks_ == Marks::Replaced) {
            std::string line(text().substr(lineStart_));
            replaceAll(line, from_, to_);
            size_ = lineStart_;
            add(line);
        }
        char* p = room(2);
        p[0] = '\r';
        p[1] = '\n';
        size_ += 2;
        if (size_ >= RunSize)
            flush();
    }
    // The run so far to the writer, which ends its last line itself.
    void flush()
    {
        if (size_ > 0)
            lines_.line(text().substr(0, size_ - 2));
        size_ = 0;
    }

    // Room for n more characters; wrote() tells where the writing ended.
    char* room(std::size_t n)
    {
        if (text_.size() - size_ < n)
            grow(n);
        return text_.data() + size_;
    }
    void wrote(const char* end) { size_ = static_cast<std::size_t>(end - text_.data()); }
    void add(std::string_view s)
    {
        char* p = room(s.size());
        // Separators and times of day: copies of a size known here are a
        // few moves, a call to copy costs more than they do.
        switch (s.size()) {
        case 1: *p = s[0]; break;
        case 8: std::memcpy(p, s.data(), 8); break;
        default: std::memcpy(p, s.data(), s.size()); break;
        }
        size_ += s.size();
    }
    void addSeparator() { add(sep_); }
    // A text of a cell: in its own marks too.
    void addText(std::string_view s)
    {
        const std::size_t start = size_;
        add(s);
        if (marks_ != Marks::CharForChar)
            return;
        char* const end = text_.data() + size_;
        for (char* p = text_.data() + start;
             (p = static_cast<char*>(std::memchr(p, from_[0], static_cast<std::size_t>(end - p)))); ++p)
            *p = to_[0];
    }
    void addNumber(double v) { wrote(numberText::write(room(numberRoom()), v, numberMark())); }
    void addNumber(float v) { wrote(numberText::write(room(numberRoom()), v, numberMark())); }
    void addNumber(std::int32_t v)
    {
        char* p = room(12);
        wrote(std::to_chars(p, p + 12, v).ptr);
    }

    std::string_view text() const { return {text_.data(), size_}; }

private:
    enum class Marks { Kept, CharForChar, Replaced };
    static constexpr std::size_t RunSize = 1 << 16;

    // A character of a number text other than its mark.
    static bool isNumberCharacter(char c)
    {
        return std::string_view("0123456789+-EInfNa").find(c) != std::string_view::npos;
    }

    std::size_t numberRoom() const { return numberText::Room + numberMark().size(); }
    [[gnu::noinline]] void grow(std::size_t n) { text_.resize(std::max(2 * text_.size(), size_ + n)); }

    LineWriter& lines_;
    const std::string from_, to_;
    std::string sep_;
    Marks marks_ = Marks::Replaced;
    std::string text_ = std::string(RunSize + 4096, '\0');
    std::size_t size_ = 0;
    std::size_t lineStart_ = 0;
};

// The texts the conversion to String gives for the cells of a line. The
// points of a run share their day and often their width, rate or speed: the
// text of each column's last number or date is kept, and a copy of it costs
// less than the conversion.
class CellTexts {
public:
    void add(PointLines& line, int column, const Cell& cell)
    {
        if (const auto* whole = std::get_if<std::int32_t>(&cell))
            line.addNumber(*whole);
        else if (const auto* text = std::get_if<std::string>(&cell))
            line.addText(*text);
        else if (const auto* single = std::get_if<float>(&cell))
            addSingle(line, column, *single);
        else if (const auto* number = std::get_if<double>(&cell))
            addKept(line, column, Kind::Double, std::bit_cast<std::uint64_t>(*number),
                    [&] { line.addNumber(*number); });
        else if (const auto* date = std::get_if<DateCell>(&cell))
            addDate(line, column, date->serial);
    }

    // The cell of a console point's column, from the point's values; kind
    // and channel as TrackDataRPT::columnOf tells them for the point.
    void add(PointLines& line, int column, TrackDataRPT::Column kind, int channel, const ConsoleRow& row)
    {
        switch (kind) {
        case TrackDataRPT::Column::Applied: line.addNumber(row.applied[static_cast<std::size_t>(channel)]); break;
        case TrackDataRPT::Column::Specified: line.addNumber(row.specified[static_cast<std::size_t>(channel)]); break;
        case TrackDataRPT::Column::Alarms: line.addNumber(row.alarms); break;
        case TrackDataRPT::Column::Speed: addSingle(line, column, row.speed); break;
        case TrackDataRPT::Column::Width: addSingle(line, column, TrackDataRPT::widthCell(row.width)); break;
        case TrackDataRPT::Column::Time: {
            char text[clockText::MaxLength];
            const char* end = clockText::write(text, row.hour, row.minute, row.second);
            line.addText({text, static_cast<std::size_t>(end - text)});
            break;
        }
        case TrackDataRPT::Column::Date: {
            const auto day =
                std::uint32_t(static_cast<std::uint16_t>(row.year)) << 16 | std::uint32_t(row.month) << 8 | row.day;
            if (!hasDay_ || day != day_) {
                hasDay_ = true;
                day_ = day;
                serial_ = Vb::DateSerial(row.year, row.month, row.day);
            }
            addDate(line, column, serial_);
            break;
        }
        case TrackDataRPT::Column::None: break;
        }
    }

private:
    enum class Kind { None, Single, Double, Date };

    void addSingle(PointLines& line, int column, float v)
    {
        addKept(line, column, Kind::Single, std::bit_cast<std::uint32_t>(v), [&] { line.addNumber(v); });
    }
    void addDate(PointLines& line, int column, double serial)
    {
        addKept(line, column, Kind::Date, std::bit_cast<std::uint64_t>(serial),
                [&] { line.addText(dateText(serial)); });
    }
    // The text write() makes for the value of the given kind and bits, or a
    // copy of it when the column's last value was the same.
    template <class Write>
    void addKept(PointLines& line, int column, Kind kind, std::uint64_t key, Write write)
    {
        if (static_cast<std::size_t>(column) >= last_.size())
            last_.resize(static_cast<std::size_t>(column) + 1);
        Last& last = last_[static_cast<std::size_t>(column)];
        if (last.kind == kind && last.key == key) {
            line.add({last.text, last.length});
            return;
        }
        const std::size_t start = line.text().size();
        write();
        const std::string_view text = line.text().substr(start);
        last.kind = text.size() <= sizeof last.text ? kind : Kind::None;
        last.key = key;
        last.length = std::min(text.size(), sizeof last.text);
        std::memcpy(last.text, text.data(), last.length);
    }

    // A text of its own per column would cost an allocation check per copy;
    // longer texts than the room here are not kept.
    struct Last {
        Kind kind = Kind::None;
        std::uint64_t key = 0;
        std::size_t length = 0;
        char text[64];
    };
    std::vector<Last> last_;
    // The serial of the last console day.
    bool hasDay_ = false;
    std::uint32_t day_ = 0;
    double serial_ = 0;
};

void writeTxt(const std::vector<GphPtr>& objects, const std::string& fileName, int maxNameLen, const std::string& sep,
              const std::string& decSep)
{
    // Declared before the file, so the records give their widths in
    // centimetres until the file is closed, however the export ends.
    ExportState::ExportingTextScope exporting;
    std::string localeMark = General::getDecimalSeparator();
    if (localeMark.empty())
        localeMark = Vb::localeDecimalSeparator();

    bool allData = true;
    for (const GphPtr& g : objects)
        if (!fileFormats::isExportableData(g))
            allData = false;

    ReplacingFile out(fileName);
    out.throwOnFailure();
    LineWriter lines(out);

    // Longitude first, as the files this export has always written; the text
    // work logs of the consoles hold the latitude first instead.
    std::string header = "Longitud" + sep + "Latitud";
    if (allData && !objects.empty()) {
        auto data = std::dynamic_pointer_cast<ExportableData>(objects.front());
        const int columns = data->getColumnCount();
        for (int c = 0; c < columns; ++c) {
            std::string name = PlainText::trimBlanks(data->getColumnNname(c));
            if (maxNameLen >= 0)
                name = leftChars(name, maxNameLen);
            header += sep + name;
        }
    }
    lines.line(header);

    PointLines line(lines, localeMark, decSep, sep);
    CellTexts cells;
    ConsoleKinds consoleKinds;
    for (const GphPtr& g : objects) {
        auto points = std::dynamic_pointer_cast<ExportablePoint>(g);
        if (!points)
            throw ExportFault(ExportError::NoPoints, fileName);
        auto data = allData ? std::dynamic_pointer_cast<ExportableData>(g) : nullptr;
        // A track's console points are written from their values, without a Cell each.
        const auto* track = dynamic_cast<const GphTrack*>(g.get());
        const long count = points->pointCount();
        const int columns = data ? data->getColumnCount() : 0;
        std::vector<int> columnIndices(static_cast<std::size_t>(columns));
        std::iota(columnIndices.begin(), columnIndices.end(), 0);
        ConsoleRow values;
        for (long n = 0; n < count; ++n) {
            double x = 0;
            double y = 0;
            points->pointN(n, x, y);
            line.startLine();
            line.addNumber(x);
            line.addSeparator();
            line.addNumber(y);
            if (columns > 0 && track && track->consoleRow(n, values)) {
                const std::vector<ConsoleKind>& kinds = consoleKinds.of(values, columnIndices);
                for (int c = 0; c < columns; ++c) {
                    line.addSeparator();
                    const ConsoleKind& k = kinds[static_cast<std::size_t>(c)];
                    cells.add(line, c, k.kind, k.channel, values);
                }
            } else {
                for (int c = 0; c < columns; ++c) {
                    line.addSeparator();
                    cells.add(line, c, data->getCell(n, c));
                }
            }
            line.endLine();
        }
    }
    line.flush();
    lines.flush();
    out.commit();
    out.throwOnFailure();
}

} // namespace

bool exportTxt(const std::vector<GphPtr>& objects, const std::string& fileName, int maxNameLen, const std::string& sep,
               const std::string& decSep, ExportFailure* failure)
{
    try {
        writeTxt(objects, fileName, maxNameLen, sep, decSep);
        return true;
    } catch (...) {
        return failedExport(failure, fileName);
    }
}

} // namespace txtExport
