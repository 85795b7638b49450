/*
 * Checks the reading of tracker logs from disk into track groups, by writing small log files and
 * passing them to TrackerLogReader::readSkv. A Header and a list of Points are turned into text,
 * written to a temporary folder and read; the reader then hands its group and dose statistics to
 * the fake host, and its messages to the scripted sink. The host keeps its files between reads,
 * and an empty list makes the statistics start again, so loops clear it before each read. Expected
 * messages are scripted before the read that shows them.
 */
#include "model/files/FileFormats.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/tracks/GphTrack.h"
#include "model/tracks/NroSerieTranslate.h"
#include "model/tracks/TrackDataSkv.h"
#include "model/readers/TrackerLogReader.h"

#include "FakeReaderHost.h"
#include "FakeSystemServices.h"
#include "ScriptedMessageSink.h"
#include "TestEnvironment.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Millionths of a degree of latitude in one metre, near enough for steps.
constexpr double MillionthsPerMetre = 1e6 / 111320;

// Pads with zeros to a minimum width and doesn't cut: a value with more digits than asked would
// push the later fields of a data line out of place.
std::string hex(long v, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*lX", digits, v);
    return text;
}

// One data line: offsets west and south of the base point in millionths of a
// degree, flow in litres per minute and speed in km/h, in the layout of the
// file's version.
struct Point {
    long x = 0;
    long y = 0;
    long flow = 30;
    long speed = 180;
};

// The fields have no separators, so the reader finds them by position. A line is 5 + 5 + 3 + 3 =
// 16 characters in the older layout and 7 + 7 + 3 + 3 = 20 in version 2.
std::string dataLine(const Point& p, bool version2)
{
    const int digits = version2 ? 7 : 5;
    return hex(p.x, digits) + hex(p.y, digits) + hex(p.flow, 3) + hex(p.speed, 3);
}

// A point `north` metres north of the base's latitude.
Point northOf(double north, long flow = 30)
{
    // Offsets count southwards, so going north means subtracting. Starting from 500000 keeps the
    // offset positive and within five hex digits: 10 m north is 500000 - 90 = 499910.
    return {0, 500000 - std::lround(north * MillionthsPerMetre), flow, 180};
}

// The defaults describe a valid file in the five-digit layout. A work order of "0" stands for
// none, and the base position is given as plain magnitudes that the reader turns into west and
// south.
struct Header {
    std::string version = "1.5";
    std::string workOrder = "0";
    std::string part2 = "17";
    std::string part3 = "B";
    std::string serial = "0001A3";
    std::string lon = "58.25";
    std::string lat = "34.5";
    std::string width = "20";
};

// The reader takes the header by line position, so the order here is the format: nine lines, each
// ended by CR LF, and then the data.
std::string trackText(const Header& h, const std::vector<std::string>& data)
{
    std::string text = "TRACKER LOG FILE V" + h.version + "\r\n" + h.workOrder + "\r\n" + "piloto\r\n" + h.part2 +
                       "\r\n" + h.part3 + "\r\n" + h.serial + "\r\n" + h.lon + "\r\n" + h.lat + "\r\n" + h.width +
                       "\r\n";
    for (const std::string& line : data)
        text += line + "\r\n";
    return text;
}

std::vector<std::string> lines(const std::vector<Point>& points, bool version2 = false)
{
    std::vector<std::string> out;
    for (const Point& p : points)
        out.push_back(dataLine(p, version2));
    return out;
}

