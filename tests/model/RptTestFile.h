#pragma once

// Work records written byte by byte as the consoles write them, and the
// ways the RPT reader tests look into what was read.

#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/numbers/General.h"
#include "model/tracks/GphTrack.h"
#include "model/readers/RptReader.h"
#include "model/numbers/SetList.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/numbers/Vb.h"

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

namespace rptTest {

namespace fs = std::filesystem;

inline constexpr double MetresPerDegree = 111320;
// Near the equator a Single latitude resolves about a centimetre, so the
// steps below are the lengths the reader measures.
inline constexpr float BaseLat = -1.0f;
inline constexpr float BaseLon = -1.5f;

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
inline Rec north(double metres)
{
    Rec r;
    r.lat = static_cast<float>(BaseLat + metres / MetresPerDegree);
    return r;
}

// A record east and north of the base point, in metres on the ground.
inline Rec at(double eastMetres, double northMetres)
{
    Rec r = north(northMetres);
    const double cosLat = std::cos(r.lat * 3.14159265358979 / 180);
    r.lon = static_cast<float>(BaseLon + eastMetres / (MetresPerDegree * cosLat));
    return r;
}

inline std::int32_t dosTime(int year, int month, int day, int hour, int minute, int second)
{
    const std::uint32_t date = std::uint32_t((year - 1980) << 9 | month << 5 | day);
    const std::uint32_t time = std::uint32_t(hour << 11 | minute << 5 | second / 2);
    return static_cast<std::int32_t>(date << 16 | time);
}

inline std::int32_t timeOfDay(int hour, int minute, int second)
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
inline std::string seedingFile(const std::vector<Rec>& recs, std::int32_t versions = 0x00010203)
{
    Bytes b;
    b.header(0x1A2B, 0x0001D4C3, 1, versions);
    for (const Rec& r : recs)
        b.record(r, 1);
    return b.text();
}

// A file of one of the old layouts without header: 32-byte records, or the
// 16-byte records of 4 columns.
inline std::string headerlessFile(const std::vector<Rec>& recs, bool fourColumns)
{
    Bytes b;
    for (const Rec& r : recs)
        fourColumns ? b.record4(r) : b.record(r, 1);
    return b.text();
}

// n records north along a meridian, `step` metres apart, dated 10 s apart.
inline std::vector<Rec> line(int n, double step = 10)
{
    std::vector<Rec> recs;
    for (int i = 0; i < n; ++i) {
        Rec r = north(i * step);
        const int minutes = 9 * 60 + 30 + i * 10 / 60;
        r.time = dosTime(2023, 10, 16, minutes / 60, minutes % 60, i * 10 % 60);
        recs.push_back(r);
    }
    return recs;
}

// The records with the times of day a console of the old layouts writes, a
// second apart, in place of packed dates.
inline std::vector<Rec> withTimesOfDay(std::vector<Rec> recs)
{
    for (std::size_t i = 0; i < recs.size(); ++i)
        recs[i].time = timeOfDay(9, 30 + int(i) / 60, int(i) % 60);
    return recs;
}

struct Row {
    std::string name, value, unit;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << '[' << r.name << "|" << r.value << "|" << r.unit << ']';
}

inline std::vector<Row> rows(const FilePtr& f)
{
    std::vector<Row> out;
    auto props = f->resumen();
    for (int i = 0; i < props->count(); ++i)
        out.push_back({props->property(i), props->value_(i), props->unit_(i)});
    return out;
}

inline std::string rowValue(const FilePtr& f, const std::string& name)
{
    for (const Row& r : rows(f))
        if (r.name == name)
            return r.value;
    ADD_FAILURE() << "no row " << name;
    return {};
}

inline std::vector<GphTrackPtr> tracks(const FilePtr& f)
{
    std::vector<GphTrackPtr> out;
    for (const GphPtr& g : f->gphList())
        out.push_back(std::dynamic_pointer_cast<GphTrack>(g));
    return out;
}

inline std::vector<std::shared_ptr<const TrackDataRPT>> records(const FilePtr& f)
{
    std::vector<std::shared_ptr<const TrackDataRPT>> out;
    for (const GphTrackPtr& t : tracks(f))
        for (const ConstTrackDataPtr& r : t->records())
            out.push_back(std::dynamic_pointer_cast<const TrackDataRPT>(r));
    return out;
}

inline std::size_t pointCount(const FilePtr& f)
{
    std::size_t n = 0;
    for (const GphTrackPtr& t : tracks(f))
        n += t->points().size();
    return n;
}

class RptFileTest : public ::testing::Test {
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

} // namespace rptTest
