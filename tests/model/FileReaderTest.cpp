#include "RptTestFile.h"

#include "OpenCount.h"

#include "model/files/FileGphGroup.h"
#include "model/readers/FileReader.h"
#include "model/readers/WorkRecordReaders.h"

#include <gtest/gtest.h>

#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace rptTest;

namespace {

using Kind = ReadReason::Kind;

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
    std::optional<ReadReason> refusal(const std::string& path) override
    {
        asked_.push_back(name_ + " judges");
        if (std::optional<ReadReason> unreadable = fileReaders::unreadable(path))
            return unreadable;
        return refuses_ ? std::optional<ReadReason>(fileReaders::notAWorkRecord(path)) : std::nullopt;
    }
    ReadResult read(const std::string& path) override
    {
        asked_.push_back(name_ + " reads");
        if (reads_)
            return FilePtr(std::make_shared<FileGphGroup>());
        ReadReason cancelled = ReadReason::of(Kind::Cancelled, path);
        cancelled.detail = name_;
        return cancelled;
    }

private:
    std::string ending_;
    bool refuses_, reads_;
    std::vector<std::string>& asked_;
    std::string name_;
};

class FileReaderTest : public RptFileTest {};

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::NoSuchFile: return "no such file";
    case Kind::CannotRead: return "cannot read";
    case Kind::NotAWorkRecord: return "not a work record";
    case Kind::NotAGrid: return "not a grid";
    case Kind::TooManyChannels: return "too many channels";
    case Kind::Cancelled: return "cancelled";
    case Kind::NothingToShow: return "nothing to show";
    case Kind::Failed: return "failed";
    }
    return "?";
}

// What the load of the file at path came to: refused or not read for its
// reason (and the reader that said it), or read.
std::string outcome(const std::optional<ReadReason>& refusal, const ReadResult& read)
{
    if (refusal)
        return std::string("refused: ") + kindName(refusal->kind) +
               (refusal->detail.empty() ? "" : " " + refusal->detail);
    if (!read)
        return std::string("not read: ") + kindName(read.reason().kind) +
               (read.reason().detail.empty() ? "" : " " + read.reason().detail);
    return "read";
}

} // namespace

