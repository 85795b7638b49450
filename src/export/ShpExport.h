#pragma once

// The loaded map graphics as an ESRI shapefile: polygons (exportPolygons) or
// points (exportPoints), each as ".shp", ".shx" and the ".dbf" table, sharing
// one base name. The graphics are seen only through ExportablePolygon,
// ExportablePoint and ExportableData; the file's box is that of the shapes
// written.
//
// The record routines and ShapeFiles are shared with the swath conversion of
// aerial-tracker logs; their failures throw an ExportFault that names the
// file. All three files are written beside their targets under
// fresh names of their own and put in place together, all or none, only when
// all of them are complete, so a failed export leaves whatever set stood there
// before.

#include "ExportFailure.h"
#include "ShapeParts.h"

#include "model/saving/FileReplacement.h"
#include "model/geometry/GeoPoint.h"
#include "model/display/Gph.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class dbfFile;

namespace shpExport {

constexpr std::int32_t NullShape = 0;
constexpr std::int32_t PolygonShape = 5;
constexpr std::int32_t PointShape = 1;
constexpr std::int32_t FileCode = 9994;
constexpr std::int32_t Version = 1000;
constexpr std::int32_t HeaderBytes = 100;

// One polygon record: numParts rings, each starting at its entry of parts.
struct ShpPolygonRecord {
    std::int32_t shapeType = PolygonShape;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::int32_t numParts = 1;
    std::int32_t numPoints = 0;
    std::vector<std::int32_t> parts{0};
    std::vector<GeoPoint> points; // x longitude, y latitude
};

struct ShpPointRecord {
    std::int32_t shapeType = PointShape;
    double x = 0, y = 0;
};

// Kept in native order here; written big-endian.
struct ShpRecordHeader {
    std::int32_t recordNumber = 0;
    std::int32_t contentLength = 0; // 16-bit words
};

// Kept in native order here; written big-endian.
struct ShxEntry {
    std::int32_t offset = 0;        // of the record header in ".shp", 16-bit words
    std::int32_t contentLength = 0; // 16-bit words
};

// v with its four bytes in reverse order (little-endian to big-endian and back).
std::int32_t swapLong(std::int32_t v);
// The record box: the exact box of the points.
void calcRecordBox(ShpPolygonRecord& rec);
// 44 + 4 x parts + 16 x points, in bytes.
std::int64_t polygonContentLength(const ShpPolygonRecord& rec);

// The ".shp" and ".shx" files of one export, open on their temporary files
// from create to finish. Every failure throws an ExportFault naming the member
// of the set it failed on.
class ShapeFiles {
public:
    ShapeFiles() = default;
    ~ShapeFiles(); // removes temporary files that were not put in place
    ShapeFiles(const ShapeFiles&) = delete;
    ShapeFiles& operator=(const ShapeFiles&) = delete;

    // Opens the temporary files of baseName.shp and baseName.shx and writes
    // both headers with file length 0 and an empty box.
    void create(const std::string& baseName, std::int32_t shapeType);
    // The record of a ring as a graphic hands it (see ShapeParts): the ring
    // closed on its first vertex and turned clockwise as an outer ring when it
    // is simple, its valid parts when it crosses itself (outer rings
    // clockwise, holes counter-clockwise), a null shape when it encloses no
    // area.
    void writeRingRecord(const std::vector<GeoPoint>& ring, ShpRecordHeader& header, ShxEntry& entry);
    // The same for a band of swath pieces (ShapeParts::judgeBand): one that
    // crosses itself is the union of its pieces.
    void writeBandRecord(const std::vector<GeoPoint>& band, ShpRecordHeader& header, ShxEntry& entry);
    // Completes rec (shape type, point count) and the header and entry (next
    // record number, content length, offset) and writes the record and its
    // index entry. The rings, their parts and rec's box (calcRecordBox) are
    // the caller's.
    void writePolygonRecord(ShpPolygonRecord& rec, ShpRecordHeader& header, ShxEntry& entry);
    // A record of no shape, which keeps a row of the table with nothing to draw.
    void writeNullRecord(ShpRecordHeader& header, ShxEntry& entry);
    void writePointRecord(ShpPointRecord& pt, ShpRecordHeader& header, ShxEntry& entry);
    // Writes each file's length in 16-bit words and the box of the records
    // written (zeros when there is none) into its header, syncs both to the
    // disk and closes them.
    void finish();
    // Closes and removes the temporary files.
    void discard();

