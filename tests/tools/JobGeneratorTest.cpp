/*
 * Checks the job generator from outside: jobs are built from one small set of parameters, written
 * in the binary and text layouts, and taken apart again by the helpers here. The decoded values
 * are compared with the points the generator reports, or with figures worked out by hand. This
 * works because points() and bytes() both start the job again, so record i of the bytes and
 * points()[i] describe the same place. Further tests cover the track's shape, the doses, the
 * clock, refused parameters and failed writes.
 */
#include "JobGenerator.h"

#include "ClassicNumbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace JobGen;

namespace {

// Puts four bytes together with the lowest first, so AA 55 00 00 reads as 0x55AA on a host of
// either byte order. at() throws when the bytes end too soon, which makes a short file fail the
// test instead of reading beyond the buffer.
std::int32_t longAt(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::int32_t>(std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 |
                                     std::uint32_t(b.at(at + 2)) << 16 | std::uint32_t(b.at(at + 3)) << 24);
}

// Takes the same four bytes as longAt() and reinterprets their bits, without converting the
// number, so the comparisons with float(...) can be exact.
float singleAt(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(longAt(b, at)));
}

// Two small fields, two metres apart in the file's own sense: five and four passes.
Parameters smallJob()
{
    Parameters p;
    p.originLatitude = -34.25;
    p.originLongitude = -59.75;
    p.headingDegrees = 20;
    // At a width of 12 m these make 60 / 12 = 5 and 48 / 12 = 4 passes, which the count of sharp
    // turns relies on. Both lengths exceed the 5.4 widths, or 64.8 m, that checkParameters()
    // demands.
    p.fields = {{60, 200}, {48, 160}};
    p.fieldGapMetres = 120;
    p.workingWidthMetres = 12;
    p.speedKmh = 10;
    p.alarmRate = 0.05;
    p.start = {2023, 10, 16, 9, 30, 0};
    p.seed = 42;
    return p;
}

// Splits at CR LF and leaves the mark out. A closing CR LF adds no empty line at the end. Text
// without one fails the expectation and leaves the loop, since find() would have no place to go on
// from.
std::vector<std::string> lines(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> out;
    std::string text(bytes.begin(), bytes.end());
    std::size_t from = 0;
    while (from < text.size()) {
        const auto end = text.find("\r\n", from);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos)
            break;
        out.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return out;
}

// Keeps empty columns in the middle of a line, but std::getline yields nothing after a final tab,
// so a line ending in a tab counts one column fewer.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    return out;
}

// Degrees, with the longitude first, while the records hold the latitude first; code that fills it
// from a record must swap the two.
struct Position {
    double lon, lat;
};

// The step and angle measures of the work-record readers, which decide where tracks are cut.
double stepMetres(Position a, Position b)
{
    // A degree of longitude shrinks with the cosine of the latitude: at 34.25 degrees south it is
    // about 92 km, against 111 km for a degree of latitude.
    const double dx = (b.lon - a.lon) * 111320 * std::cos(b.lat * M_PI / 180);
    const double dy = (b.lat - a.lat) * 111320;
    return std::sqrt(dx * dx + dy * dy);
}

// The change of direction at p1: 0 for straight on, 180 for straight back. The longitudes are
// scaled first, since unscaled degrees would distort the angle away from the equator.
double turnDegrees(Position p0, Position p1, Position p2)
{
    const double ux = (p1.lon - p0.lon) * std::cos(p0.lat * M_PI / 180), uy = p1.lat - p0.lat;
    const double vx = (p2.lon - p1.lon) * std::cos(p1.lat * M_PI / 180), vy = p2.lat - p1.lat;
    const double n = std::hypot(ux, uy) * std::hypot(vx, vy);
    // Two equal positions have no direction between them; they count as no turn and the division
    // by zero is avoided.
    if (n == 0)
        return 0;
    // Rounding can push the quotient just past 1 or -1, where acos gives NaN.
    return std::acos(std::clamp((ux * vx + uy * vy) / n, -1.0, 1.0)) * 180 / M_PI;
}

} // namespace

