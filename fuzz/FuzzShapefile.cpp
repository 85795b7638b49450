// libFuzzer target of the prescription shapefile reader. Each input stands in
// turn for the .shp, the .shx and the .dbf of a small valid shapefile (two
// polygons, one with a hole, and a table of a number, a text and a date),
// whose other two members stay valid; every record's parts, vertices and
// values are then read.

#include "FuzzSupport.h"

#include "model/numbers/Vb.h"
#include "ShapefileFixture.h"

#include <fstream>
#include <iterator>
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
        using namespace ShapefileFixture;
        const std::filesystem::path base = fuzz::scratchFolder() / "valid";
        write(base, {{"DOSIS", FTDouble, 12, 2}, {"NOMBRE", FTString, 20, 0}, {"FECHA", FTDate, 8, 0}},
              {{{square(-60.0, -34.0, 0.01), square(-59.996, -33.996, 0.002, false)},
                {"120.5", "Lote Norte", "20240315"}},
               {{square(-60.02, -34.0, 0.01)}, {"", "", ""}}});
        std::vector<std::vector<char>> bytes;
        for (const char* m : kMembers)
            bytes.push_back(readAll(base.string() + m));
        return bytes;
    }();
    return members;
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
                written =
                    fuzz::writeFile(path, reinterpret_cast<const std::uint8_t*>(valid[m].data()), valid[m].size()) &&
                    written;
        }
        if (!written)
            return 0;
        try {
            ShapefileReader reader;
            reader.open(base + ".shp");
            ShapefileFixture::readEverything(reader);
        } catch (const Vb::Error&) {
        }
    }
    return 0;
}
