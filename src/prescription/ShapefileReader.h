#pragma once

// Reads a polygon shapefile with its index (.shx) and its dBase table (.dbf)
// record by record, the way the prescription map walks it: a current record
// (from 1, in file order), the parts and vertices of its shape, and the values
// of its attribute columns (from 1). Every count and offset the files give is
// checked before it is used: a damaged or cut file raises a Vb::Error with a
// description the prescription map shows, never a crash, and a failed open
// keeps whatever file was open before.

#include "model/display/Cell.h"
#include "model/geometry/GeoPoint.h"

#include <memory>
#include <string>

// One part (ring) of the current shape; vertex indexes are into the shape's
// vertex list, both inclusive (lastVertex < firstVertex for a part without
// vertices).
struct ShapefilePart {
    long firstVertex = 0;
    long lastVertex = -1;
    // A ring lying inside an outer ring of its shape, with no smaller ring of
    // the shape between them, whatever way its vertices turn; rings that
    // cross or overlap are outer rings (RingRoles::markHoles).
    bool isHole = false;
    // A ring that encloses just what another ring of the shape encloses,
    // whatever its first vertex and its turning: of such rings all but one
    // are copies, which take the role of the ring they repeat and count once
    // with it.
    bool repeats = false;
};

class ShapefileReader {
public:
    // Error numbers the reader raises.
    static constexpr long IndexError = 9;         // a column, part, vertex or record outside its range
    static constexpr long IncompatibleError = 13; // not a polygon shapefile
    static constexpr long FileNotFoundError = 53; // the .shp, .shx or .dbf is missing
    static constexpr long NoCurrentRecordError = 3021;
    static constexpr long DamagedFileError = 321; // cut short or inconsistent
    static constexpr long NotDegreesError = 5;    // coordinates that are not longitude/latitude
    // A save of the set stopped, and could be neither finished nor undone.
    static constexpr long InterruptedSaveError = 75;

    // How the files are read: through windows of them kept in memory
    // (ReadAheadFiles), each shape into one buffer that serves every record
    // in turn; or with shapelib's own file access, which goes back to the
    // files for every record, and a new shape for each. Both answer alike,
    // value for value and error for error.
    enum class FileAccess { ReadAhead, PerRecord };

    explicit ShapefileReader(FileAccess access = FileAccess::ReadAhead);
    ~ShapefileReader();
    ShapefileReader(const ShapefileReader&) = delete;
    ShapefileReader& operator=(const ShapefileReader&) = delete;

    // Opens the shapefile at path (its .shx and .dbf beside it, the extension
    // in either case); the first record becomes current. On failure the file
    // open before, if any, stays open and current.
    void open(const std::string& path);
    bool isOpen() const;

    int fieldCount() const;
    // Name of column field (from 1).
    std::string fieldName(int field) const;
    // The current record's value in column field (from 1): a Double for a
    // number, a DateCell for a date, a text (UTF-8) otherwise; empty for a
    // blank value.
    Cell fieldValue(int field) const;

    long recordCount() const;
    // The current record, from 1; 0 when the file has none.
    long currentRecord() const;
    void moveFirst();
    void moveNext();
    void gotoRecord(long record);

    // The current record's shape: its parts (from 1) and its vertices (from 0).
    long partCount();
    ShapefilePart part(long j);
    long vertexCount();
    // x longitude, y latitude.
    GeoPoint vertex(long index);

private:
    struct Files;
    struct Shape;
    const Shape& currentShape();
    void requireRecord() const;

    FileAccess access_;
    std::unique_ptr<Files> files_;
    long current_ = 0;
    std::unique_ptr<Shape> shape_; // the current record's once shapeRead_, read on first use
    bool shapeRead_ = false;
};