// The first reader that takes the name judges the file, whether it can be
// read and what it holds; the readers that take the name read in turn until
// one has read it, and the reason of the last that tried comes back.
TEST_F(FileReaderTest, TheReaderThatTakesTheNameJudgesAndTheTakersReadInTurn)
{
    const std::string job = write("x", "Lote.RPT");
    const std::string other = write("x", "notas.dat");
    struct Case {
        const char* what;
        std::string path;
        bool rptRefuses, rptReads, anyReads;
        const char* outcome;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"read by its reader", job, false, true, true, "read", {"rpt judges", "rpt reads"}},
        {"refused by its reader", job, true, true, true, "refused: not a work record", {"rpt judges"}},
        {"left to the last reader", job, false, false, true, "read", {"rpt judges", "rpt reads", "any reads"}},
        {"read by none", job, false, false, false, "not read: cancelled any", {"rpt judges", "rpt reads", "any reads"}},
        {"another name", other, true, true, true, "read", {"any judges", "any reads"}},
        {"no such file", (folder / "gone.rpt").string(), false, true, true, "refused: no such file", {"rpt judges"}},
        {"a folder", folder.string(), false, true, true, "refused: cannot read", {"any judges"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        ScriptedReader rpt(".rpt", c.rptRefuses, c.rptReads, asked, "rpt");
        ScriptedReader log(".txt", true, true, asked, "log");
        ScriptedReader any("", false, c.anyReads, asked, "any");
        FileReader* const chain[] = {&rpt, &log, &any};
        const std::optional<ReadReason> refusal = fileReaders::refusal(chain, c.path);
        const ReadResult read = refusal ? ReadResult(*refusal) : fileReaders::read(chain, c.path);
        EXPECT_EQ(outcome(refusal, read), c.outcome);
        if (refusal) {
            EXPECT_EQ(refusal->path, c.path);
        }
        EXPECT_EQ(asked, c.asked);
    }
}

// Every way a work record or a log does not load comes back as its reason,
// from the judgement or from the read, and the file that loads comes back
// itself; none of them shows a message, and only a cut tells its note.
TEST_F(FileReaderTest, EachFileThatDoesNotLoadAnswersItsReason)
{
    Bytes headerOnly;
    headerOnly.header(0x1A2B, 1, 1, 0);
    Bytes fiveChannels;
    fiveChannels.header(0x1A2B, 1, 5, 0);
    std::vector<Rec> noFix = line(3);
    for (Rec& r : noFix)
        r.lat = r.lon = 0;
    std::mt19937 random(35);
    std::string noise(8192, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);
    const std::string seeding = seedingFile(line(3));
    fs::create_directories(folder / "folder.rpt");
    fs::create_directories(folder / "folder.txt");
    struct Case {
        const char* what;
        std::optional<std::string> bytes; // none: no file is written
        const char* name;
        const char* width; // the answer to the width prompt, none: nullptr
        const char* outcome;
        std::int64_t toldAfter; // records read before the cut told, none: -1
    };
    const Case cases[] = {
        {"a missing work record", std::nullopt, "gone.rpt", nullptr, "refused: no such file", -1},
        {"a folder", std::nullopt, "folder.rpt", nullptr, "refused: cannot read", -1},
        {"an empty work record", std::string(), "job.rpt", nullptr, "refused: not a work record", -1},
        {"zeros", std::string(4096, '\0'), "job.rpt", nullptr, "refused: not a work record", -1},
        {"random bytes", noise, "job.rpt", nullptr, "refused: not a work record", -1},
        {"random bytes after a sound header", seeding.substr(0, 32) + noise, "job.rpt", nullptr,
         "refused: not a work record", -1},
        {"the header alone", headerOnly.text(), "job.rpt", nullptr, "refused: not a work record", -1},
        {"five channels", fiveChannels.text() + std::string(96, '\1'), "job.rpt", nullptr,
         "not read: too many channels", -1},
        {"points without a fix", seedingFile(noFix), "job.rpt", nullptr, "refused: not a work record", -1},
        {"the width prompt cancelled", headerlessFile(line(3), true), "job.rpt", "", "not read: cancelled", -1},
        {"the header and a record cut short", headerOnly.text() + std::string(20, '\1'), "job.rpt", nullptr,
         "not read: nothing to show", 0},
        {"a job cut in its third record", seeding.substr(0, seeding.size() - 5), "job.rpt", nullptr, "read", 2},
        {"a seeding job", seeding, "job.rpt", nullptr, "read", -1},
        {"a headerless job", headerlessFile(withTimesOfDay(line(3)), false), "job.rpt", nullptr, "read", -1},
        {"a missing log", std::nullopt, "gone.txt", nullptr, "refused: no such file", -1},
        {"a folder named as a log", std::nullopt, "folder.txt", nullptr, "refused: cannot read", -1},
        {"an empty log", std::string(), "log.txt", nullptr, "not read: nothing to show", -1},
        {"a log of its title", "title\n", "log.txt", nullptr, "not read: nothing to show", -1},
        {"a log whose numbers are words", "title\na\tb\tc\td\nnorth\twest\t1\t2\n", "log.txt", "16",
         "not read: failed Type mismatch", -1},
        {"a log", "title\na\tb\tc\td\n-34.5\t-58.4\t100\t8\n-34.5001\t-58.4\t100\t8\n", "log.txt", "16", "read", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.bytes ? write(*c.bytes, c.name) : (folder / c.name).string();
        FakeReaderHost fresh;
        if (c.width)
            fresh.answer(c.width);
        RptFileReader rpt(fresh, true);
        TextLogFileReader log(fresh);
        FileReader* const chain[] = {&rpt, &log};
        const std::optional<ReadReason> refusal = fileReaders::refusal(chain, path);
        const ReadResult read = refusal ? ReadResult(*refusal) : fileReaders::read(chain, path);
        EXPECT_EQ(outcome(refusal, read), c.outcome);
        EXPECT_EQ(refusal ? refusal->path : read ? read.file()->path() : read.reason().path, path);
        // The file read is the one handed to the window, and only it.
        EXPECT_EQ(fresh.files, read ? std::vector<FilePtr>{read.file()} : std::vector<FilePtr>{});
        std::vector<FakeReaderHost::EndsEarly> told;
        if (c.toldAfter >= 0)
            told.push_back({path, c.toldAfter});
        EXPECT_EQ(fresh.endedEarly, told);
    }
}

namespace {

// The window as a reader sees it, whose addFile fails as a full memory would.
class FullHost : public FakeReaderHost {
public:
    void addFile(const FilePtr&, bool, bool) override { throw std::bad_alloc(); }
};

} // namespace

// An error while reading, the reader's own or one of the window it reads for,
// is not swallowed: it comes back as the reason, with the error itself.
TEST_F(FileReaderTest, AnErrorWhileReadingComesBackAsTheReason)
{
    const std::string path = write(seedingFile(line(3)), "job.rpt");
    FullHost full;
    RptFileReader reader(full, true);
    ASSERT_FALSE(fileReaders::refusal(reader, path));
    const ReadResult read = reader.read(path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.reason().kind, Kind::Failed);
    EXPECT_EQ(read.reason().path, path);
    ASSERT_TRUE(read.reason().error);
    EXPECT_THROW(std::rethrow_exception(read.reason().error), std::bad_alloc);
    // The reader lets the file go: the next read opens it again.
    FakeReaderHost fresh;
    RptFileReader again(fresh, true);
    EXPECT_TRUE(again.read(path));
}

// One load opens its file once: the judgement reads the bytes of the file the
// read then reads, a large work record mapped block-wise as a small one, a
// log as a work record; a refused file is opened once to be judged.
TEST_F(FileReaderTest, OneLoadOpensTheFileOnce)
{
    std::vector<Rec> season;
    for (int i = 0; i < 150000; ++i)
        season.push_back(north(i % 2000));
    Bytes headerOnly;
    headerOnly.header(0x1A2B, 1, 1, 0);
    const std::string job = seedingFile(line(3));
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        bool loads;
    };
    const Case cases[] = {
        {"a seeding job", job, "job.rpt", true},
        {"a season's job, read block-wise", seedingFile(season), "season.rpt", true},
        {"a job cut short", job.substr(0, job.size() - 5), "cut.rpt", true},
        {"a header alone", headerOnly.text(), "header.rpt", false},
        {"a log", "title\na\tb\tc\td\n-34.5\t-58.4\t100\t8\n-34.5001\t-58.4\t100\t8\n", "log.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write(c.bytes, c.name);
        OpenCount count(path);
        ASSERT_TRUE(count.watching());
        FakeReaderHost fresh;
        if (fileReaders::hasExtension(path, ".txt"))
            fresh.answer("16");
        RptFileReader rpt(fresh, true);
        TextLogFileReader log(fresh);
        FileReader* const chain[] = {&rpt, &log};
        const bool refused = fileReaders::refusal(chain, path).has_value();
        EXPECT_EQ(!refused && fileReaders::read(chain, path), c.loads);
        EXPECT_EQ(count.opens(), 1);
    }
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
            const std::optional<ReadReason> refusal = fileReaders::refusal(reader, path);
            ASSERT_TRUE(refusal) << name << " seed " << seed << " size " << size;
            EXPECT_EQ(*refusal, fileReaders::notAWorkRecord(path));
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
