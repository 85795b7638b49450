#include "RptTestFile.h"

#include "model/FileReader.h"
#include "model/WorkRecordReaders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace rptTest;

namespace {

// A reader of one extension ("" for every name) that refuses or reads as told
// and notes what it was asked.
class ScriptedReader : public FileReader {
public:
    ScriptedReader(std::string ending, bool refuses, bool reads, std::vector<std::string>& asked, std::string name)
        : ending_(std::move(ending)), refuses_(refuses), reads_(reads), asked_(asked), name_(std::move(name))
    {
    }
    bool takes(const std::string& path) const override
    {
        return ending_.empty() || fileReaders::hasExtension(path, ending_);
    }
    std::optional<Vb::Error> refusal(const std::string&) override
    {
        asked_.push_back(name_ + " judges");
        return refuses_ ? std::optional<Vb::Error>(Vb::Error(321, "test", name_ + " refuses")) : std::nullopt;
    }
    bool read(const std::string&) override
    {
        asked_.push_back(name_ + " reads");
        return reads_;
    }

private:
    std::string ending_;
    bool refuses_, reads_;
    std::vector<std::string>& asked_;
    std::string name_;
};

class FileReaderTest : public RptFileTest {};

} // namespace

// The first reader that takes the name judges the content, once the file is
// known to be readable; the readers that take the name read in turn until one
// has read it.
TEST_F(FileReaderTest, TheReaderThatTakesTheNameJudgesAndTheTakersReadInTurn)
{
    const std::string job = write("x", "Lote.RPT");
    const std::string other = write("x", "notas.dat");
    struct Case {
        const char* what;
        std::string path;
        bool rptRefuses, rptReads, anyReads;
        std::string refusal; // none: ""
        std::vector<std::string> asked;
        const char* reader; // that read it, none: ""
    };
    const Case cases[] = {
        {"read by its reader", job, false, true, true, "", {"rpt judges", "rpt reads"}, "rpt"},
        {"refused by its reader", job, true, true, true, "rpt refuses", {"rpt judges"}, ""},
        {"left to the last reader", job, false, false, true, "", {"rpt judges", "rpt reads", "any reads"}, "any"},
        {"read by none", job, false, false, false, "", {"rpt judges", "rpt reads", "any reads"}, ""},
        {"another name", other, true, true, true, "", {"any judges", "any reads"}, "any"},
        {"no such file", (folder / "gone.rpt").string(), true, true, true,
         "No se encuentra el archivo: " + (folder / "gone.rpt").string(), {}, ""},
        {"a folder", folder.string(), true, true, true, "No se puede leer el archivo: " + folder.string(),
         {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        ScriptedReader rpt(".rpt", c.rptRefuses, c.rptReads, asked, "rpt");
        ScriptedReader log(".txt", true, true, asked, "log");
        ScriptedReader any("", false, c.anyReads, asked, "any");
        FileReader* const chain[] = {&rpt, &log, &any};
        const std::optional<Vb::Error> refusal = fileReaders::refusal(chain, c.path);
        EXPECT_EQ(refusal ? std::string(refusal->what()) : "", c.refusal);
        FileReader* reader = nullptr;
        if (!refusal)
            reader = fileReaders::read(chain, c.path);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(reader == &rpt ? "rpt" : reader == &any ? "any" : "", std::string(c.reader));
    }
}

// A work record is refused when its content can be none, and when it is its
// header alone; a header with a record cut short after it is read, and the
// reader says it ends early.
TEST_F(FileReaderTest, AWorkRecordIsRefusedWhenItHoldsNoRecordToRead)
{
    Bytes headerOnly;
    headerOnly.header(0x1A2B, 1, 1, 0);
    const std::string cut = headerOnly.text() + std::string(20, '\x01');
    struct Case {
        const char* what;
        std::string bytes;
        bool refused;
    };
    const Case cases[] = {
        {"a seeding job", seedingFile(line(3)), false},
        {"the header alone", headerOnly.text(), true},
        {"the header and a record cut short", cut, false},
        {"a headerless job", headerlessFile(line(3), false), false},
        {"zeros", std::string(4096, '\0'), true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write(c.bytes, "job.rpt");
        RptFileReader reader(host, true);
        const std::optional<Vb::Error> refusal = fileReaders::refusal(reader, path);
        EXPECT_EQ(refusal ? std::string(refusal->what()) : "",
                  c.refused ? "El archivo no es un registro de trabajo: " + path : "");
        if (refusal) {
            EXPECT_EQ(refusal->number(), 321);
        }
    }
    // What passes is read for the host; the group is the file read.
    RptFileReader reader(host, false);
    ASSERT_TRUE(reader.read(write(seedingFile(line(3)), "job.rpt")));
    ASSERT_NE(reader.group(), nullptr);
    EXPECT_EQ(pointCount(reader.group()), 3u);
    EXPECT_FALSE(reader.read(write(cut, "job.rpt")));
    EXPECT_EQ(reader.group(), nullptr);
}
