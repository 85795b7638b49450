/*
 * Supplies exporters with small graphics whose contents a test knows in advance, and reads the
 * resulting files back. FakeShapes and FakeTable answer the export interfaces straight from their
 * public vectors, so a test fills these before exporting. sampleTrack builds a track in memory,
 * while sampleGrid and sampleVrt write a small file into the given folder and load it. Written
 * files come back through shapelib in readShapes and readTable, or as raw bytes through readBytes
 * and the number readers, and isClosedClockwiseRingOf compares a ring read back with the one
 * given.
 */
#pragma once

// The fixtures of the shapefile export tests: graphics of given rings, points
// and tables, tracks and grids made in the test, and readers of the bytes
// written.

#include "export/ShpExport.h"
#include "export/ShapeParts.h"

#include "model/geometry/BoundingBox.h"
#include "model/display/DrawingSettings.h"
#include "model/display/Exportable.h"
#include "model/files/GphLote.h"
#include "model/tracks/GphTrack.h"
#include "model/readers/RptReader.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include "prescription/GphPRE.h"
#include "prescription/GphVRT.h"
#include "prescription/PreGridFile.h"
#include "prescription/ShapefileReader.h"

#include "ClassicNumbers.h"
#include "ConsoleJob.h"
#include "JobGenerator.h"
#include "ExportCheck.h"
#include "FakeReaderHost.h"
#include "FakeSystemServices.h"
#include "FileSizeLimit.h"
#include "TestEnvironment.h"
#include "PlainGph.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they stand, with no line-end translation. A file that cannot be
// opened gives an empty string, not an error.
inline std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Shapefiles mix byte orders: the file code, record numbers and lengths have the high byte first,
// other numbers the low byte first. Bytes 00 00 27 0A give 9994 here; reading past the end throws,
// through at().
inline std::int32_t big32(const std::string& b, std::size_t i)
{
    std::uint32_t v = 0;
    // Without the cast to unsigned char, a byte from 80 hex up could turn negative and set all the
    // bits above it.
    for (std::size_t k = 0; k < 4; ++k)
        v = (v << 8) | static_cast<unsigned char>(b.at(i + k));
    return static_cast<std::int32_t>(v);
}

