#include "ShpExport.h"

#include "ConsoleKinds.h"
#include "DbfFile.h"
#include "ExportFailure.h"
#include "FixedPlaces.h"
#include "model/saving/Writeback.h"

#include "model/numbers/ClockText.h"
#include "model/display/Exportable.h"
#include "model/saving/FileReplacement.h"
#include "model/tracks/GphTrack.h"
#include "model/numbers/PlainText.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace shpExport {

namespace {

constexpr long TypeMismatch = 13;
constexpr std::int64_t MaxWords = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t PointContentBytes = 20;
constexpr int DecimalLength = 15;
constexpr int DecimalPlaces = 3;
constexpr int WholeNumberLength = 6;

void putLittle32(std::string& out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    const char bytes[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                           static_cast<char>(u >> 24)};
    out.append(bytes, 4);
}

void putBig32(std::string& out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    const char bytes[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                           static_cast<char>(u)};
    out.append(bytes, 4);
}

// Two big-endian values in one append: every record has such a pair in each file.
void putBig32Pair(std::string& out, std::int32_t first, std::int32_t second)
{
    char bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(static_cast<std::uint32_t>(first) >> (24 - 8 * i));
        bytes[4 + i] = static_cast<char>(static_cast<std::uint32_t>(second) >> (24 - 8 * i));
    }
    out.append(bytes, 8);
}

void putDouble(std::string& out, double v)
{
    const auto u = std::bit_cast<std::uint64_t>(v);
    char bytes[8];
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &u, 8);
    } else {
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<char>(u >> (8 * i));
    }
    out.append(bytes, 8);
}

// A coordinate that is no number would reach every reader as garbage. The
// path is only made for the failure: this runs for every point written.
template <class Path>
void requireFinite(double x, double y, const Path& path)
{
    if (!std::isfinite(x) || !std::isfinite(y)) [[unlikely]]
        throw ExportFault(ExportError::NotANumber, path());
}

void writeBytes(std::FILE* f, const std::string& bytes)
{
    errno = 0;
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw ExportFault(lastSystemError(), "");
}

std::string fileHeader(std::int32_t shapeType, double xMin, double yMin, double xMax, double yMax)
{
    std::string h;
    putBig32(h, FileCode);
    for (int i = 0; i < 5; ++i)
        putBig32(h, 0);
    putBig32(h, 0); // file length, written when the file is complete
    putLittle32(h, Version);
    putLittle32(h, shapeType);
    putDouble(h, xMin);
    putDouble(h, yMin);
    putDouble(h, xMax);
    putDouble(h, yMax);
    for (int i = 0; i < 4; ++i)
        putDouble(h, 0.0); // Z and M ranges
    return h;
}

// The format wants every ring closed on its first vertex and an outer ring
// turning clockwise; a counter-clockwise ring is a hole to every reader,
// the prescription reader of this program included.
void closeOuterRing(std::vector<GeoPoint>& ring)
{
    if (ring.empty())
        return;
    if (ShapeParts::signedArea2(ring) > 0)
        std::reverse(ring.begin(), ring.end());
    if (!(ring.back() == ring.front()))
        ring.push_back(ring.front());
}

// The first n characters of a UTF-8 text.
std::string leftChars(const std::string& text, std::size_t n)
{
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < n; ++chars) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

// A cell as a number: a text counts when it reads as a number in the user's
// locale (decimal mark `mark`).
double cellNumber(const Cell& cell, const std::string& mark)
{
    struct Visitor {
        const std::string& mark;
        double operator()(std::monostate) const { return 0; }
        double operator()(std::int32_t v) const { return v; }
        double operator()(float v) const { return v; }
        double operator()(double v) const { return v; }
        double operator()(const DateCell& v) const { return v.serial; }
        double operator()(const std::string& v) const
        {
            double value = 0;
            if (!Vb::tryParseNumber(v, mark, value))
                throw Vb::Error(TypeMismatch, "shpExport", "Type mismatch");
            return value;
        }
    };
    return std::visit(Visitor{mark}, cell);
}