TEST(JobGenerator, RecordsHaveTheLayoutOfEachFormat)
{
    struct Case {
        Format format;
        int channels;
        std::size_t header, record;
    };
    // A record is 8 bytes of position, 8 per dose pair and 16 of tail: 32 with one pair, 56 with
    // four. Two channels already take the four-pair layout. The oldest layout has no tail, only 16
    // bytes.
    const Case cases[] = {{Format::RptHeader, 1, 32, 32},
                          {Format::RptHeader, 2, 32, 56},
                          {Format::RptHeader, 4, 32, 56},
                          {Format::RptOld8, 1, 0, 32},
                          {Format::RptOld4, 1, 0, 16}};
    for (const auto& c : cases) {
        Parameters p = smallJob();
        p.channels = c.channels;
        JobGenerator job(p);
        const auto points = job.points();
        const auto bytes = job.bytes(c.format);
        ASSERT_GT(points.size(), 100u);
        ASSERT_EQ(bytes.size(), c.header + c.record * points.size()) << int(c.format) << " " << c.channels;

        // The first and last records catch a wrong header size or a drifting record size; the one
        // between them is a sample from the middle of the work.
        for (std::size_t i : {std::size_t{0}, std::size_t{57}, points.size() - 1}) {
            const Point& pt = points[i];
            const std::size_t at = c.header + c.record * i;
            EXPECT_EQ(singleAt(bytes, at), float(pt.latitude));
            EXPECT_EQ(singleAt(bytes, at + 4), float(pt.longitude));
            if (c.format == Format::RptOld4) {
                EXPECT_EQ(longAt(bytes, at + 8), 0);
                EXPECT_EQ(longAt(bytes, at + 12), pt.applied[0]);
                continue;
            }
            const int pairs = c.record == 56 ? 4 : 1;
            for (int k = 0; k < pairs; ++k) {
                // The pairs of channels not in use are present in the record and must be zero.
                EXPECT_EQ(longAt(bytes, at + 8 + 8 * k), k < c.channels ? pt.applied[k] : 0) << k;
                EXPECT_EQ(longAt(bytes, at + 12 + 8 * k), k < c.channels ? pt.specified[k] : 0) << k;
            }
            // The tail begins at offset 16 after one pair and at 40 after four.
            const std::size_t tail = at + 8 + 8 * pairs;
            const bool dated = c.format == Format::RptHeader;
            EXPECT_EQ(longAt(bytes, tail), std::lround(dated ? pt.speedKmh * 10 : pt.speedKmh));
            EXPECT_EQ(static_cast<std::uint32_t>(longAt(bytes, tail + 4)), pt.alarms);
            // The 12 m working width in centimetres.
            EXPECT_EQ(longAt(bytes, tail + 8), 1200);
            EXPECT_EQ(static_cast<std::uint32_t>(longAt(bytes, tail + 12)),
                      dated ? packDosDateTime(pt.time) : packTimeOfDay(pt.time));
        }
    }
}

TEST(JobGenerator, HeaderCarriesSerialChannelsAndVersions)
{
    Parameters p = smallJob();
    p.channels = 3;
    p.serialHigh = 0x6A1C;
    p.serialLow = 0x000302F1;
    p.versions = 0x00010203;
    const auto bytes = JobGenerator(p).bytes(Format::RptHeader);
    EXPECT_EQ(longAt(bytes, 0), 0x55AA);
    EXPECT_EQ(longAt(bytes, 4), 0x6A1C);
    EXPECT_EQ(longAt(bytes, 8), 0x000302F1);
    EXPECT_EQ(longAt(bytes, 12), 3);
    EXPECT_EQ(longAt(bytes, 16), 0x00010203);
    for (std::size_t at = 20; at < 32; ++at)
        EXPECT_EQ(bytes[at], 0) << at;

    // the first record, taken apart by hand: the job starts at the field's corner on 16 October 2023, 09:30:00
    EXPECT_NEAR(singleAt(bytes, 32), -34.25, 0.001);
    // The first point lies half a width across and one headland in, 6 m and 20.4 m from the
    // corner, well within the 0.001 degree allowed, which is roughly 100 m.
    EXPECT_NEAR(singleAt(bytes, 36), -59.75, 0.001);
    // Three channels use the 56-byte record, whose tail starts at 40: speed at 40, alarms at 44,
    // width at 48 and time at 52.
    const auto time = static_cast<std::uint32_t>(longAt(bytes, 32 + 52));
    EXPECT_EQ(time >> 25, 2023u - 1980u);
    EXPECT_EQ(time >> 21 & 15, 10u);
    EXPECT_EQ(time >> 16 & 31, 16u);
    EXPECT_EQ(time >> 11 & 31, 9u);
    EXPECT_EQ(time >> 5 & 63, 30u);
    EXPECT_EQ(time & 31, 0u);
    const std::int32_t speedTenths = longAt(bytes, 32 + 40);
    EXPECT_GE(speedTenths, 90);
    EXPECT_LE(speedTenths, 115);
}

