/*
 * Checks how a tab-separated field log becomes a group of tracks with summary rows, and what the
 * read does to the host's dose ranges. Most tests build the text from Line8 values; the fixture's
 * read() writes it to log.txt in a temporary folder, runs TextLogReader::readTxtLog on it and
 * returns the group the host received, or null. tracks(), rows() and firstTrackRecord() then take
 * that group apart. The fixture's host keeps its files and ranges from one read to the next within
 * a test, so cases that must start empty bring a FakeReaderHost of their own.
 */
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/tracks/GphTrack.h"
#include "model/readers/TextLogReader.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include "ClassicNumbers.h"
#include "FakeReaderHost.h"
#include "FakeSystemServices.h"
#include "TestEnvironment.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double MetresPerDegree = 111320;
constexpr double BaseLat = -1.0;
constexpr double BaseLon = -1.5;
// The sixth column is headed Alarmas, yet its value lands in secciones: SummaryOfAnEightColumnLog
// expects 7 there and 0 in Alarmas.
const char* const Title = "Lat\tLon\tD_Real1\tD_Espec1\tVelocidad\tAlarmas\tAnchoLabor\tHora\r\n";
// The second line of a log. With eight fields the reader takes the 8-column layout without asking;
// with five it asks.
const char* const Layout8 = "1\t2\t3\t4\t5\t6\t7\t8\r\n";

// One data line of the 8-column layout, `north` metres north of the base point.
struct Line8 {
    double north = 0;
    double east = 0;
    int applied = 100;
    int specified = 110;
    // Speed, sections and time are strings so that a test can set the exact form written, such as
    // 9 against 9.5, or a time of two parts.
    std::string speed = "8";
    std::string sections = "7";
    int widthCm = 1200;
    std::string time = "10:00:00";

    std::string text() const
    {
        const double lat = BaseLat + north / MetresPerDegree;
        // A degree of longitude shrinks with the cosine of the latitude, so the divisor shrinks
        // too and east stays in true metres. The angles in the sharp turn test depend on it.
        const double lon = BaseLon + east / (MetresPerDegree * std::cos(lat * 3.14159265358979 / 180));
        // A line has to stay under 256 characters: snprintf cuts a longer one at its end, and the
        // line break would go first.
        char buffer[256];
        // Alive until the return and so in force during snprintf, whose %.10f takes its decimal
        // sign from the C locale. Ten decimals hold a position to about 0.01 mm, fine enough for
        // the jump cases of 53.99 and 54.01 m.
        const ScopedClassicNumbers classic;
        std::snprintf(buffer, sizeof buffer, "%.10f\t%.10f\t%d\t%d\t%s\t%s\t%d\t%s\r\n", lat, lon, applied, specified,
                      speed.c_str(), sections.c_str(), widthCm, time.c_str());
        return buffer;
    }
};

std::string log8(const std::vector<Line8>& lines)
{
    std::string text = std::string(Title) + Layout8;
    for (const Line8& l : lines)
        text += l.text();
    return text;
}

// Lines north along a meridian, `step` metres and a minute apart.
std::vector<Line8> meridian(int n, double step = 10)
{
    std::vector<Line8> lines;
    for (int i = 0; i < n; ++i) {
        Line8 l;
        l.north = i * step;
        // Pads the minute to two digits, so i = 4 gives 10:04:00. With n above 60 the minutes
        // would leave their range.
        l.time = "10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00";
        lines.push_back(l);
    }
    return lines;
}

// The data lines without title and layout, for a test that puts a line of its own ahead of them.
std::string dataLines(const std::vector<Line8>& lines)
{
    std::string text;
    for (const Line8& l : lines)
        text += l.text();
    return text;
}

struct Row {
    std::string name, value, unit;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this operator through the namespace of Row and uses it to print the rows when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << '[' << r.name << "|" << r.value << "|" << r.unit << ']';
}

// Keeps the order of the summary, on which tests rely by index: 1 is the area, 2 the average dose.
std::vector<Row> rows(const FilePtr& f)
{
    std::vector<Row> out;
    auto props = f->resumen();
    for (int i = 0; i < props->count(); ++i)
        out.push_back({props->property(i), props->value_(i), props->unit_(i)});
    return out;
}

