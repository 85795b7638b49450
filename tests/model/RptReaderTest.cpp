#include "model/FileGphGroup.h"
#include "model/FileProperties.h"
#include "model/General.h"
#include "model/GphTrack.h"
#include "model/RptReader.h"
#include "model/SetList.h"
#include "model/TrackDataRPT.h"
#include "model/Vb.h"

#include "FakeReaderHost.h"
#include "FakeSystemServices.h"
#include "ScriptedMessageSink.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double MetresPerDegree = 111320;
// Near the equator a Single latitude resolves about a centimetre, so the
// steps below are the lengths the reader measures.
constexpr float BaseLat = -1.0f;
constexpr float BaseLon = -1.5f;

// One point record as the console writes it, every field settable.
struct Rec {
    float lat = BaseLat;
    float lon = BaseLon;
    std::array<std::int32_t, 4> applied{100, 0, 0, 0};
    std::array<std::int32_t, 4> specified{110, 0, 0, 0};
    std::int32_t speed = 100;
    std::int32_t alarms = 0;
    std::int32_t width = 1200; // centimetres
    std::int32_t time = 0;
};

// Rec n metres north of the base point (negative: south).
Rec north(double metres)
{
    Rec r;
    r.lat = static_cast<float>(BaseLat + metres / MetresPerDegree);
    return r;
}

// A record east and north of the base point, in metres on the ground.
Rec at(double eastMetres, double northMetres)
{
    Rec r = north(northMetres);
    const double cosLat = std::cos(r.lat * 3.14159265358979 / 180);
    r.lon = static_cast<float>(BaseLon + eastMetres / (MetresPerDegree * cosLat));
    return r;
}

std::int32_t dosTime(int year, int month, int day, int hour, int minute, int second)
{
    const std::uint32_t date = std::uint32_t((year - 1980) << 9 | month << 5 | day);
    const std::uint32_t time = std::uint32_t(hour << 11 | minute << 5 | second / 2);
    return static_cast<std::int32_t>(date << 16 | time);
}

std::int32_t timeOfDay(int hour, int minute, int second)
{
    return hour | minute << 8 | second << 16;
}

class Bytes {
public:
    void i32(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    }
    void f32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        i32(static_cast<std::int32_t>(bits));
    }
    void header(std::int32_t serialHigh, std::int32_t serialLow, std::int32_t channels, std::int32_t versions)
    {
        i32(0x55AA);
        i32(serialHigh);
        i32(serialLow);
        i32(channels);
        i32(versions);
        for (int i = 0; i < 3; ++i)
            i32(0);
    }
    // A record of 32 bytes (one pair) or 56 bytes (four pairs).
    void record(const Rec& r, int pairs)
    {
        f32(r.lat);
        f32(r.lon);
        for (int k = 0; k < pairs; ++k) {
            i32(r.applied[std::size_t(k)]);
            i32(r.specified[std::size_t(k)]);
        }
        i32(r.speed);
        i32(r.alarms);
        i32(r.width);
        i32(r.time);
    }
    // The oldest layout: position, an unused Long, the applied dose.
    void record4(const Rec& r)
    {
        f32(r.lat);
        f32(r.lon);
        i32(-1);
        i32(r.applied[0]);
    }
    std::string& text() { return bytes_; }

private:
    std::string bytes_;
};

// A seeding console's header file of one channel with versions.
std::string seedingFile(const std::vector<Rec>& recs, std::int32_t versions = 0x00010203)
{
    Bytes b;
    b.header(0x1A2B, 0x0001D4C3, 1, versions);
    for (const Rec& r : recs)
        b.record(r, 1);
    return b.text();
}

// n records north along a meridian, `step` metres apart, dated 10 s apart.
std::vector<Rec> line(int n, double step = 10)
{
    std::vector<Rec> recs;
    for (int i = 0; i < n; ++i) {
        Rec r = north(i * step);
        r.time = dosTime(2023, 10, 16, 9, 30 + i * 10 / 60, i * 10 % 60);
        recs.push_back(r);
    }
    return recs;
}

struct Row {
    std::string name, value, unit;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << '[' << r.name << "|" << r.value << "|" << r.unit << ']';
}

