#pragma once

// The benchmark jobs. For the drawing and export benchmarks, the job
// generator's points built straight into tracks, one console record each, cut
// where the generator moves to the next field; and the jobs users open: a
// file make-job writes, read by the program's RPT reader, which cuts it into
// the many short tracks of a field's passes.

#include "JobGenerator.h"

#include "model/geometry/BoundingBox.h"
#include "model/tracks/GphTrack.h"
#include "model/display/MessageSink.h"
#include "model/readers/ReaderHost.h"
#include "model/readers/RptReader.h"
#include "model/tracks/TrackDataRPT.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace BenchJob {

struct Job {
    std::vector<std::shared_ptr<GphTrack>> tracks;
    BoundingBox bound;
    std::int64_t points = 0;
};

// The window as a reader sees it in a benchmark: the width question of the
// old layouts answered with 12 m, the file handed over and not kept.
class QuietHost : public ReaderHost {
public:
    DoseStatistics& doseStatistics() override { return statistics; }
    bool fileListEmpty() override { return true; }
    std::string showInput(const std::string&, const std::string&, const std::string&, bool) override { return "12"; }
    void setInputResult(const std::string&) override {}
    void addFile(const FilePtr&, bool, bool) override {}
    void setDrawAllCaption(const std::string&) override {}
    void fileEndsEarly(const std::string& path, std::int64_t) override { std::cerr << path << " ends early\n"; }
    void damagedRecordsLeftOut(const std::string& path, std::int64_t) override
    {
        std::cerr << path << " holds damaged records\n";
    }
    DoseStatistics statistics;
};

// Every message the program shows goes to the error stream, answered Ok.
class PrintedMessages : public MessageSink {
public:
    MessageAnswer show(const std::string& text, MessageButtons, MessageIcon, const std::string&) override
    {
        std::cerr << "message: " << text << '\n';
        return MessageAnswer::Ok;
    }
};

// The job `make-job path points channels` writes; false, said on the error
// stream, when it was not written.
inline bool writeMakeJob(const std::string& path, std::int64_t points, int channels)
{
    JobGen::JobGenerator generator(JobGen::makeJobParameters(points, channels));
    std::string error;
    if (!generator.writeFile(path, JobGen::Format::RptHeader, error)) {
        std::cerr << "cannot write the job: " << error << '\n';
        return false;
    }
    return true;
}

// The tracks of an RPT file as the program's reader cuts and keeps them;
// no tracks when it was not read.
inline Job readRpt(const std::string& path)
{
    PrintedMessages messages;
    MessageSink* before = &messageSink();
    setMessageSink(&messages);
    QuietHost host;
    const FilePtr file = RptReader::readRpt(host, path, false);
    setMessageSink(before);
    Job j;
    if (!file)
        return j;
    for (const GphPtr& g : file->gphList())
        if (auto track = std::dynamic_pointer_cast<GphTrack>(g)) {
            j.points += track->pointCount();
            j.tracks.push_back(std::move(track));
        }
    if (const auto bound = file->bound())
        j.bound = *bound;
    return j;
}

// A file of this benchmark run in the temporary folder, removed with it.
struct TemporaryFile {
    explicit TemporaryFile(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
    }
    ~TemporaryFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    std::filesystem::path path;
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