// An entry that is no GphTrack becomes a null pointer but keeps its place, so the indexes match
// those of gphList().
std::vector<GphTrackPtr> tracks(const FilePtr& f)
{
    std::vector<GphTrackPtr> out;
    for (const GphPtr& g : f->gphList())
        out.push_back(std::dynamic_pointer_cast<GphTrack>(g));
    return out;
}

// Record i of the group's first track; nullptr, with a failure, where the log
// was read into other tracks than expected.
std::shared_ptr<const TrackDataRPT> firstTrackRecord(const FilePtr& f, std::size_t i)
{
    const std::vector<GphTrackPtr> all = tracks(f);
    // An empty group, a null first track and too few records are caught before the indexing below.
    // The cast at the end can still give null without a failure, so callers check the result as
    // well.
    if (all.empty() || !all[0] || all[0]->records().size() <= i) {
        ADD_FAILURE() << "the first track has no record " << i;
        return nullptr;
    }
    return std::dynamic_pointer_cast<const TrackDataRPT>(all[0]->records()[i]);
}

class TextLogReaderTest : public ::testing::Test {
protected:
    void SetUp() override { folder = TestEnvironment::makeTempFolder("log"); }

    // The group read, or nullptr when ok stayed false.
    FilePtr read(const std::string& text, FakeReaderHost& h)
    {
        const fs::path p = folder / "log.txt";
        TestEnvironment::writeFile(p, text);
        bool ok = false;
        // Counted beforehand because the host may already hold files: a read that succeeds must
        // add exactly one, and a read that fails none.
        const std::size_t before = h.files.size();
        TextLogReader::readTxtLog(h, p.string(), ok);
        EXPECT_EQ(h.files.size(), before + (ok ? 1 : 0));
        return ok ? h.files.back() : nullptr;
    }
    FilePtr read(const std::string& text) { return read(text, host); }

    // Declared ahead of the host, so it is set up before the host and torn down after it.
    ScopedFakeSystemServices services;
    fs::path folder;
    FakeReaderHost host;
};

TEST_F(TextLogReaderTest, SummaryOfAnEightColumnLog)
{
    FilePtr f = read(log8(meridian(3)));
    ASSERT_TRUE(f);
    EXPECT_TRUE(host.prompts.empty());
    // The area is two steps of 10 m by 12 m, 240 square metres or 0.024 ha. The speed is averaged
    // like the dose, three readings of 8 over two steps, 24 / 2 = 12. It does not come from the
    // distance covered, which would give 0.6 km/h.
    const std::vector<Row> expected = {
        {"Nombre Archivo:", "log.txt", ""},
        {"Hectáreas fumig:", "0.024", ""},
        {"Dosis Promedio:", "150", "lt/hect"}, // three doses over two steps
        {"Vel Promedio:", "12", "km/h"},
        {"Hora inicio:", "10:00:00", ""},
        {"Duración:", "2", "min"},
    };
    EXPECT_EQ(rows(f), expected);
    auto group = std::dynamic_pointer_cast<FileGphGroup>(f);
    EXPECT_EQ(group->iconName, "");
    EXPECT_EQ(group->FileName, "log.txt");
    EXPECT_TRUE(host.addedWith[0].updateMargins);
    EXPECT_FALSE(host.addedWith[0].first);

    const auto recs = tracks(f)[0]->records();
    // Record 1 is the second data line. The applied dose of 100 comes back from getCaudal() and
    // the specified 110 from getDosis(), while the width of 1200 cm is held as 12 m.
    auto r = std::dynamic_pointer_cast<const TrackDataRPT>(recs[1]);
    EXPECT_EQ(r->getCaudal(), std::vector<std::int32_t>{100});
    EXPECT_EQ(r->getDosis(), std::vector<std::int32_t>{110});
    EXPECT_FLOAT_EQ(r->trocha(), 12);
    EXPECT_EQ(r->secciones, 7);
    EXPECT_EQ(r->hora(), "10:01:00");
    EXPECT_EQ(r->consola, 0);
    EXPECT_EQ(r->Alarmas, 0);
    EXPECT_FALSE(r->tiene_fecha);
}

