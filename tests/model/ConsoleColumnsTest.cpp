// A track of console points in columns against the same points added one
// record object each: every record, cell, colour and figure must come out the
// same, also after the ways a track's records are written.

#include "model/tracks/ConsoleColumns.h"

#include "model/display/ColorScale.h"
#include "model/display/ExportState.h"
#include "model/files/FileFormats.h"
#include "model/tracks/GphTrack.h"
#include "model/display/OrvAlarmas.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

#include "FakeMapState.h"
#include "FakeSystemServices.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The extremes of a 32-bit integer, mixed into doses so that a column type narrower than the
// record's shows up as a difference.
constexpr std::int32_t Big = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Small = std::numeric_limits<std::int32_t>::min();
// NaN never equals itself, so the speeds and widths that can hold it are compared by their bits
// further down.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// What stays the same for a whole track. The columns are told it once, in startConsolePoints,
// while the record side repeats it in each object recordOf makes.
struct Shape {
    int channels;
    std::int32_t console;
    bool dated;
};

// One point with its position. The same Placed is fed to both tracks, so any difference between
// them comes from how it is stored.
struct Placed {
    double lon, lat;
    ConsolePoint p;
};

// The record a reader makes of p, one object per point.
TrackDataPtr recordOf(const ConsolePoint& p, const Shape& s)
{
    auto r = std::make_shared<TrackDataRPT>();
    const auto n = static_cast<std::size_t>(s.channels);
    // Only the first n of the array's entries are copied. With two channels, entries 2 and 3 still
    // hold generated values but must never surface in a record, row or cell.
    r->setCaudal(std::vector<std::int32_t>(p.applied.begin(), p.applied.begin() + std::ptrdiff_t(n)));
    r->setDosis(std::vector<std::int32_t>(p.specified.begin(), p.specified.begin() + std::ptrdiff_t(n)));
    r->velocidad = p.speed;
    r->Alarmas = p.alarms;
    r->id = p.id;
    r->consola = s.console;
    r->setTrocha(p.width);
    r->tiene_fecha = s.dated;
    // Taken as unsigned so that the shifts below bring in zeros also when the stored time is
    // negative.
    const auto bits = static_cast<std::uint32_t>(p.time);
    // A dated point unpacks its time as a DOS date and time. An undated one carries plain bytes,
    // lowest first: 0x00030201 means hour 1, minute 2, second 3, and day, month and year stay as
    // the record was constructed.
    if (s.dated) {
        const fileFormats::DosDateTime t = fileFormats::unpackDosDateTime(p.time);
        r->t_hora = t.hour;
        r->t_minutos = t.minute;
        r->t_segundos = t.second;
        r->t_dia = t.day;
        r->t_mes = t.month;
        r->t_anio = t.year;
    } else {
        r->t_hora = static_cast<std::uint8_t>(bits & 0xFF);
        r->t_minutos = static_cast<std::uint8_t>((bits >> 8) & 0xFF);
        r->t_segundos = static_cast<std::uint8_t>((bits >> 16) & 0xFF);
    }
    return r;
}

// N must equal s.channels, since the count is a template argument here but a run-time value in
// recordOf. build picks the matching instance.
template <std::size_t N>
void addAll(GphTrack& columns, GphTrack& records, const std::vector<Placed>& points, const Shape& s)
{
    for (const Placed& q : points) {
        // The column form takes the cosine of the latitude from its caller, whereas addPoint gets
        // only the position. The factor has to be the one the track itself works with, or lengths
        // and areas would differ in their last bits.
        columns.addConsolePoint<N>(q.lon, q.lat, std::cos(q.lat * 3.14159265358979 / 180), q.p);
        records.addPoint(q.lon, q.lat, recordOf(q.p, s));
    }
}

