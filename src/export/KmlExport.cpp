#include "KmlExport.h"

#include "ExportFailure.h"
#include "LineWriter.h"
#include "ShapeParts.h"

#include "model/display/Exportable.h"
#include "model/geometry/GeoPoint.h"
#include "model/numbers/General.h"
#include "model/saving/ReplacingFile.h"
#include "model/numbers/TextEncoding.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace kmlExport {

namespace {

constexpr std::string_view LineEnd = "\r\n";

using Lines = std::vector<std::string>;

// The lines of an include file; a file that cannot be read fails the export
// with the system's reason, naming the include.
Lines readInclude(const std::string& includeName)
{
    const std::string path = General::appFilePath(includeName);
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::status(path, ec).type();
    if (type == std::filesystem::file_type::not_found)
        throw ExportFault(std::make_error_code(std::errc::no_such_file_or_directory), "", path);
    if (type == std::filesystem::file_type::directory)
        throw ExportFault(std::make_error_code(std::errc::is_a_directory), "", path);
    if (ec)
        throw ExportFault(ec, "", path);
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open() || !in)
        throw ExportFault(lastSystemError(), "", path);
    Lines lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    if (in.bad())
        throw ExportFault(std::make_error_code(std::errc::io_error), "", path);
    return lines;
}

// The document's name is a file's name, which may hold any byte but "/", and
// it stands inside the markup: "&", "<" and ">" go as their entities, so that
// "Lote 3 & 4" cannot break the document. XML allows neither bytes that are no
// UTF-8 nor the control characters other than tab, line feed and carriage
// return, nor U+FFFE and U+FFFF: each becomes U+FFFD, the character that
// stands for one that cannot be shown. A line feed or carriage return goes as
// its character reference, which keeps the name on its one line and which a
// reader does not fold into a line end of its own. A name that was valid
// markup already is written as it is.
std::string markupText(const std::string& text)
{
    constexpr std::string_view Replacement = "\xEF\xBF\xBD"; // U+FFFD
    const std::string valid = TextEncoding::replaceInvalidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += c; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += Replacement;
            } else if (std::string_view(valid).substr(i, 3) == "\xEF\xBF\xBE" ||
                       std::string_view(valid).substr(i, 3) == "\xEF\xBF\xBF") {
                out += Replacement; // U+FFFE, U+FFFF
                i += 2;
            } else {
                out += c;
            }
        }
    }
    return out;
}

void writeLines(LineWriter& out, Lines::const_iterator first, Lines::const_iterator last)
{
    for (; first != last; ++first)
        out.line(*first);
}

void writeLines(LineWriter& out, const Lines& lines)
{
    writeLines(out, lines.begin(), lines.end());
}

// The name goes between the last line of the head and the first of the next
// include, on one line with them, so that the document's name is the name
// alone and not the name between two line breaks.
void writeName(LineWriter& out, const Lines& head, const std::string& name, const Lines& headB)
{
    writeLines(out, head.begin(), head.empty() ? head.end() : head.end() - 1);
    out.line((head.empty() ? "" : head.back()) + markupText(name) + (headB.empty() ? "" : headB.front()));
    writeLines(out, headB.empty() ? headB.begin() : headB.begin() + 1, headB.end());
}

// A coordinate in the program's decimal-point form, except that a zero, which
// that form writes as a bare point, is written as a number.
void appendCoordinate(std::string& out, double v)
{
    const std::size_t start = out.size();
    General::appendDecimalPoint(out, v);
    if (std::string_view(out).substr(start).find_first_of("123456789") == std::string_view::npos) {
        out.resize(start);
        out += '0';
    }
}

// The value a reader takes a coordinate for once it is written.
double writtenValue(std::string& text, double v)
{
    text.clear();
    appendCoordinate(text, v);
    return Vb::decimalValue(text);
}

// The points as a reader takes them once they are written; a coordinate
// that is no number stays as it is, for the writer to decide.
void asWritten(std::vector<GeoPoint>& points)
{
    std::string text;
    for (GeoPoint& p : points)
        for (double* v : {&p.lon, &p.lat})
            if (std::isfinite(*v))
                *v = writtenValue(text, *v);
}

