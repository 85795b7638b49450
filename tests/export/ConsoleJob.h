#pragma once

// Tracks of console points kept in columns, as the work-record reader builds
// them, with the values the exports must write exactly as a point's cells
// give them: one and four channels, dated and undated, days that change
// mid-track and at midnight, days that keep their day of the month into the
// next month and the next year, dates and times out of range as a file may hold
// them, speeds at halves of the last place, negative, huge and no number,
// widths and specified doses that change along the track.

#include "model/display/Gph.h"
#include "model/tracks/GphTrack.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace consoleJob {

// The packed date and time of a dated file.
inline std::int32_t packed(int year, int month, int day, int hour, int minute, int second)
{
    const auto bits = static_cast<std::uint32_t>(year - 1980) << 25 | static_cast<std::uint32_t>(month) << 21 |
                      static_cast<std::uint32_t>(day) << 16 | static_cast<std::uint32_t>(hour) << 11 |
                      static_cast<std::uint32_t>(minute) << 5 | static_cast<std::uint32_t>(second / 2);
    return static_cast<std::int32_t>(bits);
}

// The hour, minute and second bytes of an undated file.
inline std::int32_t clock(int hour, int minute, int second)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(hour) | static_cast<std::uint32_t>(minute) << 8 |
                                     static_cast<std::uint32_t>(second) << 16);
}

inline ConsolePoint point(int k, std::int32_t time)
{
    const float speeds[] = {
        10.0005f, -3.25f,    0.0f, 12.3456789f, 1e10f, 2.5f, 3e38f, -7.0f, std::numeric_limits<float>::quiet_NaN(),
        0.00049f, 99999.99f, 5.5f};
    const std::int32_t rates[] = {100, 0, 0, 2147483647, -2147483647 - 1, 130, 0, 12, 1, 0, 7, 65};
    ConsolePoint p;
    for (std::size_t c = 0; c < 4; ++c) {
        p.applied[c] = c == 0 ? rates[k % 12] : rates[(k + int(c)) % 12] / int(c + 1);
        p.specified[c] = 110 * int(c + 1) - (k / 7) * 5;
    }
    p.speed = speeds[k % 12];
    p.alarms = k % 9 == 0 ? k * 37 - 100 : 0;
    p.id = k;
    p.time = time;
    p.width = k < 20 ? 28.0f : (k < 30 ? 12.345f : 0.125f);
    return p;
}

template <std::size_t N>
std::shared_ptr<GphTrack> track(bool dated, double lon)
{
    auto t = std::make_shared<GphTrack>();
    t->startConsolePoints(static_cast<int>(N), N == 4 ? 1 : 0, dated);
    const std::int32_t datedTimes[] = {
        packed(2024, 3, 9, 23, 59, 56),  packed(2024, 3, 9, 23, 59, 58), packed(2024, 3, 10, 0, 0, 0),
        packed(2024, 3, 10, 0, 0, 2),    packed(2024, 11, 14, 18, 0, 0), packed(2024, 12, 14, 8, 0, 0),
        packed(2025, 12, 14, 8, 0, 0),   packed(2024, 2, 30, 12, 0, 0),  packed(2024, 13, 1, 31, 63, 62),
        packed(2024, 0, 0, 8, 5, 4),     packed(2107, 15, 31, 7, 7, 7),  packed(1980, 1, 1, 0, 0, 0),
        packed(2025, 12, 31, 23, 59, 58)};
    const std::int32_t clockTimes[] = {clock(23, 59, 59), clock(0, 0, 0),       clock(9, 5, 3),
                                       clock(200, 7, 99), clock(255, 255, 255), clock(100, 10, 10)};
    double lat = -34.0;
    for (int k = 0; k < 40; ++k) {
        const std::int32_t time =
            dated ? datedTimes[(k / 3) % std::size(datedTimes)] : clockTimes[(k / 2) % std::size(clockTimes)];
        const double x = lon + 0.0001 * k, y = lat + (k % 2 ? 0.00003 : -0.00002);
        t->addConsolePoint<N>(x, y, std::cos(y * 3.14159265358979 / 180), point(k, time));
        // A repeat of the position takes the later record in place.
        if (k == 11)
            t->addConsolePoint<N>(x, y, std::cos(y * 3.14159265358979 / 180), point(k + 5, time));
    }
    return t;
}

inline std::vector<GphPtr> job()
{
    return {track<4>(true, -58.0), track<1>(true, -58.1), track<1>(false, -58.2), track<4>(false, -58.3)};
}

} // namespace consoleJob
