#include "KmlExport.h"

#include "model/Exportable.h"
#include "model/General.h"
#include "model/Vb.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace kmlExport {

namespace {

constexpr const char* Source = "kmlExport";
constexpr std::string_view LineEnd = "\r\n";

using Lines = std::vector<std::string>;

Lines readInclude(const std::string& includeName)
{
    const std::string path = General::appFilePath(includeName);
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, ec))
        in.open(path, std::ios::binary);
    if (!in.is_open() || !in)
        throw Vb::Error(53, Source, "File not found");
    Lines lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    if (in.bad())
        throw Vb::Error(57, Source, "Device I/O error");
    return lines;
}

// The document's name stands inside the markup: a file called "Lote 3 & 4"
// must not break the document.
std::string markupText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The output goes to a temporary file beside the target, which takes the
// target's place only once it is complete, so a failed export never leaves a
// half-written document where a good one stood.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& target) : target_(target), temp_(target + ".tmp")
    {
        out_.open(temp_, std::ios::binary | std::ios::trunc);
        if (!out_)
            throw Vb::Error(75, Source, "Path/File access error");
    }
    ~ReplacingFile()
    {
        if (committed_)
            return;
        out_.close();
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void writeLine(std::string_view text)
    {
        out_ << text << LineEnd;
        check();
    }
    void writeLines(const Lines& lines)
    {
        for (const std::string& line : lines)
            out_ << line << LineEnd;
        check();
    }
    void commit()
    {
        out_.close();
        if (out_.fail())
            throw Vb::Error(57, Source, "Device I/O error");
        std::error_code ec;
        std::filesystem::rename(temp_, target_, ec);
        if (ec)
            throw Vb::Error(75, Source, "Path/File access error");
        committed_ = true;
    }

private:
    void check()
    {
        if (!out_)
            throw Vb::Error(57, Source, "Device I/O error");
    }

    std::string target_;
    std::string temp_;
    std::ofstream out_;
    bool committed_ = false;
};

} // namespace

void copyInclude(const std::string& includeName, std::ostream& out)
{
    for (const std::string& line : readInclude(includeName))
        out << line << LineEnd;
    if (!out)
        throw Vb::Error(57, Source, "Device I/O error");
}

bool exportKml(const std::vector<GphPtr>& objects, const std::string& fileName)
{
    try {
        // Each polygon repeats the polygon head and end: read every include
        // once rather than once per polygon of a job of a million swaths.
        const Lines head = readInclude("kmlhead.inc");
        const Lines headB = readInclude("kmlheadb.inc");
        const Lines polyHead = readInclude("kmlPolyhead.inc");
        const Lines polyEnd = readInclude("kmlPolyend.inc");
        const Lines end = readInclude("kmlend.inc");

        ReplacingFile out(fileName);
        out.writeLines(head);
        out.writeLine(markupText(General::getFileName(fileName)));
        out.writeLines(headB);
        for (const GphPtr& g : objects) {
            auto polygons = std::dynamic_pointer_cast<ExportablePolygon>(g);
            if (!polygons)
                continue;
            const long count = polygons->polygonCount();
            for (long p = 0; p < count; ++p) {
                const long n = polygons->polygonNCount(p);
                if (n < 1)
                    continue;
                out.writeLines(polyHead);
                // From the last point to the first: the reverse of the graphic's ring order.
                for (long i = n - 1; i >= 0; --i) {
                    double x = 0;
                    double y = 0;
                    polygons->polygonNpoint(p, i, x, y);
                    out.writeLine(General::formatDecimalPoint(x) + "," + General::formatDecimalPoint(y) + ",50");
                }
                out.writeLines(polyEnd);
            }
        }
        out.writeLines(end);
        out.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kmlExport
