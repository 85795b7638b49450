#include "TxtExport.h"

#include "LineWriter.h"

#include "model/Cell.h"
#include "model/Exportable.h"
#include "model/ExportState.h"
#include "model/FileFormats.h"
#include "model/General.h"
#include "model/MessageSink.h"
#include "model/ReplacingFile.h"
#include "model/Vb.h"

#include <cmath>
#include <memory>
#include <string_view>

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

std::string cellText(const Cell& cell, const std::string& mark)
{
    struct Visitor {
        const std::string& mark;
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int32_t v) const { return Vb::CStr(v); }
        std::string operator()(float v) const { return Vb::CStr(v, mark); }
        std::string operator()(double v) const { return Vb::CStr(v, mark); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const DateCell& v) const { return dateText(v.serial); }
    };
    return std::visit(Visitor{mark}, cell);
}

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

    std::string line;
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
            line = Vb::CStr(x, localeMark);
            line += sep;
            line += Vb::CStr(y, localeMark);
            for (int c = 0; c < columns; ++c) {
                line += sep;
                line += cellText(data->getCell(n, c), localeMark);
            }
            replaceAll(line, localeMark, decSep);
            lines.line(line);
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
