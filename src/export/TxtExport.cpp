#include "TxtExport.h"

#include "LineWriter.h"
#include "NumberText.h"

#include "model/Cell.h"
#include "model/Exportable.h"
#include "model/ExportState.h"
#include "model/FileFormats.h"
#include "model/General.h"
#include "model/MessageSink.h"
#include "model/ReplacingFile.h"
#include "model/Vb.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

namespace txtExport {

namespace {

constexpr const char* Source = "txtExport";
std::string trimBlanks(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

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

// A point line in the making, written through a pointer into room made
// ahead: appending a dozen short texts to a string one by one costs more than
// the digits.
class PointLine {
public:
    void clear() { size_ = 0; }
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
        if (s.size() == 1)
            *p = s[0]; // the usual separator: a call to copy it costs more
        else
            std::memcpy(p, s.data(), s.size());
        size_ += s.size();
    }
    void addNumber(double v, std::string_view mark) { wrote(numberText::write(room(numberRoom(mark)), v, mark)); }
    void addNumber(float v, std::string_view mark) { wrote(numberText::write(room(numberRoom(mark)), v, mark)); }
    void addNumber(std::int32_t v)
    {
        char* p = room(12);
        wrote(std::to_chars(p, p + 12, v).ptr);
    }

    // Every `from` becomes `to`, as the replacement over the whole line text
    // does it.
    void replace(const std::string& from, const std::string& to)
    {
        if (from.empty() || from == to)
            return;
        if (from.size() == 1 && to.size() == 1) {
            char* const end = text_.data() + size_;
            for (char* p = text_.data(); (p = static_cast<char*>(std::memchr(p, from[0], static_cast<std::size_t>(end - p)))); ++p)
                *p = to[0];
            return;
        }
        std::string line(text());
        replaceAll(line, from, to);
        clear();
        add(line);
    }

    std::string_view text() const { return {text_.data(), size_}; }

private:
    static std::size_t numberRoom(std::string_view mark) { return numberText::Room + mark.size(); }
    [[gnu::noinline]] void grow(std::size_t n) { text_.resize(std::max(2 * text_.size(), size_ + n)); }

    std::string text_ = std::string(256, '\0');
    std::size_t size_ = 0;
};

// The texts the conversion to String gives for the cells of a line. The
// points of a run share their day and often their width, rate or speed: the
// text of each column's last number or date is kept, and a copy of it costs
// less than the conversion.
class CellTexts {
public:
    explicit CellTexts(std::string_view mark) : mark_(mark) {}

    void add(PointLine& line, int column, const Cell& cell)
    {
        if (const auto* whole = std::get_if<std::int32_t>(&cell)) {
            line.addNumber(*whole);
            return;
        }
        if (const auto* text = std::get_if<std::string>(&cell)) {
            line.add(*text);
            return;
        }
        if (std::holds_alternative<std::monostate>(cell))
            return;
        const std::uint64_t key = keyOf(cell);
        if (static_cast<std::size_t>(column) >= last_.size())
            last_.resize(static_cast<std::size_t>(column) + 1);
        Last& last = last_[static_cast<std::size_t>(column)];
        if (last.kind == cell.index() && last.key == key) {
            line.add({last.text, last.length});
            return;
        }
        const std::size_t start = line.text().size();
        if (const auto* single = std::get_if<float>(&cell))
            line.addNumber(*single, mark_);
        else if (const auto* number = std::get_if<double>(&cell))
            line.addNumber(*number, mark_);
        else
            line.add(dateText(std::get<DateCell>(cell).serial));
        const std::string_view text = line.text().substr(start);
        last.kind = text.size() <= sizeof last.text ? cell.index() : std::variant_npos;
        last.key = key;
        last.length = std::min(text.size(), sizeof last.text);
        std::memcpy(last.text, text.data(), last.length);
    }

private:
    // The same bits give the same text.
    static std::uint64_t keyOf(const Cell& cell)
    {
        if (const auto* single = std::get_if<float>(&cell))
            return std::bit_cast<std::uint32_t>(*single);
        if (const auto* number = std::get_if<double>(&cell))
            return std::bit_cast<std::uint64_t>(*number);
        return std::bit_cast<std::uint64_t>(std::get<DateCell>(cell).serial);
    }

    // A text of its own per column would cost an allocation check per copy;
    // longer texts than the room here are not kept.
    struct Last {
        std::size_t kind = std::variant_npos;
        std::uint64_t key = 0;
        std::size_t length = 0;
        char text[64];
    };
    std::string_view mark_;
    std::vector<Last> last_;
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
    out.throwOnFailure(Source);
    LineWriter lines(out, Source);

    // Longitude first, as the files this export has always written; the text
    // work logs of the consoles hold the latitude first instead.
    std::string header = "Longitud" + sep + "Latitud";
    if (allData && !objects.empty()) {
        auto data = std::dynamic_pointer_cast<ExportableData>(objects.front());
        const int columns = data->getColumnCount();
        for (int c = 0; c < columns; ++c) {
            std::string name = trimBlanks(data->getColumnNname(c));
            if (maxNameLen >= 0)
                name = leftChars(name, maxNameLen);
            header += sep + name;
        }
    }
    lines.line(header);

    PointLine line;
    CellTexts cells(localeMark);
    for (const GphPtr& g : objects) {
        auto points = std::dynamic_pointer_cast<ExportablePoint>(g);
        if (!points)
            throw Vb::Error(13, Source, "Type mismatch");
        auto data = allData ? std::dynamic_pointer_cast<ExportableData>(g) : nullptr;
        const long count = points->pointCount();
        const int columns = data ? data->getColumnCount() : 0;
        for (long n = 0; n < count; ++n) {
            double x = 0;
            double y = 0;
            points->pointN(n, x, y);
            line.clear();
            line.addNumber(x, localeMark);
            line.add(sep);
            line.addNumber(y, localeMark);
            for (int c = 0; c < columns; ++c) {
                line.add(sep);
                cells.add(line, c, data->getCell(n, c));
            }
            line.replace(localeMark, decSep);
            lines.line(line.text());
        }
    }
    lines.flush();
    out.commit();
    out.throwOnFailure(Source);
}

} // namespace

bool exportTxt(const std::vector<GphPtr>& objects, const std::string& fileName, int maxNameLen,
               const std::string& sep, const std::string& decSep)
{
    try {
        writeTxt(objects, fileName, maxNameLen, sep, decSep);
        return true;
    } catch (const std::exception& e) {
        messageSink().show(e.what(), MessageButtons::Ok, MessageIcon::Exclamation, "");
        return false;
    }
}

} // namespace txtExport