std::vector<Row> rows(const FilePtr& f)
{
    std::vector<Row> out;
    auto props = f->resumen();
    for (int i = 0; i < props->count(); ++i)
        out.push_back({props->property(i), props->value_(i), props->unit_(i)});
    return out;
}

std::string rowValue(const FilePtr& f, const std::string& name)
{
    for (const Row& r : rows(f))
        if (r.name == name)
            return r.value;
    ADD_FAILURE() << "no row " << name;
    return {};
}

std::vector<GphTrackPtr> tracks(const FilePtr& f)
{
    std::vector<GphTrackPtr> out;
    for (const GphPtr& g : f->gphList())
        out.push_back(std::dynamic_pointer_cast<GphTrack>(g));
    return out;
}

std::vector<TrackDataRPTPtr> records(const FilePtr& f)
{
    std::vector<TrackDataRPTPtr> out;
    for (const GphTrackPtr& t : tracks(f))
        for (const TrackDataPtr& r : t->records())
            out.push_back(std::dynamic_pointer_cast<TrackDataRPT>(r));
    return out;
}

std::size_t pointCount(const FilePtr& f)
{
    std::size_t n = 0;
    for (const GphTrackPtr& t : tracks(f))
        n += t->points().size();
    return n;
}

class RptReaderTest : public ::testing::Test {
protected:
    void SetUp() override { folder = TestEnvironment::makeTempFolder("rpt"); }

    std::string write(const std::string& bytes, const std::string& name = "job.rpt")
    {
        const fs::path p = folder / name;
        TestEnvironment::writeFile(p, bytes);
        return p.string();
    }

    FilePtr read(const std::string& bytes, bool interactive = true)
    {
        return RptReader::readRpt(host, write(bytes), interactive);
    }

    ScopedFakeSystemServices services;
    fs::path folder;
    FakeReaderHost host;
};

TEST_F(RptReaderTest, HeaderLayoutsReadTheirRecordSizeAndChannels)
{
    struct Case {
        std::int32_t channels;
        int pairs;
        std::size_t stored;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 4, 2}, {3, 4, 3}, {4, 4, 4}};
    for (const Case& c : cases) {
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
        int doseRows = 0;
        for (const Row& r : rows(f))
            doseRows += r.name.rfind("Dosis Prom.", 0) == 0;
        EXPECT_EQ(doseRows, int(c.stored)) << c.channels;
    }
}

TEST_F(RptReaderTest, ChannelCountOutsideOneToFourIsRefusedWithTheMessage)
{
    for (std::int32_t channels : {5, 0x7FFFFFFF, -1}) {
        ScriptedMessageSink messages;
        messages.expect(MessageAnswer::Ok, "Esta versión de Fieldora no es compatible con archivos de mas de 4 columnas");
        Bytes b;
        b.header(0x1A2B, 1, channels, 0x0101);
        for (const Rec& r : line(4))
            b.record(r, 4);
        EXPECT_FALSE(read(b.text())) << channels;
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
        EXPECT_TRUE(host.files.empty());
    }
}

TEST_F(RptReaderTest, VersionsSelectTheSpeedAndTimeFieldsAndTheVersionRows)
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
    EXPECT_EQ(rowValue(versioned, "Ver. Firmware:"), "0.2.03");
    EXPECT_EQ(rowValue(versioned, "Ver. Hardware:"), "0.0.01");
}

// The first record's speed place decides the old layout.
TEST_F(RptReaderTest, ProbeOfTheOldLayouts)
{
    struct Case {
        std::int32_t probeSpeed;
        bool fourColumns;
    };
    for (const Case c : {Case{0, false}, Case{999, false}, Case{1000, true}, Case{-1, true}}) {
        FakeReaderHost fresh;
        Bytes b;
        std::vector<Rec> recs = line(3);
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

TEST_F(RptReaderTest, FourColumnFilesTakeThePromptedWidthCappedAt200)
{
    Bytes b;
    for (Rec r : line(4)) {
        r.applied[0] = 70;
        b.record4(r);
    }
    host.answer("350");
    FilePtr f = read(b.text());
    ASSERT_TRUE(f);
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0].prompt, "Ingrese la nueva trocha (mts)");
    EXPECT_EQ(host.prompts[0].title, "Fieldora");
    EXPECT_EQ(host.prompts[0].defaultText, "16");
    EXPECT_TRUE(host.prompts[0].numeric);
    EXPECT_EQ(host.inputResults, std::vector<std::string>{"200"});
    for (const auto& r : records(f)) {
        EXPECT_FLOAT_EQ(r->trocha(), 200);
        EXPECT_EQ(r->getCaudal(), std::vector<std::int32_t>{70});
        EXPECT_EQ(r->getDosis(), std::vector<std::int32_t>{0});
        EXPECT_FLOAT_EQ(r->velocidad, 0);
        EXPECT_EQ(r->hora(), "00:00:00");
    }
    // The applied dose is what the first set receives.
    EXPECT_EQ(host.statistics.channelDoseSets[0]->getSet(), std::vector<double>{70});
    EXPECT_EQ(rowValue(f, "Hect. Trabajadas: "), Vb::CStr(General::roundSignificant(Vb::CSng(30 * 200 / 10000.0))));
}

