#include "RptTestFile.h"

#include "model/FileReader.h"
#include "model/WorkRecordReaders.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <optional>
#include <random>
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

// The records with the times of day a console of the old layouts writes, a
// second apart, in place of packed dates.
std::vector<Rec> withTimesOfDay(std::vector<Rec> recs)
{
    for (std::size_t i = 0; i < recs.size(); ++i)
        recs[i].time = timeOfDay(9, 30 + int(i) / 60, int(i) % 60);
    return recs;
}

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
        {"a headerless job", headerlessFile(withTimesOfDay(line(3)), false), false},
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
    // Judging a file reads nothing for the host, and tells no cut.
    EXPECT_TRUE(host.endedEarly.empty());
    // What passes is read for the host; the group is the file read, and a
    // file of whole records ends where it should.
    RptFileReader reader(host, false);
    ASSERT_TRUE(reader.read(write(seedingFile(line(3)), "job.rpt")));
    ASSERT_NE(reader.group(), nullptr);
    EXPECT_EQ(pointCount(reader.group()), 3u);
    EXPECT_TRUE(host.endedEarly.empty());
    const std::string cutPath = write(cut, "job.rpt");
    EXPECT_FALSE(reader.read(cutPath));
    EXPECT_EQ(reader.group(), nullptr);
    EXPECT_EQ(host.endedEarly, (std::vector<FakeReaderHost::EndsEarly>{{cutPath, 0}}));
}

namespace {

std::string sampleBytes(const char* name)
{
    return TestEnvironment::readFile(fs::path(FIELDORA_SOURCE_DIR) / "samples" / name);
}

std::string randomBytes(std::mt19937& random, std::size_t size)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xFF);
    return bytes;
}

} // namespace

// A sound header leads random bytes as readily as records. Whatever seed made
// them, and however many there are (a large file is judged by runs of its
// records), they are refused as no work record before anything is read.
TEST_F(FileReaderTest, RandomBytesAfterASoundHeaderAreRefused)
{
    std::mt19937 random(35);
    for (const char* name : {"seeding.rpt", "spraying.rpt"}) {
        const std::string header = sampleBytes(name).substr(0, 32);
        for (int seed = 0; seed < 150; ++seed) {
            // From some 60 records to a few thousand, and one past the size
            // judged whole; mostly not a whole number of records.
            const std::size_t size = seed == 0 ? std::size_t(1) << 20 : 2048 + random() % 200000;
            const std::string path = write(header + randomBytes(random, size), "job.rpt");
            RptFileReader reader(host, true);
            const std::optional<Vb::Error> refusal = fileReaders::refusal(reader, path);
            ASSERT_TRUE(refusal) << name << " seed " << seed << " size " << size;
            EXPECT_EQ(std::string(refusal->what()), "El archivo no es un registro de trabajo: " + path);
        }
    }
    EXPECT_TRUE(host.files.empty());
    EXPECT_TRUE(host.endedEarly.empty());
}

// Real files load, whole and cut at every tenth of their length (then with the
// note of the cut, when the cut falls inside a record).
TEST_F(FileReaderTest, TheSamplesCutAtEveryTenthStillLoadWithTheirNote)
{
    struct Sample {
        const char* name;
        std::size_t first, recordSize;
    };
    for (const Sample& s : {Sample{"seeding.rpt", 32, 32}, Sample{"spraying.rpt", 32, 56}, Sample{"old8.rpt", 0, 32},
                            Sample{"old4.rpt", 0, 16}}) {
        const std::string whole = sampleBytes(s.name);
        for (int tenth = 1; tenth <= 10; ++tenth) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(tenth) + "/10");
            const std::size_t keep = whole.size() * std::size_t(tenth) / 10;
            const std::string path = write(whole.substr(0, keep), "job.rpt");
            FakeReaderHost fresh;
            RptFileReader reader(fresh, false);
            EXPECT_FALSE(fileReaders::refusal(reader, path));
            if (s.recordSize == 16)
                fresh.answer("16");
            EXPECT_TRUE(reader.read(path));
            std::vector<FakeReaderHost::EndsEarly> told;
            if ((keep - s.first) % s.recordSize != 0)
                told.push_back({path, std::int64_t((keep - s.first) / s.recordSize)});
            EXPECT_EQ(fresh.endedEarly, told);
        }
    }
}

