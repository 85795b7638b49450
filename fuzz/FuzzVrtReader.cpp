// libFuzzer target of the VRT prescription grid reader.

#include "FuzzSupport.h"

#include "prescription/GphVRT.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::readScratch("grid.vrt", data, size, [](const std::string& path) { GphVRT().loadFromFile(path); });
}
