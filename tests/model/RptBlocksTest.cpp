// The reader's way through a work record in blocks: files of every layout
// with every kind of record must leave the group, summary, statistics and
// messages that the record loop the reader had before left (their
// fingerprints recorded from it), read as one block from a buffer and read
// from a mapping in blocks and windows so small that their boundaries fall on
// every kind of record.

#include "RptTestFile.h"

#include "JobGenerator.h"
#include "RptReadDump.h"

#include "model/readers/RptBlocks.h"
#include "model/tracks/WorkerPool.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using namespace rptTest;

struct Tuning {
    std::size_t blockRecords, windowBlocks;
};

// A read of a file three times in a row, as a host sees it: interactive on an
// empty list, interactive again beside the first, and for the text export.
class ReadOutcome {
public:
    ReadOutcome(const std::string& path, const std::string& width)
    {
        FakeReaderHost host;
        for (int i = 0; i < 3; ++i) {
            if (!width.empty())
                host.answer(width);
            const FilePtr f = RptReader::readRpt(host, path, i < 2);
            text += rptDump::group(f) + rptDump::statistics(host.statistics);
            text += "caption " + host.drawAllCaption + "\nadded " + std::to_string(host.files.size()) + "\n";
            for (const auto& e : host.endedEarly)
                text += "ends early " + std::to_string(e.recordsRead) + "\n";
            for (const auto& l : host.leftOut)
                text += "left out " + std::to_string(l.count) + "\n";
            for (const auto& answer : host.inputResults)
                text += "answer " + answer + "\n";
        }
    }
    std::string text;
};

// The first line where two texts differ, with its number.
std::string firstDifference(const std::string& a, const std::string& b)
{
    std::istringstream x(a), y(b);
    std::string p, q;
    for (int line = 1;; ++line) {
        const bool more = bool(std::getline(x, p)), moreToo = bool(std::getline(y, q));
        if (!more && !moreToo)
            return "no difference";
        if (p != q || more != moreToo)
            return "line " + std::to_string(line) + ":\n  plain:     " + p + "\n  in blocks: " + q;
    }
}

class RptBlocksTest : public RptFileTest {
protected:
    void TearDown() override { rptBlocks::tuning() = saved_; }

    std::string readPlain(const std::string& path, const std::string& width)
    {
        rptBlocks::tuning().mappedFromBytes = std::numeric_limits<std::uintmax_t>::max();
        return ReadOutcome(path, width).text;
    }
    std::string readBlocks(const std::string& path, const std::string& width, Tuning t)
    {
        rptBlocks::tuning() = {0, t.blockRecords, t.windowBlocks};
        return ReadOutcome(path, width).text;
    }
    // Plainly, as a small file is read, and in blocks with each tuning; the
    // width answers the old 4-column layout. The plain read's fingerprint.
    std::uint64_t expectSameReads(const std::string& path, const std::string& width, const std::vector<Tuning>& tunings)
    {
        const std::string plain = readPlain(path, width);
        for (const Tuning& t : tunings) {
            const std::string blocks = readBlocks(path, width, t);
            EXPECT_TRUE(plain == blocks) << path << " in blocks of " << t.blockRecords << ", windows of "
                                         << t.windowBlocks << ": " << firstDifference(plain, blocks);
        }
        return fingerprint(plain, fs::path(path).parent_path().string());
    }

    // The 64-bit FNV-1a hash of a read's text, the folder of its file left
    // out, so that it is the same wherever the file lies.
    static std::uint64_t fingerprint(const std::string& text, const std::string& folder)
    {
        std::uint64_t h = 0xCBF29CE484222325u;
        const auto add = [&](char c) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001B3u;
        };
        for (std::size_t i = 0; i < text.size();) {
            if (!folder.empty() && text.compare(i, folder.size(), folder) == 0) {
                add('\0');
                i += folder.size();
            } else {
                add(text[i++]);
            }
        }
        return h;
    }

    rptBlocks::Tuning saved_ = rptBlocks::tuning();
};

// A console's day at work with everything that can happen in a file: records
// without position, stray points, jumps, sharp turns, exact repeats, pauses
// and a clock going back, new days, months and years, an alarm field that
// counts, doses at and past the limit, negative ones in the pairs beyond the
// file's channels, a width of 0. Every record is one a console writes.
class RandomJob {
public:
    // channels: the dose pairs that are the file's.
    RandomJob(std::uint32_t seed, int records, bool dated, int channels)
        : rng_(seed), records_(records), dated_(dated), channels_(channels)
    {
    }

