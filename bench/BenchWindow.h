#pragma once

// The real main window in a benchmark: a home of its own for the settings and
// file types it writes, its map at the benchmark's size, the first paint of a
// widget awaited, and the manual timing of the window benchmarks.

#include "BenchJob.h"

#include "mainwindow/FrmMap.h"
#include "mainwindow/GeneralMain.h"
#include "mainwindow/MapPictureBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/files/FileFormats.h"
#include "model/numbers/General.h"
#include "model/display/MessageSink.h"
#include "platform/QtSystemServices.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace BenchWindow {

constexpr int MapWidth = 1600;
constexpr int MapHeight = 1000;

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Mean seconds per iteration, by the name each benchmark gives.
inline std::map<std::string, double> g_seconds;

inline void record(benchmark::State& state, const std::string& name, double total)
{
    if (state.iterations() > 0)
        g_seconds[name] = total / double(state.iterations());
}

// The window with its map at the benchmark's size.
inline FrmMap& window()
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

inline void setCounters(benchmark::State& state, FrmMap& w)
{
    state.counters["mapWidth"] = w.map->width();
    state.counters["mapHeight"] = w.map->height();
    state.counters["scale"] = CoordFunctions::g_scaleX;
    state.counters["files"] = fileFormats::g_fileCount;
}

// The fitted view of what the window holds drawn again as it stands, timed
// as "fitted".
inline void redrawFitted(benchmark::State& state, FrmMap& w)
{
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

// One zoom step in from the fitted view, timed as "zoomIn", and the step back
// out to it, timed apart as "zoomOut" (with suffix after both names).
inline void zoomInAndOut(benchmark::State& state, FrmMap& w, const std::string& suffix = "")
{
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
    record(state, "zoomIn" + suffix, in);
    record(state, "zoomOut" + suffix, out);
    setCounters(state, w);
}

// The window gone and its files closed, for a start afresh.
inline void closeWindow()
{
    FrmMap::destroyInstance();
    fileFormats::clearFileList();
}

// Waits for the first paint of a widget, at most two seconds.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~FirstPaint() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    // False when no paint came.
    bool wait()
    {
        const Clock::time_point waitStart = Clock::now();
        while (!painted_ && secondsSince(waitStart) < 2)
            QApplication::processEvents();
        return painted_;
    }
    // Waits, then takes the time from start as the iteration's; false, with
    // the benchmark stopped, when no paint came.
    bool timed(benchmark::State& state, Clock::time_point start, double& total)
    {
        if (!wait()) {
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

// The application of a window benchmark, living as long as it: the window
// reads and writes its settings and registers its file types in a home of
// its own, never the user's, and shows its messages on the error stream.
class Application {
public:
    Application(int& argc, char** argv)
    {
        if (!home_.isValid()) {
            std::cerr << "no temporary folder\n";
            std::exit(1);
        }
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(variable, QDir(home_.path()).filePath(QString::fromLatin1(variable)).toLocal8Bit().constData(), 1);
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Fieldora"));
        General::g_appFolder = home_.path().toStdString();
        services_ = std::make_unique<QtSystemServices>();
        setSystemServices(services_.get());
        setMessageSink(&messages_);
        settings_ = std::make_unique<QtSettingsStore>();
        setSettingsStore(settings_.get());
    }
    ~Application()
    {
        closeWindow();
        setSettingsStore(nullptr);
        setMessageSink(nullptr);
        setSystemServices(nullptr);
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    QTemporaryDir home_;
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QtSystemServices> services_;
    BenchJob::PrintedMessages messages_;
    std::unique_ptr<QtSettingsStore> settings_;
};

} // namespace BenchWindow
