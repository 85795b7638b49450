#pragma once

// What the fuzz targets share: a scratch folder of the process for the files
// the readers open, and stand-ins for the window and the message box that
// answer at once. A crash, a leak or a sanitizer report is a finding; a
// refusal or a Vb::Error is not.

#include "model/display/MessageSink.h"
#include "model/readers/ReaderHost.h"
#include "model/numbers/Vb.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz {

// A folder of this process under TMPDIR, made on first use.
inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("fieldora-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

inline std::string scratchPath(const std::string& name)
{
    return (scratchFolder() / name).string();
}

inline bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

class QuietMessages : public MessageSink {
public:
    MessageAnswer show(const std::string&, MessageButtons, MessageIcon, const std::string&) override
    {
        return MessageAnswer::Ok;
    }
};

// Installs a message box that answers OK to everything, once per process.
inline void quietMessages()
{
    static QuietMessages messages;
    setMessageSink(&messages);
}

// The window as a reader sees it: prompts answered in order from a script,
// then cancelled; the files added kept until the next input.
class Host : public ReaderHost {
public:
    std::deque<std::string> answers;
    DoseStatistics statistics;
    FilePtr last;

    DoseStatistics& doseStatistics() override { return statistics; }
    bool fileListEmpty() override { return last == nullptr; }
    std::string showInput(const std::string&, const std::string&, const std::string&, bool) override
    {
        if (answers.empty())
            return "";
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
    void setInputResult(const std::string&) override {}
    void addFile(const FilePtr& newOne, bool, bool) override { last = newOne; }
    void setDrawAllCaption(const std::string&) override {}
    void fileEndsEarly(const std::string&, std::int64_t) override {}
    void damagedRecordsLeftOut(const std::string&, std::int64_t) override {}
};

// Writes the input to the scratch file name and hands its path to read, with
// the quiet message box in force; a Vb::Error is a refusal.
template <class Read>
int readScratch(const char* name, const std::uint8_t* data, std::size_t size, Read read)
{
    quietMessages();
    const std::string path = scratchPath(name);
    if (!writeFile(path, data, size))
        return 0;
    try {
        read(path);
    } catch (const Vb::Error&) {
    }
    return 0;
}

} // namespace fuzz