// The registration table and the old-format flag are global, so they are reset before each test.
// Group, track and record lookups go through the host's file list and describe what the last reads
// left there.
class TrackerLogReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestEnvironment::makeTempFolder("skv");
        nroSerieTranslate::g_matriculas.clear();
        fileFormats::g_oldLogFormat = false;
    }
    void TearDown() override { nroSerieTranslate::g_matriculas.clear(); }

    // Writes Log12.skv (and Wrk12.txt when a summary is given) and reads it.
    std::string write(const std::string& track, const std::string& summary = "")
    {
        // The name is the same on each call, so a second write replaces the first log. A Wrk12.txt
        // from an earlier call in the same test stays beside it.
        const fs::path log = folder / "Log12.skv";
        TestEnvironment::writeFile(log, track);
        if (!summary.empty())
            TestEnvironment::writeFile(folder / "Wrk12.txt", summary);
        return log.string();
    }

    bool read(const std::string& path)
    {
        // The result comes back through the reference, so it starts as false and is true only if
        // the reader sets it.
        bool ok = false;
        TrackerLogReader::readSkv(host, path, ok);
        return ok;
    }

    // Gives null when nothing was read at that position. The helpers below use the result
    // unchecked, so they are for use after a successful read.
    std::shared_ptr<FileGphGroup> group(std::size_t i = 0)
    {
        return i < host.files.size() ? std::dynamic_pointer_cast<FileGphGroup>(host.files[i]) : nullptr;
    }

    // Points per track of the group read.
    std::vector<long> trackSizes()
    {
        std::vector<long> sizes;
        for (const GphPtr& g : group()->gphList())
            sizes.push_back(long(std::dynamic_pointer_cast<GphTrack>(g)->points().size()));
        return sizes;
    }

    std::shared_ptr<const TrackDataSkv> record(std::size_t track, long point)
    {
        auto t = std::dynamic_pointer_cast<GphTrack>(group()->gphList().at(track));
        return std::dynamic_pointer_cast<const TrackDataSkv>(t->pointInfo(point));
    }

    fs::path folder;
    ScopedFakeSystemServices services;
    ScriptedMessageSink messages;
    FakeReaderHost host;
};

} // namespace

// The id joins the serial, the fifth and the fourth header line in lower case, 0001a3-b-17. The
// summary file is found from the log's own number, Log12 to Wrk12, and its properties count from
// 0, so property(1) is the second line.
TEST_F(TrackerLogReaderTest, ReadsTheGroupWithItsSummaryAndPoints)
{
    const std::string path = write(trackText({}, lines({{0x10, 0x20, 0x1E, 0xB4}, {0x10, 0x120, 0, 0x0b4}})),
                                   "\"Hectareas:\",\"12\",\"Has\"\r\n\"Litros:\",\"300\",\"lts\"\r\n");

    ASSERT_TRUE(read(path));
    ASSERT_EQ(host.files.size(), 1u);
    EXPECT_TRUE(host.addedWith[0].updateMargins);
    EXPECT_TRUE(host.addedWith[0].first);
    auto g = group();
    EXPECT_EQ(g->iconName, "skvfile");
    EXPECT_EQ(g->FileName, "log12.skv");
    EXPECT_EQ(g->fileId, "0001a3-b-17");
    EXPECT_EQ(g->filePriority, 10); // eleven lines
    EXPECT_EQ(g->filePath, path);
    ASSERT_EQ(g->resumen()->count(), 2);
    EXPECT_EQ(g->resumen()->property(1), "Litros:");
    EXPECT_EQ(g->resumen()->FileName, (folder / "Wrk12.txt").string());

    ASSERT_EQ(trackSizes(), std::vector<long>{2});
    auto track = std::dynamic_pointer_cast<GphTrack>(g->gphList()[0]);
    EXPECT_EQ(track->count(), 1);
    // Magnitudes in the file: west and south.
    EXPECT_DOUBLE_EQ(track->points()[0].lon, -(58.25 + 0x10 / 1e6));
    EXPECT_DOUBLE_EQ(track->points()[0].lat, -(34.5 + 0x20 / 1e6));
    EXPECT_DOUBLE_EQ(track->points()[1].lat, -(34.5 + 0x120 / 1e6));

    auto first = record(0, 0);
    EXPECT_EQ(first->caudal(), 30);
    EXPECT_EQ(first->velocidad, 180);
    EXPECT_EQ(first->trocha(), 20);
    EXPECT_EQ(first->nroSerieSKV, "0001A3");
    EXPECT_EQ(first->archivoSKV, path);
    EXPECT_EQ(record(0, 1)->caudal(), 0);
}

// The log and its summary name the same flight, so the reader must find the log from either. The
// group keeps the log's path whichever was opened.
TEST_F(TrackerLogReaderTest, EitherFileOfThePairReadsTheTrack)
{
    write(trackText({}, lines({northOf(0), northOf(10)})), "\"Hectareas:\",\"12\",\"Has\"\r\n");

    ASSERT_TRUE(read((folder / "Wrk12.txt").string()));
    EXPECT_EQ(group()->filePath, (folder / "Log12.skv").string());
    // The points name the path they were read through.
    EXPECT_EQ(record(0, 0)->archivoSKV, (folder / "Wrk12.txt").string());
}