// The cell formatted with "0.000"; a text that is no number stays as it is.
std::string formatThreeDecimals(const Cell& cell, const std::string& mark)
{
    if (std::holds_alternative<std::monostate>(cell))
        return {};
    if (const auto* text = std::get_if<std::string>(&cell)) {
        double value = 0;
        if (!Vb::tryParseNumber(*text, mark, value))
            return *text;
        return Vb::format(value, "0.000", mark);
    }
    const double value = cellNumber(cell, mark);
    // A record can hold a Single that is no number (a damaged console file):
    // a blank field is dBase's "no value", where "nan." would be no number to
    // any reader of the table.
    if (!std::isfinite(value))
        return {};
    return Vb::format(value, "0.000", mark);
}

// The table layout, decided once from the first graphic of the list.
struct TableLayout {
    struct Column {
        int column = 0;
        long type = 0;
        int field = 0;
    };
    bool hasData = false;
    std::vector<Column> columns;
    // The user locale's decimal mark, read once: reading it asks the system.
    std::string decimalMark;
    // Whether numbers may go into their fields the short way (see putDecimal):
    // the table stores a point for either of these marks.
    bool shortNumbers = false;
    // Every cell the long way, through its text: the reference the short way
    // is held to.
    bool plainRows = false;
};

TableLayout declareTable(const GphPtr& first, dbfFile& table)
{
    TableLayout layout;
    auto data = std::dynamic_pointer_cast<ExportableData>(first);
    if (!data) {
        table.addField("id", dbfFile::NumericField, 5, 0);
        return layout;
    }
    layout.hasData = true;
    const int count = data->getColumnCount();
    for (int c = 0; c < count; ++c) {
        const long type = data->getColumnNtype(c);
        const std::string name = leftChars(data->getColumnNname(c), 10);
        int field = 0;
        switch (type) {
        case ColumnType::Text: field = table.addField(name, dbfFile::CharacterField, 10, 0); break;
        case ColumnType::WholeNumber: field = table.addField(name, dbfFile::NumericField, WholeNumberLength, 0); break;
        case ColumnType::Decimal:
            field = table.addField(name, dbfFile::NumericField, DecimalLength, DecimalPlaces);
            break;
        case ColumnType::Date: field = table.addField(name, dbfFile::DateField, 0, 0); break;
        default: break; // a column of no known type has no field
        }
        if (field > 0)
            layout.columns.push_back({c, type, field});
    }
    return layout;
}

// A number's stored bytes written straight into its decimal field, as
// formatThreeDecimals and recordField would make them; false, with the field
// untouched, for a value the short way declines.
bool putDecimal(dbfFile& table, int field, double value)
{
    char text[fixedPlaces::MaxLength];
    const std::size_t n = fixedPlaces::write(value, DecimalPlaces, text);
    if (n == 0 || n > static_cast<std::size_t>(DecimalLength))
        return false;
    table.recordFieldText(field, {text, n});
    return true;
}

// The same for a number cell; false for a cell of another kind too.
bool putDecimal(dbfFile& table, int field, const Cell& cell)
{
    if (const auto* d = std::get_if<double>(&cell))
        return putDecimal(table, field, *d);
    if (const auto* f = std::get_if<float>(&cell))
        return putDecimal(table, field, double(*f));
    if (const auto* i = std::get_if<std::int32_t>(&cell))
        return putDecimal(table, field, double(*i));
    return false;
}

