// libFuzzer target of the reader of a work summary ("Wrk" .txt file).

#include "FuzzSupport.h"

#include "model/files/FileFormats.h"
#include "model/files/FileProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::readScratch("Wrk1.txt", data, size, [](const std::string& path) {
        FileProperties props;
        fileFormats::loadWrkProperties(path, props);
    });
}