TEST_F(RptReaderTest, CancelledWidthPromptReadsNothing)
{
    Bytes b;
    for (const Rec& r : line(4))
        b.record4(r);
    host.answer("");
    EXPECT_FALSE(read(b.text()));
    EXPECT_TRUE(host.files.empty());
    EXPECT_FLOAT_EQ(host.statistics.totalDoseMax, 0);
}

TEST_F(RptReaderTest, RecordsWithoutPositionAreSkipped)
{
    std::vector<Rec> recs = line(4);
    recs[2].lat = 0;                 // skipped
    Rec offAxis = recs[1];
    offAxis.lon = 0;                 // skipped
    recs.insert(recs.begin() + 2, offAxis);
    Rec pole = recs[1];
    pole.lat = -90;                  // not below 90: skipped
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
    // Strays alternate 20 km away and back; from 5 km the 17th record comes
    // back to the start (steps are as long as a third of the width).
    const double metres[] = {0, 0, 20000, 0, 20000, 0, 20000, 0, 20000, 0, 20000, 0, 20000, 0, 20000, 5000, 0, -10};
    std::vector<Rec> recs;
    for (int i = 0; i < 18; ++i) {
        Rec r = north(metres[i]);
        r.width = 1000000;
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
            EXPECT_EQ(t[1]->records()[0], t[1]->records()[1]);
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
        const bool anyAlarm = std::any_of(recsRead.begin(), recsRead.end(), [](const TrackDataRPTPtr& r) {
            return r->Alarmas != 0;
        });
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
        {"narrower after a stray point",
         {{0, 1200}, {10, 1200}, {20000, 3000}, {20, 600}, {30, 2400}},
         "0.018"},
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

TEST_F(RptReaderTest, OnlyAFileWhosePointsFormATrackCanBeAWorkRecord)
{
    auto headerless = [](const std::vector<Rec>& recs, bool fourColumns) {
        Bytes b;
        for (const Rec& r : recs)
            fourColumns ? b.record4(r) : b.record(r, 1);
        return b.text();
    };
    // A job with a jump, a stray point and positions missing from it.
    std::vector<Rec> rough = line(6);
    rough[2] = north(500);
    rough[3] = north(60000);
    rough[4].lat = 0;
    std::vector<Rec> tail = line(3, 5);
    rough.insert(rough.end(), tail.begin(), tail.end());
    // Points 60 m apart, more than three widths: every step is a jump; but
    // not for a machine 21 m wide.
    std::vector<Rec> apart = line(40, 60);
    std::vector<Rec> wide = apart;
    for (Rec& r : wide)
        r.width = 2100;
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
    const Case cases[] = {
        {"header layout", seedingFile(line(3)), true},
        {"header alone", headerOnly.text(), true},
        {"8 columns", headerless(line(3), false), true},
        {"4 columns", headerless(line(3), true), true},
        {"jumps and strays", headerless(rough, false), true},
        {"points far apart", headerless(apart, false), false},
        {"points far apart of a wide machine", headerless(wide, false), true},
        {"points far apart of 4 columns", headerless(wide, true), false},
        {"two points", headerless(line(2), false), false},
        {"random bytes", noise, false},
        {"zeros", std::string(4096, '\0'), false},
        {"empty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RptReader::formsTrack(write(c.bytes)), c.track) << c.what;
    EXPECT_FALSE(RptReader::formsTrack((folder / "missing.rpt").string()));
}

TEST_F(RptReaderTest, AppliedDosesOf5000AndMoreStayOutOfTheStatistics)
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

TEST_F(RptReaderTest, SetDosesReachTheSetsAsIfAddedOneByOne)
{
    // Pair 0 changes in runs, pair 1 goes through more distinct doses than fit
    // one count table, pair 2 swings between the ends of a Long, pair 3 never
    // changes. The window's sets start empty, with a whole number, or with a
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
        b.header(0x1A2B, 1, 4, 0x0101);
        std::vector<Rec> recs = line(300);
        recs.resize(n, recs.back());
        for (std::size_t i = 0; i < recs.size(); ++i) {
            recs[i].specified = {std::int32_t(100 + i / 7 % 3), std::int32_t(i * 37 % 120 + 1),
                                 i % 2 ? std::numeric_limits<std::int32_t>::min()
                                       : std::numeric_limits<std::int32_t>::max(),
                                 0};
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

TEST_F(RptReaderTest, DoseAveragesDivideEveryRecordBySteps)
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

TEST_F(RptReaderTest, DatedPointsSetTheDayRangeInBothModes)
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

TEST_F(RptReaderTest, AReaderStartingOnAnEmptyListSetsTheRangesAfresh)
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

TEST_F(RptReaderTest, SummaryOfAOneChannelSeedingFile)
{
    FilePtr f = read(seedingFile(line(3)));
    ASSERT_TRUE(f);
    const std::vector<Row> expected = {
        {"Nombre Archivo:", "job.rpt", ""},
        {"Numero de Serie:", "1A2B-0001D4C3", ""},
        {"Ver. Firmware:", "0.2.03", ""},
        {"Ver. Hardware:", "0.0.01", ""},
        {"Hect. Sembradas: ", "0.024", ""},
        {"Dosis Prom.: ", "150", "unid/hect"},
        {"Vel Promedio:", "10", "km/h"},
        {"Hora inicio:", "16/10/2023 - 09:30:00", ""},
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

TEST_F(RptReaderTest, SummaryNamesOfASprayingFileOfThreeChannels)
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
    EXPECT_EQ(names, (std::vector<std::string>{"Nombre Archivo:", "Numero de Serie:", "Ver. Firmware:",
                                               "Ver. Hardware:", "Hectáreas fumig: ", "Dosis Prom. (C 1):",
                                               "Dosis Prom. (C 2):", "Dosis Prom. (C 3):", "Vel Promedio:",
                                               "Hora inicio:", "Duración:"}));
    EXPECT_EQ(units[5], "lt/hect");
    EXPECT_EQ(rowValue(f, "Numero de Serie:"), "6A1C-FFFFFFF1");
    EXPECT_EQ(rowValue(f, "Dosis Prom. (C 2):"), "75");
    EXPECT_EQ(host.drawAllCaption, "Ver solo fumigado");
    EXPECT_EQ(records(f)[0]->consola, 1);
}

TEST_F(RptReaderTest, AGapOfMoreThanAnHourClosesTheWorkingSegment)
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

// A load is all or nothing: whatever fails leaves the list and the statistics.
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
        bool message;
        bool prompt;
    };
    const Case cases[] = {
        {"empty", "", false, false},
        {"one record, no step", oneRecord, false, false},
        {"header cut short", cutHeader, false, false},
        {"only the header", seedingFile({}), false, false},
        {"garbage", garbage, false, true},
        {"no position", seedingFile(nowhere), false, false},
        {"huge channel count", huge.text(), true, false},
    };
    for (const Case& c : cases) {
        ScriptedMessageSink messages;
        if (c.message)
            messages.expect(MessageAnswer::Ok);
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

TEST_F(RptReaderTest, ALastRecordCutShortIsDropped)
{
    std::string bytes = seedingFile(line(4));
    for (std::size_t cut : {1u, 16u, 31u}) {
        FakeReaderHost fresh;
        FilePtr f = RptReader::readRpt(fresh, write(bytes.substr(0, bytes.size() - cut)), true);
        ASSERT_TRUE(f) << cut;
        EXPECT_EQ(records(f).size(), 3u) << cut;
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
