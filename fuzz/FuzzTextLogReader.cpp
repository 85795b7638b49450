// libFuzzer target of the text work-log reader: every input is written to a
// file and read, the layout and width questions answered from the input's
// first bytes. A crash, a leak or a sanitizer report is a finding; a refusal
// is not.

#include "model/ReaderHost.h"
#include "model/TextLogReader.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <deque>
#include <string>
#include <unistd.h>

namespace {

class FuzzHost : public ReaderHost {
public:
    std::deque<std::string> answers;
    DoseStatistics statistics;

    DoseStatistics& doseStatistics() override { return statistics; }
    bool fileListEmpty() override { return true; }
    std::string showInput(const std::string&, const std::string&, const std::string&, bool) override
    {
        if (answers.empty())
            return "";
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
    void setInputResult(const std::string&) override {}
    void addFile(const FilePtr&, bool, bool) override {}
    void setDrawAllCaption(const std::string&) override {}
};

const std::string& scratchPath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fieldora-fuzz-log-" + std::to_string(getpid()) + ".txt")).string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(scratchPath().c_str(), "wb");
    if (!f)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written)
        return 0;
    FuzzHost host;
    const std::uint8_t choice = size > 0 ? data[size - 1] : 0;
    static const char* const layouts[] = {"8", "4", "", "5"};
    host.answers.push_back(layouts[choice % 4]);
    host.answers.push_back(choice & 4 ? "" : std::to_string(choice));
    bool ok = false;
    TextLogReader::readTxtLog(host, scratchPath(), ok);
    return 0;
}
