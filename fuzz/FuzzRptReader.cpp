// libFuzzer target of the RPT reader: every input is written to a file and
// read in both modes, with the width question answered from the input's first
// byte, after loading's judgement of whether its records are a console's. A
// crash, a leak or a sanitizer report is a finding; a refusal is not.
// Each input is read twice over, as a small file is read (from a buffer, in
// one block) and from a mapping in blocks and windows of a few records chosen
// by the input's third byte; the two must leave the same group, statistics and
// messages behind, or the target aborts.

#include "model/display/MessageSink.h"
#include "model/readers/ReaderHost.h"
#include "model/readers/RptBlocks.h"
#include "model/readers/RptReader.h"

#include "RptReadDump.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

class FuzzHost : public ReaderHost {
public:
    std::string width;
    DoseStatistics statistics;
    bool listEmpty = true;
    FilePtr last;
    std::string told; // what the host was told and asked, in order

    DoseStatistics& doseStatistics() override { return statistics; }
    bool fileListEmpty() override { return listEmpty; }
    std::string showInput(const std::string&, const std::string&, const std::string&, bool) override
    {
        told += "asked the width\n";
        return width;
    }
    void setInputResult(const std::string& answer) override
    {
        told += "answer " + answer + "\n";
        width = answer;
    }
    void addFile(const FilePtr& newOne, bool, bool) override
    {
        told += "added\n";
        last = newOne;
    }
    void setDrawAllCaption(const std::string& caption) override { told += "caption " + caption + "\n"; }
    void fileEndsEarly(const std::string&, std::int64_t recordsRead) override
    {
        told += "ends early after " + std::to_string(recordsRead) + "\n";
    }
    void damagedRecordsLeftOut(const std::string&, std::int64_t count) override
    {
        told += "left out " + std::to_string(count) + "\n";
    }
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

// Both modes in turn, as the fuzz target always read an input; everything
// left behind.
std::string readInBothModes(const std::uint8_t* data, std::size_t size)
{
    FuzzHost host;
    // "" cancels; otherwise a width of 0 to 255 m (above 200 taken as 200).
    host.width = size > 0 && data[0] % 4 != 0 ? std::to_string(size > 1 ? data[1] : 12) : "";
    std::string left;
    const FilePtr interactive = RptReader::readRpt(host, scratchPath(), true);
    left += rptDump::group(interactive) + rptDump::statistics(host.statistics) + host.told;
    host.listEmpty = host.last == nullptr;
    const FilePtr quiet = RptReader::readRpt(host, scratchPath(), false);
    left += rptDump::group(quiet) + rptDump::statistics(host.statistics) + host.told;
    return left;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietMessages messages;
    setMessageSink(&messages);
    if (!writeScratch(data, size))
        return 0;
    // The judgement reads the records on its own, by runs in a large file.
    (void)RptReader::holdsConsoleRecords(scratchPath());
    rptBlocks::Tuning& tuning = rptBlocks::tuning();
    const rptBlocks::Tuning saved = tuning;
    tuning.mappedFromBytes = std::numeric_limits<std::uintmax_t>::max();
    const std::string plain = readInBothModes(data, size);
    const std::uint8_t shape = size > 2 ? data[2] : 0;
    tuning = {0, std::size_t(1 + shape % 7), std::size_t(1 + shape / 7 % 3)};
    const std::string blocks = readInBothModes(data, size);
    tuning = saved;
    if (plain != blocks) {
        std::fprintf(stderr, "the read in blocks differs from the plain read:\n--- plain\n%s--- in blocks\n%s",
                     plain.c_str(), blocks.c_str());
        std::abort();
    }
    return 0;
}