// The fields of console points written from their values (ConsoleRow), with
// no Cell for each: a field keeps its text from row to row, so a value that
// holds along a run (the specified doses, the width, the alarms, the day) is
// stored once, and a day is turned into digits once.
class ConsoleFields {
public:
    // Stores column k of the layout for the row as the general way would;
    // false, with the field untouched, where the general way must do it.
    bool put(dbfFile& table, std::size_t k, const TableLayout::Column& col, const ConsoleKind& what,
             const ConsoleRow& row)
    {
        if (last_.size() <= k)
            last_.resize(k + 1, Unset);
        const TrackDataRPT::Column kind = what.kind;
        const int channel = what.channel;
        const auto tag = static_cast<std::uint64_t>(kind) << 32;
        double value = 0;
        std::uint32_t bits = 0;
        switch (kind) {
        case TrackDataRPT::Column::Applied:
        case TrackDataRPT::Column::Specified:
        case TrackDataRPT::Column::Alarms: {
            const std::int32_t whole = kind == TrackDataRPT::Column::Alarms ? row.alarms
                                       : kind == TrackDataRPT::Column::Applied
                                           ? row.applied[static_cast<std::size_t>(channel)]
                                           : row.specified[static_cast<std::size_t>(channel)];
            value = whole;
            bits = static_cast<std::uint32_t>(whole);
            break;
        }
        case TrackDataRPT::Column::Speed:
        case TrackDataRPT::Column::Width: {
            const float single = kind == TrackDataRPT::Column::Speed ? row.speed : TrackDataRPT::widthCell(row.width);
            value = single;
            bits = std::bit_cast<std::uint32_t>(single);
            break;
        }
        case TrackDataRPT::Column::Time: {
            if (col.type != ColumnType::Text)
                return false;
            char text[clockText::MaxLength];
            const char* end = clockText::write(text, row.hour, row.minute, row.second);
            table.recordText(col.field, {text, static_cast<std::size_t>(end - text)});
            last_[k] = Unset;
            return true;
        }
        case TrackDataRPT::Column::Date: {
            if (col.type != ColumnType::Date)
                return false;
            const std::uint64_t key = tag | dayKey(row);
            if (last_[k] == key)
                return true;
            if (!digitsOf(row))
                return false;
            table.recordFieldText(col.field, {digits_, sizeof digits_});
            last_[k] = key;
            return true;
        }
        case TrackDataRPT::Column::None: return false;
        }
        if (col.type != ColumnType::Decimal)
            return false;
        const std::uint64_t key = tag | bits;
        if (last_[k] == key)
            return true;
        if (!putDecimal(table, col.field, value))
            return false;
        last_[k] = key;
        return true;
    }
    // What the layout's columns hold for the row's points.
    const std::vector<ConsoleKind>& kindsOf(const ConsoleRow& row, const TableLayout& layout)
    {
        if (columns_.size() != layout.columns.size()) {
            columns_.clear();
            for (const TableLayout::Column& col : layout.columns)
                columns_.push_back(col.column);
        }
        return kinds_.of(row, columns_);
    }
    // Column k was written the general way.
    void forget(std::size_t k)
    {
        if (k < last_.size())
            last_[k] = Unset;
    }

private:
    static constexpr std::uint64_t Unset = ~std::uint64_t(0);

    static std::uint32_t dayKey(const ConsoleRow& row)
    {
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(row.year)) << 16 | std::uint32_t(row.month) << 8 |
               row.day;
    }
    // The digits of the row's day in digits_; false when the table's way
    // with such a date is the general one.
    bool digitsOf(const ConsoleRow& row)
    {
        const std::uint32_t key = dayKey(row);
        if (!hasDay_ || dayOfDigits_ != key) {
            hasDay_ = true;
            dayOfDigits_ = key;
            dayFits_ = dbfFile::dateDigits(Vb::DateSerial(row.year, row.month, row.day), digits_);
        }
        return dayFits_;
    }

    // The export column of each layout column, and what it holds.
    std::vector<int> columns_;
    ConsoleKinds kinds_;
    // Per layout column, the kind and bits of the value its field holds.
    std::vector<std::uint64_t> last_;
    bool hasDay_ = false;
    bool dayFits_ = false;
    std::uint32_t dayOfDigits_ = 0;
    char digits_[8] = {};
};

// The table row of shape number row of a graphic; track is the graphic when
// it is a track, whose console points are read without their cells. A cell
// that cannot be read or converted leaves its field with the previous row's
// text.
void recordRow(const TableLayout& layout, dbfFile& table, ExportableData* data, const GphTrack* track, long row,
               ConsoleFields& console)
{
    if (!layout.hasData) {
        table.recordField(1, Vb::CStr(std::int64_t(row)));
        return;
    }
    const bool shortWay = layout.shortNumbers && !layout.plainRows;
    ConsoleRow values;
    const bool fromValues = shortWay && track && track->consoleRow(row, values);
    const std::vector<ConsoleKind>* kinds = fromValues ? &console.kindsOf(values, layout) : nullptr;
    for (std::size_t k = 0; k < layout.columns.size(); ++k) {
        const TableLayout::Column& col = layout.columns[k];
        try {
            if (kinds && console.put(table, k, col, (*kinds)[k], values))
                continue;
            console.forget(k);
            const Cell cell = data->getCell(row, col.column);
            switch (col.type) {
            case ColumnType::WholeNumber: {
                const std::int32_t value = Vb::CInt(cellNumber(cell, layout.decimalMark));
                if (shortWay) {
                    // A 16-bit whole number always fits its field of six.
                    char text[16];
                    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
                    table.recordFieldText(col.field, {text, static_cast<std::size_t>(end - text)});
                } else {
                    table.recordField(col.field, value);
                }
                break;
            }
            case ColumnType::Decimal:
                if (!shortWay || !putDecimal(table, col.field, cell))
                    table.recordField(col.field, formatThreeDecimals(cell, layout.decimalMark));
                break;
            default: table.recordField(col.field, cell); break;
            }
        } catch (const std::exception&) {
        }
    }
}

