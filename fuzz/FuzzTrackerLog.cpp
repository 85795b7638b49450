// libFuzzer target of the aerial tracker's track-file reader: the input is the
// "Log" .skv file; when its last byte is odd it is the "Wrk" summary beside
// it as well.

#include "FuzzSupport.h"

#include "model/readers/TrackerLogReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string wrk = fuzz::scratchPath("Wrk1.txt");
    std::filesystem::remove(wrk);
    if (size > 0 && data[size - 1] % 2 == 1 && !fuzz::writeFile(wrk, data, size))
        return 0;
    return fuzz::readScratch("Log1.skv", data, size, [](const std::string& path) {
        fuzz::Host host;
        bool ok = false;
        TrackerLogReader::readSkv(host, path, ok);
    });
}