// A blank line or a step of more than about 500 m ends a track; the rows at 495 m and 505 m
// bracket that limit. A lone point is kept when a cut follows it but dropped at the end of the
// file, which is why the 505 m row yields {1} and not {1, 1}.
TEST_F(TrackerLogReaderTest, TracksAreCutAtBlankLinesAndLongSteps)
{
    struct Case {
        const char* what;
        std::vector<std::string> data;
        std::vector<long> sizes;
    };
    const std::string a = dataLine(northOf(0), false);
    const std::string b = dataLine(northOf(10), false);
    const std::string c = dataLine(northOf(20), false);
    const std::string d = dataLine(northOf(30), false);
    const Case cases[] = {
        {"one point", {a}, {}},
        {"two points", {a, b}, {2}},
        {"a step of 600 m", {a, dataLine(northOf(600), false), dataLine(northOf(610), false)}, {1, 2}},
        {"a step of 505 m", {a, dataLine(northOf(505), false)}, {1}},
        {"a step of 495 m", {a, dataLine(northOf(495), false)}, {2}},
        {"blank lines in a row end the track once", {a, b, "", "   ", "", c, d}, {2, 2}},
        {"a single point before a blank line stands alone", {a, "", b, c}, {1, 2}},
        {"leading blank lines", {"", "", a, b}, {2}},
        {"a short line neither adds nor cuts", {a, "0000100001", b}, {2}},
        // The blank line has begun a new track, still empty when the long
        // step closes it.
        {"the step is measured from the point before a blank line",
         {a, "", dataLine(northOf(600), false), dataLine(northOf(610), false)},
         {1, 0, 2}},
    };
    for (const Case& k : cases) {
        // Without this the new group would be added after the old one, and trackSizes() would go
        // on reporting the first.
        host.files.clear();
        ASSERT_TRUE(read(write(trackText({}, k.data)))) << k.what;
        EXPECT_EQ(trackSizes(), k.sizes) << k.what;
    }
}

// Versions from 2 on use seven-digit offsets, lower ones five. Version 1.2 also sets the
// old-format flag and leaves the speed at 0, although the line carries 0xB4 = 180.
TEST_F(TrackerLogReaderTest, VersionChoosesTheLayoutAndTheSpeed)
{
    struct Case {
        const char* version;
        bool version2;
        float speed; // what the points hold
        bool old;
    };
    const Case cases[] = {
        {"1.2", false, 0, true}, {"1.3", false, 180, false}, {"1.9", false, 180, false},
        {"2", true, 180, false}, {"2.0", true, 180, false},
    };
    for (const Case& k : cases) {
        host.files.clear();
        Header h;
        h.version = k.version;
        const Point far{0xABCDEF, 0x123456, 0x2a, 0xB4};
        // The offset is 16 millionths of a degree from the other point, less than 2 m, so no cut
        // comes between them and the track has the two points it needs to be kept.
        const Point near{0xABCDEF, 0x123466, 0x2a, 0xB4};
        std::vector<Point> points =
            k.version2 ? std::vector<Point>{far, near}
                       : std::vector<Point>{{0xABCDE, 0x12345, 0x2a, 0xB4}, {0xABCDE, 0x12355, 0x2a, 0xB4}};
        ASSERT_TRUE(read(write(trackText(h, lines(points, k.version2))))) << k.version;
        auto track = std::dynamic_pointer_cast<GphTrack>(group()->gphList().at(0));
        EXPECT_DOUBLE_EQ(track->points()[0].lon, -(58.25 + points[0].x / 1e6)) << k.version;
        EXPECT_DOUBLE_EQ(track->points()[0].lat, -(34.5 + points[0].y / 1e6)) << k.version;
        EXPECT_EQ(record(0, 0)->caudal(), 42) << k.version;
        EXPECT_EQ(record(0, 0)->velocidad, k.speed) << k.version;
        EXPECT_EQ(fileFormats::g_oldLogFormat, k.old) << k.version;
    }
}

// With the speed left at 0 there is no area to divide by, so the rate stays 0, its line is missing
// from the text and the statistics see no maximum.
TEST_F(TrackerLogReaderTest, OldFilesHaveNoLitresPerHectare)
{
    Header h;
    h.version = "1.2";
    ASSERT_TRUE(read(write(trackText(h, lines({northOf(0), northOf(10)})))));
    auto point = record(0, 0);
    EXPECT_EQ(point->litrosH(), 0);
    EXPECT_EQ(point->resumen().find("Lt/Hect"), std::string::npos);
    EXPECT_EQ(host.statistics.litrosHMax, 0);
}