    std::vector<Rec> records()
    {
        std::vector<Rec> out;
        const int startInvalid = chance(0.3) ? below(4) + 1 : 0;
        const bool allInvalid = chance(0.05);
        for (int i = 0; i < records_; ++i) {
            Rec r = next();
            // No fix: 0, or the very edge of the Earth.
            if (i < startInvalid || allInvalid || chance(0.04)) {
                const bool lat = chance(0.5);
                const float edge = chance(0.8) ? 0.0f : (lat ? 90.0f : 180.0f) * (chance(0.5) ? 1 : -1);
                (lat ? r.lat : r.lon) = edge;
            }
            out.push_back(r);
        }
        return out;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    Rec next()
    {
        double step = 1 + below(6);
        if (chance(0.03))
            step = 0; // the same position again
        else if (chance(0.01))
            step = 60 + below(400); // a jump
        if (chance(0.02))
            heading_ += 1.6 + below(160) / 100.0; // a turn of some 90 to 180 degrees
        else
            heading_ += (below(21) - 10) / 200.0;
        east_ += step * std::sin(heading_);
        north_ += step * std::cos(heading_);
        Rec r = at(east_, north_);
        if (chance(0.005)) // a stray position far away
            r = at(east_ + 20000, north_);

        seconds_ += chance(0.2) ? 0 : 1 + below(2);
        if (chance(0.004))
            seconds_ += 3601 + below(5000); // a long pause
        if (chance(0.003))
            seconds_ -= 30; // the clock goes back
        if (chance(0.003))
            seconds_ += 86400; // the next day
        if (chance(0.002))
            month_ = month_ % 12 + 1;
        if (chance(0.001))
            ++year_;
        seconds_ = std::max<std::int64_t>(0, seconds_);
        const int day = int(seconds_ / 86400) % 28 + 1;
        const int inDay = int(seconds_ % 86400);
        r.time = dated_ ? dosTime(year_, month_, day, inDay / 3600, inDay / 60 % 60, inDay % 60)
                        : timeOfDay(inDay / 3600, inDay / 60 % 60, inDay % 60);
        r.speed = 50 + below(100);

        if (counting_ > 0) {
            --counting_;
            r.alarms = ++alarm_;
        } else {
            r.alarms = chance(0.9) ? 0 : 1 << below(31);
            alarm_ = r.alarms;
            if (chance(0.01))
                counting_ = 25 + below(20);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            if (chance(0.02))
                specified_[k] = 100 + 10 * below(6);
            r.specified[k] = specified_[k];
            r.applied[k] = specified_[k] + below(21) - 10;
            const bool theFiles = int(k) < channels_;
            if (chance(0.01))
                r.applied[k] = 4998 + below(4); // about the dose limit
            else if (chance(0.002))
                r.applied[k] = std::numeric_limits<std::int32_t>::max() - below(3);
            else if (!theFiles && chance(0.005))
                r.applied[k] = -below(1000);
            else if (!theFiles && chance(0.002))
                r.applied[k] = std::numeric_limits<std::int32_t>::min() + below(3);
        }
        if (chance(0.005))
            width_ = chance(0.3) ? 0 : 600 + 100 * below(30);
        r.width = width_;
        return r;
    }

    std::mt19937 rng_;
    int records_;
    bool dated_;
    int channels_;
    double east_ = 0, north_ = 0, heading_ = 0;
    std::int64_t seconds_ = 9 * 3600;
    int month_ = 10, year_ = 2023;
    std::int32_t alarm_ = 0;
    int counting_ = 0;
    std::array<std::int32_t, 4> specified_{110, 90, 60, 40};
    std::int32_t width_ = 1200;
};

// What a failing card or a broken copy leaves among a console's records:
// copies of their neighbours with one field that no console writes (a
// position that is no number or lies off the Earth, a negative dose or set
// dose on the file's channels, a time past 23:59:59, a negative speed or one
// of 1000 km/h and more, a negative width or one past 200 m), alone and in
// runs, at the file's start, at its end and anywhere between.
class Damage {
public:
    // channels: the dose pairs that are the file's; fourColumns: the oldest
    // layout, of a position and a dose only; dated: times with their date.
    Damage(std::uint32_t seed, int channels, bool fourColumns, bool dated)
        : rng_(seed * 7919u + 13u), channels_(channels), fourColumns_(fourColumns), dated_(dated)
    {
    }

