#pragma once

// Polygon shapefiles written with shapelib for the prescription tests: rings
// given as point lists (clockwise outer rings, counter-clockwise holes, as the
// format orders them) and attribute values given as the text of each column.

#include "model/geometry/GeoPoint.h"
#include "prescription/ShapefileReader.h"

#include <shapefil.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace ShapefileFixture {

struct Field {
    std::string name;
    DBFFieldType type = FTDouble;
    int width = 12;
    int decimals = 3;
};

struct Record {
    std::vector<std::vector<GeoPoint>> rings; // no ring: a record without a shape
    std::vector<std::string> values;          // one per field; "" writes a blank
};

// A closed square ring (first point repeated) from its south-west corner.
inline std::vector<GeoPoint> square(double lon, double lat, double size, bool clockwise = true)
{
    std::vector<GeoPoint> cw = {{lon, lat}, {lon, lat + size}, {lon + size, lat + size}, {lon + size, lat}, {lon, lat}};
    if (clockwise)
        return cw;
    return {cw.rbegin(), cw.rend()};
}

// The shortest text that reads back as x, with a point whatever the locale.
inline std::string number(double x)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

// A number field's text as dBase keeps it, right-aligned with its decimals.
// Made here rather than by shapelib, whose writer follows the C library's
// locale and would write a comma under a comma locale.
inline std::string numberField(const std::string& value, int width, int decimals)
{
    double x = 0;
    const char* begin = value.data() + (value[0] == '+' ? 1 : 0);
    if (std::from_chars(begin, value.data() + value.size(), x).ec != std::errc())
        throw std::invalid_argument("fixture value is no number: " + value);
    char text[400];
    char* end = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals).ptr;
    std::string field(text, end);
    if (static_cast<int>(field.size()) < width)
        field.insert(0, static_cast<std::size_t>(width) - field.size(), ' ');
    return field;
}

// Writes base.shp, base.shx and base.dbf.
inline void write(const std::filesystem::path& base, const std::vector<Field>& fields,
                  const std::vector<Record>& records, int shapeType = SHPT_POLYGON)
{
    SHPHandle shp = SHPCreate(base.string().c_str(), shapeType);
    DBFHandle dbf = DBFCreate(base.string().c_str());
    if (!shp || !dbf)
        throw std::runtime_error("cannot create fixture " + base.string());
    for (const Field& f : fields)
        DBFAddField(dbf, f.name.c_str(), f.type, f.width, f.type == FTString ? 0 : f.decimals);
    for (std::size_t r = 0; r < records.size(); ++r) {
        const Record& rec = records[r];
        std::vector<int> starts;
        std::vector<double> xs, ys;
        for (const auto& ring : rec.rings) {
            starts.push_back(static_cast<int>(xs.size()));
            for (const GeoPoint& p : ring) {
                xs.push_back(p.lon);
                ys.push_back(p.lat);
            }
        }
        SHPObject* object =
            rec.rings.empty() ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                              : SHPCreateObject(shapeType, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                                static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, nullptr);
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const std::string& v = c < rec.values.size() ? rec.values[c] : std::string();
            const int row = static_cast<int>(r);
            const int col = static_cast<int>(c);
            if (v.empty())
                DBFWriteNULLAttribute(dbf, row, col);
            else if (fields[c].type == FTString)
                DBFWriteStringAttribute(dbf, row, col, v.c_str());
            else if (fields[c].type == FTDate || fields[c].type == FTLogical)
                DBFWriteAttributeDirectly(dbf, row, col, const_cast<char*>(v.c_str())); // "yyyymmdd", "T"
            else {
                std::string field = numberField(v, fields[c].width, fields[c].decimals);
                DBFWriteAttributeDirectly(dbf, row, col, field.data());
            }
        }
    }
    SHPClose(shp);
    DBFClose(dbf);
}