// Whether corners a, b, c, and d when given, the distinct corners of a ring,
// lie so close to another or to the line of a side they are not on that the
// written places may change what the ring is. Twice the area of a triangle of
// three corners, over a side's length, is how far the third lies from the
// side's line; no side is longer than the longest.
[[gnu::always_inline]] inline bool nearTheirPlaces(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c,
                                                   const GeoPoint* d)
{
    const double x1 = b.lon - a.lon, y1 = b.lat - a.lat;
    const double x2 = c.lon - a.lon, y2 = c.lat - a.lat;
    const double x12 = x2 - x1, y12 = y2 - y1;
    const double t012 = x1 * y2 - y1 * x2;
    double smallest = std::fabs(t012);
    double longest2 = std::max(x1 * x1 + y1 * y1, x12 * x12 + y12 * y12);
    double xLast = x2, yLast = y2;
    if (d) {
        const double x3 = d->lon - a.lon, y3 = d->lat - a.lat;
        const double t013 = x1 * y3 - y1 * x3, t023 = x2 * y3 - y2 * x3;
        const double x23 = x3 - x2, y23 = y3 - y2;
        smallest =
            std::min(std::min(smallest, std::fabs(t013)), std::min(std::fabs(t023), std::fabs(t023 + t012 - t013)));
        longest2 = std::max(longest2, x23 * x23 + y23 * y23);
        xLast = x3;
        yLast = y3;
    }
    longest2 = std::max(longest2, xLast * xLast + yLast * yLast);
    // Rounding moves a point by less than a place on each axis; ten of them
    // leave room for the rounding of the distances worked out here.
    constexpr double Near = 1e-9;
    return !(smallest * smallest > Near * Near * longest2);
}

// kmlExport::nearItsWrittenPlaces, for the writer's loop.
[[gnu::always_inline]] inline bool nearWrittenPlaces(const std::vector<GeoPoint>& ring)
{
    // A swath piece hands out its four corners.
    if (ring.size() == 4 && !(ring[0] == ring[1]) && !(ring[1] == ring[2]) && !(ring[2] == ring[3]) &&
        !(ring[3] == ring[0]))
        return nearTheirPlaces(ring[0], ring[1], ring[2], &ring[3]);
    // The distinct corners, the ring closed on its first or not.
    std::array<const GeoPoint*, 5> c{};
    std::size_t n = 0;
    for (const GeoPoint& p : ring) {
        if (n > 0 && p == *c[n - 1])
            continue;
        if (n == c.size())
            return true;
        c[n++] = &p;
    }
    while (n > 1 && *c[n - 1] == *c[0])
        --n;
    // Fewer corners enclose nothing, however they are written.
    if (n < 3)
        return false;
    if (n > 4)
        return true;
    return nearTheirPlaces(*c[0], *c[1], *c[2], n == 4 ? c[3] : nullptr);
}

// The polygons of contours as a reader takes them once they are written:
// each outer contour with its holes, without a contour that is no valid ring
// any more (nor the holes of an outer one that is none).
void keepWritten(std::vector<MergedContour>& contours, ShapeParts& judge)
{
    std::vector<MergedContour> kept;
    bool outerKept = false;
    for (MergedContour& contour : contours) {
        bool valid = true;
        if (nearWrittenPlaces(contour.points)) {
            asWritten(contour.points);
            valid = judge.judge(contour.points) == ShapeParts::Kind::Simple;
        }
        if (!contour.hole)
            outerKept = valid;
        if (valid && outerKept)
            kept.push_back(std::move(contour));
    }
    contours = std::move(kept);
}

std::string joinLines(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += LineEnd;
    }
    return text;
}

// The "lon,lat,50" lines of the polygons. A million swaths make ten million
// coordinates: each is formatted straight into its line, and a point of the
// polygon before (neighbouring swaths share two corners) or of the same one
// (the ring's closing point) takes the line already made.
class CoordinateLines {
public:
    explicit CoordinateLines(LineWriter& out) : out_(out), decimalPoint_("##.##########", ".") {}

    void write(const GeoPoint& point)
    {
        if (const Line* made = find(point)) {
            out_.lines(made->view());
            return;
        }
        // A long ring keeps its first lines only; the rest are made in passing.
        Polygon& current = polygons_[currentIndex_];
        const bool kept = current.count < Kept;
        Line& line = kept ? current.lines[current.count] : passing_;
        if (make(point, line)) {
            current.count += kept ? 1 : 0;
            out_.lines(line.view());
            return;
        }
        std::string& text = out_.block();
        appendCoordinate(text, point.lon);
        text += ',';
        appendCoordinate(text, point.lat);
        text += ",50";
        out_.endLine();
    }