// The tail is split into two fields of three characters, each read as hex up to its first foreign
// character: "0G1" gives 0 and "1 2" gives 1. A field cut short uses what is there, so "0B" is 11,
// and a missing one is 0.
TEST_F(TrackerLogReaderTest, FlowAndSpeedReadWhatTheirCharactersSpell)
{
    struct Case {
        std::string tail; // the characters after the two offsets (version 1.5 layout)
        float flow;
        float speed;
    };
    const Case cases[] = {
        {"01e0b4", 30, 180},                    // lower case digits
        {"FFFFFF", 4095, 4095}, {"01E", 30, 0}, // speed field missing
        {"01E0B", 30, 11},                      // cut short: what is there
        {"0G10B4", 0, 180},                     // reading stops at the first non-digit
        {"1 20B4", 1, 180},
    };
    for (const Case& k : cases) {
        host.files.clear();
        const std::string first = "0000100001" + k.tail;
        const std::string second = "0000100002" + k.tail;
        ASSERT_TRUE(read(write(trackText({}, {first, second})))) << k.tail;
        EXPECT_EQ(record(0, 0)->caudal(), k.flow) << k.tail;
        EXPECT_EQ(record(0, 0)->velocidad, k.speed) << k.tail;
    }
}

// The name is the file name in lower case, with the work order in front unless it is "0", and the
// registration behind if the serial is in the table. The upper-case path also shows that the
// extension is matched without regard to case.
TEST_F(TrackerLogReaderTest, DisplayNameCarriesWorkOrderAndRegistration)
{
    nroSerieTranslate::g_matriculas = {{"0001a3", "LV-ABC"}};
    struct Case {
        const char* workOrder;
        const char* serial;
        const char* name;
    };
    const Case cases[] = {
        {"0", "0001A3", "log12.skv (LV-ABC)"},
        {"4711", "0001A3", "4711 - log12.skv (LV-ABC)"},
        {"4711", "99", "4711 - log12.skv"},
        {"0", "99", "log12.skv"},
    };
    for (const Case& k : cases) {
        host.files.clear();
        Header h;
        h.workOrder = k.workOrder;
        h.serial = k.serial;
        const fs::path upper = folder / "LOG12.SKV";
        TestEnvironment::writeFile(upper, trackText(h, lines({northOf(0), northOf(10)})));
        ASSERT_TRUE(read(upper.string())) << k.name;
        EXPECT_EQ(group()->FileName, k.name);
        fs::remove(upper);
    }
}

// A first line without the tracker signature ends the read with a message, before any group
// reaches the host.
TEST_F(TrackerLogReaderTest, NotATrackerLogShowsTheHeaderMessage)
{
    messages.expect(MessageAnswer::Ok, "El archivo no es compatible");
    EXPECT_FALSE(read(write("SOME OTHER FILE\r\n0\r\n")));
    EXPECT_TRUE(host.files.empty());
    EXPECT_EQ(messages.shown.at(0).title, "Formato de Archivo incorrecto");
}

// An unknown higher version is a warning and not a failure: after the message the seven-digit
// layout is used, so the test data is written in it.
TEST_F(TrackerLogReaderTest, NewerVersionWarnsAndReadsOnInTheLatestLayout)
{
    Header h;
    h.version = "2.5";
    messages.expect(MessageAnswer::Ok);
    ASSERT_TRUE(read(write(trackText(h, lines({{0x100, 0x200}, {0x100, 0x300}}, true)))));
    EXPECT_EQ(messages.shown.at(0).title, "Version de Archivo Incompatible");
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<GphTrack>(group()->gphList().at(0))->points()[0].lat,
                     -(34.5 + 0x200 / 1e6));
}

