// Drawing a job of 1,000,000 points into a 1600 x 1000 map picture: once at
// the zoom that fits the whole job, and zoomed in on a tenth of the field (and
// a hundredth, to show the cost following the points in view). The tracks are
// built straight from the job generator's points, one console record each,
// cut where the generator moves to the next field. The *Read cases draw the
// job users open instead: the four-channel file make-job writes, read by the
// program's RPT reader into the many short tracks it cuts at every turn.
//
// The season benchmarks draw a job of 40,000,000 points (a season of a
// sprayer) the way the window redraws it: at the fit, zoomed in one step and
// out again, the goal at most 150 ms for the three.
//
// Counters: points (of the job), inView (points inside the view), pieces
// (swath pieces and dotted lines drawn), stride, scale (metres per pixel),
// tracks. The baselines (BM_PlainFill*) fill the same pieces, the visible
// ones of a zoomed view, with a bare QPainter (PlainFill.h). The goals:
// BM_DrawFitted at most 0.056 times BM_PlainFillFitted (35 ms where the plain
// fill takes 628 ms), and the zoomed draws costing in proportion to inView
// rather than to the job. BM_DrawFittedByPainter draws the fitted view with
// the picture's shape stamps switched off, every polygon going through the
// painter: the stamps' share.

#include "BenchJob.h"
#include "PlainFill.h"
#include "RecordingReporter.h"

#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/tracks/GphTrack.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/tracks/WorkerPool.h"
#include "model/numbers/Vb.h"
#include "model/display/DrawingKey.h"
#include "platform/KeptPicture.h"
#include "platform/MapPicture.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <memory>
#include <vector>

