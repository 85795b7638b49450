#pragma once

// Synthetic seeding and spraying jobs, written byte by byte in the layouts the
// consoles record: for sample files and for benchmarks of the readers. The job
// is a series of fields worked in parallel passes with headland turns; from one
// field to the next the console stops recording, so the file shows a jump.
// Everything follows from the parameters and the seed, with a generator of our
// own, so the same parameters give the same bytes on every machine.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace JobGen {

enum class Console {
    Seeder,  // alarm bits of the seeding consoles
    Sprayer, // alarm bits of the spraying consoles
};

enum class Format {
    RptHeader, // 32-byte header, then 32-byte (one channel) or 56-byte (2 to 4 channels) records
    RptOld8,   // no header, 32-byte records, speed in km/h and a time of day without date
    RptOld4,   // no header, 16-byte records: position, an unused Long, applied dose
    TextLog8,  // tab-separated: lat, lon, applied, specified, speed, sections, width cm, time
    TextLog4,  // tab-separated: lat, lon, applied, speed
};

struct DateTime {
    int year = 2023;
    int month = 10;
    int day = 16;
    int hour = 9;
    int minute = 30;
    int second = 0;
    bool operator==(const DateTime&) const = default;
};

// One field: `acrossMetres` is the side that the passes advance over, `alongMetres`
// the length of a pass including both headlands.
struct FieldShape {
    double acrossMetres = 500;
    double alongMetres = 800;
};

struct Parameters {
    double originLatitude = -33.9; // south-west corner of the first field
    double originLongitude = -60.6;
    double headingDegrees = 0; // direction of the passes, clockwise from north
    std::vector<FieldShape> fields{FieldShape{}};
    double fieldGapMetres = 200; // between neighbouring fields
    int fieldsPerRow = 8;        // fields are laid out in rows, back and forth
    double workingWidthMetres = 12;
    int channels = 1;            // 1 to 4; old layouts and text logs write channel 0 only
    std::int64_t pointCount = 0; // 0: work each field of `fields` once; else cycle through them until this many points
    int passesPerField = 0;      // 0: as many passes as fit across the field
    double speedKmh = 9;         // working speed; each pass varies a little around it
    double turnSpeedKmh = 8;
    int intervalSeconds = 1;                       // between two recorded points
    std::array<int, 4> baseDoses{120, 80, 50, 30}; // per channel, the console's unit per hectare
    double doseVariation = 0.25;    // the prescription zones reach this fraction above and below the base
    double zoneStepFraction = 0.05; // target doses come in steps of this fraction of the base
    double alarmRate = 0.003;       // chance per working point that an alarm starts
    Console console = Console::Seeder;
    std::uint32_t serialHigh = 0x1A2B; // 0x6000 and above mark a spraying console
    std::uint32_t serialLow = 0x0001D4C3;
    std::uint32_t versions = 0x12102105; // hardware version in the high word, firmware in the low; 0 = no version
    DateTime start;
    int dayStartHour = 8; // a field that ends outside these hours is followed by the next one in the morning
    int dayEndHour = 19;
    int sections = 7; // sections of the boom or planter, for the text log's sections column
    std::uint64_t seed = 1;
};

struct Point {
    double latitude = 0;
    double longitude = 0;
    std::array<std::int32_t, 4> applied{}; // channels beyond `channels` stay 0
    std::array<std::int32_t, 4> specified{};
    double speedKmh = 0;
    std::uint32_t alarms = 0;
    std::int32_t widthCentimetres = 0;
    DateTime time;
    int sections = 0;     // bit mask of the sections at work
    int field = 0;        // index of the field in the job, from 0
    bool working = false; // false in the headland turns, where nothing is applied
};

// The small deterministic generator behind every random choice (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uniform();   // [0, 1)
    double symmetric(); // triangular on (-1, 1), peaked at 0
    int below(int n);   // 0 to n - 1

private:
    std::uint64_t state_;
};

// MS-DOS packing as the consoles store it: date in the high word (year - 1980,
// month, day), time in the low word (hour, minute, seconds / 2).
std::uint32_t packDosDateTime(const DateTime& t);
// The time of day of records without date: hour, minute and second in bytes 0, 1, 2.
std::uint32_t packTimeOfDay(const DateTime& t);
// The calendar date `days` days after `t`, time of day unchanged.
DateTime addDays(const DateTime& t, int days);

// Throws std::invalid_argument when the parameters cannot make a job.
void checkParameters(const Parameters& p);

// The job make-job writes: `points` points over fields near Pergamino, one
// channel a seeder, two to four a sprayer of 28 m.
Parameters makeJobParameters(std::int64_t points, int channels);

class JobGenerator {
public:
    explicit JobGenerator(Parameters parameters);

    const Parameters& parameters() const { return parameters_; }

    // Point by point, so that a job of millions of points needs no memory for them.
    bool next(Point& point);
    void rewind();

    // The whole job at once, for small jobs.
    std::vector<Point> points();

    std::vector<std::uint8_t> bytes(Format format);
    // Writes beside the target and renames, so a failed write leaves no half file.
    bool writeFile(const std::string& path, Format format, std::string& error);

    static std::size_t headerSize(Format format);
    static std::size_t recordSize(Format format, int channels);

private:
    struct Leg {
        double u0, v0, u1, v1; // field frame, metres
        bool working;
        double speedKmh;
    };
    struct FieldPlan {
        double east = 0, north = 0; // south-west corner in the job frame, metres
        double across = 0, along = 0;
        bool startsAtTop = false;
        bool endsAtTop = false;
        int direction = 1; // +1: passes advance eastwards
    };

    template <class Sink>
    void writeAll(Format format, Sink& sink);
    void planField();
    void planLegs();
    void makePoint(double u, double v, const Leg& leg, double stepMetres, Point& point);
    void advanceClock(int seconds);
    DateTime clock() const;

    Parameters parameters_;
    Random random_{0};
    std::int64_t emitted_ = 0;
    int fieldIndex_ = -1;
    FieldPlan field_;
    std::vector<Leg> legs_;
    std::size_t legIndex_ = 0;
    int stepInLeg_ = 0;
    int stepsInLeg_ = 0;
    bool fieldDone_ = true;
    bool finished_ = false;
    // row layout of the fields
    int row_ = 0, placeInRow_ = 0;
    double rowNorth_ = 0, rowTallest_ = 0;
    double previousEast_ = 0, previousAcross_ = 0;
    bool previousEndedAtTop_ = false;
    // clock: whole days from the start date plus seconds of that day
    int day_ = 0;
    std::int64_t secondOfDay_ = 0;
    // dose and alarm state
    std::array<double, 4> appliedState_{};
    std::array<std::array<double, 3>, 4> zonePhase_{};
    bool wasWorking_ = false;
    std::uint32_t alarmBits_ = 0;
    int alarmLeft_ = 0;
    double passSpeedFactor_ = 1;
    double cosOrigin_ = 1, sinHeading_ = 0, cosHeading_ = 1;
};

} // namespace JobGen