inline std::int32_t little32(const std::string& b, std::size_t i)
{
    std::uint32_t v = 0;
    for (std::size_t k = 4; k-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(b.at(i + k));
    return static_cast<std::int32_t>(v);
}

inline double littleDouble(const std::string& b, std::size_t i)
{
    std::uint64_t u = 0;
    for (std::size_t k = 8; k-- > 0;)
        u = (u << 8) | static_cast<unsigned char>(b.at(i + k));
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

inline std::size_t fileCount(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Keeps the draw-all flag of the run around a test that changes it.
class DrawAllGuard {
public:
    // saved_ takes the old value before the body overwrites the flag; the destructor puts it back
    // also when a failed ASSERT leaves the test early.
    explicit DrawAllGuard(bool on) : saved_(DrawingSettings::g_drawAll) { DrawingSettings::g_drawAll = on; }
    ~DrawAllGuard() { DrawingSettings::g_drawAll = saved_; }

private:
    bool saved_;
};

// A graphic of given rings and points, with no table of its own.
class FakeShapes : public PlainGph, public ExportablePolygon, public ExportablePoint {
public:
    std::vector<std::vector<GeoPoint>> rings;
    std::vector<GeoPoint> pts;
    // Index of the ring whose points raise a Vb::Error; -1 matches no ring. polygonNCount still
    // answers for that ring, so the error comes only when one of its points is asked for.
    long throwAtRing = -1;

    std::shared_ptr<BoundingBox> bound() override
    {
        auto b = std::make_shared<BoundingBox>();
        for (const auto& r : rings)
            for (const GeoPoint& p : r)
                b->addPoint(p.lon, p.lat);
        for (const GeoPoint& p : pts)
            b->addPoint(p.lon, p.lat);
        return b;
    }

    long polygonCount() override { return static_cast<long>(rings.size()); }
    long polygonNCount(long n) override { return static_cast<long>(rings.at(static_cast<std::size_t>(n)).size()); }
    void polygonNpoint(long n, long i, double& x, double& y) override
    {
        if (n == throwAtRing)
            throw Vb::Error(1233, "FakeShapes", "Punto del polygono fuera de rango");
        const GeoPoint& p = rings.at(static_cast<std::size_t>(n)).at(static_cast<std::size_t>(i));
        x = p.lon;
        y = p.lat;
    }
    long pointCount() override { return static_cast<long>(pts.size()); }
    void pointN(long n, double& x, double& y) override
    {
        x = pts.at(static_cast<std::size_t>(n)).lon;
        y = pts.at(static_cast<std::size_t>(n)).lat;
    }
};

// The same with a table: one row per ring and per point.
class FakeTable : public FakeShapes, public ExportableData {
public:
    struct Column {
        std::string name;
        long type;
    };
    std::vector<Column> columns;
    // Indexed by row, then by column. Nothing ties the number of rows to the rings and points, so
    // the test keeps them in step; a missing row or cell throws std::out_of_range.
    std::vector<std::vector<Cell>> rows;

    long getDataCount() override { return static_cast<long>(rows.size()); }
    int getColumnCount() override { return static_cast<int>(columns.size()); }
    std::string getColumnNname(int n) override { return columns.at(static_cast<std::size_t>(n)).name; }
    long getColumnNtype(int n) override { return columns.at(static_cast<std::size_t>(n)).type; }
    Cell getCell(long row, int col) override
    {
        return rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col));
    }
};

inline std::vector<GeoPoint> square(double lon, double lat, double side, int corners = 4)
{
    // Runs north, east, then south from the south-west corner, thus clockwise, and is left open.
    // Extra corners are all one point below the middle of the south side: square(0, 0, 2, 5) adds
    // (1, -1), and a sixth corner would repeat it.
    std::vector<GeoPoint> r = {{lon, lat}, {lon, lat + side}, {lon + side, lat + side}, {lon + side, lat}};
    while (static_cast<int>(r.size()) < corners)
        r.push_back({lon + side / 2, lat - side / 2});
    return r;
}

// A track due east along 34 degrees south, one-channel console records with
// a date unless asked without; the second point is not applied.
inline std::shared_ptr<GphTrack> sampleTrack(bool dated = true)
{
    auto track = std::make_shared<GphTrack>();
    const std::int32_t applied[] = {100, 0, 120, 130};
    // Each point lies 0.001 degrees east and 0.0002 degrees south of the one before, a minute
    // later and 1 faster: the speeds run from 10.5 to 13.5, which a Single holds exactly. Each has
    // a record of its own, as the track is handed a shared pointer.
    for (int k = 0; k < 4; ++k) {
        auto r = std::make_shared<TrackDataRPT>();
        r->setCaudal({applied[k]});
        r->setDosis({110});
        r->velocidad = 10.0f + static_cast<float>(k) + 0.5f;
        r->Alarmas = k;
        r->setTrocha(12.0f);
        r->t_hora = 8;
        r->t_minutos = static_cast<std::uint8_t>(k);
        r->t_anio = 2011;
        r->t_mes = 9;
        r->t_dia = 6;
        // The date fields are filled in either case; only this flag tells a dated record from an
        // undated one.
        r->tiene_fecha = dated;
        track->addPoint(-58.0 + 0.001 * k, -34.0 - 0.0002 * k, r);
    }
    return track;
}

struct ShapeRead {
    int type = 0;
    std::vector<GeoPoint> vertices;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int parts = 0;
};

// The bounds hold x, y, z and m, in that order. fileType is set only when the file opens.
inline std::vector<ShapeRead> readShapes(const std::string& base, int& fileType, double minBound[4], double maxBound[4])
{
    std::vector<ShapeRead> shapes;
    SHPHandle h = SHPOpen(base.c_str(), "rb");
    if (!h) {
        // No bounds are read either: fail here, before a caller compares them.
        ADD_FAILURE() << "shapelib cannot open " << base;
        std::fill_n(minBound, 4, 0.0);
        std::fill_n(maxBound, 4, 0.0);
        return shapes;
    }
    int entities = 0;
    SHPGetInfo(h, &entities, &fileType, minBound, maxBound);
    for (int i = 0; i < entities; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        if (!o)
            break;
        ShapeRead s;
        s.type = o->nSHPType;
        s.parts = o->nParts;
        s.xMin = o->dfXMin;
        s.yMin = o->dfYMin;
        s.xMax = o->dfXMax;
        s.yMax = o->dfYMax;
        for (int v = 0; v < o->nVertices; ++v)
            s.vertices.push_back({o->padfX[v], o->padfY[v]});
        shapes.push_back(s);
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return shapes;
}

struct FieldRead {
    std::string name;
    char type;
    int width, decimals;
};

struct TableRead {
    std::vector<FieldRead> fields;
    std::vector<std::vector<std::string>> rows;
};

// A table that cannot be opened comes back with no fields and no rows, and no failure is reported
// here, unlike in readShapes.
inline TableRead readTable(const std::string& base)
{
    TableRead t;
    DBFHandle h = DBFOpen((base + ".dbf").c_str(), "rb");
    if (!h)
        return t;
    for (int f = 0; f < DBFGetFieldCount(h); ++f) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h, f, name, &width, &decimals);
        t.fields.push_back({name, DBFGetNativeFieldType(h, f), width, decimals});
    }
    for (int r = 0; r < DBFGetRecordCount(h); ++r) {
        std::vector<std::string> row;
        // shapelib returns a pointer into a buffer it uses again on a later read; push_back copies
        // the text into a string at once.
        for (int f = 0; f < DBFGetFieldCount(h); ++f)
            row.push_back(DBFReadStringAttribute(h, r, f));
        t.rows.push_back(row);
    }
    DBFClose(h);
    return t;
}

