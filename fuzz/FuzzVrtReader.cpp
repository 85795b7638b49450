// libFuzzer target of the VRT prescription grid reader.

#include "FuzzSupport.h"

#include "model/Vb.h"
#include "prescription/GphVRT.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietMessages();
    const std::string path = fuzz::scratchPath("grid.vrt");
    if (!fuzz::writeFile(path, data, size))
        return 0;
    try {
        GphVRT grid;
        grid.loadFromFile(path);
    } catch (const Vb::Error&) {
    }
    return 0;
}
