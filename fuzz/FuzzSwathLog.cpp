// libFuzzer target of the swath conversion of a tracker log to a shapefile:
// the input is the log; the shapefile goes to the scratch folder.

#include "FuzzSupport.h"

#include "export/ShpSwath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bool exportAll = size > 0 && data[size - 1] % 2 == 1;
    return fuzz::readScratch("Log1.skv", data, size, [&](const std::string& path) {
        Shp::exportLogToShp(path, fuzz::scratchPath("swath"), exportAll, 10);
    });
}
