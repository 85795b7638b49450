// libFuzzer target of the aerial tracker's track-file reader: the input is the
// "Log" .skv file; when its last byte is odd it is the "Wrk" summary beside
// it as well.

#include "FuzzSupport.h"

#include "model/TrackerLogReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietMessages();
    const std::string log = fuzz::scratchPath("Log1.skv");
    const std::string wrk = fuzz::scratchPath("Wrk1.txt");
    std::filesystem::remove(wrk);
    if (!fuzz::writeFile(log, data, size))
        return 0;
    if (size > 0 && data[size - 1] % 2 == 1 && !fuzz::writeFile(wrk, data, size))
        return 0;
    fuzz::Host host;
    bool ok = false;
    TrackerLogReader::readSkv(host, log, ok);
    return 0;
}
