// libFuzzer target of the text work-log reader: every input is written to a
// file and read, the layout and width questions answered from the input's
// first bytes. A crash, a leak or a sanitizer report is a finding; a refusal
// is not.

#include "FuzzSupport.h"

#include "model/readers/TextLogReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t choice = size > 0 ? data[size - 1] : 0;
    return fuzz::readScratch("log.txt", data, size, [choice](const std::string& path) {
        fuzz::Host host;
        static const char* const layouts[] = {"8", "4", "", "5"};
        host.answers.push_back(layouts[choice % 4]);
        host.answers.push_back(choice & 4 ? "" : std::to_string(choice));
        bool ok = false;
        TextLogReader::readTxtLog(host, path, ok);
    });
}
