// libFuzzer target of the swath conversion of a tracker log to a shapefile:
// the input is the log; the shapefile goes to the scratch folder.

#include "FuzzSupport.h"

#include "export/ShpSwath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietMessages();
    const std::string log = fuzz::scratchPath("Log1.skv");
    if (!fuzz::writeFile(log, data, size))
        return 0;
    const bool exportAll = size > 0 && data[size - 1] % 2 == 1;
    Shp::exportLogToShp(log, fuzz::scratchPath("swath"), exportAll, 10);
    return 0;
}
