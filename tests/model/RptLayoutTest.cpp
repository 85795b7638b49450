/*
 * Builds small RPT files byte by byte, writes them to disk and checks how the reader tells their
 * layout and channels. Most cases run the file through RptReader::readRpt against a fake host,
 * which collects the loaded groups, dose statistics, prompts and notices that the checks then look
 * at. Others ask only whether a file is the reader's to read, through fileReaders::refusal or
 * RptReader::formsTrack. An answer to the width prompt has to be queued on the host before the
 * read that asks for it.
 */
#include "RptTestFile.h"

#include "model/files/FileGphGroup.h"
#include "model/readers/RptReader.h"
#include "model/readers/WorkRecordReaders.h"

#include <gtest/gtest.h>

namespace {

using namespace rptTest;

// How a file's layout and channels are told from its first bytes.
class RptLayoutTest : public RptFileTest {};

// The channel count picks the record size: 0 or 1 gives 32-byte records with one dose pair, 2 to 4
// give 56-byte records with four pairs, whatever the count. A count of 0 still stores one channel.
// With 2 channels the record keeps {11, 22} and {15, 25}, yet all four set-dose sets are filled.
TEST_F(RptLayoutTest, HeaderLayoutsReadTheirRecordSizeAndChannels)
{
    struct Case {
        std::int32_t channels;
        int pairs;
        std::size_t stored;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 4, 2}, {3, 4, 3}, {4, 4, 4}};
    for (const Case& c : cases) {
        // The statistics gather over the reads of one host, so each case needs its own; otherwise
        // the sets of a four-pair case would hold values of earlier ones.
        FakeReaderHost fresh;
        Bytes b;
        b.header(0x1A2B, 1, c.channels, 0x0101);
        for (Rec r : line(4)) {
            r.applied = {11, 22, 33, 44};
            r.specified = {15, 25, 35, 45};
            b.record(r, c.pairs);
        }
        FilePtr f = RptReader::readRpt(fresh, write(b.text()), true);
        ASSERT_TRUE(f) << c.channels;
        const auto recs = records(f);
        ASSERT_EQ(recs.size(), 4u) << c.channels;
        const std::vector<std::int32_t> applied{11, 22, 33, 44}, specified{15, 25, 35, 45};
        EXPECT_EQ(recs[0]->getCaudal(), std::vector<std::int32_t>(applied.begin(), applied.begin() + long(c.stored)));
        EXPECT_EQ(recs[0]->getDosis(),
                  std::vector<std::int32_t>(specified.begin(), specified.begin() + long(c.stored)));
        // Every pair read feeds the set-dose sets, also pairs beyond the channels.
        for (int k = 0; k < 4; ++k) {
            const auto& set = fresh.statistics.channelDoseSets[std::size_t(k)]->getSet();
            if (k < c.pairs)
                EXPECT_EQ(set, std::vector<double>{double(specified[std::size_t(k)])}) << c.channels << " " << k;
            else
                EXPECT_TRUE(set.empty()) << c.channels << " " << k;
        }
        // One average-dose row is expected for each stored channel, not for each pair read: 2
        // channels give two rows though four pairs were in the record.
        int doseRows = 0;
        for (const Row& r : rows(f))
            doseRows += r.name.rfind("Dosis Prom.", 0) == 0;
        EXPECT_EQ(doseRows, int(c.stored)) << c.channels;
    }
}

// The reader shows no message of its own: the window tells the reason, with
// the most channels it reads.
TEST_F(RptLayoutTest, ChannelCountOutsideOneToFourIsNotReadForItsReason)
{
    // 5 is the first count past the limit, 0x7FFFFFFF the largest a 32-bit field holds, and -1
    // checks that a negative count is not taken for a small one.
    for (std::int32_t channels : {5, 0x7FFFFFFF, -1}) {
        ScriptedMessageSink messages;
        Bytes b;
        b.header(0x1A2B, 1, channels, 0x0101);
        for (const Rec& r : line(4))
            b.record(r, 4);
        const std::string path = write(b.text());
        RptFileReader reader(host, true);
        // The file still counts as a work record, so the refusal check lets it pass; the reason
        // comes from the read itself.
        EXPECT_FALSE(fileReaders::refusal(reader, path)) << channels;
        const ReadResult read = reader.read(path);
        ASSERT_FALSE(read) << channels;
        ReadReason tooMany = ReadReason::of(ReadReason::Kind::TooManyChannels, path);
        tooMany.most = 4;
        EXPECT_EQ(read.reason(), tooMany) << channels;
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_TRUE(host.files.empty());
    }
}

