// Opening the benchmark job of 1,000,000 four-channel records (56 MB) the way
// the command line does, in the real main window with a map of 1600 x 1000
// pixels: the file read, the colour mode applied, the view fitted and the
// whole job drawn, up to the first complete drawing. Beside it, in the same
// run, the redraws after a zoom step in and out of the fitted view.
//
// The program's start with the job on its command line is timed up to the
// map's first paint, beside the program's start with nothing on its command
// line up to the same paint (the window built, its settings read, its file
// types registered, the empty map shown): what the job adds to a start. The
// map is to be drawn once on the way.
//
// Beside them, the step out that lands a unit of the last place beside the
// fitted scale, as it does on maps of some sizes (for this job on a map as
// wide as the benchmark's, 1581 pixels on an offscreen screen, the first such
// height is 922): that view is kept too.
//
// Goals: a redraw after a zoom step within the 150 ms of the fitted draw of
// the track benchmark; the closing lines give the figures and how the opening
// divides into reading and drawing.

#include "BenchWindow.h"

#include "mainwindow/MapViewMath.h"
#include "model/numbers/Vb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t Records = 1000000;
std::string g_path;

using namespace BenchWindow;

// loadFile(path, alert, reset, update) as the command line calls it, from an
// empty window to the job drawn whole.
void BM_OpenFromCommandLine(benchmark::State& state)
{
    FrmMap& w = window();
    double total = 0;
    for (auto _ : state) {
        w.reset(); // the last iteration's job goes outside the measure
        const Clock::time_point start = Clock::now();
        w.loadFile(g_path, true, true, true);
        const double took = secondsSince(start);
        state.SetIterationTime(took);
        total += took;
    }
    record(state, "open", total);
    setCounters(state, w);
}

FrmMap& windowWithJob()
{
    FrmMap& w = window();
    if (fileFormats::g_fileCount == 0)
        w.loadFile(g_path, true, true, true);
    return w;
}

// The fitted view drawn again as it stands (the same drawing the opening ends with).
void BM_RedrawFitted(benchmark::State& state)
{
    redrawFitted(state, windowWithJob());
}

// One zoom step in from the fitted view, and the step back out to it.
void BM_ZoomIn(benchmark::State& state)
{
    zoomInAndOut(state, windowWithJob());
}

// The same with the kept picture's plain switch: the step out draws the job.
void BM_ZoomInPlain(benchmark::State& state)
{
    KeptPicture::setPlain(true);
    zoomInAndOut(state, windowWithJob(), "Plain");
    KeptPicture::setPlain(false);
}

// The first map height from the benchmark's down at which a zoom step in
// from the fitted view and the step back out land a unit of the last place
// beside the fitted scale (zoomIn and zoomOut work in Singles): for this job,
// whose height fits the map, 922 pixels; the season's job lands beside it at
// the benchmark's size. The map keeps its width and the margins of the job's
// opening. 0 for none.
int heightForAStepOutBesideTheFit(FrmMap& w)
{
    for (int height = MapHeight; height > MapHeight - 300; --height) {
        const float fit = std::max(MapViewMath::fitAllScaleX(w.g_bound->Width, w.g_marginX, w.map->width()),
                                   MapViewMath::fitAllScaleY(w.g_bound->Height, w.g_marginY, height));
        const float in = Vb::CSng(double(fit) / MapViewMath::ZoomStep);
        if (Vb::CSng(double(in) * MapViewMath::zoomOutFactor(in, fit)) != fit)
            return height;
    }
    return 0;
}

// The step out that lands beside the fitted scale, timed as "besideFit" (with
// suffix): each time from the fitted view, a step in, then the step out.
void stepOutBesideTheFit(benchmark::State& state, const std::string& suffix)
{
    FrmMap& w = windowWithJob();
    const QSize benchmarkMap = w.map->size();
    const QSize map(benchmarkMap.width(), heightForAStepOutBesideTheFit(w));
    w.resize(w.size() + (map - w.map->size()));
    QApplication::processEvents();
    if (map.height() == 0 || w.map->size() != map) {
        state.SkipWithError("no map of the benchmark's width lands a step out beside the fitted scale");
        return;
    }
    double total = 0;
    bool beside = true;
    for (auto _ : state) {
        state.PauseTiming();
        w.ZoomUno();
        const float fit = CoordFunctions::g_scaleX;
        w.zoomIn();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        w.zoomOut();
        const double took = secondsSince(start);
        state.SetIterationTime(took);
        total += took;
        beside = beside && CoordFunctions::g_scaleX != fit;
    }
    record(state, "besideFit" + suffix, total);
    setCounters(state, w);
    state.counters["landedBesideTheFit"] = beside ? 1 : 0;
    // The benchmark's map again, for what follows.
    w.resize(w.size() + (benchmarkMap - w.map->size()));
    QApplication::processEvents();
}