struct ExportSet {
    ShapeFiles shapes;
    dbfFile table;
    TableLayout layout;
    ConsoleFields console;
    ShpRecordHeader header;
    ShxEntry entry;
};

// Declares the table from the first graphic and opens the three temporary files.
void openSet(ExportSet& set, const std::vector<GphPtr>& objects, const std::string& baseName, std::int32_t shapeType,
             RowPath rows)
{
    if (!objects.front())
        throw ExportFault(ExportError::NoPoints, baseName + ".shp");
    set.layout = declareTable(objects.front(), set.table);
    set.layout.decimalMark = Vb::localeDecimalSeparator();
    set.layout.shortNumbers = set.layout.decimalMark == "." || set.layout.decimalMark == ",";
    set.layout.plainRows = rows == RowPath::Plain;
    // The shapes first: where nothing can be written, the file the user
    // chose is the one named.
    set.shapes.create(baseName, shapeType);
    set.table.createDBF(baseName);
}

void closeSet(ExportSet& set)
{
    set.shapes.finish();
    set.table.closeDBF();
    if (!commitSet(set.shapes, set.table))
        throw ExportFault(set.shapes.refusal().error, set.shapes.refusal().target);
}

} // namespace

std::int32_t swapLong(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return static_cast<std::int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

void calcRecordBox(ShpPolygonRecord& rec)
{
    if (rec.points.empty()) {
        rec.xMin = rec.yMin = rec.xMax = rec.yMax = 0;
        return;
    }
    rec.xMin = rec.xMax = rec.points.front().lon;
    rec.yMin = rec.yMax = rec.points.front().lat;
    for (const GeoPoint& p : rec.points) {
        if (p.lon < rec.xMin)
            rec.xMin = p.lon;
        if (p.lon > rec.xMax)
            rec.xMax = p.lon;
        if (p.lat < rec.yMin)
            rec.yMin = p.lat;
        if (p.lat > rec.yMax)
            rec.yMax = p.lat;
    }
}

std::int64_t polygonContentLength(const ShpPolygonRecord& rec)
{
    return 44 + 4 * std::int64_t(rec.numParts) + 16 * std::int64_t(rec.numPoints);
}

namespace {

// The content laid out in place at the end of c, grown by its length at once:
// a record is a few dozen values, and an append each costs more than they do.
void appendPolygon(std::string& c, const ShpPolygonRecord& rec)
{
    const std::size_t at = c.size();
    c.resize(at + static_cast<std::size_t>(polygonContentLength(rec)));
    char* p = c.data() + at;
    auto little32 = [&p](std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            *p++ = static_cast<char>(u >> (8 * i));
    };
    auto little64 = [&p](double v) {
        const auto u = std::bit_cast<std::uint64_t>(v);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, &u, 8);
            p += 8;
        } else {
            for (int i = 0; i < 8; ++i)
                *p++ = static_cast<char>(u >> (8 * i));
        }
    };
    little32(rec.shapeType);
    little64(rec.xMin);
    little64(rec.yMin);
    little64(rec.xMax);
    little64(rec.yMax);
    little32(rec.numParts);
    little32(rec.numPoints);
    for (std::int32_t i = 0; i < rec.numParts; ++i)
        little32(static_cast<std::size_t>(i) < rec.parts.size() ? rec.parts[static_cast<std::size_t>(i)] : 0);
    for (std::int32_t i = 0; i < rec.numPoints; ++i) {
        little64(rec.points[static_cast<std::size_t>(i)].lon);
        little64(rec.points[static_cast<std::size_t>(i)].lat);
    }
}

} // namespace

void putPolygon(std::FILE* f, const ShpPolygonRecord& rec)
{
    std::string c;
    c.reserve(static_cast<std::size_t>(polygonContentLength(rec)));
    appendPolygon(c, rec);
    writeBytes(f, c);
}

ShapeFiles::~ShapeFiles()
{
    if (!committed_)
        discard();
}