TEST(JobGenerator, WithoutVersionsTheHeaderLayoutKeepsKmhAndTimeOfDay)
{
    Parameters p = smallJob();
    p.versions = 0;
    p.start = {2023, 10, 16, 14, 5, 7};
    JobGenerator job(p);
    const auto bytes = job.bytes(Format::RptHeader);
    const auto first = job.points().front();
    EXPECT_EQ(longAt(bytes, 16), 0);
    // With one channel the tail starts at 16, so the speed is at 16 and the time at 28. The speed
    // is in whole km/h here, not in tenths.
    EXPECT_EQ(longAt(bytes, 32 + 16), std::lround(first.speedKmh));
    EXPECT_EQ(longAt(bytes, 32 + 28), 14 | 5 << 8 | 7 << 16);
}

TEST(JobGenerator, OldLayoutsPassTheReadersProbe)
{
    // the probe reads the Long at offset 16: 0 to 999 is the 8-column speed; in a
    // 4-column file it is the second latitude, negative in the southern hemisphere
    JobGenerator job(smallJob());
    const auto old8 = job.bytes(Format::RptOld8);
    const auto old4 = job.bytes(Format::RptOld4);
    // Without a header the first Long holds the bits of the first latitude, which must not be
    // mistaken for the header's mark.
    EXPECT_NE(longAt(old8, 0), 0x55AA);
    EXPECT_GE(longAt(old8, 16), 0);
    EXPECT_LT(longAt(old8, 16), 1000);
    // A negative single has its top bit set, so the same bits read as a Long are negative too.
    EXPECT_LT(longAt(old4, 16), 0);
    EXPECT_EQ(singleAt(old4, 16), float(job.points()[1].latitude));
}

TEST(JobGenerator, TextLogsHaveTabSeparatedColumns)
{
    Parameters p = smallJob();
    // Seven sections give (1 << 7) - 1 = 127 while working and 0 in the turns, the two values
    // expected below.
    p.sections = 7;
    JobGenerator job(p);
    const auto points = job.points();
    struct Case {
        Format format;
        std::size_t columns;
    };
    for (const auto& c : {Case{Format::TextLog8, 8}, Case{Format::TextLog4, 4}}) {
        const auto text = lines(job.bytes(c.format));
        ASSERT_EQ(text.size(), points.size() + 1) << "a line of names, then one line per point";
        EXPECT_EQ(fields(text[0]).size(), c.columns);
        const ScopedClassicNumbers classic; // the log's numbers read with "."
        for (std::size_t i = 1; i < text.size(); ++i) {
            const auto f = fields(text[i]);
            ASSERT_EQ(f.size(), c.columns) << text[i];
            const Point& pt = points[i - 1];
            // Seven decimals leave a rounding error of at most 0.00000005; the speed's single
            // decimal leaves at most 0.05, hence the 0.051 further down.
            EXPECT_NEAR(std::stod(f[0]), pt.latitude, 1e-7);
            EXPECT_NEAR(std::stod(f[1]), pt.longitude, 1e-7);
            EXPECT_EQ(f[2], std::to_string(pt.applied[0]));
            EXPECT_EQ(text[i].find(','), std::string::npos) << "the decimal mark is always a point";
            if (c.columns == 8) {
                EXPECT_EQ(f[3], std::to_string(pt.specified[0]));
                EXPECT_NEAR(std::stod(f[4]), pt.speedKmh, 0.051);
                EXPECT_EQ(f[5], pt.working ? "127" : "0");
                EXPECT_EQ(f[6], "1200");
                EXPECT_EQ(f[7].size(), 8u);
            } else {
                EXPECT_NEAR(std::stod(f[3]), pt.speedKmh, 0.051);
            }
        }
        if (c.columns == 8) {
            EXPECT_EQ(fields(text[1])[7], "09:30:00");
        }
    }
}

