// libFuzzer target of the reader of a work summary ("Wrk" .txt file).

#include "FuzzSupport.h"

#include "model/FileFormats.h"
#include "model/FileProperties.h"
#include "model/Vb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietMessages();
    const std::string path = fuzz::scratchPath("Wrk1.txt");
    if (!fuzz::writeFile(path, data, size))
        return 0;
    FileProperties props;
    try {
        fileFormats::loadWrkProperties(path, props);
    } catch (const Vb::Error&) {
    }
    return 0;
}