void ShapeFiles::create(const std::string& baseName, std::int32_t shapeType)
{
    if (shp_ || shx_ || !base_.empty())
        throw std::logic_error("shpExport: one ShapeFiles writes one set");
    base_ = baseName;
    std::error_code error;
    shp_ = FileReplacement::openBeside(shpPath(), shpTemporary_, error);
    if (!shp_)
        throw ExportFault(error, shpPath());
    shx_ = FileReplacement::openBeside(shxPath(), shxTemporary_, error);
    if (!shx_)
        throw ExportFault(error, shxPath());
    shpBlock_.reserve(BlockSize + 4096);
    shxBlock_.reserve(BlockSize + 4096);
    shpBlock_ = fileHeader(shapeType, 0, 0, 0, 0);
    shxBlock_ = shpBlock_;
    shpBytes_ = shxBytes_ = HeaderBytes;
}

void ShapeFiles::writeRecordStart(ShpRecordHeader& header, ShxEntry& entry, std::int64_t contentBytes)
{
    const std::int64_t words = contentBytes / 2;
    if (words > MaxWords || (shpBytes_ + 8 + contentBytes) / 2 > MaxWords)
        throw ExportFault(ExportError::TooLarge, shpPath());
    header.recordNumber = header.recordNumber + 1;
    header.contentLength = static_cast<std::int32_t>(words);
    entry.contentLength = header.contentLength;
    entry.offset = static_cast<std::int32_t>(shpBytes_ / 2);
    putBig32Pair(shpBlock_, header.recordNumber, header.contentLength);
    shpBytes_ += 8;
}

void ShapeFiles::writeIndexEntry(const ShxEntry& entry)
{
    putBig32Pair(shxBlock_, entry.offset, entry.contentLength);
    shxBytes_ += 8;
    if (shpBlock_.size() >= BlockSize || shxBlock_.size() >= BlockSize)
        flushBlocks();
}

void ShapeFiles::flushBlocks()
{
    write(shp_, shpBlock_.data(), shpBlock_.size());
    shpBlock_.clear();
    write(shx_, shxBlock_.data(), shxBlock_.size());
    shxBlock_.clear();
    errno = 0;
    if (!writeback::start(shp_, shpHandedOver_, shpBytes_))
        throw ExportFault(lastSystemError(), shpPath());
    if (!writeback::start(shx_, shxHandedOver_, shxBytes_))
        throw ExportFault(lastSystemError(), shxPath());
}

void ShapeFiles::writeRingRecord(const std::vector<GeoPoint>& ring, ShpRecordHeader& header, ShxEntry& entry)
{
    for (const GeoPoint& p : ring)
        requireFinite(p.lon, p.lat, [this] { return shpPath(); });
    writeJudgedRecord(ring, parts_.judge(ring), header, entry);
}

void ShapeFiles::writeBandRecord(const std::vector<GeoPoint>& band, ShpRecordHeader& header, ShxEntry& entry)
{
    for (const GeoPoint& p : band)
        requireFinite(p.lon, p.lat, [this] { return shpPath(); });
    writeJudgedRecord(band, parts_.judgeBand(band), header, entry);
}

void ShapeFiles::writeJudgedRecord(const std::vector<GeoPoint>& ring, ShapeParts::Kind kind, ShpRecordHeader& header,
                                   ShxEntry& entry)
{
    if (kind == ShapeParts::Kind::NoArea) {
        writeNullRecord(header, entry);
        return;
    }
    ShpPolygonRecord& rec = rec_;
    if (kind == ShapeParts::Kind::Simple) {
        rec.parts.assign(1, 0);
        rec.points.assign(ring.begin(), ring.end());
        closeOuterRing(rec.points);
    } else {
        rec.points.clear();
        rec.parts.clear();
        for (const MergedContour& contour : parts_.contours()) {
            rec.parts.push_back(static_cast<std::int32_t>(rec.points.size()));
            rec.points.insert(rec.points.end(), contour.points.begin(), contour.points.end());
            rec.points.push_back(contour.points.front());
        }
    }
    if (rec.points.size() > static_cast<std::size_t>(MaxWords))
        throw ExportFault(ExportError::TooLarge, shpPath());
    rec.numParts = static_cast<std::int32_t>(rec.parts.size());
    calcRecordBox(rec);
    writePolygonRecord(rec, header, entry);
}