    std::string shpPath() const { return base_ + ".shp"; }
    std::string shxPath() const { return base_ + ".shx"; }
    // After commitSet refused the set: which member failed, and why.
    const FileReplacement::Refusal& refusal() const { return refusal_; }

private:
    friend bool commitSet(ShapeFiles& shapes, dbfFile& table);

    void write(std::FILE* f, const void* data, std::size_t size);
    void writeRecordStart(ShpRecordHeader& header, ShxEntry& entry, std::int64_t contentBytes);
    // The record of ring as parts_ has judged it.
    void writeJudgedRecord(const std::vector<GeoPoint>& ring, ShapeParts::Kind kind, ShpRecordHeader& header,
                           ShxEntry& entry);
    void widenBox(double xMin, double yMin, double xMax, double yMax);
    void writeIndexEntry(const ShxEntry& entry);
    void flushBlocks();

    // Records gather in blocks of about this size before they go to the
    // files: a write per record costs more than the record.
    static constexpr std::size_t BlockSize = 1 << 18;

    std::string base_;
    std::string shpTemporary_;
    std::string shxTemporary_;
    std::FILE* shp_ = nullptr;
    std::FILE* shx_ = nullptr;
    std::int64_t shpBytes_ = 0;
    std::int64_t shxBytes_ = 0;
    std::int64_t shpHandedOver_ = 0; // bytes the disk was set to write
    std::int64_t shxHandedOver_ = 0;
    std::string shpBlock_; // bytes not yet in the files
    std::string shxBlock_;
    std::array<double, 4> box_{}; // xMin, yMin, xMax, yMax
    ShapeParts parts_;
    ShpPolygonRecord rec_;
    bool hasBox_ = false;
    bool finished_ = false;
    bool committed_ = false;
    FileReplacement::Refusal refusal_;
};

// Writes rec's content in the order of the polygon content layout.
void putPolygon(std::FILE* f, const ShpPolygonRecord& rec);

// Puts the finished ".shp", ".shx" and the closed table in place, replacing
// any earlier set whole; false when a file could not take its place, and then
// the earlier set is as it was, the temporary files are removed and
// shapes.refusal() tells why.
bool commitSet(ShapeFiles& shapes, dbfFile& table);

// How the table rows are made. Short writes a number straight into its field;
// Plain takes every cell through its text, as recordField converts it. Both
// give the same bytes: Plain is the reference the short way is held to.
enum class RowPath { Short, Plain };

// One record and one table row per ring that has points (a null shape for a
// ring that encloses no area, see ShapeFiles::writeRingRecord); a graphic
// without points (an emptied field boundary) writes nothing. False when the
// set could not be written, and then no file of the set is changed and
// failure (when given) names the member that failed and why.
bool exportPolygons(const std::vector<GphPtr>& objects, const std::string& baseName, ExportFailure* failure = nullptr,
                    RowPath rows = RowPath::Short);
// One point record and one table row per point.
bool exportPoints(const std::vector<GphPtr>& objects, const std::string& baseName, ExportFailure* failure = nullptr,
                  RowPath rows = RowPath::Short);

// The base name of a file set from the name the user chose: a trailing
// extension (".shp" or ".skv", in any case) is removed; a name without it is
// kept whole, so "out/abc" gives "out/abc".
std::string baseNameOf(const std::string& chosenName, std::string_view extension);

// "Poligonos", "Lineas" or "Puntos" from the header of an existing shapefile;
// "" for another type, another file or a file that cannot be read.
std::string shpTypeName(const std::string& fileName);

} // namespace shpExport