namespace {

constexpr int PictureWidth = 1600;
constexpr int PictureHeight = 1000;
constexpr std::int64_t JobPoints = 1'000'000;

using BenchJob::Job;

const Job& job()
{
    static const Job built = BenchJob::build(JobPoints);
    return built;
}

// The same job with its tracks kept as the work-record reader keeps them:
// console points in columns, not a record object per point.
const Job& consoleJob()
{
    static const Job built = [] {
        const Job& records = job();
        Job j;
        j.bound = records.bound;
        j.points = records.points;
        for (const auto& t : records.tracks) {
            auto track = std::make_shared<GphTrack>();
            track->startConsolePoints(1, 0, false);
            const TrackPoints& pts = t->points();
            for (std::size_t k = 0; k < pts.size(); ++k) {
                const ConstTrackDataPtr r = t->pointInfo(static_cast<long>(k));
                const auto* rpt = static_cast<const TrackDataRPT*>(r.get());
                ConsolePoint c;
                c.applied[0] = static_cast<std::int32_t>(rpt->TrackData_caudal());
                c.specified[0] = static_cast<std::int32_t>(rpt->dosisTotal());
                c.speed = rpt->velocidad;
                c.alarms = rpt->Alarmas;
                c.id = rpt->id;
                c.width = rpt->trocha();
                track->addConsolePoint<1>(pts[k].lon, pts[k].lat, std::cos(pts[k].lat * Vb::Pi / 180), c);
            }
            j.tracks.push_back(track->takeFitted());
        }
        return j;
    }();
    return built;
}

// The job users open: the four-channel file of make-job, read by the program.
const Job& readJob()
{
    static const Job read = [] {
        const BenchJob::TemporaryFile file("fieldora-draw-bench.rpt");
        if (!BenchJob::writeMakeJob(file.path.string(), JobPoints, 4))
            std::exit(1);
        Job j = BenchJob::readRpt(file.path.string());
        if (j.points == 0) {
            std::cerr << "the reader did not read the job\n";
            std::exit(1);
        }
        return j;
    }();
    return read;
}

// The view as the main window sets it: fit the bound with its margins, then
// scale and offsets as given.
struct View {
    float scale = 0;
    std::int32_t offsetX = 0, offsetY = 0;
    std::int32_t marginX = 0, marginY = 0;
};

View fittedView(const BoundingBox& b)
{
    View v;
    const float sx = static_cast<float>(b.Width / PictureWidth);
    const float sy = static_cast<float>(b.Height / PictureHeight);
    if (sx < sy) {
        v.marginX = Vb::CLng((sy * PictureWidth - b.Width) / 2);
        v.marginY = Vb::CLng(b.Height * 0.05);
    } else {
        v.marginY = Vb::CLng((sx * PictureHeight - b.Height) / 2);
        v.marginX = Vb::CLng(b.Width * 0.05);
    }
    const float scaleX = static_cast<float>((b.Width + 2.0 * v.marginX) / PictureWidth);
    const float scaleY = static_cast<float>((b.Height + 2.0 * v.marginY) / PictureHeight);
    v.scale = std::max(scaleX, scaleY);
    return v;
}

// The fitted view zoomed in about its centre until it shows 1 / factor of the
// fitted area.
View zoomedView(const BoundingBox& b, double factor)
{
    View v = fittedView(b);
    const float fitted = v.scale;
    v.scale = static_cast<float>(fitted / std::sqrt(factor));
    v.offsetX = Vb::CLng(PictureWidth / 2.0 * fitted - v.scale * PictureWidth / 2.0);
    v.offsetY = Vb::CLng(PictureHeight / 2.0 * fitted - v.scale * PictureHeight / 2.0);
    return v;
}

void applyView(const View& v, const BoundingBox& b)
{
    CoordFunctions::g_scaleX = v.scale;
    CoordFunctions::g_scaleY = v.scale;
    CoordFunctions::g_viewSouthLat = static_cast<double>(v.offsetY - v.marginY) / 111320 + b.YMin;
    CoordFunctions::g_viewWestLon = static_cast<double>(v.offsetX - v.marginX) /
                                        (std::cos(CoordFunctions::g_viewSouthLat * Vb::Pi / 180) * 111320) +
                                    b.XMin;
    CoordFunctions::g_viewWidthM = v.scale * PictureWidth;
    CoordFunctions::g_viewHeightM = v.scale * PictureHeight;
    CoordFunctions::g_pictureHeight = PictureHeight;
}

void prepareMap(MapPicture& map)
{
    map.setDrawWidth(1);
    map.setBackColor(DrawingSettings::colorValue(DrawingSettings::mapBackcolor));
    map.clear();
    map.setFillStyle(FillStyle::Solid);
    map.setFillColor(DrawingSettings::colorValue(DrawingSettings::mapDrawcolor));
    map.setForeColor(DrawingSettings::colorValue(DrawingSettings::mapForecolor));
}

long pointsInView(const Job& j)
{
    long n = 0;
    for (const auto& t : j.tracks)
        for (const GeoPoint& p : t->points())
            n += CoordFunctions::isPointInView(p.lon, p.lat);
    return n;
}

void setCounters(benchmark::State& state, const Job& j, const View& v)
{
    CountingCanvas counting(PictureWidth, PictureHeight);
    setMapCanvas(&counting);
    for (const auto& t : j.tracks)
        t->plot();
    setMapCanvas(nullptr);
    state.counters["tracks"] = static_cast<double>(j.tracks.size());
    state.counters["points"] = static_cast<double>(j.points);
    state.counters["inView"] = static_cast<double>(pointsInView(j));
    state.counters["pieces"] = static_cast<double>(counting.pieces);
    state.counters["stride"] = GphTrack::scaleStep();
    state.counters["scale"] = v.scale;
}

std::vector<GphTrack*> trackList(const Job& j)
{
    std::vector<GphTrack*> tracks;
    for (const auto& t : j.tracks)
        tracks.push_back(t.get());
    return tracks;
}

// The drawing's threads for one benchmark: its argument, the caller's thread
// alone or every core the process may use.
class Threads {
public:
    explicit Threads(const benchmark::State& state)
    {
        WorkerPool::setThreads(static_cast<std::size_t>(state.range(0)));
    }
    ~Threads() { WorkerPool::setThreads(0); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;
};

// The tracks as the window hands them to the drawing: all at once.
void plotJob(const Job& j)
{
    GphTrack::plotTracks(trackList(j));
}

void drawView(benchmark::State& state, const View& v, bool stamps = true, const Job& j = job())
{
    const Threads threads(state);
    applyView(v, j.bound);
    MapPicture map(PictureWidth, PictureHeight);
    map.setShapeStamps(stamps);
    for (auto _ : state) {
        prepareMap(map);
        setMapCanvas(&map);
        plotJob(j);
        benchmark::DoNotOptimize(map.image().constBits());
        setMapCanvas(nullptr);
    }
    setCounters(state, j, v);
}

void modelOnly(benchmark::State& state, const View& v, const Job& j = job())
{
    const Threads threads(state);
    applyView(v, j.bound);
    CountingCanvas counting(PictureWidth, PictureHeight);
    for (auto _ : state) {
        setMapCanvas(&counting);
        plotJob(j);
        setMapCanvas(nullptr);
    }
    setCounters(state, j, v);
}

void BM_DrawFitted(benchmark::State& state)
{
    drawView(state, fittedView(job().bound));
}

// The baseline: the same pieces (the visible ones of a zoomed view) filled
// by a bare QPainter.
void plainFill(benchmark::State& state, const View& v, const Job& j = job())
{
    applyView(v, j.bound);
    const std::vector<PlainFill::Quad> quads = PlainFill::record(j.tracks, PictureWidth, PictureHeight);
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    for (auto _ : state)
        PlainFill::fill(image, quads);
    state.counters["pieces"] = static_cast<double>(quads.size());
}

void BM_PlainFillFitted(benchmark::State& state)
{
    plainFill(state, fittedView(job().bound));
}

void BM_DrawFittedByPainter(benchmark::State& state)
{
    drawView(state, fittedView(job().bound), false);
}

// The fitted redraw of the job as an opened work record holds it.
void BM_DrawFittedConsole(benchmark::State& state)
{
    drawView(state, fittedView(consoleJob().bound), true, consoleJob());
}

void BM_ModelFittedConsole(benchmark::State& state)
{
    modelOnly(state, fittedView(consoleJob().bound), consoleJob());
}

// The job as the reader cuts it: fitted, and zoomed in on a hundredth.
void BM_DrawFittedRead(benchmark::State& state)
{
    drawView(state, fittedView(readJob().bound), true, readJob());
}

void BM_PlainFillFittedRead(benchmark::State& state)
{
    plainFill(state, fittedView(readJob().bound), readJob());
}

void BM_DrawZoomedHundredthRead(benchmark::State& state)
{
    drawView(state, zoomedView(readJob().bound, 100), true, readJob());
}

void BM_PlainFillZoomedHundredthRead(benchmark::State& state)
{
    plainFill(state, zoomedView(readJob().bound, 100), readJob());
}

void BM_DrawZoomedTenth(benchmark::State& state)
{
    drawView(state, zoomedView(job().bound, 10));
}

void BM_DrawZoomedHundredth(benchmark::State& state)
{
    drawView(state, zoomedView(job().bound, 100));
}

// The same three views with a picture that paints nothing: what the track
// drawing itself costs, apart from the painter.
void BM_ModelFitted(benchmark::State& state)
{
    modelOnly(state, fittedView(job().bound));
}

void BM_ModelZoomedTenth(benchmark::State& state)
{
    modelOnly(state, zoomedView(job().bound, 10));
}

void BM_ModelZoomedHundredth(benchmark::State& state)
{
    modelOnly(state, zoomedView(job().bound, 100));
}

// A season of work as the work-record reader holds it: SeasonPoints console
// points (FIELDORA_SEASON_POINTS sets another count) over fields of three
// sizes, forty to a row, one track per field.
const Job& seasonJob()
{
    static const Job built = [] {
        std::int64_t count = 40'000'000;
        if (const char* text = std::getenv("FIELDORA_SEASON_POINTS"))
            count = std::max<std::int64_t>(1000, std::strtoll(text, nullptr, 10));
        JobGen::Parameters p = BenchJob::sprayerJob(count);
        p.channels = 1;
        p.fieldsPerRow = 40;
        JobGen::JobGenerator generator(p);
        Job j;
        JobGen::Point point;
        int field = -1;
        std::shared_ptr<GphTrack> track;
        const auto finish = [&] {
            if (track)
                j.tracks.push_back(track->takeFitted());
        };
        while (generator.next(point)) {
            if (point.field != field || !track) {
                finish();
                field = point.field;
                track = std::make_shared<GphTrack>();
                track->startConsolePoints(1, 1, false);
            }
            ConsolePoint c;
            c.applied[0] = point.applied[0];
            c.specified[0] = point.specified[0];
            c.speed = static_cast<float>(point.speedKmh);
            c.alarms = static_cast<std::int32_t>(point.alarms);
            c.id = static_cast<std::int32_t>(j.points);
            c.width = static_cast<float>(point.widthCentimetres) / 100;
            track->addConsolePoint<1>(point.longitude, point.latitude, std::cos(point.latitude * Vb::Pi / 180), c);
            ++j.points;
        }
        finish();
        for (const auto& t : j.tracks)
            j.bound.addGph(t);
        return j;
    }();
    return built;
}

// A redraw of the view as the window makes it: the picture cleared, the kept
// picture of the whole job copied when it holds what the drawing would
// paint, and the tracks drawn otherwise (and kept, when the view is the
// whole job's, the only view with a key).
void redraw(MapPicture& map, KeptPicture& kept, std::span<GphTrack* const> tracks, bool wholeJob)
{
    prepareMap(map);
    DrawingKey start;
    KeptPicture::addPicture(map, start);
    DrawingKey key = start;
    const bool keyed = wholeJob && GphTrack::addDrawingKey(tracks, key);
    if (keyed && kept.restore(key, map))
        return;
    setMapCanvas(&map);
    GphTrack::plotTracks(tracks);
    setMapCanvas(nullptr);
    if (keyed && GphTrack::addDrawingKey(tracks, start))
        kept.keep(std::move(start), map);
}

// The season drawn at the view that fits it, from nothing kept.
void BM_SeasonFittedDrawn(benchmark::State& state)
{
    const Threads threads(state);
    const Job& j = seasonJob();
    const std::vector<GphTrack*> tracks = trackList(j);
    MapPicture map(PictureWidth, PictureHeight);
    for (auto _ : state) {
        KeptPicture kept;
        applyView(fittedView(j.bound), j.bound);
        redraw(map, kept, tracks, true);
    }
    state.counters["points"] = static_cast<double>(j.points);
    state.counters["stride"] = GphTrack::scaleStep();
}

// Fit, one zoom step in about the centre, zoom out to the fit again: the
// fitted pictures copied from the one kept, the zoomed one drawn.
void BM_SeasonFitZoomInZoomOut(benchmark::State& state)
{
    const Threads threads(state);
    const Job& j = seasonJob();
    const std::vector<GphTrack*> tracks = trackList(j);
    MapPicture map(PictureWidth, PictureHeight);
    KeptPicture kept;
    const View fitted = fittedView(j.bound), zoomed = zoomedView(j.bound, 1.5 * 1.5);
    applyView(fitted, j.bound);
    redraw(map, kept, tracks, true);
    for (auto _ : state) {
        applyView(fitted, j.bound);
        redraw(map, kept, tracks, true);
        applyView(zoomed, j.bound);
        redraw(map, kept, tracks, false);
        applyView(fitted, j.bound);
        redraw(map, kept, tracks, true);
    }
    state.counters["points"] = static_cast<double>(j.points);
    state.counters["copied"] = static_cast<double>(kept.restores());
}

// One thread and every core the process may use, in the same run: more
// threads must never make a drawing slower. Real time, as the user waits it.
void threadCounts(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->UseRealTime()->Arg(1);
    const std::size_t cores = WorkerPool::threads();
    if (cores > 1)
        b->Arg(static_cast<std::int64_t>(cores));
}

} // namespace

BENCHMARK(BM_DrawFitted)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFillFitted)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFittedByPainter)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFittedConsole)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawZoomedTenth)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawZoomedHundredth)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelFitted)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelZoomedTenth)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelZoomedHundredth)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelFittedConsole)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFittedRead)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFillFittedRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawZoomedHundredthRead)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFillZoomedHundredthRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeasonFittedDrawn)->Apply(threadCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeasonFitZoomInZoomOut)->Apply(threadCounts)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    RecordingReporter reporter;
    reporter.run(argc, argv);
    const std::size_t cores = WorkerPool::threads();
    // A drawing's least real time on n threads, 0 when it did not run.
    const auto drawn = [&](const char* name, std::size_t n) {
        const auto at = reporter.byName.find(std::string(name) + "/threads:" + std::to_string(n) + "/real_time");
        return at == reporter.byName.end() ? 0.0 : at->second;
    };
    const auto ratio = [&](const char* what, const char* mine, const char* plain) {
        const double p = reporter.seconds[plain];
        for (const std::size_t n : {std::size_t(1), cores}) {
            const double m = drawn(mine, n);
            if (m > 0 && p > 0)
                std::printf("%s, %zu thread(s): %.1f ms; plain fill of the same pieces %.1f ms; %.3f times\n", what, n,
                            m * 1000, p * 1000, m / p);
            if (cores == 1)
                break;
        }
    };
    std::printf("\n");
    ratio("fitted redraw (goal at most 0.08 times)", "BM_DrawFitted", "BM_PlainFillFitted");
    ratio("fitted redraw, the job as a work record holds it", "BM_DrawFittedConsole", "BM_PlainFillFitted");
    ratio("fitted redraw, the stamps switched off", "BM_DrawFittedByPainter", "BM_PlainFillFitted");
    ratio("fitted redraw of the job read from its file", "BM_DrawFittedRead", "BM_PlainFillFittedRead");
    ratio("a hundredth of the job read from its file (goal at most 0.25 times)", "BM_DrawZoomedHundredthRead",
          "BM_PlainFillZoomedHundredthRead");
    const double stamped = drawn("BM_DrawFitted", 1), painted = drawn("BM_DrawFittedByPainter", 1);
    if (stamped > 0 && painted > 0)
        std::printf("shape stamps: the fitted redraw without them takes %.2f times as long\n", painted / stamped);
    // More threads must never be slower than one.
    if (cores > 1)
        for (const auto& [name, one] : reporter.byName) {
            const std::string suffix = "/threads:1/real_time";
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string function = name.substr(0, name.size() - suffix.size());
            const double many = drawn(function.c_str(), cores);
            if (one > 0 && many > 0)
                std::printf("%s: %zu threads take %.2f times one thread's time%s\n", function.c_str(), cores,
                            many / one, many > one ? " (slower)" : "");
        }
    for (const std::size_t n : {std::size_t(1), cores}) {
        const double season = drawn("BM_SeasonFitZoomInZoomOut", n);
        if (season > 0)
            std::printf("season of %s points, %zu thread(s): fit, zoom in, zoom out %.1f ms; drawn at the fit from "
                        "nothing kept %.1f ms\n",
                        std::getenv("FIELDORA_SEASON_POINTS") ? std::getenv("FIELDORA_SEASON_POINTS") : "40000000", n,
                        season * 1000, drawn("BM_SeasonFittedDrawn", n) * 1000);
        if (cores == 1)
            break;
    }
    return 0;
}