TEST_F(TextLogReaderTest, TheSecondLineDecidesTheLayout)
{
    const std::string data = Line8{}.text() + Line8{.north = 10}.text() + Line8{.north = 20}.text();
    struct Case {
        const char* layout;
        const char* answer; // nullptr: no question
        bool read;
    };
    // With eight fields nothing is asked. With five the answer decides: 8 goes on, an empty answer
    // gives up, and 6, being neither 4 nor 8, ends the read without a group.
    const Case cases[] = {
        {"1\t2\t3\t4\t5\t6\t7\t8\r\n", nullptr, true},
        {"1\t2\t3\t4\t5\r\n", "8", true},
        {"1\t2\t3\t4\t5\r\n", "", false},
        {"1\t2\t3\t4\t5\r\n", "6", false},
    };
    for (const Case& c : cases) {
        FakeReaderHost fresh;
        if (c.answer)
            fresh.answer(c.answer);
        EXPECT_EQ(read(std::string(Title) + c.layout + data, fresh) != nullptr, c.read) << c.layout;
        // An assertion rather than an expectation, since prompts[0] is used below.
        ASSERT_EQ(fresh.prompts.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(fresh.prompts[0].prompt, "Formato de 4 o 8 columnas?");
            EXPECT_EQ(fresh.prompts[0].title, "Fieldora");
            EXPECT_EQ(fresh.prompts[0].defaultText, "8");
            EXPECT_TRUE(fresh.prompts[0].numeric);
        }
    }
}

TEST_F(TextLogReaderTest, FourColumnLogsAskTheWidth)
{
    // The lines lie 0.0001 degrees apart, about 11 m. That is far below three widths of 200 m, so
    // all of them fall in the first track and record 2 exists.
    const std::string data = std::string(Title) + "1\t2\t3\t4\r\n" + "-1.0\t-1.5\t80\t9.5\r\n" +
                             "-1.0001\t-1.5\t90\t9.5\r\n" + "-1.0002\t-1.5\t100\t9.5\r\n";
    host.answer("350");
    FilePtr f = read(data);
    ASSERT_TRUE(f);
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0].prompt, "Ingrese la nueva trocha (mts)");
    EXPECT_EQ(host.prompts[0].defaultText, "16");
    // The answer of 350 is brought down to 200, in the input result as well as in the width of the
    // record.
    EXPECT_EQ(host.inputResults, std::vector<std::string>{"200"});
    auto r = firstTrackRecord(f, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->trocha(), 200);
    EXPECT_FLOAT_EQ(r->velocidad, 9.5f);
    // The 4-column layout has no field for the specified dose or the time, so both come out as
    // zero.
    EXPECT_EQ(r->getDosis(), std::vector<std::int32_t>{0});
    EXPECT_EQ(r->hora(), "00:00:00");

    FakeReaderHost cancelling;
    // An empty answer to the width question ends the read without a group.
    cancelling.answer("");
    EXPECT_FALSE(read(data, cancelling));
}

TEST_F(TextLogReaderTest, TheFirstFieldIsTheLatitude)
{
    FilePtr f = read(std::string(Title) + Layout8 + "-34.5\t-58.4\t1\t1\t1\t1\t1000\t1:2:3\r\n" +
                     "-34.5001\t-58.4\t1\t1\t1\t1\t1000\t1:2:4\r\n");
    ASSERT_TRUE(f);
    ASSERT_NE(firstTrackRecord(f, 0), nullptr);
    const GeoPoint p = tracks(f)[0]->points()[0];
    EXPECT_DOUBLE_EQ(p.lon, -58.4);
    EXPECT_DOUBLE_EQ(p.lat, -34.5);
}