TEST(JobGenerator, SameSeedSameBytesEverywhere)
{
    JobGenerator a(smallJob());
    JobGenerator b(smallJob());
    const auto bytes = a.bytes(Format::RptHeader);
    EXPECT_EQ(bytes, b.bytes(Format::RptHeader));
    EXPECT_EQ(bytes, a.bytes(Format::RptHeader)) << "writing starts the job again";

    Parameters other = smallJob();
    other.seed = 43;
    // A different seed must reach the output, or the equalities above would also hold for a
    // generator that ignored it.
    EXPECT_NE(bytes, JobGenerator(other).bytes(Format::RptHeader));

    const auto path = std::filesystem::path(testing::TempDir()) / "job.rpt";
    std::string error;
    ASSERT_TRUE(a.writeFile(path.string(), Format::RptHeader, error)) << error;
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, bytes);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST(JobGenerator, PassesTurnSharplyAndFieldsAreAJumpApart)
{
    const Parameters p = smallJob();
    JobGenerator job(p);
    const auto bytes = job.bytes(Format::RptHeader);
    std::vector<Position> positions;
    for (std::size_t at = 32; at + 32 <= bytes.size(); at += 32)
        positions.push_back({singleAt(bytes, at + 4), singleAt(bytes, at)});

    int jumps = 0, cuts = 0;
    double longest = 0;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const double step = stepMetres(positions[i - 1], positions[i]);
        longest = std::max(longest, step);
        // Both limits must be passed: with 12 m of width three widths are only 36 m, so the 50 m
        // decide here.
        if (step > 50 && step > 3 * p.workingWidthMetres) {
            ++jumps;
            EXPECT_GT(step, 120) << "the jump crosses the gap between the fields";
        } else if (i >= 2 && turnDegrees(positions[i - 2], positions[i - 1], positions[i]) > 90) {
            ++cuts;
        }
    }
    EXPECT_EQ(jumps, 1);
    // The apex lies 6 m across and 14.4 m beyond the run-in, so the track turns there by about 135
    // degrees. The corners where the run-in and the way back join it turn by only about 23 degrees
    // and stay uncounted.
    EXPECT_EQ(cuts, (5 - 1) + (4 - 1)) << "one sharp corner in each headland turn, no other";
    EXPECT_LT(longest, 10000) << "no point so far that a reader drops it";

    const auto points = job.points();
    for (const auto& pt : points) {
        if (!pt.working) {
            EXPECT_EQ(pt.applied[0], 0) << "nothing is applied in the turns";
        }
    }
    EXPECT_EQ(points.back().field, 1);
}

TEST(JobGenerator, DosesSpeedsAndAlarmsLookLikeRealWork)
{
    Parameters p = smallJob();
    p.fields = {{400, 600}};
    p.workingWidthMetres = 20;
    p.console = Console::Sprayer;
    p.channels = 2;
    JobGenerator job(p);
    std::set<std::int32_t> targets;
    std::uint32_t allAlarms = 0;
    int alarmPoints = 0;
    for (const auto& pt : job.points()) {
        // Points in the turns count too, because the target is recorded there although nothing is
        // applied.
        targets.insert(pt.specified[0]);
        EXPECT_LT(pt.specified[0], 5000);
        EXPECT_GT(pt.specified[1], 0);
        // With two channels in use the third pair stays at zero.
        EXPECT_EQ(pt.specified[2], 0);
        if (pt.working) {
            EXPECT_GE(pt.speedKmh, 6) << "working speed";
            EXPECT_LE(pt.speedKmh, 15);
            EXPECT_GT(pt.applied[0], 0);
        }
        allAlarms |= pt.alarms;
        alarmPoints += pt.alarms != 0;
    }
    EXPECT_GE(targets.size(), 5u) << "the target dose changes from zone to zone";
    EXPECT_GT(alarmPoints, 0);
    // The mask holds bits 0, 1, 8, 9 and 10, the same bits SprayerAlarmBits lists; a bit added to
    // that table has to be added here.
    EXPECT_EQ(allAlarms & ~std::uint32_t{1 | 2 | 1 << 8 | 1 << 9 | 1 << 10}, 0u)
        << "only alarms a spraying console knows";
}

TEST(JobGenerator, PointCountIsExactAndCyclesThroughTheFields)
{
    Parameters p = smallJob();
    p.channels = 4;
    p.pointCount = 1000;
    JobGenerator job(p);
    EXPECT_EQ(job.bytes(Format::RptHeader).size(), 32u + 56u * 1000u);
    // The field number goes on counting past the end of the list while the shapes repeat, so field
    // 2 has the shape of field 0 again.
    EXPECT_GT(job.points().back().field, 2) << "more points than two small fields hold";
}

