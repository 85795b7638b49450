#include "RptTestFile.h"

#include "model/files/FileGphGroup.h"
#include "model/readers/RptReader.h"

#include <gtest/gtest.h>

namespace {

using namespace rptTest;

// The dose and date statistics and the summary rows a read leaves.
class RptStatisticsTest : public RptFileTest {};

TEST_F(RptStatisticsTest, AppliedDosesOf5000AndMoreStayOutOfTheStatistics)
{
    // Every record applies 100 and 20 except the second.
    struct Case {
        std::int32_t channel0, channel1;
        float totalMax, channel0Max;
    };
    const Case cases[] = {
        {4979, 20, 4999, 4979}, // a total of 4999 counts
        {4980, 20, 120, 4980},  // a total of 5000 does not; the channel below 5000 still does
        {5000, 0, 120, 100},    // nor a channel of 5000
    };
    for (const Case& c : cases) {
        FakeReaderHost fresh;
        Bytes b;
        b.header(0x1A2B, 1, 2, 0x0101);
        std::vector<Rec> recs = line(4);
        for (std::size_t i = 0; i < recs.size(); ++i) {
            recs[i].applied = {100, 20, 0, 0};
            if (i == 1)
                recs[i].applied = {c.channel0, c.channel1, 0, 0};
            b.record(recs[i], 4);
        }
        FilePtr f = RptReader::readRpt(fresh, write(b.text()), true);
        ASSERT_TRUE(f);
        EXPECT_FLOAT_EQ(fresh.statistics.totalDoseMax, c.totalMax) << c.channel0;
        EXPECT_FLOAT_EQ(fresh.statistics.totalDoseMin, 120) << c.channel0;
        EXPECT_FLOAT_EQ(fresh.statistics.channelDoseMax[0], c.channel0Max) << c.channel0;
        EXPECT_FLOAT_EQ(fresh.statistics.channelDoseMin[0], 100) << c.channel0;
        EXPECT_FLOAT_EQ(fresh.statistics.channelDoseMin[1], float(std::min(c.channel1, 20))) << c.channel0;
    }
}

// What the figures leave out still tells the legend of a channel that had
// nothing else what the console wrote.
TEST_F(RptStatisticsTest, AppliedDosesOf5000AndMoreKeepARangeOfTheirOwn)
{
    FakeReaderHost fresh;
    Bytes b;
    b.header(0x1A2B, 1, 3, 0x0101);
    std::vector<Rec> recs = line(5);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        recs[i].applied = {100, 6000, i == 3 ? 7000 : 0, 0};
        b.record(recs[i], 4);
    }
    ASSERT_TRUE(RptReader::readRpt(fresh, write(b.text()), true));
    const DoseStatistics& s = fresh.statistics;
    EXPECT_GT(s.channelDoseMin[1], s.channelDoseMax[1]); // the channel's own range met nothing
    EXPECT_FLOAT_EQ(s.channelOverLimitMin[1], 6000);
    EXPECT_FLOAT_EQ(s.channelOverLimitMax[1], 6000);
    EXPECT_FLOAT_EQ(s.channelDoseMax[2], 0);
    EXPECT_FLOAT_EQ(s.channelOverLimitMin[2], 7000);
    EXPECT_FLOAT_EQ(s.channelOverLimitMax[2], 7000);
    EXPECT_GT(s.channelOverLimitMin[0], s.channelOverLimitMax[0]);
    EXPECT_FLOAT_EQ(s.totalOverLimitMin, 6100);
    EXPECT_FLOAT_EQ(s.totalOverLimitMax, 13100);
    EXPECT_EQ(s.legendRange(1), (std::pair<double, double>{4500, 7500}));

    // The read for the text export leaves the window's figures alone.
    FakeReaderHost quiet;
    quiet.statistics.resetRanges();
    ASSERT_TRUE(RptReader::readRpt(quiet, write(b.text(), "quiet.rpt"), false));
    EXPECT_GT(quiet.statistics.channelOverLimitMin[1], quiet.statistics.channelOverLimitMax[1]);
}