    // The records with damaged ones among them, the first whole of them
    // first and undamaged; added counts the damaged ones.
    std::vector<Rec> among(const std::vector<Rec>& records, std::size_t whole, int& added)
    {
        std::vector<Rec> out;
        added = 0;
        for (std::size_t i = 0; i <= records.size(); ++i) {
            const int run = i < whole ? 0 : chance(0.03) ? 1 + (chance(0.3) ? below(6) : 0) : 0;
            for (int k = 0; k < run; ++k, ++added)
                out.push_back(damaged(records[std::min(i, records.size() - 1)]));
            if (i < records.size())
                out.push_back(records[i]);
        }
        return out;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    float sign() { return chance(0.5) ? 1.0f : -1.0f; }

    Rec damaged(Rec r)
    {
        const auto k = static_cast<std::size_t>(below(channels_));
        switch (below(fourColumns_ ? 5 : 9)) {
        case 0: r.lat = std::numeric_limits<float>::quiet_NaN(); break;
        case 1: r.lon = sign() * std::numeric_limits<float>::infinity(); break;
        case 2: r.lat = sign() * (90.5f + float(below(1000))); break;
        case 3: r.lon = sign() * (180.5f + float(below(1000))); break;
        case 4:
            r.applied[fourColumns_ ? 0 : k] = chance(0.2) ? std::numeric_limits<std::int32_t>::min() : -1 - below(1000);
            break;
        case 5: r.specified[k] = -1 - below(1000); break;
        case 6: r.time = pastMidnight(r.time); break;
        case 7: r.speed = chance(0.5) ? -1 - below(1000) : (dated_ ? 10000 : 1000) + below(1 << 30); break;
        default: r.width = chance(0.5) ? -1 - below(1000) : 20001 + below(1 << 30); break;
        }
        return r;
    }

    // A time field with its hour, minutes or seconds past a day's.
    std::int32_t pastMidnight(std::int32_t time)
    {
        auto bits = static_cast<std::uint32_t>(time);
        const int field = below(3);
        if (dated_) {
            // Hours in 5 bits from bit 11, minutes in 6 from bit 5, seconds
            // halved in the lowest 5.
            const std::uint32_t masks[] = {0xF800u, 0x07E0u, 0x001Fu};
            const std::uint32_t values[] = {std::uint32_t(24 + below(8)) << 11, std::uint32_t(60 + below(4)) << 5,
                                            std::uint32_t(30 + below(2))};
            bits = (bits & ~masks[field]) | values[field];
        } else {
            // A byte each for the hour, the minutes and the seconds.
            const auto value = std::uint32_t(field == 0 ? 24 + below(232) : 60 + below(196));
            bits = (bits & ~(0xFFu << (8 * field))) | value << (8 * field);
        }
        return static_cast<std::int32_t>(bits);
    }

    std::mt19937 rng_;
    int channels_;
    bool fourColumns_;
    bool dated_;
};

// A random job of every layout by its seed: header files of 0 to 4 channels,
// with and without versions, and the two old layouts; with damaged records
// among its own when asked. The width answers the 4-column layout's prompt.
struct JobFile {
    std::string bytes;
    std::string width;
    int damaged = 0;
};

JobFile randomJob(std::uint32_t seed, bool withDamage)
{
    const int kind = int(seed % 8);
    const std::int32_t versions = seed % 3 == 0 ? 0 : 0x00010203;
    const bool dated = kind < 5 && versions != 0;
    const int channels = kind < 5 ? std::max(kind, 1) : 1;
    RandomJob job(seed, 200 + int(seed * 37 % 1300), dated, channels);
    std::vector<Rec> recs = job.records();
    // The old 4-column layout is told by the latitude of its second
    // record, which must be a valid one.
    if (kind == 7)
        recs[1].lat = recs[0].lat = BaseLat;
    JobFile file;
    if (withDamage)
        recs = Damage(seed, channels, kind == 7, dated).among(recs, kind == 7 ? 2 : 0, file.damaged);
    Bytes b;
    if (kind < 5) {
        b.header(seed % 2 ? 0x6A1C : 0x1A2B, 0x0001D4C3, kind, versions);
        for (const Rec& r : recs)
            b.record(r, kind < 2 ? 1 : 4);
    } else if (kind == 5 || kind == 6) {
        b.text() = headerlessFile(recs, false);
    } else {
        b.text() = headerlessFile(recs, true);
        file.width = seed % 16 == 7 ? "0" : seed % 16 == 15 ? "350" : "12";
    }
    // A last record cut short.
    if (seed % 5 == 0)
        b.text().append(std::size_t(1 + seed % 15), '\x07');
    file.bytes = b.text();
    return file;
}

// The read's text without its notes of a cut and of damaged records left
// out, and the counts of those notes in their order.
struct Notes {
    std::string rest;
    std::vector<std::int64_t> endsEarly, leftOut;
};

Notes notesOf(const std::string& text)
{
    Notes notes;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ends early ", 0) == 0)
            notes.endsEarly.push_back(std::stoll(line.substr(11)));
        else if (line.rfind("left out ", 0) == 0)
            notes.leftOut.push_back(std::stoll(line.substr(9)));
        else
            notes.rest += line + "\n";
    }
    return notes;
}

TEST_F(RptBlocksTest, GeneratedRecordsOfEveryLayoutReadAsTheRecordLoopReadsThem)
{
    const std::vector<Tuning> tunings = {{1, 1}, {2, 3}, {3, 1}, {7, 2}, {64, 2}};
    // The fingerprints of the reads of the record loop the reader had before
    // it read every file in blocks (recorded from the reader in blocks that
    // read as it did, before it left damaged records out, for jobs without
    // such records).
    const std::uint64_t recorded[] = {
        0xC4F0FEEB623626F2u, 0xE683B25D14AF81DFu, 0xFFEA136223037018u, 0x03C5D29C2DD3ECBBu, 0x7A87A321D803CCDAu,
        0x854CB56C52850072u, 0x3AFE1E025F70594Fu, 0x86091C1467C38EF0u, 0x758F1B5C3E7098ADu, 0xE52F098637979122u,
        0x1FFD2A2A1E27A536u, 0x76F9278CBC41D204u, 0xE32FFF7AA2FD140Au, 0x71DC35DB0507D755u, 0xBBB12A398140FEF1u,
        0xB9722DC66DEFF31Au, 0xFB6DB7B130CFAFB1u, 0x6FDD5BE209447D61u, 0xCE6C6AB1742F4232u, 0x315FEF0A098D1A19u,
        0xF349419ABD588AB9u, 0xB9FE0C1BF35E25B1u, 0xD9101AB9A97C36E0u, 0x84EBE8A88153F48Au, 0x3C87F5B858A6EE24u,
        0xEB71590DD365A129u, 0xB1DEA4E2B6FA5558u, 0x9FBA23C48ECCC72Au, 0x36740D9EEEAC2436u, 0x45BDB9334F673FBFu,
        0xEC9ED0842EC2B036u, 0x4CAFA15F74772A0Bu, 0x4F780DF91C8AF8A0u, 0xD5CA9ACA3C1A4388u, 0x6017B841AEE26DAAu,
        0x5E7C33893E9521FFu,
    };
    for (std::uint32_t seed = 1; seed <= 36; ++seed) {
        const JobFile job = randomJob(seed, false);
        EXPECT_EQ(expectSameReads(write(job.bytes, "job" + std::to_string(seed) + ".rpt"), job.width, tunings),
                  recorded[seed - 1])
            << "job " << seed;
    }
}

// A damaged record is left out wholly, before anything of it is used: the job
// read with damaged records among its own, in one block and in blocks and
// windows whose boundaries fall on them, reads as the job without them, but
// for its count of whole records in the note of a cut; and every read says
// how many it left out.
TEST_F(RptBlocksTest, DamagedRecordsAreLeftOutAsThoughTheyWereNotThere)
{
    const std::vector<Tuning> tunings = {{1, 1}, {2, 3}, {5, 1}, {64, 2}};
    int jobsDamaged = 0;
    for (std::uint32_t seed = 1; seed <= 36; ++seed) {
        SCOPED_TRACE(testing::Message() << "job " << seed);
        const JobFile clean = randomJob(seed, false);
        const JobFile damaged = randomJob(seed, true);
        jobsDamaged += damaged.damaged > 0 ? 1 : 0;
        // One name for both, which the read's text holds.
        const std::string name = "job" + std::to_string(seed) + ".rpt";
        const Notes expected = notesOf(readPlain(write(clean.bytes, name), clean.width));
        const std::string path = write(damaged.bytes, name);
        expectSameReads(path, damaged.width, tunings);
        const Notes read = notesOf(readPlain(path, damaged.width));
        EXPECT_TRUE(read.rest == expected.rest) << firstDifference(expected.rest, read.rest);
        ASSERT_EQ(read.endsEarly.size(), expected.endsEarly.size());
        for (std::size_t i = 0; i < read.endsEarly.size(); ++i)
            EXPECT_EQ(read.endsEarly[i], expected.endsEarly[i] + damaged.damaged);
        EXPECT_TRUE(expected.leftOut.empty());
        // The three reads, each told, listed after each.
        const std::size_t told = damaged.damaged > 0 ? 1 + 2 + 3 : 0;
        EXPECT_EQ(read.leftOut, std::vector<std::int64_t>(told, damaged.damaged));
    }
    EXPECT_EQ(jobsDamaged, 36);
}

TEST_F(RptBlocksTest, JobsOfTheGeneratorReadAsTheRecordLoopReadsThem)
{
    struct Case {
        int channels;
        JobGen::Format format;
        std::uint64_t recorded; // as in GeneratedRecordsOfEveryLayoutReadAsTheRecordLoopReadsThem
    };
    const Case cases[] = {
        {1, JobGen::Format::RptHeader, 0xBB55251CA327E032u}, {2, JobGen::Format::RptHeader, 0xA6F91D60272A5A1Bu},
        {3, JobGen::Format::RptHeader, 0x27ADD3EB67449BABu}, {4, JobGen::Format::RptHeader, 0x522E5F9E094B0880u},
        {1, JobGen::Format::RptOld8, 0x63656636788D14D8u},   {1, JobGen::Format::RptOld4, 0xC3979CEE074A93F2u},
    };
    for (const Case& c : cases) {
        JobGen::Parameters p;
        p.channels = c.channels;
        p.pointCount = 6000;
        p.fields = {{200, 300}, {150, 250}};
        p.seed = std::uint64_t(c.channels) * 7 + std::uint64_t(c.format);
        JobGen::JobGenerator job(p);
        const std::string path = (folder / ("gen" + std::to_string(&c - cases) + ".rpt")).string();
        std::string error;
        ASSERT_TRUE(job.writeFile(path, c.format, error)) << error;
        EXPECT_EQ(expectSameReads(path, c.format == JobGen::Format::RptOld4 ? "16" : "",
                                  {{1, 3}, {5, 1}, {509, 2}, {4096, 4}}),
                  c.recorded)
            << path;
    }
}

TEST_F(RptBlocksTest, SamplesReadAsTheRecordLoopReadsThem)
{
    const fs::path samples = fs::path(FIELDORA_SOURCE_DIR) / "samples";
    struct Sample {
        const char* name;
        std::uint64_t recorded; // as in GeneratedRecordsOfEveryLayoutReadAsTheRecordLoopReadsThem
    };
    const Sample cases[] = {{"seeding.rpt", 0xEBDC14B300FD41EDu},
                            {"spraying.rpt", 0x7799274CB332192Du},
                            {"old8.rpt", 0x975770E1C929858Au},
                            {"old4.rpt", 0xA9692D353F28744Du}};
    for (const auto& [name, recorded] : cases) {
        ASSERT_TRUE(fs::exists(samples / name)) << name;
        EXPECT_EQ(expectSameReads((samples / name).string(), std::string(name) == "old4.rpt" ? "12" : "",
                                  {{1, 1}, {3, 2}, {1000, 1}, {1 << 16, 16}}),
                  recorded)
            << name;
    }
}

TEST_F(RptBlocksTest, OneCoreReadsAsManyCoresDo)
{
    RandomJob job(99, 3000, true, 3);
    int damaged = 0;
    Bytes b;
    b.header(0x6A1C, 1, 3, 0x00010203);
    for (const Rec& r : Damage(99, 3, false, true).among(job.records(), 0, damaged))
        b.record(r, 4);
    ASSERT_GT(damaged, 0);
    const std::string path = write(b.text());
    const std::string plain = readPlain(path, "");
    WorkerPool::setThreads(1);
    const std::string oneCore = readBlocks(path, "", {5, 3});
    WorkerPool::setThreads(0);
    EXPECT_TRUE(plain == oneCore) << firstDifference(plain, oneCore);
}

} // namespace
