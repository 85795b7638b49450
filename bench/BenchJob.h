#pragma once

// The benchmark jobs. For the drawing and export benchmarks, the job
// generator's points built straight into tracks, one console record each, cut
// where the generator moves to the next field.

#include "JobGenerator.h"

#include "model/BoundingBox.h"
#include "model/GphTrack.h"
#include "model/TrackDataRPT.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace BenchJob {

struct Job {
    std::vector<std::shared_ptr<GphTrack>> tracks;
    BoundingBox bound;
    std::int64_t points = 0;
};

// The four-channel sprayer job of the reading and opening benchmarks, 56-byte
// records over three fields.
inline JobGen::Parameters sprayerJob(std::int64_t records)
{
    JobGen::Parameters p;
    p.channels = 4;
    p.pointCount = records;
    p.console = JobGen::Console::Sprayer;
    p.serialHigh = 0x6A1C;
    p.workingWidthMetres = 28;
    p.fields = {{600, 900}, {420, 700}, {800, 1000}};
    return p;
}

inline Job build(std::int64_t pointCount)
{
    Job j;
    JobGen::Parameters p;
    p.pointCount = pointCount;
    JobGen::JobGenerator generator(p);
    JobGen::Point point;
    int field = -1;
    std::shared_ptr<GphTrack> track;
    while (generator.next(point)) {
        if (point.field != field || !track) {
            field = point.field;
            track = std::make_shared<GphTrack>();
            j.tracks.push_back(track);
        }
        auto r = std::make_shared<TrackDataRPT>();
        r->velocidad = static_cast<float>(point.speedKmh);
        r->Alarmas = static_cast<std::int32_t>(point.alarms);
        r->id = static_cast<std::int32_t>(j.points);
        r->t_hora = static_cast<std::uint8_t>(point.time.hour);
        r->t_minutos = static_cast<std::uint8_t>(point.time.minute);
        r->t_segundos = static_cast<std::uint8_t>(point.time.second);
        r->t_dia = static_cast<std::uint8_t>(point.time.day);
        r->t_mes = static_cast<std::uint8_t>(point.time.month);
        r->t_anio = static_cast<std::int16_t>(point.time.year);
        r->tiene_fecha = true;
        r->setTrocha(static_cast<float>(point.widthCentimetres) / 100);
        r->setCaudal(std::vector<std::int32_t>{point.applied[0]});
        r->setDosis(std::vector<std::int32_t>{point.specified[0]});
        track->addPoint(point.longitude, point.latitude, r);
        ++j.points;
    }
    for (const auto& t : j.tracks)
        j.bound.addGph(t);
    return j;
}

} // namespace BenchJob