void ShapeFiles::writeNullRecord(ShpRecordHeader& header, ShxEntry& entry)
{
    writeRecordStart(header, entry, 4);
    putLittle32(shpBlock_, NullShape);
    shpBytes_ += 4;
    writeIndexEntry(entry);
}

void ShapeFiles::writePolygonRecord(ShpPolygonRecord& rec, ShpRecordHeader& header, ShxEntry& entry)
{
    rec.shapeType = PolygonShape;
    rec.numPoints = static_cast<std::int32_t>(rec.points.size());
    if (rec.numParts < 1)
        rec.numParts = 1;
    if (rec.parts.size() < static_cast<std::size_t>(rec.numParts))
        rec.parts.resize(static_cast<std::size_t>(rec.numParts), 0);
    const std::int64_t content = polygonContentLength(rec);
    writeRecordStart(header, entry, content);
    appendPolygon(shpBlock_, rec);
    shpBytes_ += content;
    widenBox(rec.xMin, rec.yMin, rec.xMax, rec.yMax);
    writeIndexEntry(entry);
}

void ShapeFiles::writePointRecord(ShpPointRecord& pt, ShpRecordHeader& header, ShxEntry& entry)
{
    requireFinite(pt.x, pt.y, [this] { return shpPath(); });
    pt.shapeType = PointShape;
    writeRecordStart(header, entry, PointContentBytes);
    putLittle32(shpBlock_, pt.shapeType);
    putDouble(shpBlock_, pt.x);
    putDouble(shpBlock_, pt.y);
    shpBytes_ += PointContentBytes;
    widenBox(pt.x, pt.y, pt.x, pt.y);
    writeIndexEntry(entry);
}

void ShapeFiles::widenBox(double xMin, double yMin, double xMax, double yMax)
{
    if (!hasBox_) {
        box_ = {xMin, yMin, xMax, yMax};
        hasBox_ = true;
        return;
    }
    box_[0] = std::min(box_[0], xMin);
    box_[1] = std::min(box_[1], yMin);
    box_[2] = std::max(box_[2], xMax);
    box_[3] = std::max(box_[3], yMax);
}

void ShapeFiles::write(std::FILE* f, const void* data, std::size_t size)
{
    errno = 0;
    if (!f || std::fwrite(data, 1, size, f) != size)
        throw ExportFault(lastSystemError(), f == shx_ ? shxPath() : shpPath());
}

void ShapeFiles::finish()
{
    if (!shp_ || !shx_)
        throw std::logic_error("shpExport: the shapefile is not open");
    flushBlocks();
    std::string box;
    for (double v : box_)
        putDouble(box, v);
    for (auto [f, bytes] : {std::pair{shp_, shpBytes_}, std::pair{shx_, shxBytes_}}) {
        std::string length;
        putBig32(length, static_cast<std::int32_t>(bytes / 2));
        const std::string path = f == shx_ ? shxPath() : shpPath();
        errno = 0;
        if (std::fseek(f, 24, SEEK_SET) != 0)
            throw ExportFault(lastSystemError(), path);
        write(f, length.data(), length.size());
        if (std::fseek(f, 36, SEEK_SET) != 0)
            throw ExportFault(lastSystemError(), path);
        write(f, box.data(), box.size());
    }
    std::FILE* shp = shp_;
    std::FILE* shx = shx_;
    shp_ = shx_ = nullptr;
    // A full disk often shows only here.
    errno = 0;
    const bool shpClosed = FileReplacement::syncAndClose(shp);
    const std::error_code shpError = lastSystemError();
    errno = 0;
    const bool shxClosed = FileReplacement::syncAndClose(shx);
    if (!shpClosed)
        throw ExportFault(shpError, shpPath());
    if (!shxClosed)
        throw ExportFault(lastSystemError(), shxPath());
    finished_ = true;
}

void ShapeFiles::discard()
{
    if (shp_)
        std::fclose(shp_);
    if (shx_)
        std::fclose(shx_);
    shp_ = shx_ = nullptr;
    if (!committed_) {
        FileReplacement::removeTemporary(shpTemporary_);
        FileReplacement::removeTemporary(shxTemporary_);
    }
    shpTemporary_.clear();
    shxTemporary_.clear();
}