// Version 0 means whole km/h and a time of day without a date. Any other version tried here means
// tenths of km/h and a packed date and time, so the same stored 85 reads first as 85 and then as
// 8.5.
TEST_F(RptLayoutTest, VersionsSelectTheSpeedAndTimeFieldsAndTheVersionRows)
{
    Rec a = north(0), b = north(10), c = north(20);
    for (Rec* r : {&a, &b, &c}) {
        r->speed = 85;
        r->time = timeOfDay(14, 5, 9);
    }
    FilePtr noVersion = read(seedingFile({a, b, c}, 0));
    ASSERT_TRUE(noVersion);
    auto rec = records(noVersion)[1];
    EXPECT_FLOAT_EQ(rec->velocidad, 85); // km/h
    EXPECT_FALSE(rec->tiene_fecha);
    EXPECT_EQ(rec->hora(), "14:05:09");
    for (const Row& r : rows(noVersion))
        EXPECT_EQ(r.name.find("Ver. "), std::string::npos) << r;

    // Only the time is packed anew; the speed stays 85 so that the two reads differ by the version
    // alone. DOS time keeps seconds in steps of two, hence the even 58.
    for (Rec* r : {&a, &b, &c})
        r->time = dosTime(2011, 12, 31, 23, 59, 58);
    FilePtr versioned = read(seedingFile({a, b, c}, 0x00010203), false);
    ASSERT_TRUE(versioned);
    rec = records(versioned)[1];
    EXPECT_FLOAT_EQ(rec->velocidad, 8.5f); // tenths of km/h
    EXPECT_TRUE(rec->tiene_fecha);
    EXPECT_EQ(rec->t_anio, 2011);
    EXPECT_EQ(rec->t_mes, 12);
    EXPECT_EQ(rec->t_dia, 31);
    EXPECT_EQ(rec->hora(), "23:59:58");
    // The low half of 0x00010203 gives the firmware, 0x0203 as 0.2.03, and the high half the
    // hardware, 0x0001 as 0.0.01.
    EXPECT_EQ(rowValue(versioned, "Ver. Firmware:"), "0.2.03");
    EXPECT_EQ(rowValue(versioned, "Ver. Hardware:"), "0.0.01");
}

// The first record's speed place decides the old layout.
TEST_F(RptLayoutTest, ProbeOfTheOldLayouts)
{
    struct Case {
        std::int32_t probeSpeed;
        bool fourColumns;
    };
    // Speeds 0 to 999 are plausible and keep the 8-column layout; 1000 and -1 lie just outside on
    // either side, so the file is taken for 4 columns and the width is asked for. The widths tell
    // the roads apart: 14 comes from the prompt, 12 from the record.
    for (const Case c : {Case{0, false}, Case{999, false}, Case{1000, true}, Case{-1, true}}) {
        FakeReaderHost fresh;
        Bytes b;
        std::vector<Rec> recs = withTimesOfDay(line(3));
        recs[0].speed = c.probeSpeed;
        for (const Rec& r : recs)
            b.record(r, 1);
        if (c.fourColumns)
            fresh.answer("14");
        FilePtr f = RptReader::readRpt(fresh, write(b.text()), true);
        ASSERT_TRUE(f) << c.probeSpeed;
        EXPECT_EQ(fresh.prompts.size(), c.fourColumns ? 1u : 0u) << c.probeSpeed;
        // Read as 16-byte records, a 32-byte file has twice the records, half of
        // them at the dose place's "positions" and so skipped or stray.
        const auto recsRead = records(f);
        ASSERT_FALSE(recsRead.empty());
        EXPECT_EQ(recsRead[0]->consola, 2);
        EXPECT_FLOAT_EQ(recsRead[0]->trocha(), c.fourColumns ? 14.0f : 12.0f) << c.probeSpeed;
        EXPECT_EQ(fresh.drawAllCaption, "Ver solo trabajado");
        EXPECT_EQ(rowValue(f, "Numero de Serie:"), "0000-00000000");
    }
}