// Fills both tracks from one list. startConsolePoints has to come first, because the points that
// follow carry neither channel count, console nor the dated flag.
void build(GphTrack& columns, GphTrack& records, const std::vector<Placed>& points, const Shape& s)
{
    columns.startConsolePoints(s.channels, s.console, s.dated);
    switch (s.channels) {
    case 1: addAll<1>(columns, records, points, s); break;
    case 2: addAll<2>(columns, records, points, s); break;
    case 3: addAll<3>(columns, records, points, s); break;
    // Any count other than 1 to 3 is stored as four channels, so a Shape must not hold more than
    // 4.
    default: addAll<4>(columns, records, points, s); break;
    }
}

// Equal cells, a Single by its bits.
bool sameCell(const Cell& a, const Cell& b)
{
    // Once the kinds are known to be equal, the std::get on b below cannot throw.
    if (a.index() != b.index())
        return false;
    // Comparing bits lets a NaN match the same NaN and keeps 0.0 apart from -0.0, both of which ==
    // would get the other way round.
    if (const float* x = std::get_if<float>(&a))
        return std::bit_cast<std::uint32_t>(*x) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    return a == b;
}

std::uint32_t bitsOf(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}

// Speed and width go by their bits, for the sake of NaN and negative zero. The other fields are
// compared as they are.
bool sameRow(const ConsoleRow& a, const ConsoleRow& b)
{
    return a.applied == b.applied && a.specified == b.specified && a.channels == b.channels &&
           bitsOf(a.speed) == bitsOf(b.speed) && a.alarms == b.alarms && bitsOf(a.width) == bitsOf(b.width) &&
           a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.day == b.day && a.month == b.month &&
           a.year == b.year && a.dated == b.dated;
}

// Every record and cell of the two tracks, the colour in the current mode
// included.
void expectSame(GphTrack& columns, GphTrack& records, const std::string& what)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // with its next comparison.
    ASSERT_EQ(columns.points(), records.points()) << what;
    ASSERT_EQ(columns.getColumnCount(), records.getColumnCount()) << what;
    const int cols = records.getColumnCount();
    // Runs one column past each end, so the answers for column numbers out of range have to agree
    // as well.
    for (int c = -1; c <= cols; ++c) {
        EXPECT_EQ(columns.getColumnNname(c), records.getColumnNname(c)) << what << " column " << c;
        // A track without points has no record to take a type from, and the columns must then
        // raise the error instead of answering.
        if (records.pointCount() == 0)
            EXPECT_THROW(columns.getColumnNtype(c), Vb::Error) << what;
        else
            EXPECT_EQ(columns.getColumnNtype(c), records.getColumnNtype(c)) << what << " column " << c;
    }
    const std::vector<ConstTrackDataPtr> made = columns.records();
    ASSERT_EQ(made.size(), records.points().size()) << what;
    // From -1 up to and including pointCount(), so both first indexes out of range are asked.
    // There the two tracks must agree on giving no record and no row.
    for (long i = -1; i <= records.pointCount(); ++i) {
        const auto a = std::dynamic_pointer_cast<const TrackDataRPT>(columns.pointInfo(i));
        const auto b = std::dynamic_pointer_cast<const TrackDataRPT>(records.pointInfo(i));
        const std::string at = what + " point " + std::to_string(i);
        ASSERT_EQ(a == nullptr, b == nullptr) << at;
        ConsoleRow fromColumns, fromRecords;
        // Both rows start with the same impossible count, so a refused look-up that still writes a
        // count into one of them makes sameRow fail.
        fromColumns.channels = fromRecords.channels = -1;
        ASSERT_EQ(columns.consoleRow(i, fromColumns), b != nullptr) << at;
        ASSERT_EQ(records.consoleRow(i, fromRecords), b != nullptr) << at;
        EXPECT_TRUE(sameRow(fromColumns, fromRecords)) << at;
        for (int c = -1; c <= cols; ++c) {
            EXPECT_TRUE(sameCell(columns.getCell(i, c), records.getCell(i, c))) << at << " column " << c;
            // The flag is global, so each cell is read once as shown and once as exported. It must
            // be back to false before the next cell. The check between is an EXPECT, which does
            // not return early, so a mismatch cannot leave it set.
            ExportState::g_exportingText = true;
            EXPECT_TRUE(sameCell(columns.getCell(i, c), records.getCell(i, c))) << at << " text column " << c;
            ExportState::g_exportingText = false;
        }
        // Out of range both records are null, as asserted above, and there is nothing more to
        // compare.
        if (!a)
            continue;
        // Records made in bulk by records() must line up with those made singly by pointInfo. The
        // index is valid because the sizes were asserted equal.
        EXPECT_EQ(std::dynamic_pointer_cast<const TrackDataRPT>(made[std::size_t(i)])->id, a->id) << at;
        EXPECT_EQ(a->getCaudal(), b->getCaudal()) << at;
        EXPECT_EQ(a->getDosis(), b->getDosis()) << at;
        EXPECT_EQ(bitsOf(a->velocidad), bitsOf(b->velocidad)) << at;
        EXPECT_EQ(bitsOf(a->trocha()), bitsOf(b->trocha())) << at;
        EXPECT_EQ(bitsOf(a->caudal()), bitsOf(b->caudal())) << at;
        EXPECT_EQ(a->Alarmas, b->Alarmas) << at;
        EXPECT_EQ(a->id, b->id) << at;
        EXPECT_EQ(a->consola, b->consola) << at;
        EXPECT_EQ(a->tiene_fecha, b->tiene_fecha) << at;
        EXPECT_EQ(a->fechaHoraStr(), b->fechaHoraStr()) << at;
        EXPECT_EQ(a->resumen(), b->resumen()) << at;
        EXPECT_EQ(a->color(), b->color()) << at;
        EXPECT_EQ(columns.getInfo(i), records.getInfo(i)) << at;
        EXPECT_EQ(bitsOf(columns.delayN(i)), bitsOf(records.delayN(i))) << at;
        // The last point is left out: with 300 points, 0 to 298 are compared.
        if (i + 1 < records.pointCount()) {
            EXPECT_EQ(columns.polygonNCount(i), records.polygonNCount(i)) << at;
        }
    }
    for (float threshold : {-1.0f, 0.0f, 5.0f, 50.0f})
        EXPECT_EQ(bitsOf(columns.getHectareasError(threshold)), bitsOf(records.getHectareasError(threshold))) << what;
}