// A read that fails must leave both the file list and the statistics alone, so the reader can't
// reset or widen the ranges until it knows that there are points. The values set first are
// compared again after the last failure.
TEST_F(TrackerLogReaderTest, FailuresLeaveTheWindowAsItWas)
{
    host.statistics.totalDoseMin = 7;
    host.statistics.totalDoseMax = 8;
    host.statistics.sprayFound = true;

    // No points at all: said, and nothing changes.
    const std::string empty = write(trackText({}, {"", "short"}));
    // Neither the blank line nor "short" makes a point, so the header is accepted and the file is
    // still reported as having none.
    messages.expect(MessageAnswer::Ok, "Archivo sin puntos: " + empty);
    EXPECT_FALSE(read(empty));
    EXPECT_EQ(messages.shown.at(0).icon, MessageIcon::Exclamation);

    // A version too large for any number is no tracker header.
    Header huge;
    huge.version = "&HFFFFFFFFFFFFFFFFFFFF";
    messages.expect(MessageAnswer::Ok, "El archivo no es compatible");
    EXPECT_FALSE(read(write(trackText(huge, lines({{0x100, 0x200}, {0x100, 0x300}})))));
    EXPECT_EQ(messages.shown.at(1).title, "Formato de Archivo incorrecto");

    // A header cut short, a missing file, a path of another kind: silent.
    EXPECT_FALSE(read(write("TRACKER LOG FILE V1.5\r\n0\r\n1\r\n")));
    EXPECT_FALSE(read((folder / "Log99.skv").string()));
    EXPECT_FALSE(read((folder / "Log12.rpt").string()));
    EXPECT_FALSE(read(write("")));

    EXPECT_TRUE(host.files.empty());
    EXPECT_EQ(host.statistics.totalDoseMin, 7);
    EXPECT_EQ(host.statistics.totalDoseMax, 8);
    EXPECT_TRUE(host.statistics.sprayFound);
}

// The reader looks at the host's file list to choose between starting the ranges again and
// widening them. In the first read flows of 30 to 90 replace the old 1 to 1000, and dividing by 6
// ha a minute gives 5 to 15 l/ha.
TEST_F(TrackerLogReaderTest, DoseStatisticsStartAfreshOnAnEmptyListAndWidenOtherwise)
{
    // 180 km/h over 20 m cover 6 ha a minute: 30 l/min are 5 l/ha.
    const std::vector<Point> sprayed = {northOf(0, 60), northOf(10, 30), northOf(20, 90)};
    host.statistics.totalDoseMin = 1;
    host.statistics.totalDoseMax = 1000;
    host.statistics.litrosHMin = -3;
    host.statistics.litrosHMax = 2;
    ASSERT_TRUE(read(write(trackText({}, lines(sprayed)))));
    EXPECT_EQ(host.statistics.totalDoseMin, 30);
    EXPECT_EQ(host.statistics.totalDoseMax, 90);
    EXPECT_FLOAT_EQ(host.statistics.litrosHMin, 5);
    EXPECT_FLOAT_EQ(host.statistics.litrosHMax, 15);
    EXPECT_TRUE(host.statistics.sprayFound);

    // With a file open the ranges only widen.
    host.statistics.totalDoseMin = 40;
    host.statistics.totalDoseMax = 50;
    host.statistics.litrosHMin = 6;
    host.statistics.litrosHMax = 100;
    // Flows 0 and 45 lower the minimum from 40 to 0 and leave the maximum at 50. The rates are 0
    // and 45 / 6 = 7.5, so 100 stays as the upper end.
    ASSERT_TRUE(read(write(trackText({}, lines({northOf(0, 0), northOf(10, 45)})))));
    EXPECT_EQ(host.statistics.totalDoseMin, 0);
    EXPECT_EQ(host.statistics.totalDoseMax, 50);
    EXPECT_FLOAT_EQ(host.statistics.litrosHMin, 0);
    EXPECT_FLOAT_EQ(host.statistics.litrosHMax, 100);
    EXPECT_TRUE(host.statistics.sprayFound);

    // A flight that never sprayed says so.
    host.files.clear();
    ASSERT_TRUE(read(write(trackText({}, lines({northOf(0, 0), northOf(10, 0)})))));
    EXPECT_FALSE(host.statistics.sprayFound);
}

// The id comes from the header, which is equal in the two files, while the priority grows with the
// number of lines, so the longer file ranks higher. The second write replaces the file on disk,
// but the host still holds the group from the first read.
TEST_F(TrackerLogReaderTest, TwoFilesOfOneFlightShareTheIdAndRankByLength)
{
    ASSERT_TRUE(read(write(trackText({}, lines({northOf(0), northOf(10)})))));
    ASSERT_TRUE(read(write(trackText({}, lines({northOf(0), northOf(10), northOf(20)})))));
    ASSERT_EQ(host.files.size(), 2u);
    EXPECT_EQ(group(0)->id(), group(1)->id());
    EXPECT_LT(group(0)->priority(), group(1)->priority());
}