TEST_F(RptLayoutTest, FourColumnFilesTakeThePromptedWidthCappedAt200)
{
    Bytes b;
    for (Rec r : line(4)) {
        r.applied[0] = 70;
        b.record4(r);
    }
    // The answer is above the cap, so 200 has to turn up both as the prompt's result and as the
    // width of each record.
    host.answer("350");
    FilePtr f = read(b.text());
    ASSERT_TRUE(f);
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0].prompt, "Ingrese la nueva trocha (mts)");
    EXPECT_EQ(host.prompts[0].title, "Fieldora");
    EXPECT_EQ(host.prompts[0].defaultText, "16");
    EXPECT_TRUE(host.prompts[0].numeric);
    EXPECT_EQ(host.inputResults, std::vector<std::string>{"200"});
    // The 4-column layout has no place for set dose, speed or time, so these read as zero, while
    // the applied dose is kept.
    for (const auto& r : records(f)) {
        EXPECT_FLOAT_EQ(r->trocha(), 200);
        EXPECT_EQ(r->getCaudal(), std::vector<std::int32_t>{70});
        EXPECT_EQ(r->getDosis(), std::vector<std::int32_t>{0});
        EXPECT_FLOAT_EQ(r->velocidad, 0);
        EXPECT_EQ(r->hora(), "00:00:00");
    }
    // The applied dose is what the first set receives.
    EXPECT_EQ(host.statistics.channelDoseSets[0]->getSet(), std::vector<double>{70});
    // Four points 10 m apart make 30 m of track; at the capped 200 m that is 0.6 hectares.
    EXPECT_EQ(rowValue(f, "Hect. Trabajadas: "), Vb::CStr(General::roundSignificant(Vb::CSng(30 * 200 / 10000.0))));
}

TEST_F(RptLayoutTest, CancelledWidthPromptReadsNothing)
{
    Bytes b;
    for (const Rec& r : line(4))
        b.record4(r);
    host.answer("");
    // Cancelling gives up the whole load: no group joins the host's list and the dose maximum
    // stays at 0.
    EXPECT_FALSE(read(b.text()));
    EXPECT_TRUE(host.files.empty());
    EXPECT_FLOAT_EQ(host.statistics.totalDoseMax, 0);
}