TEST_F(TextLogReaderTest, CoordinatesWithADecimalCommaReadWhateverTheRegion)
{
    // The same text is read under both regional separators, and the positions must not depend on
    // which one is set.
    for (const char* separator : {".", ","}) {
        services.fake.separator = separator;
        FakeReaderHost fresh;
        FilePtr f = read(std::string(Title) + Layout8 + "-34,5\t-58,4\t1\t1\t1\t1\t1000\t1:2:3\r\n" +
                             "-34,5001\t-58,4\t1\t1\t1\t1\t1000\t1:2:4\r\n" + "-34\t-58\t1\t1\t1\t1\t1000\t1:2:5\r\n",
                         fresh);
        ASSERT_TRUE(f) << separator;
        // The last line lies more than 55 km from the one before, far beyond three widths of 10 m.
        // It therefore opens a track of its own and is looked up through back().
        const auto points = tracks(f).back()->points();
        EXPECT_DOUBLE_EQ(tracks(f)[0]->points()[0].lon, -58.4) << separator;
        EXPECT_DOUBLE_EQ(tracks(f)[0]->points()[0].lat, -34.5) << separator;
        EXPECT_DOUBLE_EQ(points.back().lat, -34) << separator;
    }
}

TEST_F(TextLogReaderTest, BlankLinesAndLinesWithoutPositionAreSkipped)
{
    std::vector<Line8> lines = meridian(3);
    // Among the three good lines stand one of blanks, an empty one, one at position 0, 0 and one
    // of tabs alone. None of them may become a point or count in the averages.
    std::string text = std::string(Title) + Layout8 + lines[0].text() + "   \r\n" + lines[1].text() + "\r\n" +
                       "0\t0\t100\t100\t8\t7\t1200\t10:05:00\r\n" + "\t\t\t\t\t\t\t\r\n" + lines[2].text();
    FilePtr f = read(text);
    ASSERT_TRUE(f);
    EXPECT_EQ(tracks(f).size(), 1u);
    EXPECT_EQ(tracks(f)[0]->points().size(), 3u);
    EXPECT_EQ(rows(f)[2].value, "150"); // still three doses over two steps
}

TEST_F(TextLogReaderTest, JumpsNeedOnlyThreeWidths)
{
    struct Case {
        int widthCm;
        double step;
        std::size_t tracks;
    };
    // Three widths of 18 m are 54 m, so a step of 53.99 stays in one track and 54.01 splits it; at
    // 10 m wide the limit lies between 29 and 31.
    const Case cases[] = {{1800, 53.99, 1}, {1800, 54.01, 2}, {1000, 29, 1}, {1000, 31, 2}, {1200, 50000, 2}};
    for (const Case& c : cases) {
        FakeReaderHost fresh;
        std::vector<Line8> lines = meridian(4);
        // The second line is at 10 m, so the gap to the third is exactly step, and the fourth
        // follows 10 m further on.
        lines[2].north = 10 + c.step;
        lines[3].north = 20 + c.step;
        for (Line8& l : lines)
            l.widthCm = c.widthCm;
        FilePtr f = read(log8(lines), fresh);
        ASSERT_TRUE(f);
        EXPECT_EQ(tracks(f).size(), c.tracks) << c.widthCm << " " << c.step;
        // A far point is not dropped.
        std::size_t points = 0;
        // A total of four also shows that a jump repeats no point, unlike a sharp turn, where the
        // new track begins with the last point of the old one.
        for (const auto& t : tracks(f))
            points += t->points().size();
        EXPECT_EQ(points, 4u);
    }
}

TEST_F(TextLogReaderTest, SharpTurnsStartATrackAtTheTurn)
{
    struct Case {
        double southBack;
        std::size_t tracks;
    };
    const double tan1 = std::tan(1 * 3.14159265358979 / 180);
    // The path runs north and then east for 20 m. With no drop to the south the turn is 90 degrees
    // and the track goes on; a drop of 20 * tan(1 degree), about 0.35 m, makes it 91 and splits
    // the track. The 20 m leg stays below three widths of 12 m, so the jump rule plays no part.
    for (const Case c : {Case{0, 1}, Case{20 * tan1, 2}}) {
        FakeReaderHost fresh;
        std::vector<Line8> lines = meridian(5);
        lines[2].north = 20;
        lines[3].north = 20 - c.southBack;
        lines[3].east = 20;
        lines[4].north = 20 - c.southBack;
        lines[4].east = 30;
        FilePtr f = read(log8(lines), fresh);
        ASSERT_TRUE(f);
        const auto t = tracks(f);
        ASSERT_EQ(t.size(), c.tracks) << c.southBack;
        if (c.tracks == 2) {
            EXPECT_EQ(t[1]->points()[0], t[0]->points().back());
        }
    }
}

