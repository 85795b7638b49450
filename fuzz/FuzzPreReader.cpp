// libFuzzer target of the PRE prescription grid reader.

#include "FuzzSupport.h"

#include "model/Vb.h"
#include "prescription/GphPRE.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietMessages();
    const std::string path = fuzz::scratchPath("grid.pre");
    if (!fuzz::writeFile(path, data, size))
        return 0;
    try {
        GphPRE grid;
        grid.loadFromFile(path);
    } catch (const Vb::Error&) {
    }
    return 0;
}