// Twice the signed area of a ring, positive when it turns counter-clockwise.
inline double signedArea2(const std::vector<GeoPoint>& ring)
{
    double sum = 0;
    // The ring has to repeat its first vertex at the end, or the closing edge is left out. A
    // closed clockwise square of side 2 from the origin gives 0 - 4 - 4 + 0 = -8, twice its area
    // of 4.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        sum += ring[i].lon * ring[i + 1].lat - ring[i + 1].lon * ring[i].lat;
    return sum;
}

// Whether a written ring is the given one closed on its first vertex and
// turning clockwise, whichever way the graphic gave it.
inline ::testing::AssertionResult isClosedClockwiseRingOf(std::vector<GeoPoint> written, std::vector<GeoPoint> given)
{
    if (written.size() != given.size() + 1 || !(written.front() == written.back()))
        return ::testing::AssertionFailure()
               << written.size() << " vertices, not closed on the first of " << given.size();
    if (signedArea2(written) >= 0)
        return ::testing::AssertionFailure() << "the ring turns counter-clockwise";
    written.pop_back();
    // The written ring may start at another vertex or run the other way, so both lists are sorted
    // by longitude, then latitude, before they are compared.
    auto order = [](const GeoPoint& a, const GeoPoint& b) { return a.lon != b.lon ? a.lon < b.lon : a.lat < b.lat; };
    std::sort(written.begin(), written.end(), order);
    std::sort(given.begin(), given.end(), order);
    if (written != given)
        return ::testing::AssertionFailure() << "the vertices are not those of the graphic";
    return ::testing::AssertionSuccess();
}

// The low bytes of v, least significant first.
inline void putLittle(std::string& out, std::uint32_t v, int bytes)
{
    // 1250 is 04E2 hex, so with two bytes E2 goes out first, then 04. Four bytes are the most v
    // can give.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A PRE grid of 3 x 2 cells of 20 m, one channel, north-west corner at
// 33 degrees 30' S, 58 degrees 22.5' W.
inline std::shared_ptr<GphPRE> sampleGrid(const fs::path& dir)
{
    PreGridFile::Header h;
    h.north = -33.5;
    h.west = -58.375;
    h.cols = 3;
    h.rows = 2;
    h.width = 20;
    h.metresPerMinuteLon = 1547;
    std::string b = PreGridFile::headerBytes(h);
    for (std::uint16_t dose : {0, 10, 20, 10, 0, 30})
        putLittle(b, dose, 2);
    TestEnvironment::writeFile(dir / "grid.pre", b);
    auto grid = std::make_shared<GphPRE>();
    // EXPECT, as ASSERT returns without a value and cannot stand in a function that returns one;
    // after a failed load the grid is still handed back.
    EXPECT_TRUE(grid->loadFromFile((dir / "grid.pre").string()));
    return grid;
}

// A VRT grid of 3 x 2 cells of 10 m, one channel, south-west corner at
// 34.5 degrees S, 58.5 degrees W.
inline std::shared_ptr<GphVRT> sampleVrt(const fs::path& dir)
{
    std::string b;
    putLittle(b, 0x016F1A9B, 4);
    // Singles hold these three exactly, so rounding does not shift the corner or the cell side.
    // bit_cast passes on the bit pattern, where a plain conversion to an integer would lose the
    // fraction.
    for (float v : {-58.5f, -34.5f, 10.0f}) // west, south, cell side
        putLittle(b, std::bit_cast<std::uint32_t>(v), 4);
    putLittle(b, 3, 4);
    putLittle(b, 2, 4);
    b.push_back(1);                      // channels
    b += std::string(16 + 64 + 4, '\0'); // name, description, reserved
    // 1250 does not fit in one byte, so a reader has to take both bytes of a dose to get it right.
    for (std::uint16_t dose : {0, 12, 1250, 12, 0, 300})
        putLittle(b, dose, 2);
    TestEnvironment::writeFile(dir / "grid.vrt", b);
    auto grid = std::make_shared<GphVRT>();
    EXPECT_TRUE(grid->loadFromFile((dir / "grid.vrt").string()));
    return grid;
}
