// libFuzzer target of the prescription shapefile reader. Each input stands in
// turn for the .shp, the .shx and the .dbf of a small valid shapefile (two
// polygons, one with a hole, and a table of a number, a text and a date),
// whose other two members stay valid; every record's parts, vertices and
// values are then read.

#include "FuzzSupport.h"

#include "model/Vb.h"
#include "prescription/ShapefileReader.h"

#include <fstream>
#include <iterator>
#include <shapefil.h>
#include <vector>

namespace {

const char* const kMembers[] = {".shp", ".shx", ".dbf"};

std::vector<char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The valid members, made once with the shapefile library.
const std::vector<std::vector<char>>& validMembers()
{
    static const std::vector<std::vector<char>> members = [] {
        const std::string base = fuzz::scratchPath("valid");
        SHPHandle shp = SHPCreate(base.c_str(), SHPT_POLYGON);
        DBFHandle dbf = DBFCreate((base + ".dbf").c_str());
        DBFAddField(dbf, "DOSIS", FTDouble, 12, 2);
        DBFAddField(dbf, "NOMBRE", FTString, 20, 0);
        DBFAddField(dbf, "FECHA", FTDate, 8, 0);
        const int starts[] = {0, 5};
        const double x[] = {-60, -59.99, -59.99, -60, -60, -59.996, -59.996, -59.994, -59.994, -59.996};
        const double y[] = {-34, -34, -33.99, -33.99, -34, -33.996, -33.994, -33.994, -33.996, -33.996};
        SHPObject* holed = SHPCreateObject(SHPT_POLYGON, -1, 2, starts, nullptr, 10, x, y, nullptr, nullptr);
        SHPObject* plain = SHPCreateSimpleObject(SHPT_POLYGON, 5, x, y, nullptr);
        for (SHPObject* o : {holed, plain}) {
            const int record = SHPWriteObject(shp, -1, o);
            DBFWriteDoubleAttribute(dbf, record, 0, 120.5 + record);
            DBFWriteStringAttribute(dbf, record, 1, "Lote Norte");
            DBFWriteStringAttribute(dbf, record, 2, "20240315");
            SHPDestroyObject(o);
        }
        SHPClose(shp);
        DBFClose(dbf);
        std::vector<std::vector<char>> bytes;
        for (const char* m : kMembers)
            bytes.push_back(readAll(base + m));
        return bytes;
    }();
    return members;
}

void readEverything(ShapefileReader& reader)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietMessages();
    const auto& valid = validMembers();
    const std::string base = fuzz::scratchPath("mapa");
    for (std::size_t fuzzed = 0; fuzzed < 3; ++fuzzed) {
        bool written = true;
        for (std::size_t m = 0; m < 3; ++m) {
            const std::string path = base + kMembers[m];
            if (m == fuzzed)
                written = fuzz::writeFile(path, data, size) && written;
            else
                written = fuzz::writeFile(path, reinterpret_cast<const std::uint8_t*>(valid[m].data()),
                                          valid[m].size()) && written;
        }
        if (!written)
            return 0;
        try {
            ShapefileReader reader;
            reader.open(base + ".shp");
            readEverything(reader);
        } catch (const Vb::Error&) {
        }
    }
    return 0;
}