TEST_F(RptLayoutTest, OnlyAFileWhosePointsFormATrackCanBeAWorkRecord)
{
    // A job with a jump, a stray point and positions missing from it.
    std::vector<Rec> rough = line(6);
    // From 10 m to 500 m is a jump, which splits a track; on to 60 km is past the 10 km where a
    // point is dropped as a stray; a latitude of 0 counts as no position. None of these may
    // disqualify a real job.
    rough[2] = north(500);
    rough[3] = north(60000);
    rough[4].lat = 0;
    std::vector<Rec> tail = line(3, 5);
    rough.insert(rough.end(), tail.begin(), tail.end());
    // Points 60 m apart, more than three widths: every step is a jump; but
    // not for a machine 21 m wide.
    std::vector<Rec> apart = line(40, 60);
    // Three widths of 21 m are 63 m, just over the 60 m step, where the usual 12 m gives only 36
    // m.
    std::vector<Rec> wide = apart;
    for (Rec& r : wide)
        r.width = 2100;
    // The fixed seed makes the noise the same on each run, so this case cannot pass or fail by
    // chance.
    std::mt19937 random(11);
    std::string noise(1 << 18, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);
    Bytes headerOnly;
    headerOnly.header(0x1A2B, 1, 1, 0);

    struct Case {
        const char* what;
        std::string bytes;
        bool track;
    };
    // A header is enough on its own, even with no records after it, so a true here does not
    // promise that the file loads. Files without a header must show a track, and two points are
    // too few. The wide machine fails in 4 columns because that layout drops its width, leaving
    // the 60 m steps as jumps.
    const Case cases[] = {
        {"header layout", seedingFile(line(3)), true},
        {"header alone", headerOnly.text(), true},
        {"8 columns", headerlessFile(line(3), false), true},
        {"4 columns", headerlessFile(line(3), true), true},
        {"jumps and strays", headerlessFile(rough, false), true},
        {"points far apart", headerlessFile(apart, false), false},
        {"points far apart of a wide machine", headerlessFile(wide, false), true},
        {"points far apart of 4 columns", headerlessFile(wide, true), false},
        {"two points", headerlessFile(line(2), false), false},
        {"random bytes", noise, false},
        {"zeros", std::string(4096, '\0'), false},
        {"empty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RptReader::formsTrack(write(c.bytes)), c.track) << c.what;
    EXPECT_FALSE(RptReader::formsTrack((folder / "missing.rpt").string()));
}

// No count of records is written anywhere: a file whose bytes after the
// header make no whole number of records was cut inside one. Its whole records
// load, and the host hears of the cut once, with their number; in both roads,
// also when too little is left to load.
TEST_F(RptLayoutTest, AFileEndingInsideARecordLoadsItsWholeRecordsAndSaysSo)
{
    auto twoChannels = [](const std::vector<Rec>& recs) {
        Bytes b;
        b.header(0x6001, 1, 2, 0x0101);
        for (const Rec& r : recs)
            b.record(r, 4);
        return b.text();
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t cut; // bytes taken off the end
        bool interactive;
        bool fourColumns;
        long loaded;    // records in the group, -1 for no group
        long toldAfter; // the whole records the host hears of, -1 for nothing said
    };
    // The whole records are what fits after the 32-byte header, if there is one. Four 32-byte
    // records less 31 bytes leave 97, so three records and one stray byte; five 16-byte ones less
    // 8 leave 72, so four. The last case keeps 20 bytes, less than the header, and so reports 0
    // records.
    const Case cases[] = {
        {"whole", seedingFile(line(4)), 0, true, false, 4, -1},
        {"one byte off", seedingFile(line(4)), 1, true, false, 3, 3},
        {"half a record off", seedingFile(line(4)), 16, true, false, 3, 3},
        {"all but a byte of a record off", seedingFile(line(4)), 31, true, false, 3, 3},
        {"read aside", seedingFile(line(4)), 16, false, false, 3, 3},
        {"two channels", twoChannels(line(4)), 20, true, false, 3, 3},
        {"two channels whole", twoChannels(line(4)), 0, true, false, 4, -1},
        {"8 columns", headerlessFile(withTimesOfDay(line(5)), false), 5, true, false, 4, 4},
        {"8 columns whole", headerlessFile(withTimesOfDay(line(5)), false), 0, true, false, 5, -1},
        {"4 columns", headerlessFile(line(5), true), 8, true, true, 4, 4},
        {"4 columns whole", headerlessFile(line(5), true), 0, true, true, 5, -1},
        {"one record and a half: no step", seedingFile(line(2)), 16, true, false, -1, 1},
        {"header cut", seedingFile(line(3)), 3 * 32 + 12, true, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReaderHost fresh;
        if (c.fourColumns)
            fresh.answer("12");
        const std::string path = write(c.bytes.substr(0, c.bytes.size() - c.cut));
        FilePtr f = RptReader::readRpt(fresh, path, c.interactive);
        if (c.loaded < 0) {
            EXPECT_FALSE(f);
        } else {
            ASSERT_TRUE(f);
            EXPECT_EQ(long(records(f).size()), c.loaded);
        }
        // Only an interactive load adds its group to the host's list; the case read aside returns
        // a group but leaves the list empty.
        EXPECT_EQ(fresh.files.size(), f && c.interactive ? 1u : 0u);
        // Comparing whole lists checks the path, the number and that the notice came exactly once,
        // or not at all for an uncut file.
        std::vector<FakeReaderHost::EndsEarly> told;
        if (c.toldAfter >= 0)
            told.push_back({path, c.toldAfter});
        EXPECT_EQ(fresh.endedEarly, told);
    }
}

} // namespace