TEST_F(TextLogReaderTest, ASectionsFieldBeyondAByteStillReads)
{
    std::vector<Line8> lines = meridian(3);
    // 4096 does not fit in a byte: the line is kept and secciones becomes 0. An hour of 300, by
    // contrast, fails the whole log in BadLogsLeaveWhatIsOpenAsItWas.
    lines[1].sections = "4096";
    FilePtr f = read(log8(lines));
    ASSERT_TRUE(f);
    auto r = std::dynamic_pointer_cast<const TrackDataRPT>(tracks(f)[0]->records()[1]);
    EXPECT_EQ(r->secciones, 0);
}

TEST_F(TextLogReaderTest, DurationCrossesMidnight)
{
    std::vector<Line8> lines = meridian(3);
    lines[0].time = "23:50:00";
    lines[1].time = "23:59:00";
    lines[2].time = "00:20:00";
    FilePtr f = read(log8(lines));
    ASSERT_TRUE(f);
    // From 23:50 to 00:20 is 30 minutes, though the plain difference of the two times is negative.
    EXPECT_EQ(rows(f).back(), (Row{"Duración:", "30", "min"}));
}

TEST_F(TextLogReaderTest, TheDosesFillTheTotalAndTheFirstChannelWithoutLimit)
{
    // What files open before left behind.
    host.statistics.totalDoseMin = 1;
    host.statistics.totalDoseMax = 2;
    host.statistics.channelDoseMin = {1, 5, 5, 5};
    host.statistics.channelDoseMax = {2, 6, 6, 6};
    host.statistics.dateMin = 10;
    host.statistics.dateMax = 20;
    std::vector<Line8> lines = meridian(3);
    lines[0].applied = 300;
    lines[1].applied = 9000;
    lines[2].applied = 200;
    ASSERT_TRUE(read(log8(lines)));
    // The first line of an empty list starts the ranges afresh; the other
    // channels and the days have nothing of the log.
    EXPECT_FLOAT_EQ(host.statistics.totalDoseMin, 200);
    EXPECT_FLOAT_EQ(host.statistics.totalDoseMax, 9000);
    EXPECT_FLOAT_EQ(host.statistics.channelDoseMin[0], 200);
    EXPECT_FLOAT_EQ(host.statistics.channelDoseMax[0], 9000);
    for (std::size_t k = 1; k < 4; ++k) {
        // A minimum above its maximum is a range that holds nothing, which is what a log leaves in
        // the channels it has no dose for.
        EXPECT_GT(host.statistics.channelDoseMin[k], host.statistics.channelDoseMax[k]) << k;
        EXPECT_FLOAT_EQ(host.statistics.channelDoseMax[k], 0) << k;
    }
    EXPECT_GT(host.statistics.dateMin, host.statistics.dateMax);

    // Beside a job whose first channel applied 20 to 30 and second 7 to 8, a
    // log widens the total and the first channel each on its own.
    host.statistics.channelDoseMin[0] = 20;
    host.statistics.channelDoseMax[0] = 30;
    host.statistics.channelDoseMin[1] = 7;
    host.statistics.channelDoseMax[1] = 8;
    // The host now holds a file, so this read widens the ranges instead of starting them afresh.
    // The doses are 300, 50 and 200: the total goes from 200..9000 to 50..9000, and the first
    // channel from 20..30 to 20..300.
    lines[1].applied = 50;
    ASSERT_TRUE(read(log8(lines)));
    EXPECT_FLOAT_EQ(host.statistics.totalDoseMin, 50);
    EXPECT_FLOAT_EQ(host.statistics.totalDoseMax, 9000);
    EXPECT_FLOAT_EQ(host.statistics.channelDoseMin[0], 20);
    EXPECT_FLOAT_EQ(host.statistics.channelDoseMax[0], 300);
    EXPECT_FLOAT_EQ(host.statistics.channelDoseMin[1], 7);
    EXPECT_FLOAT_EQ(host.statistics.channelDoseMax[1], 8);
    EXPECT_TRUE(host.statistics.channelDoseSets[0]->getSet().empty());
    EXPECT_EQ(host.drawAllCaption, "");
}

