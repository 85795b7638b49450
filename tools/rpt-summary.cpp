// rpt-summary FILE [WIDTH]: reads a work record with the program's own reader,
// as the text export does (the window's lists and figures untouched), and
// prints its summary rows, name, value and unit separated by tabs, one row a
// line. WIDTH, in metres, answers the width question of the 4-column layout
// (16 when not given). A file that loading refuses (no work record, its
// records mostly no console's) is refused here with loading's message. Exits
// 1 when the file is refused or not read.
//
// rpt-summary --memory FILE [WIDTH]: reads the file the same way in this fresh
// process and prints, instead of the rows, the heap bytes the read file holds
// ("heap" and the bytes) and the peak resident size of the process ("peak_rss"
// and the bytes), for the reader benchmark.
//
// The tool starts itself again at once with the C library's huge pages for
// the heap (GLIBC_TUNABLES glibc.malloc.hugetlb=1) unless that setting is
// already given; glibc.malloc.hugetlb=0 keeps small pages.

#include "model/files/FileFormats.h"
#include "model/display/MessageSink.h"
#include "model/readers/ReaderHost.h"
#include "model/files/FileProperties.h"
#include "model/readers/RptReader.h"
#include "model/readers/WorkRecordReaders.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

namespace {

class ToolHost : public ReaderHost {
public:
    explicit ToolHost(std::string width) : width_(std::move(width)) {}

    DoseStatistics& doseStatistics() override { return statistics_; }
    bool fileListEmpty() override { return true; }
    std::string showInput(const std::string&, const std::string&, const std::string&, bool) override { return width_; }
    void setInputResult(const std::string&) override {}
    void addFile(const FilePtr&, bool, bool) override {}
    void setDrawAllCaption(const std::string&) override {}
    void fileEndsEarly(const std::string& path, std::int64_t recordsRead) override
    {
        std::cerr << "rpt-summary: " << path << " ends inside a record; " << recordsRead << " records were read\n";
    }
    void damagedRecordsLeftOut(const std::string& path, std::int64_t count) override
    {
        std::cerr << "rpt-summary: " << path << " holds damaged records; " << count << " were left out\n";
    }

private:
    std::string width_;
    DoseStatistics statistics_;
};

// Why the file was not read, in loading's words; "" for what loading tells
// by nothing.
std::string reasonText(const ReadReason& reason)
{
    switch (reason.kind) {
    case ReadReason::Kind::NoSuchFile: return "No se encuentra el archivo: " + reason.path;
    case ReadReason::Kind::CannotRead: return "No se puede leer el archivo: " + reason.path;
    case ReadReason::Kind::NotAWorkRecord: return fileFormats::loadString(288) + reason.path;
    case ReadReason::Kind::TooManyChannels:
        return "Esta versión de Fieldora no es compatible con archivos de mas de " + std::to_string(reason.most) +
               " columnas";
    case ReadReason::Kind::Failed: return reason.detail;
    default: return "";
    }
}

// The reader's messages go to the error stream.
class StderrMessages : public MessageSink {
public:
    MessageAnswer show(const std::string& text, MessageButtons, MessageIcon, const std::string&) override
    {
        std::cerr << "rpt-summary: " << text << '\n';
        return MessageAnswer::Ok;
    }
};

// Bytes handed out by malloc and not freed, mapped blocks included.
long long heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks) + static_cast<long long>(info.hblkhd);
}

// A season's file puts hundreds of megabytes on the heap, and faulting them in
// a small page at a time costs the process as much as the read itself. The C
// library takes huge pages for its heap only when told so as the process
// starts, so the tool starts itself again once, told so.
void restartWithHugePages(char** argv)
{
    constexpr const char* Setting = "glibc.malloc.hugetlb=1";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const std::string before = tunables ? tunables : "";
    if (before.find("glibc.malloc.hugetlb") != std::string::npos)
        return;
    const std::string after = before.empty() ? Setting : before + ":" + Setting;
    if (setenv("GLIBC_TUNABLES", after.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Not started again: the read goes on in small pages.
    if (tunables)
        setenv("GLIBC_TUNABLES", tunables, 1);
    else
        unsetenv("GLIBC_TUNABLES");
}

} // namespace

namespace {

int summarise(int argc, char** argv)
{
    restartWithHugePages(argv);
    const bool memory = argc > 1 && std::strcmp(argv[1], "--memory") == 0;
    if (memory) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: rpt-summary [--memory] FILE [WIDTH]\n";
        return 2;
    }
    StderrMessages messages;
    setMessageSink(&messages);
    ToolHost host(argc == 3 ? argv[2] : "16");
    // The text export's reader, which refuses what loading refuses.
    RptFileReader reader(host, false);
    if (const std::optional<ReadReason> refusal = fileReaders::refusal(reader, argv[1])) {
        std::cerr << "rpt-summary: " << reasonText(*refusal) << '\n';
        return 1;
    }
    const long long heapBefore = heapInUse();
    const ReadResult read = reader.read(argv[1]);
    setMessageSink(nullptr);
    const FilePtr f = read.file();
    if (!f && read.reason().kind == ReadReason::Kind::TooManyChannels)
        std::cerr << "rpt-summary: " << reasonText(read.reason()) << '\n';
    if (!f) {
        std::cerr << "rpt-summary: " << argv[1] << " was not read\n";
        return 1;
    }
    if (memory) {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::cout << "heap\t" << heapInUse() - heapBefore << "\npeak_rss\t" << usage.ru_maxrss * 1024LL << '\n';
    } else {
        const auto summary = f->resumen();
        for (int i = 0; i < summary->count(); ++i)
            std::cout << summary->property(i) << '\t' << summary->value_(i) << '\t' << summary->unit_(i) << '\n';
    }
    // The system takes the read file's memory back at once when the process
    // ends; freeing its tracks one by one first would only delay the end.
    std::cout.flush();
    std::_Exit(std::cout ? 0 : 1);
}

} // namespace

int main(int argc, char** argv)
{
    // An error of the machine (memory, a read the disk refused) ends the tool
    // with its text, not with an uncaught exception.
    try {
        return summarise(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "rpt-summary: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "rpt-summary: the file could not be read\n";
    }
    return 1;
}