// GoogleTest builds a new fixture for each test, so the fakes and the map state start afresh every
// time.
class ConsoleColumnsTest : public testing::Test {
protected:
    void SetUp() override { OrvAlarmas::initAlarmTexts(); }

    // A track of n points in a few runs of width, set doses and alarms, with
    // the edge values mixed in and an exact repeat of a position now and then.
    std::vector<Placed> points(std::size_t n, unsigned seed)
    {
        std::mt19937 random(seed);
        // A plain remainder of the generator's output, whose sequence the standard fixes, so a
        // seed gives the same points with every standard library.
        auto below = [&](std::uint32_t k) { return static_cast<std::int32_t>(random() % k); };
        const std::int32_t edges[] = {0, -1, 1, Big, Small, 5000, -5000, 4999};
        const float widths[] = {12.5f, 0.0f, -0.0f, 28, NaN, 0.5f, 1e30f};
        std::vector<Placed> out;
        // Declared outside the loop on purpose: set doses, width and alarms keep their last value
        // until a draw changes them, which is what forms the runs.
        ConsolePoint p;
        double lon = -60.5, lat = -33.25;
        for (std::size_t i = 0; i < n; ++i) {
            // Doses change at every point: about one in eight is an edge value, the rest lie from
            // -20 to 279.
            for (std::size_t k = 0; k < 4; ++k)
                p.applied[k] = below(8) == 0 ? edges[below(8)] : below(300) - 20;
            // About one point in six starts a new run of set doses, each an edge value or one of
            // 100, 110, 120 and 130.
            if (below(6) == 0)
                for (std::size_t k = 0; k < 4; ++k)
                    p.specified[k] = below(5) == 0 ? edges[below(8)] : 100 + 10 * below(4);
            if (below(10) == 0)
                p.width = widths[below(7)];
            if (below(4) == 0)
                p.alarms = below(3) == 0 ? 0 : std::int32_t(random());
            // From -1.0 to 18.9 in tenths, with a NaN in about one of twenty.
            p.speed = below(20) == 0 ? NaN : float(below(200)) / 10 - 1;
            // A third of the times are arbitrary bit patterns, negative ones and impossible dates
            // included. The others rise by 2 per point.
            p.time = below(3) == 0 ? std::int32_t(random()) : std::int32_t(0x57505000 + 2 * i);
            // Ids may repeat or skip: point 3 can get 4 and point 4 can get 4 again, so an id
            // cannot be worked out from the index.
            p.id = std::int32_t(i + std::size_t(below(2)));
            // One point in seven stays exactly where the last one was. The others move by -1 to 3
            // steps each way, so the track drifts north-east but sometimes turns back.
            if (below(7) != 0) {
                lon += 0.00005 * (below(5) - 1);
                lat += 0.00004 * (below(5) - 1);
            }
            out.push_back({lon, lat, p});
        }
        return out;
    }

