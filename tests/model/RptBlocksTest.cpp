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
// counts, doses at and past the limit and negative, a width of 0.
class RandomJob {
public:
    RandomJob(std::uint32_t seed, int records, bool dated) : rng_(seed), records_(records), dated_(dated) {}

    std::vector<Rec> records()
    {
        std::vector<Rec> out;
        const int startInvalid = chance(0.3) ? below(4) + 1 : 0;
        const bool allInvalid = chance(0.05);
        for (int i = 0; i < records_; ++i) {
            Rec r = next();
            if (i < startInvalid || allInvalid || chance(0.04))
                (chance(0.5) ? r.lat : r.lon) = chance(0.8) ? 0.0f : 95.0f + 100;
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
            if (chance(0.01))
                r.applied[k] = 4998 + below(4); // about the dose limit
            else if (chance(0.005))
                r.applied[k] = -below(1000);
            else if (chance(0.002))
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
    double east_ = 0, north_ = 0, heading_ = 0;
    std::int64_t seconds_ = 9 * 3600;
    int month_ = 10, year_ = 2023;
    std::int32_t alarm_ = 0;
    int counting_ = 0;
    std::array<std::int32_t, 4> specified_{110, 90, 60, 40};
    std::int32_t width_ = 1200;
};

TEST_F(RptBlocksTest, GeneratedRecordsOfEveryLayoutReadAsTheRecordLoopReadsThem)
{
    const std::vector<Tuning> tunings = {{1, 1}, {2, 3}, {3, 1}, {7, 2}, {64, 2}};
    // The fingerprints of the reads of the record loop the reader had before
    // it read every file in blocks.
    const std::uint64_t recorded[] = {
        0x9D5715B2F8A75C64u, 0x771D85B69969E97Du, 0x8222D8245AC30F4Eu, 0x46E093912916F999u, 0x6B98B9D8D05EE986u,
        0xB747D6799203EBE6u, 0xA0020CD6E5D66AACu, 0xB3045DC0B8C470ACu, 0xCB78214FE9A568B1u, 0xD3D7187DC48B78A4u,
        0x89D64C231029AE22u, 0x9C0113EEF391B2E7u, 0x4B2085123627221Fu, 0x645CC33F98796695u, 0xB5441A1F69F63939u,
        0xF189BCE8F6C34E3Au, 0x015B9AE97E46D3FAu, 0xEAF0CC4B29FB6FF9u, 0x90D2A266B502A5D4u, 0x1721B30B3309BB74u,
        0x53EB7FEAEFE4C026u, 0xAD16CFF152BD9AE6u, 0xA19DE520D46AD53Eu, 0x58A4A8BB86B13018u, 0xD4E6B1F91AA3C893u,
        0x006B4B10115DB346u, 0xBEBEF6DE6873D008u, 0x17E579A30226A1E9u, 0x5E1F2E90D9650A07u, 0xDD71EB8D49DB98CAu,
        0x2BC4B4B24A8E5FA2u, 0xF94F3DDB19E7019Eu, 0xF2AE4ED23E9CEE54u, 0x8095C2E5318C32F2u, 0x9E9F7FB40C012CA0u,
        0xBEF4D809B6394C79u,
    };
    for (std::uint32_t seed = 1; seed <= 36; ++seed) {
        // Header files of 0 to 4 channels, with and without versions, and
        // the two old layouts.
        const int kind = int(seed % 8);
        const std::int32_t versions = seed % 3 == 0 ? 0 : 0x00010203;
        RandomJob job(seed, 200 + int(seed * 37 % 1300), kind < 5 && versions != 0);
        std::vector<Rec> recs = job.records();
        // The old 4-column layout is told by the latitude of its second
        // record, which must be a valid one.
        if (kind == 7)
            recs[1].lat = recs[0].lat = BaseLat;
        Bytes b;
        std::string width;
        if (kind < 5) {
            b.header(seed % 2 ? 0x6A1C : 0x1A2B, 0x0001D4C3, kind, versions);
            for (const Rec& r : recs)
                b.record(r, kind < 2 ? 1 : 4);
        } else if (kind == 5 || kind == 6) {
            b.text() = headerlessFile(recs, false);
        } else {
            b.text() = headerlessFile(recs, true);
            width = seed % 16 == 7 ? "0" : seed % 16 == 15 ? "350" : "12";
        }
        // A last record cut short.
        if (seed % 5 == 0)
            b.text().append(std::size_t(1 + seed % 15), '\x07');
        EXPECT_EQ(expectSameReads(write(b.text(), "job" + std::to_string(seed) + ".rpt"), width, tunings),
                  recorded[seed - 1])
            << "job " << seed;
    }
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
    RandomJob job(99, 3000, true);
    Bytes b;
    b.header(0x6A1C, 1, 3, 0x00010203);
    for (const Rec& r : job.records())
        b.record(r, 4);
    const std::string path = write(b.text());
    const std::string plain = readPlain(path, "");
    WorkerPool::setThreads(1);
    const std::string oneCore = readBlocks(path, "", {5, 3});
    WorkerPool::setThreads(0);
    EXPECT_TRUE(plain == oneCore) << firstDifference(plain, oneCore);
}

} // namespace