    // The polygon's lines become the ones the next polygon may take.
    void endPolygon()
    {
        currentIndex_ ^= 1;
        polygons_[currentIndex_].count = 0;
    }

private:
    struct Line {
        GeoPoint point;
        std::size_t size;
        char text[2 * Vb::NumberFormat::WriteRoom + 8];
        std::string_view view() const { return {text, size}; }
    };
    static constexpr std::size_t Kept = 8; // lines kept per polygon
    struct Polygon {
        std::size_t count = 0;
        std::array<Line, Kept> lines;
    };

    const Line* find(const GeoPoint& point) const
    {
        for (const Polygon& polygon : polygons_)
            for (std::size_t i = 0; i < polygon.count; ++i)
                if (polygon.lines[i].point == point)
                    return &polygon.lines[i];
        return nullptr;
    }

    // False for a coordinate that only the long way formats.
    bool make(const GeoPoint& point, Line& line) const
    {
        char* p = coordinate(line.text, point.lon);
        if (!p)
            return false;
        *p++ = ',';
        p = coordinate(p, point.lat);
        if (!p)
            return false;
        std::copy_n(",50\r\n", 5, p);
        line.point = point;
        line.size = static_cast<std::size_t>(p + 5 - line.text);
        return true;
    }

    char* coordinate(char* out, double v) const
    {
        char* end = decimalPoint_.write(out, v);
        // Every text but that of a zero (a bare point) holds a digit.
        if (end == out + 1)
            *out = '0';
        return end;
    }

    LineWriter& out_;
    const Vb::NumberFormat decimalPoint_;
    std::array<Polygon, 2> polygons_;
    int currentIndex_ = 0;
    Line passing_;
};

// The markup around one polygon's coordinates, taken apart so that a piece
// can be written as a placemark of its own without a polygon (a piece that
// encloses no area) or with several (a piece whose sides cross): the
// placemark's head and end stand around the polygon's head and end, which
// the include files mark with their "<Polygon" and "</Polygon>" lines. Where
// an include file marks no polygon, every polygon takes its whole head and end.
struct PlacemarkMarkup {
    std::string placemarkHead, polygonHead, outerEnd, polygonEnd, placemarkEnd;
    bool separable = false;

    PlacemarkMarkup(const Lines& polyHead, const Lines& polyEnd)
    {
        const auto starts = [](const std::string& line, std::string_view with) {
            const std::size_t first = line.find_first_not_of(" \t");
            return first != std::string::npos && std::string_view(line).substr(first, with.size()) == with;
        };
        const auto head =
            std::find_if(polyHead.begin(), polyHead.end(), [&](const std::string& l) { return starts(l, "<Polygon"); });
        const auto end =
            std::find_if(polyEnd.begin(), polyEnd.end(), [&](const std::string& l) { return starts(l, "</Polygon>"); });
        separable = head != polyHead.end() && end != polyEnd.end();
        if (!separable) {
            polygonHead = joinLines(polyHead);
            polygonEnd = joinLines(polyEnd);
            return;
        }
        placemarkHead = joinLines(Lines(polyHead.begin(), head));
        polygonHead = joinLines(Lines(head, polyHead.end()));
        outerEnd = joinLines(Lines(polyEnd.begin(), end));
        polygonEnd = joinLines(Lines(end, end + 1));
        placemarkEnd = joinLines(Lines(end + 1, polyEnd.end()));
    }
};

void writeRing(CoordinateLines& coordinates, const std::vector<GeoPoint>& ring)
{
    for (const GeoPoint& pt : ring)
        coordinates.write(pt);
    coordinates.endPolygon();
}

// The contour closed on its first point, turned the other way round: an
// outer boundary counter-clockwise, as KML wants it, a hole clockwise.
const std::vector<GeoPoint>& kmlRing(const MergedContour& contour, std::vector<GeoPoint>& ring)
{
    ring.assign(contour.points.rbegin(), contour.points.rend());
    ring.push_back(ring.front());
    return ring;
}

// The valid polygons that stand for a ring that crosses itself.
void writeParts(LineWriter& out, CoordinateLines& coordinates, const PlacemarkMarkup& markup,
                const std::vector<MergedContour>& contours, std::vector<GeoPoint>& ring)
{
    const auto outers = std::count_if(contours.begin(), contours.end(), [](const MergedContour& c) { return !c.hole; });
    if (!markup.separable) {
        for (const MergedContour& contour : contours) {
            if (contour.hole)
                continue;
            out.lines(markup.polygonHead);
            writeRing(coordinates, kmlRing(contour, ring));
            out.lines(markup.polygonEnd);
        }
        return;
    }
    out.lines(markup.placemarkHead);
    if (outers > 1)
        out.line("<MultiGeometry>");
    bool open = false;
    for (const MergedContour& contour : contours) {
        if (!contour.hole) {
            if (open)
                out.lines(markup.polygonEnd);
            out.lines(markup.polygonHead);
            writeRing(coordinates, kmlRing(contour, ring));
            out.lines(markup.outerEnd);
            open = true;
        } else if (open) {
            out.line("<innerBoundaryIs>");
            out.line("<LinearRing>");
            out.line("<coordinates>");
            writeRing(coordinates, kmlRing(contour, ring));
            out.line("</coordinates>");
            out.line("</LinearRing>");
            out.line("</innerBoundaryIs>");
        }
    }
    if (open)
        out.lines(markup.polygonEnd);
    if (outers > 1)
        out.line("</MultiGeometry>");
    out.lines(markup.placemarkEnd);
}

} // namespace