TEST_F(RptStatisticsTest, SetDosesReachTheSetsAsIfAddedOneByOne)
{
    // Pair 0 changes in runs, pair 1 goes through more distinct doses than fit
    // one count table, pair 2 swings between the ends of a Long, pair 3 never
    // changes. Pairs 2 and 3 lie beyond the file's two channels, where a
    // negative set dose is no damage. The window's sets start empty, with a whole number, or with a
    // sum that is not a whole number.
    // The long file takes the reader's counts to the sets several times on the
    // way, in the middle of runs.
    const std::vector<std::vector<double>> starts = {{}, {50}, {16777216.5}};
    for (const std::size_t n : {std::size_t(300), std::size_t(200003)})
        for (const auto& start : starts) {
            FakeReaderHost fresh;
            std::array<SetList, 4> expected;
            for (std::size_t k = 0; k < 4; ++k) {
                for (double v : start) {
                    fresh.statistics.channelDoseSets[k]->addDosis(v);
                    expected[k].addDosis(v);
                }
            }
            Bytes b;
            b.header(0x1A2B, 1, 2, 0x0101);
            std::vector<Rec> recs = line(300);
            recs.resize(n, recs.back());
            for (std::size_t i = 0; i < recs.size(); ++i) {
                recs[i].specified = {
                    std::int32_t(100 + i / 7 % 3), std::int32_t(i * 37 % 120 + 1),
                    i % 2 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max(), 0};
                b.record(recs[i], 4);
                for (std::size_t k = 0; k < 4; ++k)
                    expected[k].addDosis(recs[i].specified[k]);
            }
            ASSERT_TRUE(RptReader::readRpt(fresh, write(b.text()), true));
            for (std::size_t k = 0; k < 4; ++k) {
                const SetList& got = *fresh.statistics.channelDoseSets[k];
                EXPECT_EQ(got.getSet(), expected[k].getSet()) << n << " " << start.size() << " " << k;
                EXPECT_EQ(got.getRealAverage(), expected[k].getRealAverage()) << n << " " << start.size() << " " << k;
                EXPECT_EQ(got.getAverage(), expected[k].getAverage()) << n << " " << start.size() << " " << k;
            }
        }
}

TEST_F(RptStatisticsTest, DoseAveragesDivideEveryRecordBySteps)
{
    // Four records are three steps: (100 * 4) / 3 = 133.33.
    FilePtr f = read(seedingFile(line(4)));
    ASSERT_TRUE(f);
    EXPECT_EQ(rowValue(f, "Dosis Prom.: "), Vb::CStr(133.0));
    // A dose of 5000 is left out of the sum but the step still counts.
    std::vector<Rec> recs = line(4);
    recs[2].applied[0] = 5000;
    f = read(seedingFile(recs));
    ASSERT_TRUE(f);
    EXPECT_EQ(rowValue(f, "Dosis Prom.: "), Vb::CStr(100.0));
}

TEST_F(RptStatisticsTest, DatedPointsSetTheDayRangeInBothModes)
{
    for (bool interactive : {true, false}) {
        FakeReaderHost fresh;
        std::vector<Rec> recs = line(5);
        recs[0].time = dosTime(2023, 10, 17, 8, 0, 0);
        recs[1].time = dosTime(2023, 10, 16, 23, 0, 0);
        recs[2].time = dosTime(2023, 10, 16, 23, 0, 10);
        recs[3].time = dosTime(2023, 10, 18, 6, 0, 0);
        recs[4].time = dosTime(2023, 10, 17, 9, 0, 0);
        FilePtr f = RptReader::readRpt(fresh, write(seedingFile(recs)), interactive);
        ASSERT_TRUE(f);
        const double d16 = Vb::DateSerial(2023, 10, 16), d17 = d16 + 1, d18 = d16 + 2;
        EXPECT_DOUBLE_EQ(fresh.statistics.dateMin, d16);
        EXPECT_DOUBLE_EQ(fresh.statistics.dateMax, d18);
        EXPECT_EQ(fresh.statistics.dateSet->getSet(), (std::vector<double>{d16, d17, d18}));
        // The window's road only: the dose figures and the open-file list.
        EXPECT_EQ(fresh.files.size(), interactive ? 1u : 0u);
        EXPECT_FLOAT_EQ(fresh.statistics.totalDoseMax, interactive ? 100 : 0);
        EXPECT_EQ(fresh.statistics.channelDoseSets[0]->getSet().empty(), !interactive);
    }
}