// Mostly is more than half: a job with bad fixes among its records (a
// position off the Earth or no number, a negative dose, a time past 23:59:59)
// loads while they are half of its records or fewer. A large file is judged by
// runs spread over it, so a bad stretch counts by its share of the file.
TEST_F(FileReaderTest, AWorkRecordIsRefusedWhenMostOfItsRecordsAreNoConsoles)
{
    using Spoil = void (*)(Rec&);
    const Spoil spoils[] = {
        [](Rec& r) { r.lat = std::numeric_limits<float>::quiet_NaN(); },
        [](Rec& r) { r.lon = -180.5f; },
        [](Rec& r) { r.lat = 90.5f; },
        [](Rec& r) { r.lon = std::numeric_limits<float>::infinity(); },
        [](Rec& r) { r.applied[0] = -1; },
        [](Rec& r) { r.specified[0] = -100; },
        [](Rec& r) { r.time = dosTime(2023, 10, 16, 24, 0, 0); },
        [](Rec& r) { r.time = dosTime(2023, 10, 16, 9, 60, 0); },
        [](Rec& r) { r.time = dosTime(2023, 10, 16, 9, 30, 60); },
    };
    // n records a metre and a second apart, the first `bad` of them (or
    // every other one up to that count) spoilt in turn.
    auto job = [&](int n, int bad, bool spread) {
        std::vector<Rec> recs;
        for (int i = 0; i < n; ++i) {
            Rec r = north(i);
            r.time = dosTime(2023, 10, 16, 9 + i / 3600, i / 60 % 60, i % 60);
            recs.push_back(r);
        }
        for (int i = 0, spoilt = 0; spoilt < bad; ++i) {
            if (spread && i % 2 == 1)
                continue;
            spoils[std::size_t(spoilt) % std::size(spoils)](recs[std::size_t(i)]);
            ++spoilt;
        }
        return recs;
    };
    // The old layouts keep a time of day in bytes, and the oldest only a
    // position and the applied dose.
    std::vector<Rec> old8 = withTimesOfDay(line(40, 1));
    for (int i = 0; i < 21; ++i)
        old8[std::size_t(i)].time = timeOfDay(9, 30, 60);
    std::vector<Rec> old4 = line(40, 1);
    for (int i = 0; i < 21; ++i)
        old4[std::size_t(i)].applied[0] = -3;
    std::vector<Rec> old8Whole = old8;
    old8Whole[0].time = timeOfDay(9, 30, 59);
    struct Case {
        const char* what;
        std::string bytes;
        bool refused;
    };
    const Case cases[] = {
        {"no bad fix", seedingFile(job(40, 0, false)), false},
        {"a few bad fixes", seedingFile(job(40, 4, true)), false},
        {"half of them bad", seedingFile(job(40, 20, false)), false},
        {"one more than half", seedingFile(job(40, 21, false)), true},
        {"every other one and one more", seedingFile(job(41, 21, true)), true},
        {"a large job with a bad stretch of 40 %", seedingFile(job(10000, 4000, false)), false},
        {"a large job with a bad stretch of 60 %", seedingFile(job(10000, 6000, false)), true},
        {"8 columns, times of 60 seconds", headerlessFile(old8, false), true},
        {"8 columns, one of them whole again", headerlessFile(old8Whole, false), false},
        {"4 columns, negative doses", headerlessFile(old4, true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write(c.bytes, "job.rpt");
        RptFileReader reader(host, true);
        EXPECT_EQ(fileReaders::refusal(reader, path).has_value(), c.refused);
    }
    EXPECT_TRUE(host.endedEarly.empty());
}
