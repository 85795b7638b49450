// rpt-summary FILE [WIDTH]: reads a work record with the program's own reader,
// as the text export does (the window's lists and figures untouched), and
// prints its summary rows, name, value and unit separated by tabs, one row a
// line. WIDTH, in metres, answers the width question of the 4-column layout
// (16 when not given). Exits 1 when the file is not read.

#include "model/MessageSink.h"
#include "model/ReaderHost.h"
#include "model/FileProperties.h"
#include "model/RptReader.h"

#include <iostream>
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

private:
    std::string width_;
    DoseStatistics statistics_;
};

// The reader's messages go to the error stream.
class StderrMessages : public MessageSink {
public:
    MessageAnswer show(const std::string& text, MessageButtons, MessageIcon, const std::string&) override
    {
        std::cerr << "rpt-summary: " << text << '\n';
        return MessageAnswer::Ok;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: rpt-summary FILE [WIDTH]\n";
        return 2;
    }
    StderrMessages messages;
    setMessageSink(&messages);
    ToolHost host(argc == 3 ? argv[2] : "16");
    const FilePtr f = RptReader::readRpt(host, argv[1], false);
    setMessageSink(nullptr);
    if (!f) {
        std::cerr << "rpt-summary: " << argv[1] << " was not read\n";
        return 1;
    }
    const auto summary = f->resumen();
    for (int i = 0; i < summary->count(); ++i)
        std::cout << summary->property(i) << '\t' << summary->value_(i) << '\t' << summary->unit_(i) << '\n';
    return 0;
}