bool commitSet(ShapeFiles& shapes, dbfFile& table)
{
    if (!shapes.finished_ || shapes.committed_ || !table.closed_ || table.committed_)
        return false;
    const bool placed = FileReplacement::replaceAll({{shapes.shpTemporary_, shapes.shpPath()},
                                                     {shapes.shxTemporary_, shapes.shxPath()},
                                                     {table.temporary_, table.target_}},
                                                    &shapes.refusal_);
    if (!placed) {
        // The temporary files are gone with the failed replacement.
        shapes.shpTemporary_.clear();
        shapes.shxTemporary_.clear();
        table.temporary_.clear();
        shapes.discard();
        table.discard();
        return false;
    }
    shapes.committed_ = true;
    table.committed_ = true;
    return true;
}

bool exportPolygons(const std::vector<GphPtr>& objects, const std::string& baseName, ExportFailure* failure,
                    RowPath rows)
{
    try {
        if (objects.empty())
            throw ExportFault(ExportError::NoPoints, baseName + ".shp");
        ExportSet set;
        openSet(set, objects, baseName, PolygonShape, rows);
        std::vector<GeoPoint> ring;
        for (const GphPtr& g : objects) {
            auto polygons = std::dynamic_pointer_cast<ExportablePolygon>(g);
            auto data = std::dynamic_pointer_cast<ExportableData>(g);
            if (!polygons || (set.layout.hasData && !data))
                continue;
            const auto* track = dynamic_cast<const GphTrack*>(g.get());
            const long count = polygons->polygonCount();
            for (long p = 0; p < count; ++p) {
                const long n = polygons->polygonNCount(p);
                // A graphic without points (an emptied field boundary hands
                // out its ring closed on a first point at (0, 0)) has nothing to write.
                if (n <= 1)
                    continue;
                ring.resize(static_cast<std::size_t>(n));
                for (long i = 0; i < n; ++i) {
                    GeoPoint& pt = ring[static_cast<std::size_t>(i)];
                    polygons->polygonNpoint(p, i, pt.lon, pt.lat);
                }
                set.shapes.writeRingRecord(ring, set.header, set.entry);
                recordRow(set.layout, set.table, data.get(), track, p, set.console);
                set.table.writeRecord();
            }
        }
        closeSet(set);
        return true;
    } catch (...) {
        // The temporary files go with the set; whatever stood there stays.
        return failedExport(failure, baseName + ".shp");
    }
}

bool exportPoints(const std::vector<GphPtr>& objects, const std::string& baseName, ExportFailure* failure, RowPath rows)
{
    try {
        if (objects.empty())
            throw ExportFault(ExportError::NoPoints, baseName + ".shp");
        ExportSet set;
        openSet(set, objects, baseName, PointShape, rows);
        ShpPointRecord pt;
        for (const GphPtr& g : objects) {
            auto points = std::dynamic_pointer_cast<ExportablePoint>(g);
            auto data = std::dynamic_pointer_cast<ExportableData>(g);
            if (!points || (set.layout.hasData && !data))
                continue;
            const auto* track = dynamic_cast<const GphTrack*>(g.get());
            const long count = points->pointCount();
            for (long n = 0; n < count; ++n) {
                points->pointN(n, pt.x, pt.y);
                set.shapes.writePointRecord(pt, set.header, set.entry);
                recordRow(set.layout, set.table, data.get(), track, n, set.console);
                set.table.writeRecord();
            }
        }
        closeSet(set);
        return true;
    } catch (...) {
        // The temporary files go with the set; whatever stood there stays.
        return failedExport(failure, baseName + ".shp");
    }
}

std::string baseNameOf(const std::string& chosenName, std::string_view extension)
{
    return PlainText::endsWithNoCase(chosenName, extension) ? chosenName.substr(0, chosenName.size() - extension.size())
                                                            : chosenName;
}

std::string shpTypeName(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::array<unsigned char, 36> h{};
    if (!in.read(reinterpret_cast<char*>(h.data()), h.size()))
        return {};
    const std::uint32_t code =
        (std::uint32_t(h[0]) << 24) | (std::uint32_t(h[1]) << 16) | (std::uint32_t(h[2]) << 8) | std::uint32_t(h[3]);
    if (code != static_cast<std::uint32_t>(FileCode))
        return {};
    const std::uint32_t type = std::uint32_t(h[32]) | (std::uint32_t(h[33]) << 8) | (std::uint32_t(h[34]) << 16) |
                               (std::uint32_t(h[35]) << 24);
    switch (type) {
    case 5: return "Poligonos";
    case 3: return "Lineas";
    case 1: return "Puntos";
    default: return {};
    }
}

} // namespace shpExport