// The columns of mixedRecords: a dose, a name, an integer code, a date with
// blanks, numbers kept as text, a number column with a few blanks (so not
// numeric) and a logical flag.
inline std::vector<Field> mixedFields()
{
    return {{"DOSIS", FTDouble, 12, 2},  {"LOTE", FTString, 14, 0}, {"CODIGO", FTInteger, 6, 0},
            {"FECHA", FTDate, 8, 0},     {"TASA", FTString, 8, 0},  {"VACIO", FTDouble, 10, 3},
            {"BANDERA", FTLogical, 1, 0}};
}

// count records on a grid of cells 0.0004 degree apart near -60.3, -34.6, each
// a four-sided ring with jittered corners of 0.0003 to 0.0006 degree, so
// that neighbours often overlap; one in forty has no shape, one in eight a
// hole, one in ten two or three rings (one of them a hole in another). The
// same seed gives the same files.
inline std::vector<Record> mixedRecords(int count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    auto below = [&random](std::uint32_t n) { return random() % n; };
    auto quad = [&](double lon, double lat, double size, bool clockwise) {
        const double j = size / 10;
        auto jitter = [&] { return (double(below(2001)) / 1000 - 1) * j; };
        std::vector<GeoPoint> cw = {{lon + jitter(), lat + jitter()},
                                    {lon + jitter(), lat + size + jitter()},
                                    {lon + size + jitter(), lat + size + jitter()},
                                    {lon + size + jitter(), lat + jitter()}};
        cw.push_back(cw.front());
        if (clockwise)
            return cw;
        return std::vector<GeoPoint>(cw.rbegin(), cw.rend());
    };
    int side = 1;
    while (side * side < count)
        ++side;
    std::vector<Record> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int column = i % side, row = i / side;
        const double lon = -60.3 + column * 0.0004, lat = -34.6 + row * 0.0004;
        const double size = 0.0003 + below(301) * 0.000001;
        Record r;
        const std::uint32_t kind = below(40);
        if (kind == 0) {
            // no shape
        } else if (kind <= 5) {
            r.rings.push_back(quad(lon, lat, size, true));
            r.rings.push_back(quad(lon + size / 4, lat + size / 4, size / 2, false));
        } else if (kind <= 8) {
            r.rings.push_back(quad(lon, lat, size / 2, true));
            r.rings.push_back(quad(lon + size / 2, lat + size / 2, size / 2, true));
            if (kind == 8)
                r.rings.push_back(quad(lon + size * 0.6, lat + size * 0.6, size / 5, false));
        } else {
            r.rings.push_back(quad(lon, lat, size, below(2) == 0));
        }
        const std::uint32_t day = 1 + below(28), month = 1 + below(12);
        r.values = {number(50 + below(150) + below(4) * 0.25),
                    i % 97 == 5 ? "Pe\xC3\xB1\xC3\xB3n " + std::to_string(i) : "Lote " + std::to_string(i),
                    std::to_string(below(100000)),
                    below(9) == 0 ? ""
                                  : "2024" + std::string(month < 10 ? "0" : "") + std::to_string(month) +
                                        (day < 10 ? "0" : "") + std::to_string(day),
                    std::to_string(below(300)),
                    i % 500 == 321 ? "" : number(below(1000) / 8.0),
                    below(3) == 0 ? "T" : (below(2) == 0 ? "F" : "?")};
        records.push_back(std::move(r));
    }
    return records;
}

inline std::string path(const std::filesystem::path& base, const std::string& extension)
{
    return base.string() + extension;
}

// Everything a load touches: every record's parts, vertices, column names and values.
inline void readEverything(ShapefileReader& reader)
{
    for (long r = 1; r <= reader.recordCount(); ++r) {
        reader.gotoRecord(r);
        for (long j = 1; j <= reader.partCount(); ++j) {
            const ShapefilePart p = reader.part(j);
            for (long v = p.firstVertex; v <= p.lastVertex; ++v)
                reader.vertex(v);
        }
        for (int c = 1; c <= reader.fieldCount(); ++c) {
            reader.fieldName(c);
            reader.fieldValue(c);
        }
    }
}

} // namespace ShapefileFixture