bool nearItsWrittenPlaces(const std::vector<GeoPoint>& ring)
{
    return nearWrittenPlaces(ring);
}

void copyInclude(const std::string& includeName, std::ostream& out)
{
    for (const std::string& line : readInclude(includeName))
        out << line << LineEnd;
    if (!out)
        throw ExportFault(std::make_error_code(std::errc::io_error), "");
}

bool exportKml(const std::vector<GphPtr>& objects, const std::string& fileName, ExportFailure* failure)
{
    try {
        // Each polygon repeats the polygon head and end: read every include
        // once rather than once per polygon of a job of a million swaths.
        const Lines head = readInclude("kmlhead.inc");
        const Lines headB = readInclude("kmlheadb.inc");
        const Lines polyHead = readInclude("kmlPolyhead.inc");
        const Lines polyEnd = readInclude("kmlPolyend.inc");
        const Lines end = readInclude("kmlend.inc");

        // The document goes through a ReplacingFile so that a failed export
        // never leaves a half-written one where a good one stood.
        ReplacingFile file(fileName);
        file.throwOnFailure();
        LineWriter out(file);
        writeName(out, head, General::getFileName(fileName), headB);
        const std::string polyHeadText = joinLines(polyHead), polyEndText = joinLines(polyEnd);
        const PlacemarkMarkup markup(polyHead, polyEnd);
        CoordinateLines coordinates(out);
        ShapeParts parts, partJudge;
        std::vector<GeoPoint> ring, partRing;
        std::vector<MergedContour> written;
        for (const GphPtr& g : objects) {
            auto polygons = std::dynamic_pointer_cast<ExportablePolygon>(g);
            if (!polygons)
                continue;
            const long count = polygons->polygonCount();
            for (long p = 0; p < count; ++p) {
                const long n = polygons->polygonNCount(p);
                // A graphic without points (an emptied field boundary hands
                // out its ring closed on a first point at (0, 0)) has nothing to write.
                if (n <= 1)
                    continue;
                // From the last point to the first: the reverse of the graphic's ring order.
                ring.assign(static_cast<std::size_t>(n), GeoPoint{});
                for (long i = 0; i < n; ++i) {
                    GeoPoint& pt = ring[static_cast<std::size_t>(n - 1 - i)];
                    polygons->polygonNpoint(p, i, pt.lon, pt.lat);
                }
                // What a reader sees is the ring as it is written: a sliver
                // whose corners come together there has no area, and the
                // parts of a ring that crosses itself are written too.
                if (nearWrittenPlaces(ring))
                    asWritten(ring);
                ShapeParts::Kind kind = parts.judge(ring);
                if (kind == ShapeParts::Kind::Parts) {
                    written = parts.contours();
                    keepWritten(written, partJudge);
                    if (written.empty())
                        kind = ShapeParts::Kind::NoArea;
                }
                switch (kind) {
                case ShapeParts::Kind::NoArea:
                    // The piece keeps its placemark, with nothing to draw.
                    if (markup.separable) {
                        out.lines(markup.placemarkHead);
                        out.lines(markup.placemarkEnd);
                    }
                    break;
                case ShapeParts::Kind::Simple:
                    // KML wants each ring closed on its first coordinate.
                    if (!(ring.back() == ring.front()))
                        ring.push_back(ring.front());
                    out.lines(polyHeadText);
                    writeRing(coordinates, ring);
                    out.lines(polyEndText);
                    break;
                case ShapeParts::Kind::Parts: writeParts(out, coordinates, markup, written, partRing); break;
                }
            }
        }
        writeLines(out, end);
        out.flush();
        file.commit();
        file.throwOnFailure();
        return true;
    } catch (...) {
        // Whatever stood at fileName stays: the document was written beside it.
        return failedExport(failure, fileName);
    }
}

} // namespace kmlExport
