#include "RptTestFile.h"

#include "RptReadDump.h"
#include "TestEnvironment.h"

#include "model/files/FileGphGroup.h"
#include "model/readers/FileReader.h"
#include "model/readers/RptReader.h"
#include "model/readers/WorkRecordReaders.h"

#include <gtest/gtest.h>

namespace {

using namespace rptTest;

// How the records of a file become tracks, and loads that fail.
class RptReaderTest : public RptFileTest {};

TEST_F(RptReaderTest, RecordsWithoutPositionAreSkipped)
{
    std::vector<Rec> recs = line(4);
    recs[2].lat = 0; // skipped
    Rec offAxis = recs[1];
    offAxis.lon = 0; // skipped
    recs.insert(recs.begin() + 2, offAxis);
    Rec pole = recs[1];
    pole.lat = -90; // not below 90: skipped
    recs.insert(recs.begin() + 2, pole);
    FilePtr f = read(seedingFile(recs));
    ASSERT_TRUE(f);
    const auto recsRead = records(f);
    ASSERT_EQ(recsRead.size(), 3u);
    EXPECT_EQ(recsRead[2]->id, 2);
    // 0 -> 10 -> 30 m: the step after the gap is measured from the last position.
    EXPECT_EQ(tracks(f).size(), 1u);
    EXPECT_EQ(rowValue(f, "Hect. Sembradas: "), Vb::CStr(General::roundSignificant(Vb::CSng(30 * 12 / 10000.0))));
}

TEST_F(RptReaderTest, AStrayPointIsDroppedAndTheNextStepMeasuredFromIt)
{
    struct Case {
        double stray;
        std::size_t points;
        std::int32_t lastId;
    };
    // Out and back again: 9999 m are two jumps, every point kept; 10001 m drop
    // the stray point and the one after it, which lies 10001 m back from it.
    // Either way the last step reverses the one before, so the last track
    // starts at the turn, its point counted twice.
    for (const Case c : {Case{9999, 6, 4}, Case{10001, 4, 2}}) {
        FakeReaderHost fresh;
        std::vector<Rec> recs = {north(0), north(10), north(10 + c.stray), north(10), north(20)};
        FilePtr f = RptReader::readRpt(fresh, write(seedingFile(recs)), true);
        ASSERT_TRUE(f) << c.stray;
        EXPECT_EQ(pointCount(f), c.points) << c.stray;
        // A dropped record gives its number to the next one.
        EXPECT_EQ(records(f).back()->id, c.lastId) << c.stray;
    }
}

// The start time is the first record's, also when the track no longer holds
// it: the second record repeats its position and the ones after it stray.
TEST_F(RptReaderTest, TheFirstRecordGivesTheStartTimeWhereverItWent)
{
    // Strays alternate 20 km away and back; from 500 m the 17th record comes
    // back to the start (steps up to three widths go on, and a console
    // records up to 200 m).
    const double metres[] = {0, 0, 20000, 0, 20000, 0, 20000, 0, 20000, 0, 20000, 0, 20000, 0, 20000, 500, 0, -10};
    std::vector<Rec> recs;
    for (int i = 0; i < 18; ++i) {
        Rec r = north(metres[i]);
        r.width = 20000;
        r.time = dosTime(2023, 10, 16, 9 + i / 4, 10 + i, 0);
        recs.push_back(r);
    }
    FilePtr f = read(seedingFile(recs));
    ASSERT_TRUE(f);
    EXPECT_EQ(pointCount(f), 2u);
    EXPECT_EQ(rowValue(f, "Hora inicio:"), "16/10/2023 - 09:10:00");
}

TEST_F(RptReaderTest, JumpsNeedThreeWidthsAndFiftyMetres)
{
    struct Case {
        std::int32_t widthCm;
        double step;
        std::size_t tracks;
    };
    const Case cases[] = {{1200, 40, 1}, {1200, 49, 1}, {1200, 51, 2}, {2000, 55, 1}, {2000, 61, 2}, {1000, 31, 1}};
    for (const Case& c : cases) {
        FakeReaderHost fresh;
        std::vector<Rec> recs = line(3);
        recs.push_back(north(20 + c.step));
        recs.push_back(north(30 + c.step));
        for (Rec& r : recs)
            r.width = c.widthCm;
        FilePtr f = RptReader::readRpt(fresh, write(seedingFile(recs)), true);
        ASSERT_TRUE(f);
        EXPECT_EQ(tracks(f).size(), c.tracks) << c.widthCm << " " << c.step;
        // A jump adds no area.
        const double metres = 10 + 10 + 10 + (c.tracks == 1 ? c.step : 0);
        EXPECT_EQ(rowValue(f, "Hect. Sembradas: "),
                  Vb::CStr(General::roundSignificant(Vb::CSng(metres * c.widthCm / 100 / 10000.0))))
            << c.widthCm << " " << c.step;
    }
}

TEST_F(RptReaderTest, TurnsOfMoreThanNinetyDegreesStartATrackAtTheTurn)
{
    // North 30 m, then east (90 degrees) or east and a little back south (91).
    struct Case {
        double southBack;
        std::size_t tracks;
    };
    const double tan1 = std::tan(1 * 3.14159265358979 / 180);
    for (const Case c : {Case{0, 1}, Case{20 * tan1, 2}}) {
        FakeReaderHost fresh;
        std::vector<Rec> recs = {at(0, 0), at(0, 10), at(0, 20), at(20, 20 - c.southBack), at(30, 20 - c.southBack)};
        for (Rec& r : recs)
            r.width = 1000;
        FilePtr f = RptReader::readRpt(fresh, write(seedingFile(recs)), true);
        ASSERT_TRUE(f);
        const auto t = tracks(f);
        ASSERT_EQ(t.size(), c.tracks) << c.southBack;
        if (c.tracks == 2) {
            // The new track begins at the turn point, with the record after it.
            EXPECT_EQ(t[0]->points().size(), 3u);
            EXPECT_EQ(t[1]->points().size(), 3u);
            EXPECT_EQ(t[1]->points()[0], t[0]->points()[2]);
            const auto first = std::dynamic_pointer_cast<const TrackDataRPT>(t[1]->pointInfo(0));
            const auto second = std::dynamic_pointer_cast<const TrackDataRPT>(t[1]->pointInfo(1));
            ASSERT_TRUE(first && second);
            EXPECT_EQ(first->id, 3);
            EXPECT_EQ(second->id, 3);
        }
    }
}

TEST_F(RptReaderTest, AnAlarmFieldThatCountsUpIsWiped)
{
    struct Case {
        int counting;
        bool wiped;
    };
    for (const Case c : {Case{30, false}, Case{31, true}}) {
        FakeReaderHost fresh;
        std::vector<Rec> recs = line(c.counting);
        for (int i = 0; i < c.counting; ++i)
            recs[std::size_t(i)].alarms = i + 1;
        FilePtr f = RptReader::readRpt(fresh, write(seedingFile(recs)), true);
        ASSERT_TRUE(f);
        const auto recsRead = records(f);
        EXPECT_EQ(recsRead[0]->Alarmas, c.wiped ? 0 : 1) << c.counting;
        EXPECT_EQ(recsRead[10]->Alarmas, c.wiped ? 0 : 11) << c.counting;
        // The last point of the track too, though no swath starts there.
        ASSERT_EQ(recsRead.size(), std::size_t(c.counting)) << c.counting;
        EXPECT_EQ(recsRead.back()->Alarmas, c.wiped ? 0 : c.counting) << c.counting;
    }
}

// Each record that breaks the count costs the score three, and the score
// never goes below 0.
TEST_F(RptReaderTest, ARecordThatBreaksTheCountCostsThreeOfTheScore)
{
    auto counting = [](std::vector<std::int32_t> values, int from, int to) {
        for (int v = from; v <= to; ++v)
            values.push_back(v);
        return values;
    };
    struct Case {
        const char* what;
        std::vector<std::int32_t> alarms;
        bool wiped;
    };
    const Case cases[] = {
        {"30 up, a break, 3 up", counting(counting({}, 1, 30), 0, 3), false},
        {"30 up, a break, 4 up", counting(counting({}, 1, 30), 0, 4), true},
        {"5 breaks first, 31 up", counting({7, 7, 7, 7, 7}, 1, 32), true},
    };
    for (const Case& c : cases) {
        FakeReaderHost fresh;
        std::vector<Rec> recs = line(int(c.alarms.size()));
        for (std::size_t i = 0; i < recs.size(); ++i)
            recs[i].alarms = c.alarms[i];
        FilePtr f = RptReader::readRpt(fresh, write(seedingFile(recs)), true);
        ASSERT_TRUE(f) << c.what;
        const auto recsRead = records(f);
        const bool anyAlarm =
            std::any_of(recsRead.begin(), recsRead.end(), [](const auto& r) { return r->Alarmas != 0; });
        EXPECT_EQ(!anyAlarm, c.wiped) << c.what;
    }
}

// A step is swept as wide as the record before it, also when that record was
// a dropped one.
TEST_F(RptReaderTest, TheAreaOfAStepTakesTheWidthOfTheRecordBefore)
{
    struct Point {
        double north;
        std::int32_t widthCm;
    };
    struct Case {
        const char* what;
        std::vector<Point> points;
        const char* hectares;
    };
    const Case cases[] = {
        {"wider at the last record", {{0, 1200}, {10, 1200}, {20, 2400}}, "0.024"},
        {"narrower after a stray point", {{0, 1200}, {10, 1200}, {20000, 3000}, {20, 600}, {30, 2400}}, "0.018"},
    };
    for (const Case& c : cases) {
        FakeReaderHost fresh;
        std::vector<Rec> recs;
        for (const Point& p : c.points) {
            Rec r = north(p.north);
            r.width = p.widthCm;
            recs.push_back(r);
        }
        FilePtr f = RptReader::readRpt(fresh, write(seedingFile(recs)), true);
        ASSERT_TRUE(f) << c.what;
        EXPECT_EQ(rowValue(f, "Hect. Sembradas: "), c.hectares) << c.what;
    }
}

// A load is all or nothing: whatever fails leaves the list and the statistics,
// and the reader shows no message for it (the window tells the reason).
TEST_F(RptReaderTest, BadFilesLeaveWhatIsOpenAsItWas)
{
    ASSERT_TRUE(read(seedingFile(line(3))));
    const DoseStatistics before = host.statistics.deepCopy();
    const std::string caption = host.drawAllCaption;

    std::string oneRecord = seedingFile(line(1));
    std::string cutHeader = seedingFile(line(3)).substr(0, 20);
    const std::string garbage(4000, '\xFF');
    std::vector<Rec> nowhere = line(3);
    for (Rec& r : nowhere)
        r.lat = 0;
    Bytes huge;
    huge.header(0x1A2B, 1, 0x7FFFFFFF, 0x0101);

    struct Case {
        const char* what;
        std::string bytes;
        bool prompt;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"one record, no step", oneRecord, false},
        {"header cut short", cutHeader, false},
        {"only the header", seedingFile({}), false},
        {"garbage", garbage, true},
        {"no position", seedingFile(nowhere), false},
        {"huge channel count", huge.text(), false},
    };
    for (const Case& c : cases) {
        ScriptedMessageSink messages;
        if (c.prompt)
            host.answer("12");
        EXPECT_FALSE(read(c.bytes)) << c.what;
        EXPECT_EQ(host.files.size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(host.statistics.totalDoseMin, before.totalDoseMin) << c.what;
        EXPECT_FLOAT_EQ(host.statistics.totalDoseMax, before.totalDoseMax) << c.what;
        EXPECT_EQ(host.statistics.channelDoseSets[0]->getSet(), before.channelDoseSets[0]->getSet()) << c.what;
        EXPECT_EQ(host.statistics.dateSet->getSet(), before.dateSet->getSet()) << c.what;
        EXPECT_DOUBLE_EQ(host.statistics.dateMin, before.dateMin) << c.what;
        EXPECT_EQ(host.drawAllCaption, caption) << c.what;
    }
    EXPECT_FALSE(RptReader::readRpt(host, (folder / "missing.rpt").string(), true));
    EXPECT_FALSE(RptReader::readRpt(host, folder.string(), true));
}

// A failing card or a broken copy changes a byte here and there: here the top
// byte of the applied dose of the seeding sample's record 1000, which makes
// the dose negative (an average dose of -41000 read, 70 whole), and the
// latitude of record 2000, no number any more. The two records are left out
// wholly, before anything of them is used: the job reads as the job without
// them, its tracks, summary and the window's figures, in either road; and the
// host hears of them once a read.
TEST_F(RptReaderTest, RecordsDamagedInTheSampleAreLeftOutAsThoughTheyWereNotThere)
{
    const std::string whole = TestEnvironment::readFile(FIELDORA_SOURCE_DIR "/samples/seeding.rpt");
    const std::size_t size = whole.at(12) <= 1 ? 32 : 56;
    const auto at = [&](std::size_t record) { return 32 + (record - 1) * size; };
    ASSERT_GT(whole.size(), at(2001));
    std::string damaged = whole;
    damaged[at(1000) + 8 + 3] = '\xFF';
    damaged.replace(at(2000), 4, std::string("\x00\x00\xC0\x7F", 4)); // a NaN
    std::string without = whole;
    without.erase(at(2000), size);
    without.erase(at(1000), size);

    for (const bool interactive : {true, false}) {
        SCOPED_TRACE(interactive ? "for the window" : "for the text export");
        FakeReaderHost clean;
        const FilePtr expected = RptReader::readRpt(clean, write(without), interactive);
        ASSERT_TRUE(expected);
        FakeReaderHost fresh;
        const std::string path = write(damaged);
        const FilePtr f = RptReader::readRpt(fresh, path, interactive);
        ASSERT_TRUE(f);
        EXPECT_EQ(rows(f), rows(expected));
        EXPECT_EQ(rptDump::statistics(fresh.statistics), rptDump::statistics(clean.statistics));
        EXPECT_GE(fresh.statistics.totalDoseMin, 0);
        // The tracks too, point by point.
        EXPECT_TRUE(rptDump::group(f) == rptDump::group(expected));
        EXPECT_EQ(fresh.leftOut, (std::vector<FakeReaderHost::LeftOut>{{path, 2}}));
        EXPECT_TRUE(clean.leftOut.empty());
    }
}

// One field of one record changed by a failing card or a broken copy, of
// each kind, in the fifth of nine records 10 m, a minute and 10 km/h apart:
// were the record taken, the figure named beside it would be the job's (a
// width of -585,757,452 cm made "Hect. Sembradas" -5900 of this job of
// 0.096, a speed of -43,000 km/h its "Vel Promedio" -5400). None is: a
// damaged record is left out wholly and counted, the job reading as the job
// without it; a position on the Earth but far from the rest is the
// stray-step rule's, dropped with the record after it, which it makes a
// stray too, and not counted (the bound shows that no point lies there). And
// every kind judged damaged is judged so by loading too: a file of such
// records is refused, as is one whose only record with a fix is such. The
// widest width and the fastest speed a console records are no damage.
TEST_F(RptReaderTest, NoKindOfDamageShowsAsAFigureOfTheJob)
{
    using Spoil = void (*)(Rec&);
    struct Case {
        const char* what;
        Spoil spoil;
        const char* reaches; // a row of the summary, "bound" or "statistics"
        bool damaged;        // else dropped as a stray
    };
    const Case cases[] = {
        {"a negative width", [](Rec& r) { r.width = -585757452; }, "Hect. Sembradas: ", true},
        {"a width of 21,474 km", [](Rec& r) { r.width = 0x7FFF0000; }, "Hect. Sembradas: ", true},
        {"a width just past 200 m", [](Rec& r) { r.width = 20001; }, "Hect. Sembradas: ", true},
        {"a negative speed", [](Rec& r) { r.speed = -430000; }, "Vel Promedio:", true},
        {"a speed of 1000 km/h", [](Rec& r) { r.speed = 10000; }, "Vel Promedio:", true},
        {"a position on the Earth 100 km away", [](Rec& r) { r.lat += 0.9f; }, "bound", false},
        {"a latitude that is no number", [](Rec& r) { r.lat = std::numeric_limits<float>::quiet_NaN(); }, "statistics",
         true},
        {"a longitude off the Earth", [](Rec& r) { r.lon = -180.5f; }, "statistics", true},
        {"a negative dose", [](Rec& r) { r.applied[0] = std::numeric_limits<std::int32_t>::min(); },
         "Dosis Prom.: ", true},
        {"a negative set dose", [](Rec& r) { r.specified[0] = -110; }, "statistics", true},
        {"a time past 23:59:59", [](Rec& r) { r.time = dosTime(2023, 10, 16, 24, 0, 0); }, "Duración:", true},
    };
    std::vector<Rec> job;
    for (int i = 0; i < 9; ++i) {
        Rec r = north(10 * i);
        r.time = dosTime(2023, 10, 16, 9, 30 + i, 0);
        job.push_back(r);
    }
    std::vector<Rec> without = job;
    without.erase(without.begin() + 4);
    FakeReaderHost clean;
    // Under the name of the damaged job, which the group holds.
    const FilePtr expected = RptReader::readRpt(clean, write(seedingFile(without)), true);
    ASSERT_TRUE(expected);
    const auto figure = [](const FilePtr& f, const FakeReaderHost& h, const std::string& name) {
        if (name == "statistics")
            return rptDump::statistics(h.statistics);
        if (name != "bound")
            return rowValue(f, name);
        const BoundingBox& b = *f->bound();
        std::string corners;
        for (double v : {b.XMin, b.YMin, b.XMax, b.YMax})
            rptDump::put(corners, v);
        return corners;
    };
    const auto refused = [&](const std::vector<Rec>& recs) {
        FakeReaderHost fresh;
        RptFileReader reader(fresh, true);
        const std::string path = write(seedingFile(recs), "refused.rpt");
        return fileReaders::refusal(reader, path) == fileReaders::notAWorkRecord(path);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Rec> damaged = job;
        c.spoil(damaged[4]);
        FakeReaderHost fresh;
        const std::string path = write(seedingFile(damaged));
        const FilePtr f = RptReader::readRpt(fresh, path, true);
        ASSERT_TRUE(f);
        EXPECT_EQ(figure(f, fresh, c.reaches), figure(expected, clean, c.reaches)) << c.reaches;
        EXPECT_EQ(rowValue(f, "Vel Promedio:"), rowValue(expected, "Vel Promedio:"));
        EXPECT_EQ(figure(f, fresh, "bound"), figure(expected, clean, "bound"));
        const double hectares = Vb::Val(rowValue(f, "Hect. Sembradas: "));
        EXPECT_TRUE(hectares > 0 && hectares <= Vb::Val(rowValue(expected, "Hect. Sembradas: "))) << hectares;
        if (c.damaged) {
            EXPECT_TRUE(rptDump::group(f) == rptDump::group(expected)) << rptDump::group(f);
            EXPECT_EQ(rptDump::statistics(fresh.statistics), rptDump::statistics(clean.statistics));
            EXPECT_EQ(fresh.leftOut, (std::vector<FakeReaderHost::LeftOut>{{path, 1}}));
        } else {
            EXPECT_TRUE(fresh.leftOut.empty());
        }

        std::vector<Rec> allSpoilt = job, onlyFixSpoilt = job;
        for (Rec& r : allSpoilt)
            c.spoil(r);
        for (Rec& r : onlyFixSpoilt)
            r.lat = 0;
        onlyFixSpoilt[4] = damaged[4];
        EXPECT_EQ(refused(allSpoilt), c.damaged);
        EXPECT_EQ(refused(onlyFixSpoilt), c.damaged);
    }

    struct Edge {
        std::int32_t widthCm, speedTenths;
    };
    for (const Edge e : {Edge{0, 0}, Edge{20000, 9999}}) {
        SCOPED_TRACE(testing::Message() << e.widthCm << " cm, " << e.speedTenths << " tenths of km/h");
        std::vector<Rec> edge = job;
        for (Rec& r : edge) {
            r.width = e.widthCm;
            r.speed = e.speedTenths;
        }
        FakeReaderHost fresh;
        const FilePtr f = RptReader::readRpt(fresh, write(seedingFile(edge)), true);
        ASSERT_TRUE(f);
        EXPECT_EQ(pointCount(f), job.size());
        EXPECT_TRUE(fresh.leftOut.empty());
    }
}

TEST_F(RptReaderTest, RealSamplesReadWithTheirSummaries)
{
    const fs::path samples = fs::path(FIELDORA_SOURCE_DIR) / "samples";
    struct Case {
        const char* file;
        const char* areaRow;
        int doseRows;
        bool prompt; // the 4-column layout records no width and no speed
    };
    const Case cases[] = {{"seeding.rpt", "Hect. Sembradas: ", 1, false},
                          {"spraying.rpt", "Hectáreas fumig: ", 3, false},
                          {"old8.rpt", "Hect. Trabajadas: ", 1, false},
                          {"old4.rpt", "Hect. Trabajadas: ", 1, true}};
    for (const Case& c : cases) {
        if (!fs::exists(samples / c.file)) {
            ADD_FAILURE() << "missing sample " << c.file;
            continue;
        }
        FakeReaderHost fresh;
        if (c.prompt)
            fresh.answer("12");
        FilePtr f = RptReader::readRpt(fresh, (samples / c.file).string(), true);
        ASSERT_TRUE(f) << c.file;
        EXPECT_EQ(rows(f)[0], (Row{"Nombre Archivo:", c.file, ""}));
        EXPECT_GT(Vb::Val(rowValue(f, c.areaRow)), 1) << c.file;
        EXPECT_EQ(Vb::Val(rowValue(f, "Vel Promedio:")) > 3, !c.prompt) << c.file;
        int doseRows = 0;
        for (const Row& r : rows(f))
            doseRows += r.name.rfind("Dosis Prom.", 0) == 0 && Vb::Val(r.value) > 0;
        EXPECT_EQ(doseRows, c.doseRows) << c.file;
        EXPECT_GT(tracks(f).size(), 2u) << c.file;
        EXPECT_EQ(fresh.files.size(), 1u);
    }
}

} // namespace