    ScopedFakeSystemServices system;
    FakeMapState state;
};

// Covers each channel count from 1 to 4, dated and undated tracks, and consoles 0 to 2.
const Shape Shapes[] = {{1, 0, true}, {2, 1, true}, {3, 2, false}, {4, 1, true}, {4, 0, false}, {1, 2, false}};

} // namespace

TEST_F(ConsoleColumnsTest, RecordsCellsAndFiguresMatchOneRecordPerPoint)
{
    auto scale = std::make_shared<ColorScale>();
    scale->setClassNumberExt(3, 0, 300);
    state.scale = scale;
    struct Mode {
        const char* name;
        bool alarmMap, dateMap, errorMap, scaleShown;
        int channel;
    };
    const Mode modes[] = {{"plain", false, false, false, false, 0}, {"legend", false, false, false, true, 1},
                          {"total", false, false, true, true, -1},  {"error", false, false, true, true, 0},
                          {"dates", false, true, false, false, 0},  {"alarms", true, false, false, false, 0}};
    unsigned seed = 1;
    for (const Shape& s : Shapes) {
        // Empty, single and paired tracks are tried apart, since figures drawn from neighbouring
        // points have their edge cases there.
        for (std::size_t n : {0u, 1u, 2u, 300u}) {
            // Built once and then read under all six modes, so a colour or cell kept from an
            // earlier mode would show as a difference in the next.
            GphTrack columns, records;
            build(columns, records, points(n, seed++), s);
            for (const Mode& m : modes) {
                state.alarmMap = m.alarmMap;
                state.dateMap = m.dateMap;
                state.errorMap = m.errorMap;
                state.scaleShown = m.scaleShown;
                state.channel = m.channel;
                expectSame(columns, records,
                           std::string(m.name) + ", " + std::to_string(s.channels) + " channels, " + std::to_string(n) +
                               " points");
            }
        }
    }
}

TEST_F(ConsoleColumnsTest, WritesToTheTrackReachEveryPoint)
{
    unsigned seed = 100;
    for (const Shape& s : Shapes) {
        GphTrack columns, records;
        build(columns, records, points(500, seed++), s);
        // Negative zero equals 0.0 under ==, so only the comparison by bits can tell whether its
        // sign survived.
        columns.trocha(-0.0f);
        records.trocha(-0.0f);
        expectSame(columns, records, "after a width for all");
        columns.clearAlarms();
        records.clearAlarms();
        expectSame(columns, records, "after the alarms were wiped");
        const long last = records.pointCount() - 1;
        // The first point, one inside, the last, and one past the end, which both tracks must
        // treat alike.
        const std::pair<long, float> speeds[] = {{0, NaN}, {7, -0.0f}, {last, 1e30f}, {last + 1, 5}};
        for (const auto& [point, kmh] : speeds) {
            columns.setSpeed(point, kmh);
            records.setSpeed(point, kmh);
        }
        expectSame(columns, records, "after the speeds of a few points");
    }
}