void BM_StepOutBesideTheFit(benchmark::State& state)
{
    stepOutBesideTheFit(state, "");
}

// The same with the kept picture's plain switch: the step out draws the job.
void BM_StepOutBesideTheFitPlain(benchmark::State& state)
{
    KeptPicture::setPlain(true);
    stepOutBesideTheFit(state, "Plain");
    KeptPicture::setPlain(false);
}

int g_startDrawings = 0;

// The program's start with the given command line, from no window to the
// map's first paint on the screen; the drawings of the whole map on the way.
int startProgram(benchmark::State& state, const QStringList& commandLine, const char* name)
{
    double total = 0;
    int drawingsOfOne = 0;
    for (auto _ : state) {
        closeWindow();
        const Clock::time_point start = Clock::now();
        FrmMap& w = FrmMap::instance();
        int drawings = 0;
        w.picture().setRefreshHandler([&] {
            ++drawings;
            w.map->update();
        });
        FirstPaint painted(w.map);
        General::startMainWindow(commandLine);
        if (!painted.timed(state, start, total))
            break;
        drawingsOfOne = drawings;
    }
    record(state, name, total);
    state.counters["drawings"] = drawingsOfOne;
    closeWindow();
    return drawingsOfOne;
}

void BM_StartWithJob(benchmark::State& state)
{
    g_startDrawings = startProgram(state, {QString::fromStdString(g_path)}, "start");
}

// The baseline: the same start with nothing on the command line.
void BM_StartWithoutFile(benchmark::State& state)
{
    startProgram(state, {}, "empty");
}

} // namespace

BENCHMARK(BM_StartWithJob)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartWithoutFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenFromCommandLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RedrawFitted)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZoomIn)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZoomInPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StepOutBesideTheFit)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StepOutBesideTheFitPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    Application application(argc, argv);
    const fs::path file = fs::temp_directory_path() / ("fieldora-open-bench-" + std::to_string(getpid()) + ".rpt");
    g_path = file.string();
    {
        // The job of the reading benchmark.
        JobGen::JobGenerator job(BenchJob::sprayerJob(Records));
        std::string error;
        if (!job.writeFile(g_path, JobGen::Format::RptHeader, error)) {
            std::cerr << "cannot write the job: " << error << '\n';
            return 1;
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    int status = 0;
    if (g_seconds.count("start") && g_seconds.count("empty")) {
        std::printf("\nstart with the job on the command line to the first painted map: %.0f ms, %d drawing%s of the "
                    "map (goal one); the start without a file: %.0f ms; %.1f times\n",
                    g_seconds["start"] * 1000, g_startDrawings, g_startDrawings == 1 ? "" : "s",
                    g_seconds["empty"] * 1000, g_seconds["start"] / g_seconds["empty"]);
        if (g_startDrawings != 1)
            status = 1;
    }
    if (g_seconds.count("open") && g_seconds.count("fitted") && g_seconds.count("zoomIn")) {
        const double open = g_seconds["open"], fitted = g_seconds["fitted"];
        const double in = g_seconds["zoomIn"], out = g_seconds["zoomOut"];
        std::printf("\nopening from the command line to the first complete drawing: %.0f ms\n", open * 1000);
        std::printf("  of which the fitted drawing: %.0f ms, the rest (reading, colour mode, fit): %.0f ms\n",
                    fitted * 1000, (open - fitted) * 1000);
        std::printf("redraw after a zoom step in: %.0f ms, out to the fitted view: %.0f ms (goal at most 150)\n",
                    in * 1000, out * 1000);
        if (g_seconds.count("zoomOutPlain"))
            std::printf("out to the fitted view without the kept picture (its plain switch): %.0f ms, %.1f times\n",
                        g_seconds["zoomOutPlain"] * 1000, g_seconds["zoomOutPlain"] / out);
        if (g_seconds.count("besideFit"))
            std::printf("a step out landing a unit of the last place beside the fitted scale: %.0f ms (goal at most "
                        "150)\n",
                        g_seconds["besideFit"] * 1000);
        if (g_seconds.count("besideFit") && g_seconds.count("besideFitPlain"))
            std::printf("  without the kept picture (its plain switch): %.0f ms, %.1f times\n",
                        g_seconds["besideFitPlain"] * 1000, g_seconds["besideFitPlain"] / g_seconds["besideFit"]);
        if (g_seconds.count("besideFit") && g_seconds["besideFit"] > 0.150)
            status = 1;
        if (in > 0.150 || out > 0.150) {
            std::printf("a redraw after a zoom step is over its goal\n");
            status = 1;
        }
    }

    closeWindow();
    fs::remove(file);
    return status;
}
