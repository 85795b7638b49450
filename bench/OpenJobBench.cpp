// Opening the benchmark job of 1,000,000 four-channel records (56 MB) the way
// the command line does, in the real main window with a map of 1600 x 1000
// pixels: the file read, the colour mode applied, the view fitted and the
// whole job drawn, up to the first complete drawing. Beside it, in the same
// run, the redraws after a zoom step in and out of the fitted view.
//
// The program's start with the job on its command line is timed up to the
// map's first paint, beside an empty window of the map's size shown and
// painted; the map is to be drawn once on the way.
//
// Goals: a redraw after a zoom step within the 150 ms of the fitted draw of
// the track benchmark; the closing lines give the figures and how the opening
// divides into reading and drawing.

#include "BenchJob.h"

#include "mainwindow/FrmMap.h"
#include "mainwindow/GeneralMain.h"
#include "mainwindow/MapPictureBox.h"
#include "model/CoordFunctions.h"
#include "model/FileFormats.h"
#include "model/General.h"
#include "model/MessageSink.h"
#include "platform/QtSystemServices.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t Records = 1000000;
constexpr int MapWidth = 1600;
constexpr int MapHeight = 1000;

std::string g_path;
std::map<std::string, double> g_seconds; // mean seconds per iteration, by benchmark

class PrintedMessages : public MessageSink {
public:
    MessageAnswer show(const std::string& text, MessageButtons, MessageIcon, const std::string&) override
    {
        std::cerr << "message: " << text << '\n';
        return MessageAnswer::Ok;
    }
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void record(benchmark::State& state, const char* name, double total)
{
    if (state.iterations() > 0)
        g_seconds[name] = total / double(state.iterations());
}

// The window with its map at the benchmark's size.
FrmMap& window()
{
    FrmMap& w = FrmMap::instance();
    if (!w.isLoaded()) {
        w.setCommandLine({});
        w.Form_Load();
        for (int attempt = 0; attempt < 3 && w.map->size() != QSize(MapWidth, MapHeight); ++attempt) {
            w.resize(w.size() + (QSize(MapWidth, MapHeight) - w.map->size()));
            QApplication::processEvents();
        }
    }
    return w;
}

void setCounters(benchmark::State& state, FrmMap& w)
{
    state.counters["mapWidth"] = w.map->width();
    state.counters["mapHeight"] = w.map->height();
    state.counters["scale"] = CoordFunctions::g_scaleX;
    state.counters["files"] = fileFormats::g_fileCount;
}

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

// The fitted view drawn again as it stands (the same drawing the opening ends with).
void BM_RedrawFitted(benchmark::State& state)
{
    FrmMap& w = window();
    if (fileFormats::g_fileCount == 0)
        w.loadFile(g_path, true, true, true);
    w.ZoomUno();
    double total = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        w.refrescar("-1");
        const double took = secondsSince(start);
        state.SetIterationTime(took);
        total += took;
    }
    record(state, "fitted", total);
    setCounters(state, w);
}

// One zoom step in from the fitted view, and the step back out to it.
void BM_ZoomIn(benchmark::State& state)
{
    FrmMap& w = window();
    if (fileFormats::g_fileCount == 0)
        w.loadFile(g_path, true, true, true);
    w.ZoomUno();
    double in = 0, out = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        w.zoomIn();
        const double took = secondsSince(start);
        state.SetIterationTime(took);
        in += took;
        state.PauseTiming();
        start = Clock::now();
        w.zoomOut();
        out += secondsSince(start);
        state.ResumeTiming();
    }
    record(state, "zoomIn", in);
    record(state, "zoomOut", out);
    setCounters(state, w);
}

// Waits for the first paint of a widget, at most two seconds; false when none came.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~FirstPaint() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    // Waits, then takes the time from start as the iteration's; false, with
    // the benchmark stopped, when no paint came.
    bool timed(benchmark::State& state, Clock::time_point start, double& total)
    {
        const Clock::time_point waitStart = Clock::now();
        while (!painted_ && secondsSince(waitStart) < 2)
            QApplication::processEvents();
        if (!painted_) {
            state.SkipWithError("the window was never painted");
            return false;
        }
        const double took = secondsSince(start);
        state.SetIterationTime(took);
        total += took;
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Paint)
            painted_ = true;
        return false;
    }

private:
    QPointer<QWidget> widget_;
    bool painted_ = false;
};

int g_startDrawings = 0;

// The program's start with the job on its command line, from no window to the
// map's first paint on the screen, counting the drawings of the whole map.
void BM_StartWithJob(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
        const Clock::time_point start = Clock::now();
        FrmMap& w = FrmMap::instance();
        int drawings = 0;
        w.picture().setRefreshHandler([&] {
            ++drawings;
            w.map->update();
        });
        FirstPaint painted(w.map);
        General::startMainWindow({QString::fromStdString(g_path)});
        if (!painted.timed(state, start, total))
            break;
        g_startDrawings = drawings;
    }
    record(state, "start", total);
    state.counters["drawings"] = g_startDrawings;
    FrmMap::destroyInstance();
    fileFormats::clearFileList();
}

// The baseline: an empty window of the same size shown and first painted.
void BM_StartEmptyWindow(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        QWidget window;
        window.resize(MapWidth, MapHeight);
        FirstPaint painted(&window);
        window.show();
        if (!painted.timed(state, start, total))
            break;
    }
    record(state, "empty", total);
}

} // namespace

BENCHMARK(BM_StartWithJob)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartEmptyWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenFromCommandLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RedrawFitted)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZoomIn)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    // The window reads and writes its settings and registers its file types:
    // all of that goes to a home of its own, never the user's.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::cerr << "no temporary folder\n";
        return 1;
    }
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(variable, QDir(home.path()).filePath(QString::fromLatin1(variable)).toLocal8Bit().constData(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fieldora"));
    General::g_appFolder = home.path().toStdString();
    QtSystemServices services;
    setSystemServices(&services);
    PrintedMessages messages;
    setMessageSink(&messages);
    QtSettingsStore settings;
    setSettingsStore(&settings);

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
                    "map (goal one); an empty window: %.0f ms; %.1f times\n",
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
        if (in > 0.150 || out > 0.150) {
            std::printf("a redraw after a zoom step is over its goal\n");
            status = 1;
        }
    }

    FrmMap::destroyInstance();
    fileFormats::clearFileList();
    setSettingsStore(nullptr);
    setMessageSink(nullptr);
    setSystemServices(nullptr);
    fs::remove(file);
    return status;
}
