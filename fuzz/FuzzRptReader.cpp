// libFuzzer target of the RPT reader: every input is written to a file and
// read in both modes, with the width question answered from the input's first
// byte. A crash, a leak or a sanitizer report is a finding; a refusal is not.

#include "model/MessageSink.h"
#include "model/ReaderHost.h"
#include "model/RptReader.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class FuzzHost : public ReaderHost {
public:
    std::string width;
    DoseStatistics statistics;
    bool listEmpty = true;
    FilePtr last;

    DoseStatistics& doseStatistics() override { return statistics; }
    bool fileListEmpty() override { return listEmpty; }
    std::string showInput(const std::string&, const std::string&, const std::string&, bool) override { return width; }
    void setInputResult(const std::string& answer) override { width = answer; }
    void addFile(const FilePtr& newOne, bool, bool) override { last = newOne; }
    void setDrawAllCaption(const std::string&) override {}
    void fileEndsEarly(const std::string&, std::int64_t) override {}
};

class QuietMessages : public MessageSink {
public:
    MessageAnswer show(const std::string&, MessageButtons, MessageIcon, const std::string&) override
    {
        return MessageAnswer::Ok;
    }
};

const std::string& scratchPath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fieldora-fuzz-rpt-" + std::to_string(getpid()) + ".rpt")).string();
    return path;
}

bool writeScratch(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietMessages messages;
    setMessageSink(&messages);
    if (!writeScratch(data, size))
        return 0;
    FuzzHost host;
    // "" cancels; otherwise a width of 0 to 255 m (above 200 taken as 200).
    host.width = size > 0 && data[0] % 4 != 0 ? std::to_string(size > 1 ? data[1] : 12) : "";
    RptReader::readRpt(host, scratchPath(), true);
    host.listEmpty = host.last == nullptr;
    RptReader::readRpt(host, scratchPath(), false);
    return 0;
}