TEST(JobGenerator, DatesArePackedTheDosWay)
{
    struct Case {
        DateTime t;
        std::uint32_t packed;
    };
    // Worked through for 2011: the date is 31 << 9 | 12 << 5 | 31 = 0x3F9F and the time 23 << 11 |
    // 59 << 5 | 29 = 0xBF7D.
    const Case cases[] = {
        {{2011, 12, 31, 23, 59, 58}, 0x3F9FBF7Du},
        {{1980, 1, 1, 0, 0, 0}, 0x00210000u},
        {{2023, 10, 16, 9, 30, 1}, 0x57504BC0u}, // two-second steps: the odd second is lost
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packDosDateTime(c.t), c.packed) << c.t.year;
    }
    EXPECT_EQ(packTimeOfDay({2011, 12, 31, 23, 59, 58}), 0x003A3B17u);

    struct DayCase {
        DateTime from;
        int days;
        DateTime to;
    };
    // These cross the end of a year, enter 29 February in a leap year, skip it in a common one,
    // and step backwards onto it.
    const DayCase days[] = {
        {{2023, 12, 31, 8, 0, 0}, 1, {2024, 1, 1, 8, 0, 0}},
        {{2024, 2, 28, 8, 0, 0}, 1, {2024, 2, 29, 8, 0, 0}},
        {{2023, 2, 28, 8, 0, 0}, 1, {2023, 3, 1, 8, 0, 0}},
        {{2024, 3, 1, 8, 0, 0}, -1, {2024, 2, 29, 8, 0, 0}},
    };
    for (const auto& d : days)
        EXPECT_EQ(addDays(d.from, d.days), d.to) << d.from.year << "-" << d.from.month << "-" << d.from.day;
}

TEST(JobGenerator, TheClockRunsOverMidnightAndLateFieldsWaitForMorning)
{
    Parameters p = smallJob();
    p.start = {2023, 12, 31, 23, 58, 0};
    p.dayEndHour = 23;
    p.dayStartHour = 7;
    const auto points = JobGenerator(p).points();
    EXPECT_EQ(points.front().time, (DateTime{2023, 12, 31, 23, 58, 0}));
    std::size_t i = 0;
    // Stops at the first point of the second field. Five passes take several minutes, so a start
    // at 23:58 is sure to cross midnight.
    while (points[i].field == 0) {
        EXPECT_EQ(points[i].time.second, static_cast<int>((i + 0) % 60)) << "one point a second";
        ++i;
    }
    EXPECT_EQ(points[i - 1].time.year, 2024) << "the first field runs past midnight";
    // it ends at night, outside the working day: the next field waits for the morning
    EXPECT_EQ(points[i].time.day, points[i - 1].time.day);
    // The wait ends less than 45 minutes after dayStartHour, so the hour is fixed although the
    // minute is random.
    EXPECT_EQ(points[i].time.hour, 7);

    p.start = {2023, 10, 16, 23, 10, 0}; // the first field ends after 23:00 but before midnight
    const auto late = JobGenerator(p).points();
    std::size_t j = 0;
    while (late[j].field == 0)
        ++j;
    EXPECT_EQ(late[j - 1].time.day, 16);
    EXPECT_EQ(late[j].time.day, 17);
    EXPECT_EQ(late[j].time.hour, 7);
}

TEST(JobGenerator, RefusesParametersThatMakeNoJob)
{
    // Changes one thing in parameters that are otherwise accepted, so a throw can only come from
    // that change.
    auto with = [](auto change) {
        Parameters p = smallJob();
        change(p);
        return p;
    };
    EXPECT_THROW(JobGenerator(with([](Parameters& p) { p.channels = 0; })), std::invalid_argument);
    EXPECT_THROW(JobGenerator(with([](Parameters& p) { p.channels = 5; })), std::invalid_argument);
    // 50 m is shorter than the 64.8 m needed at 12 m of width. The gap of 30 m on the next line is
    // under the 51 m minimum.
    EXPECT_THROW(JobGenerator(with([](Parameters& p) { p.fields = {{60, 50}}; })), std::invalid_argument);
    EXPECT_THROW(JobGenerator(with([](Parameters& p) { p.fieldGapMetres = 30; })), std::invalid_argument);
    EXPECT_THROW(JobGenerator(with([](Parameters& p) { p.start.month = 13; })), std::invalid_argument);
}

TEST(JobGenerator, AFailedWriteReportsAndLeavesNoFile)
{
    const auto folder = std::filesystem::path(testing::TempDir()) / "no-such-folder";
    const auto path = (folder / "job.rpt").string();
    std::string error;
    // The temporary file cannot be opened in a folder that does not exist, and the generator must
    // not create that folder.
    EXPECT_FALSE(JobGenerator(smallJob()).writeFile(path, Format::RptHeader, error));
    EXPECT_NE(error.find("job.rpt"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder));
}
