// File > Open in the real main window, from the command to the open dialog
// shown, over a folder of 100 work records that stands among 1,000 sibling
// folders, beside the same folder standing alone in its parent (the plain
// path): what the siblings add. The folder tree fills in after the dialog is
// up; the time until every folder of the listed folder's parent has arrived
// is measured too.
//
// Goals: the dialog up within 1 s among the siblings; the closing lines give
// the figures and the ratios to the plain path.

#include "BenchWindow.h"

#include "mainwindow/FrmOpen.h"
#include "platform/ModalForms.h"
#include "platform/Settings.h"

#include <QFileSystemModel>
#include <QIcon>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace BenchWindow;

constexpr int Siblings = 1000;
constexpr int Records = 100;

fs::path g_root;

// Runs the open dialog: times it up to shown, then until the folders beside
// the listed one have arrived in the tree, and cancels it.
class TimedDialog : public ModalForms {
public:
    int runModal(QDialog& dialog) override
    {
        up = secondsSince(start);
        auto& open = dynamic_cast<frmOpen&>(dialog);
        open.show();
        QApplication::processEvents();
        shown = secondsSince(start);
        auto* model = qobject_cast<QFileSystemModel*>(open.Dir1->model());
        const QModelIndex parent = model->index(QString::fromStdString(listed.parent_path().string()));
        QTimer wake;
        wake.start(20);
        while (model->rowCount(parent) < expectedSiblings + 1 && secondsSince(start) < 120)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        filled = secondsSince(start);
        open.CmdCancel_Click();
        return QDialog::Rejected;
    }

    Clock::time_point start;
    fs::path listed;
    int expectedSiblings = 0;
    double up = 0;
    double shown = 0;
    double filled = 0;
};

fs::path makeListedFolder(const std::string& name, int siblings)
{
    const fs::path parent = g_root / name;
    for (int i = 0; i < siblings; ++i)
        fs::create_directories(parent / ("Lote " + std::to_string(1000 + i)));
    fs::path listed = parent / "Campaña 2024";
    fs::create_directories(listed);
    for (int i = 0; i < Records; ++i)
        std::ofstream(listed / ("siembra" + std::to_string(i) + ".rpt")) << "x";
    return listed;
}

void openOver(benchmark::State& state, const char* name, int siblings)
{
    FrmMap& w = window();
    TimedDialog timed;
    timed.listed = makeListedFolder(name, siblings);
    timed.expectedSiblings = siblings;
    setModalForms(&timed);
    saveSetting(QStringLiteral("OpenPath"), QString::fromStdString(timed.listed.string() + "/"));
    double up = 0, shown = 0, filled = 0;
    for (auto _ : state) {
        timed.start = Clock::now();
        w.mnuFileOpen_Click();
        state.SetIterationTime(timed.shown);
        up += timed.up;
        shown += timed.shown;
        filled += timed.filled;
    }
    setModalForms(nullptr);
    const std::string key = name;
    record(state, (key + " up").c_str(), up);
    record(state, (key + " shown").c_str(), shown);
    record(state, (key + " filled").c_str(), filled);
}

void BM_OpenAmongSiblings(benchmark::State& state)
{
    openOver(state, "siblings", Siblings);
}

void BM_OpenPlainPath(benchmark::State& state)
{
    openOver(state, "plain", 0);
}

} // namespace

BENCHMARK(BM_OpenPlainPath)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenAmongSiblings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    Application application(argc, argv);
    // The folder icons of a desktop session's theme, which the bare platform
    // of a benchmark goes without.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    g_root = fs::temp_directory_path() / ("fieldora-open-dialog-bench-" + std::to_string(getpid()));
    fs::create_directories(g_root);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    int status = 0;
    if (g_seconds.count("siblings shown") && g_seconds.count("plain shown")) {
        const double among = g_seconds["siblings shown"], plain = g_seconds["plain shown"];
        std::printf("\nthe open dialog shown among %d sibling folders: %.0f ms (goal within 1000), built in %.0f ms; "
                    "the plain path: %.0f ms, built in %.0f ms; %.1f times\n",
                    Siblings, among * 1000, g_seconds["siblings up"] * 1000, plain * 1000, g_seconds["plain up"] * 1000,
                    among / plain);
        std::printf("the folder tree filled among the siblings: %.0f ms; the plain path: %.0f ms\n",
                    g_seconds["siblings filled"] * 1000, g_seconds["plain filled"] * 1000);
        if (among > 1.0) {
            std::printf("the open dialog is over its goal\n");
            status = 1;
        }
    }
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
    return status;
}
