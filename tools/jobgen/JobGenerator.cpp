/*
 * Simulates a machine working field after field and writes what its console would record. The
 * constructor checks the parameters, and next() drives everything: it has planField() lay out a
 * field as straight legs, walks them at even steps and has makePoint() turn each place into a
 * point with doses, alarms and time. points() and writeAll() both pull from next() and rewind
 * before and after, so they repeat the same job but end a walk in progress. All chance comes from
 * one seeded sequence, so adding, dropping or moving a random draw changes everything that follows
 * it.
 */
#include "JobGenerator.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace JobGen {

namespace {

constexpr double MetresPerDegree = 111320; // the readers measure steps with this figure too
constexpr double Pi = 3.14159265358979323846;
constexpr std::int32_t HeaderMagic = 0x55AA;

// Headland turn: straight on into the headland, out to an apex half a width
// across and well beyond, back down onto the next pass. The apex is sharper than
// a right angle, so the track is cut there as a console's turns are.
constexpr double TurnRunIn = 0.5; // widths
constexpr double TurnApex = 1.2;  // widths beyond the run-in
// 1.7 widths in all. At 12 m a pass stops 20.4 m short of the field's end, and the apex of the
// turn just touches that end.
constexpr double Headland = TurnRunIn + TurnApex;

// The alarms a console raises, the common ones listed more than once.
constexpr int SeederAlarmBits[] = {0, 0, 0, 0, 1, 1, 1, 5, 5, 8, 8, 9, 4, 12, 13, 14, 16, 17, 18, 20, 24, 28, 29};
// The entries are bit numbers, not masks. A repeated entry is drawn more often: bit 1 fills three
// of these nine places, so it comes up a third of the time.
constexpr int SprayerAlarmBits[] = {0, 0, 1, 1, 1, 8, 8, 9, 10};

namespace chrono = std::chrono;

// The calendar knows the leap years: 29 for February 2024, 28 for February 2023. The month must
// already be known to lie within 1 to 12.
int daysInMonth(int year, int month)
{
    const chrono::year_month_day_last last{chrono::year{year} / chrono::month{static_cast<unsigned>(month)} /
                                           chrono::last};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

// Writes four bytes, lowest first, whatever the host's own byte order.
void putLong(std::uint8_t* at, std::uint32_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    at[2] = static_cast<std::uint8_t>(v >> 16);
    at[3] = static_cast<std::uint8_t>(v >> 24);
}

void putLong(std::uint8_t* at, std::int32_t v)
{
    putLong(at, static_cast<std::uint32_t>(v));
}

// Narrowing to a single costs precision: between 32 and 64 degrees neighbouring singles lie 2^-18
// degree apart, about 0.4 m of latitude.
void putSingle(std::uint8_t* at, double v)
{
    putLong(at, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
}

// Numbers in the text logs always take "." as decimal mark, whatever the locale.
void appendFixed(std::string& out, double v, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

void appendInt(std::string& out, long long v)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

// Pads with a zero, so 7 gives "07". Meant for 0 to 99; higher digits would be dropped.
void appendTwoDigits(std::string& out, int v)
{
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

// Offers the same append() as FileSink, which is all that writeAll() asks of a sink. It keeps a
// reference, so the vector must outlive it.
class VectorSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
    void append(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), bytes, bytes + size);
    }

private:
    std::vector<std::uint8_t>& out_;
};

// Gathers the small records into blocks of about a megabyte before they reach the stream. The
// destructor writes the remainder, so a sink must be gone before its stream is closed. Errors are
// not reported here; they stay in the stream's state, which writeFile() looks at.
class FileSink {
public:
    explicit FileSink(std::ofstream& out) : out_(out) { buffer_.reserve(Chunk); }
    ~FileSink() { flush(); }
    void append(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        if (buffer_.size() >= Chunk)
            flush();
    }
    void flush()
    {
        out_.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

private:
    static constexpr std::size_t Chunk = 1 << 20;
    std::ofstream& out_;
    std::vector<std::uint8_t> buffer_;
};

} // namespace

// The state moves on by a fixed odd number, so it passes through all 2^64 values before it
// repeats; the shifts and multiplications then scramble it. Only unsigned integer arithmetic is
// used, which wraps by definition and gives the same numbers on every platform.
std::uint64_t Random::next()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 53 bits fit a double exactly, so the result runs from 0 up to but not including 1.
double Random::uniform()
{
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

// The difference of two draws lies between -1 and 1 and falls near 0 more often than near the
// ends, so large deviations are rare.
double Random::symmetric()
{
    return uniform() - uniform();
}

// Gives 0 to n - 1. For n of zero or less it returns 0 without drawing, which leaves the sequence
// where it was.
int Random::below(int n)
{
    return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n));
}

// From the top: 7 bits of years since 1980, 4 of month, 5 of day, 5 of hour, 6 of minute and 5 of
// half seconds. 16 October 2023, 09:30 gives 0x5750 and 0x4BC0. A year before 1980 would not fit
// the field.
std::uint32_t packDosDateTime(const DateTime& t)
{
    const auto date = (static_cast<std::uint32_t>(t.year - 1980) << 9) | (static_cast<std::uint32_t>(t.month) << 5) |
                      static_cast<std::uint32_t>(t.day);
    const auto time = (static_cast<std::uint32_t>(t.hour) << 11) | (static_cast<std::uint32_t>(t.minute) << 5) |
                      static_cast<std::uint32_t>(t.second / 2);
    return (date << 16) | time;
}

// The hour sits in the lowest byte, then the minute, then the second; the date is not kept.
// 14:05:07 gives 0x0007050E.
std::uint32_t packTimeOfDay(const DateTime& t)
{
    return static_cast<std::uint32_t>(t.hour) | (static_cast<std::uint32_t>(t.minute) << 8) |
           (static_cast<std::uint32_t>(t.second) << 16);
}

// Converts the date to a count of days and back, so month ends and leap years need no cases of
// their own, and negative days work too. The time of day is carried over unchanged.
DateTime addDays(const DateTime& t, int days)
{
    const chrono::sys_days from{chrono::year{t.year} / chrono::month{static_cast<unsigned>(t.month)} /
                                chrono::day{static_cast<unsigned>(t.day)}};
    const chrono::year_month_day to{from + chrono::days{days}};
    DateTime r = t;
    r.year = static_cast<int>(to.year());
    r.month = static_cast<int>(static_cast<unsigned>(to.month()));
    r.day = static_cast<int>(static_cast<unsigned>(to.day()));
    return r;
}

void checkParameters(const Parameters& p)
{
    // Each rule is written as what must hold, so a NaN in a compared value fails it and is
    // refused.
    auto require = [](bool ok, const char* what) {
        if (!ok)
            throw std::invalid_argument(what);
    };
    // The records have room for four dose pairs and no more.
    require(p.channels >= 1 && p.channels <= 4, "channels must be 1 to 4");
    require(p.workingWidthMetres >= 1 && p.workingWidthMetres <= 200, "working width must be 1 to 200 m");
    require(!p.fields.empty(), "at least one field is needed");
    for (const auto& f : p.fields) {
        require(f.acrossMetres >= p.workingWidthMetres, "a field must be at least one working width across");
        // That is 5.4 widths, or 64.8 m at 12 m: two headlands of 1.7 widths and a pass of at
        // least two.
        require(f.alongMetres >= (2 * Headland + 2) * p.workingWidthMetres,
                "a field must be long enough for both headlands and a pass");
    }
    // Keeps the way between fields longer than the step at which readers cut a track. At 12 m of
    // width the 51 m decide; at 28 m it is 3 * 28 + 1 = 85 m.
    require(p.fieldGapMetres >= 3 * p.workingWidthMetres + 1 && p.fieldGapMetres >= 51,
            "the gap between fields must be more than 50 m and three working widths");
    require(p.fieldGapMetres <= 5000, "the gap between fields must stay below 5000 m");
    require(p.fieldsPerRow >= 1, "at least one field per row");
    require(p.pointCount >= 0 && p.passesPerField >= 0, "counts cannot be negative");
    require(p.speedKmh > 0 && p.speedKmh < 100 && p.turnSpeedKmh > 0 && p.turnSpeedKmh < 100,
            "speeds must be 0 to 100 km/h");
    require(p.intervalSeconds >= 1 && p.intervalSeconds <= 60, "the interval must be 1 to 60 s");
    // A variation below 1 keeps the targets from going negative, because the zone factor they are
    // multiplied by stays within -1 to 1.
    require(p.doseVariation >= 0 && p.doseVariation < 1 && p.zoneStepFraction >= 0, "dose variation must be 0 to 1");
    for (int d : p.baseDoses)
        require(d >= 0 && d < 1000000, "doses must be 0 to 999999");
    require(p.alarmRate >= 0 && p.alarmRate <= 1, "alarm rate must be 0 to 1");
    // The limit on the latitude also keeps its cosine, by which makePoint() divides, well away
    // from zero.
    require(std::fabs(p.originLatitude) > 0 && std::fabs(p.originLatitude) < 80 && std::fabs(p.originLongitude) > 0 &&
                std::fabs(p.originLongitude) < 179,
            "origin must be a valid position away from the poles and the date line");
    // The order matters: the month is checked before daysInMonth() is asked about it.
    require(p.start.year >= 1980 && p.start.year <= 2100 && p.start.month >= 1 && p.start.month <= 12 &&
                p.start.day >= 1 && p.start.day <= daysInMonth(p.start.year, p.start.month) && p.start.hour >= 0 &&
                p.start.hour < 24 && p.start.minute >= 0 && p.start.minute < 60 && p.start.second >= 0 &&
                p.start.second < 60,
            "start must be a date and time from 1980 to 2100");
    require(p.dayStartHour >= 0 && p.dayStartHour < p.dayEndHour && p.dayEndHour <= 24, "working day hours are wrong");
    require(p.sections >= 0 && p.sections <= 8, "sections must be 0 to 8");
}

// Nothing is checked here; bad counts are refused when a JobGenerator is built from the result. A
// points value of 0 means every field once.
Parameters makeJobParameters(std::int64_t points, int channels)
{
    Parameters p;
    p.pointCount = points;
    p.channels = channels;
    p.fields = {{500, 800}, {360, 620}, {620, 700}};
    if (channels > 1) {
        p.console = Console::Sprayer;
        p.serialHigh = 0x6A1C;
        p.workingWidthMetres = 28;
        p.speedKmh = 14;
        p.turnSpeedKmh = 10;
    }
    return p;
}

// The check comes first because planning relies on it, for instance when it takes the field number
// modulo the number of shapes.
JobGenerator::JobGenerator(Parameters parameters) : parameters_(std::move(parameters))
{
    checkParameters(parameters_);
    rewind();
}

// Every job starts from this state. The generator is seeded again before the zone phases are drawn
// from it, so each run sees the same numbers in the same order.
void JobGenerator::rewind()
{
    const auto& p = parameters_;
    random_ = Random(p.seed);
    emitted_ = 0;
    // Together with fieldDone_ set to true this makes the first call of next() plan field 0.
    fieldIndex_ = -1;
    legs_.clear();
    legIndex_ = 0;
    stepInLeg_ = stepsInLeg_ = 0;
    fieldDone_ = true;
    finished_ = false;
    row_ = placeInRow_ = 0;
    rowNorth_ = rowTallest_ = 0;
    previousEast_ = previousAcross_ = 0;
    previousEndedAtTop_ = false;
    day_ = 0;
    secondOfDay_ = p.start.hour * 3600 + p.start.minute * 60 + p.start.second;
    appliedState_ = {};
    // Random starting angles for the waves in makePoint(), so that each seed puts the dose zones
    // elsewhere.
    for (auto& channel : zonePhase_)
        for (auto& phase : channel)
            phase = random_.uniform() * 2 * Pi;
    wasWorking_ = false;
    alarmBits_ = 0;
    alarmLeft_ = 0;
    passSpeedFactor_ = 1;
    // One cosine, taken at the origin, serves the whole job.
    cosOrigin_ = std::cos(p.originLatitude * Pi / 180);
    sinHeading_ = std::sin(p.headingDegrees * Pi / 180);
    cosHeading_ = std::cos(p.headingDegrees * Pi / 180);
}

DateTime JobGenerator::clock() const
{
    DateTime t = addDays(parameters_.start, day_);
    t.hour = static_cast<int>(secondOfDay_ / 3600);
    t.minute = static_cast<int>(secondOfDay_ / 60 % 60);
    t.second = static_cast<int>(secondOfDay_ % 60);
    return t;
}

// Carries full days over into day_ and keeps secondOfDay_ below 86400, as clock() needs: 86390
// plus 20 becomes 10 on the next day.
void JobGenerator::advanceClock(int seconds)
{
    secondOfDay_ += seconds;
    while (secondOfDay_ >= 86400) {
        secondOfDay_ -= 86400;
        ++day_;
    }
}

// Places the next field and fills legs_ with its track. Rows run alternately east and west, and
// each place is worked out from the previous field, so this must run exactly once per field and in
// order.
void JobGenerator::planField()
{
    const auto& p = parameters_;
    const FieldShape& shape = p.fields[static_cast<std::size_t>(fieldIndex_) % p.fields.size()];
    const double w = p.workingWidthMetres;
    // The tiny addition keeps a field of exact multiples from losing a pass to rounding. 50 m at
    // 12 m of width gives 4 passes, and the remainder stays unworked.
    const int fit = std::max(1, static_cast<int>(std::floor(shape.acrossMetres / w + 1e-9)));
    const int passes = p.passesPerField > 0 ? p.passesPerField : fit;

    FieldPlan f;
    // A demanded number of passes may need more room than the shape has: 10 passes of 12 m widen a
    // 60 m field to 120 m.
    f.across = std::max(shape.acrossMetres, passes * w);
    f.along = shape.alongMetres;
    if (fieldIndex_ > 0) {
        if (++placeInRow_ >= p.fieldsPerRow) {
            ++row_;
            placeInRow_ = 0;
            // The new row starts beyond the tallest field of the finished one, so fields of
            // different lengths cannot overlap.
            rowNorth_ += rowTallest_ + p.fieldGapMetres;
            rowTallest_ = 0;
        }
        const bool eastwards = row_ % 2 == 0;
        // The first field of a row lies beyond the last one of the row before. It shares that
        // field's west edge when the row runs east, and its east edge when the row runs west.
        if (placeInRow_ == 0)
            f.east = eastwards ? previousEast_ : previousEast_ + previousAcross_ - f.across;
        else
            f.east = eastwards ? previousEast_ + previousAcross_ + p.fieldGapMetres
                               : previousEast_ - p.fieldGapMetres - f.across;
    }
    f.north = rowNorth_;
    f.direction = row_ % 2 == 0 ? 1 : -1;
    // Within a row the machine starts at the end where it finished the last field; a new row
    // starts at the bottom.
    f.startsAtTop = placeInRow_ > 0 && previousEndedAtTop_;
    // An odd number of passes ends opposite the start and an even number on the same side: 5 from
    // the bottom end at the top, then 4 from the top end at the top again.
    f.endsAtTop = f.startsAtTop != (passes % 2 == 1);
    rowTallest_ = std::max(rowTallest_, f.along);
    previousEast_ = f.east;
    previousAcross_ = f.across;
    previousEndedAtTop_ = f.endsAtTop;
    field_ = f;

    legs_.clear();
    const double runIn = TurnRunIn * w, apex = TurnApex * w, headland = Headland * w;
    for (int i = 0; i < passes; ++i) {
        // The middle of the pass, counted from the side the row comes from: 6, 18, 30 m and so on
        // at 12 m of width, or the same distances back from the far side.
        const double u = f.direction > 0 ? (i + 0.5) * w : f.across - (i + 0.5) * w;
        const bool up = (i % 2 == 0) != f.startsAtTop;
        const double vStart = up ? headland : f.along - headland;
        const double vEnd = up ? f.along - headland : headland;
        const double s = up ? 1 : -1;
        const double speed = p.speedKmh * (1 + 0.08 * random_.symmetric());
        legs_.push_back({u, vStart, u, vEnd, true, speed});
        if (i + 1 == passes)
            break;
        const double uNext = u + f.direction * w;
        const double uApex = u + f.direction * w / 2;
        const double turnSpeed = p.turnSpeedKmh * (1 + 0.1 * random_.symmetric());
        // The four legs of a turn join end to end and finish where the next pass starts. At 12 m
        // in a 200 m field, going up: the pass ends at 179.6, the run-in at 185.6 and the apex at
        // 200, half a width across; then back to 185.6 and 179.6 on the next pass.
        legs_.push_back({u, vEnd, u, vEnd + s * runIn, false, turnSpeed});
        legs_.push_back({u, vEnd + s * runIn, uApex, vEnd + s * (runIn + apex), false, turnSpeed});
        legs_.push_back({uApex, vEnd + s * (runIn + apex), uNext, vEnd + s * runIn, false, turnSpeed});
        legs_.push_back({uNext, vEnd + s * runIn, uNext, vEnd, false, turnSpeed});
    }
}

std::size_t JobGenerator::headerSize(Format format)
{
    return format == Format::RptHeader ? 32 : 0;
}

// Several channels always take the four-pair record, even if only two are used. A size of 0 tells
// bytes() that it cannot reserve ahead.
std::size_t JobGenerator::recordSize(Format format, int channels)
{
    switch (format) {
    case Format::RptHeader: return channels <= 1 ? 32 : 56;
    case Format::RptOld8: return 32;
    case Format::RptOld4: return 16;
    default: return 0; // text lines vary in length
    }
}

// Builds one point from a place in the field. Alarms and applied doses carry on from the previous
// call, so the points must be made in track order.
void JobGenerator::makePoint(double u, double v, const Leg& leg, double stepMetres, Point& point)
{
    const auto& p = parameters_;
    const double east = field_.east + u, north = field_.north + v;
    // Turns the field clockwise by the heading: at 90 degrees its north side points east.
    const double rotatedEast = east * cosHeading_ + north * sinHeading_;
    const double rotatedNorth = -east * sinHeading_ + north * cosHeading_;
    point = Point{};
    point.latitude = p.originLatitude + rotatedNorth / MetresPerDegree;
    point.longitude = p.originLongitude + rotatedEast / (MetresPerDegree * cosOrigin_);
    // Taken from the real distance between points, not from the leg's nominal speed, so that speed
    // and positions agree; the noise stays below 0.15 km/h.
    point.speedKmh = std::max(0.0, stepMetres / p.intervalSeconds * 3.6 + 0.15 * random_.symmetric());
    point.widthCentimetres = static_cast<std::int32_t>(std::lround(p.workingWidthMetres * 100));
    point.time = clock();
    point.field = fieldIndex_;
    point.working = leg.working;
    point.sections = leg.working ? (1 << p.sections) - 1 : 0;

    if (leg.working) {
        // A raised alarm holds for 2 to 16 more points before a new one can be drawn; a turn ends
        // it at once.
        if (alarmLeft_ > 0) {
            --alarmLeft_;
        } else {
            alarmBits_ = 0;
            if (random_.uniform() < p.alarmRate) {
                const bool seeder = p.console == Console::Seeder;
                auto pick = [&] {
                    return seeder ? SeederAlarmBits[random_.below(static_cast<int>(std::size(SeederAlarmBits)))]
                                  : SprayerAlarmBits[random_.below(static_cast<int>(std::size(SprayerAlarmBits)))];
                };
                alarmBits_ = 1u << pick();
                // The second pick may hit the same bit, and then one alarm remains.
                if (random_.uniform() < 0.15)
                    alarmBits_ |= 1u << pick();
                alarmLeft_ = 2 + random_.below(15);
            }
        }
    } else {
        alarmBits_ = 0;
        alarmLeft_ = 0;
    }
    point.alarms = alarmBits_;
    // a seed or pressure failure shows in the applied dose as well
    const std::uint32_t doseFailure = p.console == Console::Seeder ? 1u : 2u;
    const bool failing = (alarmBits_ & doseFailure) != 0;

    for (int k = 0; k < p.channels; ++k) {
        const auto& phase = zonePhase_[static_cast<std::size_t>(k)];
        // The two waves weigh 0.6 and 0.4, so the sum stays within -1 to 1. They use metres before
        // the rotation, so the heading does not change the pattern.
        const double zone = 0.6 * std::sin(2 * Pi * east / 520 + phase[0]) * std::cos(2 * Pi * north / 410 + phase[1]) +
                            0.4 * std::sin(2 * Pi * (0.6 * east + 0.8 * north) / 730 + phase[2]);
        const double base = p.baseDoses[static_cast<std::size_t>(k)];
        // Rounding to steps turns the smooth waves into patches of equal dose. With a base of 100,
        // a step fraction of 0.05 and a raw target of 106.6, the step is 5 and the target 105.
        const double step = std::max(1.0, std::round(base * p.zoneStepFraction));
        const double target = std::round(base * (1 + p.doseVariation * zone) / step) * step;
        point.specified[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(target);
        double& state = appliedState_[static_cast<std::size_t>(k)];
        // In a turn the target is still recorded, but the applied dose stays at zero.
        if (!leg.working) {
            state = 0;
            continue;
        }
        // the dose control lags behind the target after the implement drops and at zone edges
        state = wasWorking_ ? state + 0.35 * (target - state) : 0.75 * target;
        // For a steady target of 100 the state runs 75, 83.75, 89.4 and onwards. Noise and
        // failures touch only this copy, so they do not build up from point to point.
        double applied = state * (1 + 0.02 * random_.symmetric());
        if (failing)
            applied *= 0.55;
        point.applied[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(std::max(0L, std::lround(applied)));
    }
    // Set after the loop, because every channel has to see whether the previous point was a
    // working one.
    wasWorking_ = leg.working;
}

// Makes the next point, or returns false at the end of the job and keeps doing so until rewind().
bool JobGenerator::next(Point& point)
{
    const auto& p = parameters_;
    if (finished_ || (p.pointCount > 0 && emitted_ >= p.pointCount)) {
        finished_ = true;
        return false;
    }
    if (fieldDone_) {
        // Without a point count each field is worked once; with one, the fields repeat until the
        // count is reached.
        if (p.pointCount == 0 && fieldIndex_ + 1 >= static_cast<int>(p.fields.size())) {
            finished_ = true;
            return false;
        }
        // Copied now, because planField() overwrites field_ and legs_.
        const double lastEast = field_.east, lastNorth = field_.north;
        const Leg lastLeg = legs_.empty() ? Leg{} : legs_.back();
        ++fieldIndex_;
        planField();
        if (fieldIndex_ > 0) {
            // the console stops recording on the way; a late finish waits for the next morning
            const double dx = field_.east + legs_.front().u0 - (lastEast + lastLeg.u1);
            const double dy = field_.north + legs_.front().v0 - (lastNorth + lastLeg.v1);
            // A straight drive at 25 km/h plus 4 to 14 minutes. Both this and the morning are
            // drawn whichever branch follows, so the clock does not shift the random sequence.
            const int transit = static_cast<int>(std::hypot(dx, dy) / (25 / 3.6)) + 240 + random_.below(600);
            const int morning = p.dayStartHour * 3600 + random_.below(45) * 60 + random_.below(60);
            if (secondOfDay_ >= p.dayEndHour * std::int64_t{3600}) {
                ++day_;
                secondOfDay_ = morning;
            } else if (secondOfDay_ < p.dayStartHour * std::int64_t{3600}) {
                secondOfDay_ = morning; // finished after midnight
            } else {
                advanceClock(transit);
            }
        }
        legIndex_ = 0;
        stepInLeg_ = 0;
        // -1 marks a leg whose steps have not been counted yet.
        stepsInLeg_ = -1;
        wasWorking_ = false;
        fieldDone_ = false;
    }
    const Leg& leg = legs_[legIndex_];
    const double length = std::hypot(leg.u1 - leg.u0, leg.v1 - leg.v0);
    // A whole number of steps spreads the points evenly: 159.2 m at 10 km/h and one second makes
    // 57 steps of 2.79 m. The minimum of 1 prevents a division by zero below.
    if (stepsInLeg_ < 0)
        stepsInLeg_ = std::max(1, static_cast<int>(std::lround(length / (leg.speedKmh / 3.6 * p.intervalSeconds))));
    const double t = static_cast<double>(stepInLeg_) / stepsInLeg_;
    makePoint(leg.u0 + t * (leg.u1 - leg.u0), leg.v0 + t * (leg.v1 - leg.v0), leg, length / stepsInLeg_, point);
    ++emitted_;
    // Moved on after the point is made, so the first point carries the start time itself.
    advanceClock(p.intervalSeconds);

    // every leg's first point is its corner, so the apex of each turn is a recorded point
    const bool lastLeg = legIndex_ + 1 == legs_.size();
    // A leg leaves out its end, which is the next leg's first point. The field's last leg has no
    // successor, so it goes one step further and records its end: 57 steps give 58 points there.
    if (++stepInLeg_ >= stepsInLeg_ && !(lastLeg && stepInLeg_ == stepsInLeg_)) {
        if (lastLeg) {
            fieldDone_ = true;
        } else {
            ++legIndex_;
            stepInLeg_ = 0;
            stepsInLeg_ = -1;
        }
    }
    return true;
}

std::vector<Point> JobGenerator::points()
{
    rewind();
    std::vector<Point> all;
    if (parameters_.pointCount > 0)
        all.reserve(static_cast<std::size_t>(parameters_.pointCount));
    Point point;
    while (next(point))
        all.push_back(point);
    rewind();
    return all;
}

// Streams the job one point at a time, so memory does not grow with its length unless the sink
// keeps the bytes.
template <class Sink>
void JobGenerator::writeAll(Format format, Sink& sink)
{
    const auto& p = parameters_;
    rewind();
    const int channels = p.channels;
    // A header with versions set to 0 changes the records too: whole km/h and a time of day
    // instead of tenths and a DOS date.
    const bool dated = p.versions != 0;
    if (format == Format::RptHeader) {
        std::uint8_t header[32] = {};
        putLong(header + 0, HeaderMagic);
        putLong(header + 4, p.serialHigh);
        putLong(header + 8, p.serialLow);
        putLong(header + 12, static_cast<std::int32_t>(channels));
        putLong(header + 16, p.versions);
        sink.append(header, sizeof header);
    } else if (format == Format::TextLog8) {
        const std::string names = "Latitud\tLongitud\tD_Real1\tD_Espec1\tVelocidad\tSecciones\tAnchoLabor\tHora\r\n";
        sink.append(names.data(), names.size());
    } else if (format == Format::TextLog4) {
        const std::string names = "Latitud\tLongitud\tD_Real1\tVelocidad\r\n";
        sink.append(names.data(), names.size());
    }

    Point point;
    // Sized for the largest record and never cleared, since each layout fills every byte it hands
    // to the sink.
    std::uint8_t record[56];
    std::string line;
    while (next(point)) {
        switch (format) {
        case Format::RptHeader:
        case Format::RptOld8: {
            const bool withDate = format == Format::RptHeader && dated;
            const bool several = format == Format::RptHeader && channels > 1;
            putSingle(record + 0, point.latitude);
            putSingle(record + 4, point.longitude);
            const std::ptrdiff_t pairs = several ? 4 : 1;
            for (std::ptrdiff_t k = 0; k < pairs; ++k) {
                putLong(record + 8 + 8 * k, point.applied[static_cast<std::size_t>(k)]);
                putLong(record + 12 + 8 * k, point.specified[static_cast<std::size_t>(k)]);
            }
            std::uint8_t* tail = record + 8 + 8 * pairs;
            const double speed = withDate ? point.speedKmh * 10 : point.speedKmh;
            putLong(tail + 0, static_cast<std::int32_t>(std::lround(speed)));
            putLong(tail + 4, point.alarms);
            putLong(tail + 8, point.widthCentimetres);
            putLong(tail + 12, withDate ? packDosDateTime(point.time) : packTimeOfDay(point.time));
            sink.append(record, recordSize(format, channels));
            break;
        }
        case Format::RptOld4:
            putSingle(record + 0, point.latitude);
            putSingle(record + 4, point.longitude);
            putLong(record + 8, std::int32_t{0});
            putLong(record + 12, point.applied[0]);
            sink.append(record, 16);
            break;
        case Format::TextLog8:
        case Format::TextLog4:
            line.clear();
            // Seven decimals are about a centimetre, finer than the singles of the binary layouts.
            appendFixed(line, point.latitude, 7);
            line += '\t';
            appendFixed(line, point.longitude, 7);
            line += '\t';
            appendInt(line, point.applied[0]);
            line += '\t';
            if (format == Format::TextLog8) {
                appendInt(line, point.specified[0]);
                line += '\t';
            }
            appendFixed(line, point.speedKmh, 1);
            if (format == Format::TextLog8) {
                line += '\t';
                appendInt(line, point.sections);
                line += '\t';
                appendInt(line, point.widthCentimetres);
                line += '\t';
                appendTwoDigits(line, point.time.hour);
                line += ':';
                appendTwoDigits(line, point.time.minute);
                line += ':';
                appendTwoDigits(line, point.time.second);
            }
            line += "\r\n";
            sink.append(line.data(), line.size());
            break;
        }
    }
    rewind();
}

std::vector<std::uint8_t> JobGenerator::bytes(Format format)
{
    std::vector<std::uint8_t> out;
    const std::size_t record = recordSize(format, parameters_.channels);
    // Reserves only when both the record size and the number of points are known beforehand.
    if (record > 0 && parameters_.pointCount > 0)
        out.reserve(headerSize(format) + record * static_cast<std::size_t>(parameters_.pointCount));
    VectorSink sink(out);
    writeAll(format, sink);
    return out;
}

// Writes beside the target and renames at the end, so a failure while writing leaves an existing
// file at path as it was. On failure error says which step went wrong; on success it is left
// alone.
bool JobGenerator::writeFile(const std::string& path, Format format, std::string& error)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot create " + temporary;
            return false;
        }
        {
            // The inner block ends the sink before close(), so its last buffered bytes still reach
            // the stream.
            FileSink sink(out);
            writeAll(format, sink);
        }
        out.close();
        // A failed write leaves its mark on the stream, so this one test covers all the blocks
        // written as well as the close itself.
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        error = "cannot rename " + temporary + " to " + path + ": " + code.message();
        return false;
    }
    return true;
}

} // namespace JobGen