TEST_F(RptStatisticsTest, AReaderStartingOnAnEmptyListSetsTheRangesAfresh)
{
    host.statistics.totalDoseMin = 1;
    host.statistics.totalDoseMax = 1000;
    host.statistics.dateMin = 1;
    host.statistics.dateMax = 2;
    std::vector<Rec> recs = line(3);
    for (Rec& r : recs)
        r.applied[0] = 300;
    ASSERT_TRUE(read(seedingFile(recs)));
    EXPECT_FLOAT_EQ(host.statistics.totalDoseMin, 300);
    EXPECT_FLOAT_EQ(host.statistics.totalDoseMax, 300);
    EXPECT_DOUBLE_EQ(host.statistics.dateMin, Vb::DateSerial(2023, 10, 16));

    // The second file widens what the first set.
    for (Rec& r : recs)
        r.applied[0] = 200;
    recs[1].applied[0] = 4000;
    ASSERT_TRUE(read(seedingFile(recs)));
    EXPECT_FLOAT_EQ(host.statistics.totalDoseMin, 200);
    EXPECT_FLOAT_EQ(host.statistics.totalDoseMax, 4000);
    EXPECT_EQ(host.files.size(), 2u);
    EXPECT_TRUE(host.addedWith[1].updateMargins);
    EXPECT_FALSE(host.addedWith[1].first);
}

TEST_F(RptStatisticsTest, SummaryOfAOneChannelSeedingFile)
{
    FilePtr f = read(seedingFile(line(3)));
    ASSERT_TRUE(f);
    const std::vector<Row> expected = {
        {"Nombre Archivo:", "job.rpt", ""}, {"Numero de Serie:", "1A2B-0001D4C3", ""},
        {"Ver. Firmware:", "0.2.03", ""},   {"Ver. Hardware:", "0.0.01", ""},
        {"Hect. Sembradas: ", "0.024", ""}, {"Dosis Prom.: ", "150", "unid/hect"},
        {"Vel Promedio:", "10", "km/h"},    {"Hora inicio:", "16/10/2023 - 09:30:00", ""},
        {"Duración:", "0", "min"},
    };
    EXPECT_EQ(rows(f), expected);
    auto group = std::dynamic_pointer_cast<FileGphGroup>(f);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->iconName, "rptfile");
    EXPECT_EQ(group->FileName, "job.rpt");
    EXPECT_EQ(group->filePath, (folder / "job.rpt").string());
    EXPECT_EQ(host.drawAllCaption, "Ver solo sembrado");
}

TEST_F(RptStatisticsTest, SummaryNamesOfASprayingFileOfThreeChannels)
{
    Bytes b;
    b.header(std::int32_t(0x6A1C), std::int32_t(0xFFFFFFF1), 3, 0x0101);
    for (Rec r : line(3)) {
        r.applied = {100, 50, 30, 7};
        b.record(r, 4);
    }
    FilePtr f = read(b.text());
    ASSERT_TRUE(f);
    std::vector<std::string> names, units;
    for (const Row& r : rows(f)) {
        names.push_back(r.name);
        units.push_back(r.unit);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Nombre Archivo:", "Numero de Serie:", "Ver. Firmware:", "Ver. Hardware:",
                                        "Hectáreas fumig: ", "Dosis Prom. (C 1):", "Dosis Prom. (C 2):",
                                        "Dosis Prom. (C 3):", "Vel Promedio:", "Hora inicio:", "Duración:"}));
    EXPECT_EQ(units[5], "lt/hect");
    EXPECT_EQ(rowValue(f, "Numero de Serie:"), "6A1C-FFFFFFF1");
    EXPECT_EQ(rowValue(f, "Dosis Prom. (C 2):"), "75");
    EXPECT_EQ(host.drawAllCaption, "Ver solo fumigado");
    EXPECT_EQ(records(f)[0]->consola, 1);
}

TEST_F(RptStatisticsTest, AGapOfMoreThanAnHourClosesTheWorkingSegment)
{
    struct Case {
        int gapSeconds;
        const char* minutes;
    };
    // Records at 0, 600, 600 + gap, 1200 + gap seconds.
    for (const Case c : {Case{3600, "70"}, Case{3601, "10"}}) {
        FakeReaderHost fresh;
        std::vector<Rec> recs = line(4);
        const int at[] = {0, 600, 600 + c.gapSeconds, 1200 + c.gapSeconds};
        for (std::size_t i = 0; i < 4; ++i)
            recs[i].time = timeOfDay(8 + at[i] / 3600, at[i] / 60 % 60, at[i] % 60);
        FilePtr f = RptReader::readRpt(fresh, write(seedingFile(recs, 0)), true);
        ASSERT_TRUE(f);
        EXPECT_EQ(rowValue(f, "Duración:"), c.minutes) << c.gapSeconds;
    }
}

} // namespace
