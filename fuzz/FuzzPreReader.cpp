// libFuzzer target of the PRE prescription grid reader.

#include "FuzzSupport.h"

#include "prescription/GphPRE.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::readScratch("grid.pre", data, size, [](const std::string& path) { GphPRE().loadFromFile(path); });
}