// A log that fails leaves the list and the statistics as they were.
TEST_F(TextLogReaderTest, BadLogsLeaveWhatIsOpenAsItWas)
{
    ASSERT_TRUE(read(log8(meridian(3))));
    // Taken after a good read, so each bad log is measured against a list of one file and ranges
    // that are already filled.
    const float low = host.statistics.totalDoseMin, high = host.statistics.totalDoseMax;
    const float channelLow = host.statistics.channelDoseMin[0], channelHigh = host.statistics.channelDoseMax[0];
    std::vector<Line8> shortTime = meridian(3), fourParts = meridian(3);
    shortTime[2].time = "10:02";
    fourParts[2].time = "10:02:00:x";
    std::vector<Line8> hourTooBig = meridian(3);
    hourTooBig[1].time = "300:00:00";
    const std::string garbage(3000, '\xFF');
    struct Case {
        const char* what;
        std::string text;
    };
    // log8() ends each line with a line break, so the short time here is not taken for a cut last
    // line and fails the log. The unreadable coordinate stands before three good lines, and they
    // do not rescue the file.
    const Case cases[] = {
        {"empty", ""},
        {"one line", Title},
        {"no data", std::string(Title) + Layout8},
        {"one data line, no step", log8(meridian(1))},
        {"time without three parts", log8(shortTime)},
        {"an hour beyond a byte", log8(hourTooBig)},
        {"coordinate that is no number",
         std::string(Title) + Layout8 + "abc\tdef\t1\t1\t1\t1\t1\t1:1:1\r\n" + dataLines(meridian(3))},
        {"only garbage", std::string(Title) + Layout8 + garbage},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(read(c.text)) << c.what;
        EXPECT_EQ(host.files.size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(host.statistics.totalDoseMin, low) << c.what;
        EXPECT_FLOAT_EQ(host.statistics.totalDoseMax, high) << c.what;
        EXPECT_FLOAT_EQ(host.statistics.channelDoseMin[0], channelLow) << c.what;
        EXPECT_FLOAT_EQ(host.statistics.channelDoseMax[0], channelHigh) << c.what;
    }
    // The last line's time holds four parts: only the first three count.
    ASSERT_TRUE(read(log8(fourParts)));
    bool ok = false;
    TextLogReader::readTxtLog(host, (folder / "missing.txt").string(), ok);
    EXPECT_FALSE(ok);
}

// The console ends every line it writes: a last line without its line break
// that lacks a field, has its last field empty, does not read, or has a field
// in another form than the same field in the line before ("10:04:0" after
// "10:03:00", "9." after "9.5") was cut with the file. It is left out, the
// lines before it load, and the host hears of the cut once, with the number of
// lines read. A last line whose fields keep their form (a log saved by hand
// without the last break) is taken, also when a number's whole part grew.
TEST_F(TextLogReaderTest, ALastLineCutWithTheFileIsLeftOutAndSaid)
{
    const std::string whole8 = log8(meridian(5));
    const std::string last8 = meridian(5)[4].text(); // ends in "\t1200\t10:04:00\r\n"
    const std::string before8 = whole8.substr(0, whole8.size() - last8.size());
    // keep is the number of characters left of the last line: atTime + 5 leaves the time as 10:04,
    // size - 3 leaves 10:04:0, and size - 2 takes off only the line break.
    auto cutAt = [&](std::size_t keep) { return before8 + last8.substr(0, keep); };
    const std::size_t atTime = last8.rfind('\t') + 1;
    const std::size_t atLongitude = last8.find('\t') + 1;
    const std::string whole4 = std::string(Title) + "1\t2\t3\t4\r\n" + "-1.0\t-1.5\t80\t9.5\r\n" +
                               "-1.0001\t-1.5\t90\t9.5\r\n" + "-1.0002\t-1.5\t100\t9.5";
    // The last line's speed in another form: its whole part grown, or with
    // no decimals at all.
    auto lastSpeed = [](const char* speed) {
        std::vector<Line8> lines = meridian(5);
        for (Line8& l : lines)
            l.speed = "9.5";
        lines[4].speed = speed;
        const std::string text = log8(lines);
        // Takes off the two characters of the line break; with them in place the last line would
        // not be judged as cut.
        return text.substr(0, text.size() - 2);
    };
    struct Case {
        const char* what;
        std::string text;
        bool fourColumns;
        long loaded; // records in the group, -1 for none
        long told;   // lines the host hears were read, -1 for nothing said
    };
    // In the case without a step, 20 characters hold the latitude and part of the longitude. One
    // whole line remains, too few for a group, yet the host still hears of it. The 4-column cuts
    // drop the tab with 9.5, then 9.5, then only its last digit.
    const Case cases[] = {
        {"whole", whole8, false, 5, -1},
        {"without the last line break", cutAt(last8.size() - 2), false, 5, -1},
        {"blanks after the last line break", whole8 + "  ", false, 5, -1},
        {"cut inside the time", cutAt(atTime + 5), false, 4, 4},
        {"cut inside the seconds", cutAt(last8.size() - 3), false, 4, 4},
        {"a speed's whole part grown", lastSpeed("10.5"), false, 5, -1},
        {"a speed without its decimals", lastSpeed("9"), false, 4, 4},
        {"cut before the time", cutAt(atTime), false, 4, 4},
        {"cut inside the longitude", cutAt(atLongitude + 3), false, 4, 4},
        {"cut inside the latitude", cutAt(4), false, 4, 4},
        {"cut in the second data line: no step", log8(meridian(1)) + meridian(2)[1].text().substr(0, 20), false, -1, 1},
        {"4 columns without the last line break", whole4, true, 3, -1},
        {"4 columns cut after the dose", whole4.substr(0, whole4.size() - 4), true, 2, 2},
        {"4 columns cut before the speed", whole4.substr(0, whole4.size() - 3), true, 2, 2},
        {"4 columns cut inside the speed", whole4.substr(0, whole4.size() - 1), true, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReaderHost fresh;
        if (c.fourColumns)
            fresh.answer("12");
        FilePtr f = read(c.text, fresh);
        if (c.loaded < 0) {
            EXPECT_FALSE(f);
        } else {
            ASSERT_TRUE(f);
            std::size_t records = 0;
            // Summed over the tracks, so the count holds however the log was split; these lines
            // run straight north and repeat no point.
            for (const GphTrackPtr& t : tracks(f))
                records += t->records().size();
            EXPECT_EQ(long(records), c.loaded);
        }
        // Stays empty when told is -1, so the comparison shows that nothing was said, and
        // otherwise that it was said exactly once.
        std::vector<FakeReaderHost::EndsEarly> told;
        if (c.told >= 0)
            told.push_back({(folder / "log.txt").string(), c.told});
        EXPECT_EQ(fresh.endedEarly, told);
    }
}

// The sample log cut inside the seconds of a time loads the lines before the
// cut one, the last at the time written whole, and says so.
TEST_F(TextLogReaderTest, TheSampleLogCutInsideALastTimeLeavesThatLineOut)
{
    const fs::path sample = fs::path(FIELDORA_SOURCE_DIR) / "samples" / "log.txt";
    const std::string whole = TestEnvironment::readFile(sample);
    const std::size_t time = whole.find("06:47:2");
    ASSERT_NE(time, std::string::npos);
    // Keeps the seven characters of 06:47:2, so the seconds lose their second digit.
    const std::size_t cut = time + 7;
    long linesBefore = -2; // the title and the layout line
    // Counts the line breaks ahead of the cut. The cut line has none, so what remains after the
    // two opening lines is the number of whole data lines. The search also ends when no break is
    // left, as npos is not below cut.
    for (std::size_t at = whole.find('\n'); at < cut; at = whole.find('\n', at + 1))
        ++linesBefore;
    const FilePtr f = read(whole.substr(0, cut));
    ASSERT_TRUE(f);
    const std::vector<GphTrackPtr> all = tracks(f);
    ASSERT_FALSE(all.empty());
    ASSERT_FALSE(all.back()->records().empty());
    const auto last = std::dynamic_pointer_cast<const TrackDataRPT>(all.back()->records().back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->hora(), "06:47:19");
    EXPECT_EQ(host.endedEarly, (std::vector<FakeReaderHost::EndsEarly>{{(folder / "log.txt").string(), linesBefore}}));
}

TEST_F(TextLogReaderTest, RealSampleLog)
{
    const fs::path sample = fs::path(FIELDORA_SOURCE_DIR) / "samples" / "log.txt";
    ASSERT_TRUE(fs::exists(sample));
    bool ok = false;
    // Reads the sample where it lies instead of through read(), which would write a copy to the
    // temporary folder.
    TextLogReader::readTxtLog(host, sample.string(), ok);
    ASSERT_TRUE(ok);
    const auto summary = rows(host.files[0]);
    ASSERT_EQ(summary.size(), 6u);
    EXPECT_EQ(summary[0].value, "log.txt");
    // Lower bounds only: they show that area, dose and speed were filled with plausible numbers
    // without fixing the sample's exact values.
    EXPECT_GT(Vb::Val(summary[1].value), 1);
    EXPECT_GT(Vb::Val(summary[2].value), 10);
    EXPECT_GT(Vb::Val(summary[3].value), 3);
    EXPECT_GT(tracks(host.files[0]).size(), 2u);
}

} // namespace

TEST_F(TextLogReaderTest, EveryNumberFieldTakesADecimalComma)
{
    for (const char* separator : {".", ","}) {
        services.fake.separator = separator;
        FakeReaderHost fresh;
        // The first line is written with points and the second with commas, so both signs meet in
        // one file.
        FilePtr f = read(std::string(Title) + Layout8 + "-34.5\t-58.4\t100\t110\t8\t7\t1200\t10:00:00\r\n" +
                             "-34,5001\t-58,4\t100,6\t110,6\t12,5\t6,6\t1250,5\t10:01:00\r\n",
                         fresh);
        ASSERT_TRUE(f) << separator;
        auto r = firstTrackRecord(f, 1);
        ASSERT_NE(r, nullptr) << separator;
        // Whole-number fields round to the nearest: 100,6 gives 101, 110,6 gives 111 and 6,6 gives
        // 7. The speed keeps its decimals, and 1250,5 cm becomes 12.505 m.
        EXPECT_EQ(r->getCaudal(), std::vector<std::int32_t>{101}) << separator;
        EXPECT_EQ(r->getDosis(), std::vector<std::int32_t>{111}) << separator;
        EXPECT_FLOAT_EQ(r->velocidad, 12.5f) << separator;
        EXPECT_EQ(r->secciones, 7) << separator;
        EXPECT_FLOAT_EQ(r->trocha(), 12.505f) << separator;

        FakeReaderHost asked;
        asked.answer("16");
        f = read(std::string(Title) + "1\t2\t3\t4\r\n" + "-1.0\t-1.5\t80\t9,5\r\n" + "-1.0001\t-1.5\t90\t9,5\r\n",
                 asked);
        ASSERT_TRUE(f) << separator;
        r = firstTrackRecord(f, 1);
        ASSERT_NE(r, nullptr) << separator;
        EXPECT_FLOAT_EQ(r->velocidad, 9.5f) << separator;
    }
}

TEST_F(TextLogReaderTest, TheAreaOfAStepTakesTheWidthOfTheLineBefore)
{
    // The width doubles at the last line: its step is still swept 12 m wide.
    std::vector<Line8> lines = meridian(3);
    lines[2].widthCm = 2400;
    FilePtr f = read(log8(lines));
    ASSERT_TRUE(f);
    // Two steps of 10 m at 12 m wide are 240 square metres. Taking 24 m for the second step would
    // give 360, shown as 0.036.
    EXPECT_EQ(rows(f)[1], (Row{"Hectáreas fumig:", "0.024", ""}));
}