TEST_F(ConsoleColumnsTest, AGeneralPointAfterTheColumnsKeepsEveryRecord)
{
    const Shape s{3, 1, true};
    GphTrack columns, records;
    const std::vector<Placed> all = points(700, 7);
    // All but the last two of the 700 points go in as columns. Those two then arrive as record
    // objects, so the track has to hold both kinds without losing any of the first 698.
    build(columns, records, std::vector<Placed>(all.begin(), all.end() - 2), s);
    for (auto q = all.end() - 2; q != all.end(); ++q) {
        columns.addPoint(q->lon, q->lat, recordOf(q->p, s));
        records.addPoint(q->lon, q->lat, recordOf(q->p, s));
    }
    expectSame(columns, records, "records made of the columns");
    // Now the records are the track's own: a change through the track shows.
    columns.setSpeed(3, 77);
    // Comes after expectSame, because only this track gets the new speed and the two no longer
    // match.
    EXPECT_EQ(std::dynamic_pointer_cast<const TrackDataRPT>(columns.pointInfo(3))->velocidad, 77);
}

TEST_F(ConsoleColumnsTest, AFittedTrackHoldsTheSamePointsAndTheBuilderStartsAgain)
{
    const Shape s{4, 1, true};
    GphTrack builder, records;
    build(builder, records, points(400, 9), s);
    // Read before takeFitted, which leaves the builder empty.
    const auto box = builder.bound();
    const std::shared_ptr<GphTrack> fitted = builder.takeFitted();
    expectSame(*fitted, records, "fitted");
    EXPECT_EQ(fitted->bound(), box);
    EXPECT_TRUE(builder.points().empty());
    EXPECT_EQ(builder.pointInfo(0), nullptr);

    // The builder goes on with the next track of the same kind.
    GphTrack again;
    const std::vector<Placed> next = points(50, 10);
    for (const Placed& q : next) {
        // No second startConsolePoints: the channel count, console and dated flag must outlive
        // takeFitted, and the fixed 4 has to match the channels of s.
        builder.addConsolePoint<4>(q.lon, q.lat, std::cos(q.lat * 3.14159265358979 / 180), q.p);
        again.addPoint(q.lon, q.lat, recordOf(q.p, s));
    }
    expectSame(builder, again, "the builder's next track");
}

// The columns remember the run each look-up found: points read backwards,
// by strides, at random and in order again still take their own runs.
TEST_F(ConsoleColumnsTest, PointsReadInAnyOrderTakeTheirOwnRuns)
{
    GphTrack columns, records;
    build(columns, records, points(2000, 77), Shapes[3]);
    const long n = records.pointCount();
    // Holds 7055 look-ups: 2000 backwards, 55 in strides of 37, 3000 at random and 2000 in order.
    // A remembered run is thus tried after jumps both ways, not just after the neighbouring point.
    std::vector<long> order;
    for (long i = n - 1; i >= 0; --i)
        order.push_back(i);
    for (long i = 0; i < n; i += 37)
        order.push_back(i);
    std::mt19937 random(5);
    for (int k = 0; k < 3000; ++k)
        order.push_back(static_cast<long>(random() % static_cast<std::uint32_t>(n)));
    for (long i = 0; i < n; ++i)
        order.push_back(i);
    const int cols = records.getColumnCount();
    for (long i : order) {
        const std::string at = "point " + std::to_string(i);
        ConsoleRow fromColumns, fromRecords;
        // ASSERT stops at the first wrong point, so one bad look-up does not report thousands of
        // followers.
        ASSERT_TRUE(columns.consoleRow(i, fromColumns)) << at;
        ASSERT_TRUE(records.consoleRow(i, fromRecords)) << at;
        ASSERT_TRUE(sameRow(fromColumns, fromRecords)) << at;
        for (int c = 0; c < cols; ++c)
            ASSERT_TRUE(sameCell(columns.getCell(i, c), records.getCell(i, c))) << at << " column " << c;
        const auto a = std::dynamic_pointer_cast<const TrackDataRPT>(columns.pointInfo(i));
        const auto b = std::dynamic_pointer_cast<const TrackDataRPT>(records.pointInfo(i));
        ASSERT_EQ(a->id, b->id) << at;
        ASSERT_EQ(bitsOf(a->trocha()), bitsOf(b->trocha())) << at;
    }
}
