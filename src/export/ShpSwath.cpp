#include "ShpSwath.h"

#include "DbfFile.h"
#include "ExportFailure.h"

#include "model/files/FileFormats.h"
#include "model/files/ItemReader.h"
#include "model/numbers/Vb.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>

namespace Shp {

std::vector<LogPoint> logPoints;
std::vector<std::int32_t> segmentStarts;
double logXMin = 0, logYMin = 0, logXMax = 0, logYMax = 0;
float swathWidth = 0;
bool anySprayed = false;

namespace {

constexpr long DivisionByZero = 11;
constexpr long TypeMismatch = 13;
constexpr long FileNotFound = 53;
constexpr long InputPastEnd = 62;
constexpr long PathFileAccessError = 75;
constexpr long OutOfMemory = 7;

constexpr double MetresPerDegree = 111320;

// Where the fields of a data line stand (1-based first character, length).
struct PointLayout {
    std::size_t xAt, xLength, yAt, yLength, flowAt, speedAt;
};
// Up to version 2 the offsets have five digits; from version 2 on the tracker
// writes seven, and the flow and speed follow them.
constexpr PointLayout FiveDigitLayout{1, 5, 6, 5, 11, 14};
constexpr PointLayout SevenDigitLayout{1, 7, 8, 7, 15, 18};
constexpr std::size_t FlowSpeedLength = 3;

// The log's items (ItemReader); past the end of the log, the error the
// tracker's readers have always raised.
std::string nextItem(ItemReader& reader)
{
    if (reader.atEnd())
        throw Vb::Error(InputPastEnd, "Shp", "Input past end of file");
    return reader.take();
}

bool isBlank(const std::string& item)
{
    return item.find_first_not_of(' ') == std::string::npos;
}

double numberItem(const std::string& item)
{
    if (isBlank(item))
        return 0;
    double value = 0;
    if (!Vb::tryParseNumber(item, ".", value))
        throw Vb::Error(TypeMismatch, "Shp", "Type mismatch");
    return value;
}

// The unsigned hexadecimal value of the characters at 1-based position at;
// characters missing at the end of the line count as an empty field.
std::int32_t hexField(const std::string& item, std::size_t at, std::size_t length)
{
    if (at > item.size())
        return 0;
    const std::string digits = item.substr(at - 1, length);
    std::int32_t value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            throw Vb::Error(TypeMismatch, "Shp", "Type mismatch");
        value = value * 16 + d;
    }
    return value;
}

LogPoint decodePoint(const std::string& item, const PointLayout& layout, double baseX, double baseY)
{
    LogPoint p;
    // The log holds magnitudes: every flight lies west of Greenwich and south of the equator.
    p.x = -(hexField(item, layout.xAt, layout.xLength) / 1e6 + baseX);
    p.y = -(hexField(item, layout.yAt, layout.yLength) / 1e6 + baseY);
    p.flow = static_cast<std::int16_t>(hexField(item, layout.flowAt, FlowSpeedLength));
    p.speed = static_cast<std::int16_t>(hexField(item, layout.speedAt, FlowSpeedLength));
    return p;
}

void widenExtent(const LogPoint& p, bool first)
{
    if (first) {
        logXMin = logXMax = p.x;
        logYMin = logYMax = p.y;
        return;
    }
    if (p.x < logXMin)
        logXMin = p.x;
    if (p.x > logXMax)
        logXMax = p.x;
    if (p.y < logYMin)
        logYMin = p.y;
    if (p.y > logYMax)
        logYMax = p.y;
}

// A whole number as text with the blank that stands for its sign when it is 0 or more.
std::string signedText(std::int32_t v)
{
    return (v >= 0 ? " " : "") + Vb::CStr(v);
}

std::int32_t flowOf(std::int32_t i)
{
    return logPoints[static_cast<std::size_t>(i)].flow;
}

} // namespace

void readLogFile(const std::string& path)
{
    logPoints.assign(1, LogPoint{});
    segmentStarts.assign(1, 0);
    logXMin = logYMin = logXMax = logYMax = 0;
    anySprayed = false;

    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Vb::Error(FileNotFound, "Shp", "File not found");
    ItemReader reader(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    if (in.bad())
        throw Vb::Error(PathFileAccessError, "Shp", "Path/File access error");

    // A first item that is no tracker header has been reported by the check;
    // the rest is still read as points.
    const float version = fileFormats::checkLogHeader(nextItem(reader), false);
    for (int i = 2; i <= 6; ++i)
        nextItem(reader);
    const double baseX = numberItem(nextItem(reader));
    const double baseY = numberItem(nextItem(reader));
    swathWidth = Vb::CSng(numberItem(nextItem(reader)));
    const PointLayout& layout = version >= 2 ? SevenDigitLayout : FiveDigitLayout;

    std::int32_t n = 0;
    while (!reader.atEnd()) {
        std::string item = nextItem(reader);
        if (isBlank(item)) {
            segmentStarts.push_back(n);
            while (!reader.atEnd() && isBlank(item))
                item = nextItem(reader);
            if (isBlank(item))
                break;
        }
        const LogPoint p = decodePoint(item, layout, baseX, baseY);
        if (n == 0)
            logPoints[0] = p;
        else
            logPoints.push_back(p);
        if (p.flow > 0)
            anySprayed = true;
        widenExtent(p, n == 0);
        ++n;
    }
}

SwathEdge swathEdgePoints(std::int32_t i, float width)
{
    const LogPoint& b = logPoints.at(static_cast<std::size_t>(i));
    std::int32_t k = i > 0 ? i - 1 : 0;
    while (k > 0 && logPoints[static_cast<std::size_t>(k)].x == b.x && logPoints[static_cast<std::size_t>(k)].y == b.y)
        --k;
    const LogPoint& a = logPoints[static_cast<std::size_t>(k)];

    const double h = static_cast<double>(width) / 2 / MetresPerDegree;
    const double c = std::cos(b.y * Vb::Pi / 180);
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double ox, oy;
    if (dx != 0) {
        const double slope = dy / (dx * c);
        oy = h / std::sqrt(1 + slope * slope);
        if (dx < 0)
            oy = -oy;
        ox = -slope * oy;
    } else {
        // A step due north or south, or none: the left end lies to the east.
        oy = 0;
        ox = h;
    }
    return {a.x + ox / c, a.y + oy, a.x - ox / c, a.y - oy};
}

void buildSwathRing(SwathEdge& prevEdge, bool& startNew, shpExport::ShpPolygonRecord& rec,
                    const std::vector<SwathEdge>& ring)
{
    rec.points.clear();
    if (ring.empty())
        return;
    if (!startNew)
        rec.points.push_back({prevEdge.leftX, prevEdge.leftY});
    for (const SwathEdge& e : ring)
        rec.points.push_back({e.leftX, e.leftY});
    for (auto e = ring.rbegin(); e != ring.rend(); ++e)
        rec.points.push_back({e->rightX, e->rightY});
    if (!startNew)
        rec.points.push_back({prevEdge.rightX, prevEdge.rightY});
    prevEdge = ring.back();
    startNew = false;
}

void writeSwathPolygon(dbfFile& table, shpExport::ShapeFiles& shapes, SwathEdge& prevEdge, bool& startNew,
                       shpExport::ShpPolygonRecord& rec, shpExport::ShpRecordHeader& header, shpExport::ShxEntry& entry,
                       std::int64_t& speedSum, std::int64_t& flowSum, std::int32_t& count, std::vector<SwathEdge>& ring)
{
    buildSwathRing(prevEdge, startNew, rec, ring);
    // A lone cross line at the start of a band encloses nothing: its row
    // stays, with no shape; a band that crosses itself at a turn is written
    // as all the ground its pieces cover.
    shapes.writeBandRecord(rec.points, header, entry);

    const std::int16_t meanSpeed = Vb::CInt(static_cast<double>(speedSum) / count);
    const std::int16_t meanFlow = Vb::CInt(static_cast<double>(flowSum) / count);
    // The fields hold four characters; a mean of 1000 or more goes in without its sign blank.
    table.recordField(1, signedText(meanSpeed));
    table.recordField(2, signedText(meanFlow));
    if (meanSpeed > 0.5) {
        const double width = Vb::roundHalfEven(swathWidth);
        if (width == 0)
            throw Vb::Error(DivisionByZero, "Shp", "Division by zero");
        const double litresPerHectare = meanFlow * 10000.0 / ((1000.0 / 60) * meanSpeed * width);
        table.recordField(3, Vb::format(litresPerHectare, "#0.00", "."));
    } else {
        // Standing still there are no litres per hectare to speak of.
        table.recordField(3, std::string());
    }
    table.writeRecord();

    ring.clear();
    count = 0;
    flowSum = 0;
    speedSum = 0;
}

int exportLogToShp(const std::string& logPath, const std::string& destBase, bool exportAll, int polygonLength)
{
    try {
        readLogFile(logPath);

        shpExport::ShapeFiles shapes;
        dbfFile table;
        table.addField("Velocidad", dbfFile::NumericField, 4, 0);
        table.addField("Caudal", dbfFile::NumericField, 4, 0);
        table.addField("LitroHect", dbfFile::NumericField, 6, 2);
        table.createDBF(destBase);
        shapes.create(destBase, shpExport::PolygonShape);

        bool startNew = true;
        SwathEdge prevEdge;
        shpExport::ShpPolygonRecord rec;
        shpExport::ShpRecordHeader header;
        shpExport::ShxEntry entry;
        std::vector<SwathEdge> ring;
        std::int32_t count = 0;
        std::int64_t flowSum = 0, speedSum = 0;
        std::size_t segIdx = 0;
        const auto last = static_cast<std::int32_t>(logPoints.size()) - 1;

        for (std::int32_t i = 1; i <= last; ++i) {
            bool segStart = false;
            if (segIdx < segmentStarts.size() && i >= segmentStarts[segIdx]) {
                segStart = true;
                ++segIdx;
            }
            if (!exportAll && !segStart && anySprayed && flowOf(i - 1) <= 0)
                continue;
            if (segStart) {
                if (count > 0)
                    writeSwathPolygon(table, shapes, prevEdge, startNew, rec, header, entry, speedSum, flowSum, count,
                                      ring);
                startNew = true;
                continue;
            }

            ring.push_back(swathEdgePoints(i, swathWidth));
            // A lone step of spraying between two idle ones counts with its own flow.
            std::int32_t flow;
            if (i == 1)
                flow = flowOf(0) > 0 && flowOf(1) > 0 ? flowOf(1) : flowOf(0);
            else
                flow = flowOf(i - 2) == 0 && flowOf(i - 1) > 0 && flowOf(i) > 0 ? flowOf(i) : flowOf(i - 1);
            flowSum += flow;
            speedSum += logPoints[static_cast<std::size_t>(i - 1)].speed;
            ++count;

            const bool changed = (flowOf(i - 1) != 0) != (flowOf(i) != 0);
            if (count == polygonLength || i == last || changed) {
                // The polygon reaches to the cross line where the spraying switched.
                if (changed && i != last)
                    ring.push_back(swathEdgePoints(i + 1, swathWidth));
                writeSwathPolygon(table, shapes, prevEdge, startNew, rec, header, entry, speedSum, flowSum, count,
                                  ring);
                if (!exportAll && changed)
                    startNew = true;
            }
        }

        shapes.finish();
        table.closeDBF();
        if (!shpExport::commitSet(shapes, table))
            return PathFileAccessError;
        return 0;
    } catch (const Vb::Error& e) {
        return static_cast<int>(e.number());
    } catch (const std::bad_alloc&) {
        return static_cast<int>(OutOfMemory);
    } catch (const ExportFault& e) {
        // Corners that are no number come of arithmetic beyond any number.
        return static_cast<int>(e.code() == ExportError::NotANumber ? Vb::OverflowError : PathFileAccessError);
    } catch (const std::exception&) {
        // The shapefile writers report what they could not create or write.
        return static_cast<int>(PathFileAccessError);
    }
}

} // namespace Shp
