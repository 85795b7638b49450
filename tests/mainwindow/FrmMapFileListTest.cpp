/*
 * Drives a real FrmMap window through adding, removing, selecting and resetting files, and
 * compares what the user would see with expected values: list rows, summary, title, bound, legend
 * and menus. ListedFile supplies files with a chosen path, bound and scale, so no disk file is
 * read for them. A test adds files with addFile and then calls loadFileList to fill the list,
 * while removeFile and reset are checked with no such call after them. The selection lives both in
 * the list widget and in the global fileFormats::g_selectedFile, so several tests check that the
 * two agree.
 */
#include "FrmMapFixture.h"

#include "mainwindow/ColorScaleViewer.h"
#include "model/geometry/BoundingBox.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/tracks/GphTrack.h"
#include "model/tracks/TrackDataRPT.h"
#include "model/tracks/TrackDataSkv.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// An open file as the list sees it: a name, a path, a picture key, a bound
// and a summary; a scale of its own when asked.
class ListedFile : public file {
public:
    ListedFile(std::string name, std::string path, std::string icon = "rptfile")
        : name_(std::move(name)), path_(std::move(path)), icon_(std::move(icon))
    {
        // The single summary row carries the file's name, so a test can tell from DataList whose
        // summary is on show.
        summary_->addProperty("Archivo", name_, "");
    }

    // Takes two opposite corners. A file on which this is not called keeps a bound object with no
    // points in it, which is how the tests model a work without data.
    ListedFile& at(double west, double south, double east, double north)
    {
        box_->addPoint(west, south);
        box_->addPoint(east, north);
        return *this;
    }

    std::string name() override { return name_; }
    std::string path() override { return path_; }
    bool visible() override { return true; }
    std::string icon() override { return icon_; }
    std::shared_ptr<ColorScale> escalaColores() override { return scale; }
    std::shared_ptr<FileProperties> resumen() override { return summary_; }
    std::shared_ptr<BoundingBox> bound() override { return box_; }
    std::vector<GphPtr> gphList() override { return {}; }
    std::string id() override { return ""; }
    long priority() override { return 0; }

    // Null unless a test sets it; the legend is then expected to fall back to the window's default
    // scale.
    std::shared_ptr<ColorScale> scale;

private:
    std::string name_;
    std::string path_;
    std::string icon_;
    // Created with the file, so bound() hands out an object even when no point was added.
    std::shared_ptr<BoundingBox> box_ = std::make_shared<BoundingBox>();
    std::shared_ptr<FileProperties> summary_ = std::make_shared<FileProperties>();
};

std::vector<std::string> rows(QTreeWidget* list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.push_back(list->topLevelItem(i)->text(0).toStdString());
    return texts;
}

// Gives an empty text when nothing is selected, which is what the step table expects for an empty
// list.
std::string selectedRow(QTreeWidget* list)
{
    auto selected = list->selectedItems();
    return selected.isEmpty() ? "" : selected.front()->text(0).toStdString();
}

// The steps fill this by position, so the field order matters: west, south, east and north are
// compared with XMin, YMin, XMax and YMax.
struct Bound {
    double west, south, east, north;
};

// A group of one three-point track whose records come from make.
template <class Make>
std::shared_ptr<FileGphGroup> trackGroup(const std::string& name, Make make)
{
    auto track = std::make_shared<GphTrack>();
    // The points share a latitude and run east: -60.5, -60.499, -60.498. make is called once per
    // point, so a callable that builds a new record gives each point its own.
    for (int i = 0; i < 3; ++i)
        track->addPoint(-60.5 + i * 0.001, -34.2, make());
    auto group = std::make_shared<FileGphGroup>();
    group->FileName = name;
    group->addGph(track);
    return group;
}

// The name must match exactly; the value of the row is not looked at.
bool hasRow(const FileProperties& summary, const std::string& name)
{
    for (int i = 0; i < summary.count(); ++i)
        if (summary.property(i) == name)
            return true;
    return false;
}

} // namespace

class FrmMapFileList : public FrmMapFixture {
protected:
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        files["A"] = std::make_shared<ListedFile>("a.rpt", "/campo/norte/a.rpt");
        files["A"]->at(-60.5, -34.2, -60.4, -34.1);
        files["B"] = std::make_shared<ListedFile>("b.rpt", "/campo/sur/b.rpt");
        // A and B overlap only in part, so their union needs both: west -60.5 and north -34.1 come
        // from A, south -34.3 and east -60.3 from B. Losing either file therefore changes the
        // bound.
        files["B"]->at(-60.45, -34.3, -60.3, -34.15);
        // A work whose bound was never filled: no point was read.
        files["E"] = std::make_shared<ListedFile>("vacio.txt", "/campo/vacio.txt", "");
    }

    // Indexing with an unknown key inserts a null file, so keys used in the tests must match those
    // filled in SetUp.
    std::map<std::string, std::shared_ptr<ListedFile>> files;
};

// One window goes through all the steps, so each expected state builds on the steps before it.
// Moving or inserting a step changes what the later ones should expect.
TEST_F(FrmMapFileList, AddsAndRemovesKeepListSelectionSummaryTitleAndBound)
{
    FrmMap& w = loadedWindow();
    struct Step {
        const char* action; // "add", "add front", "add no margins", "remove"
        const char* file;
        std::vector<std::string> rows;
        const char* selected;
        Bound bound; // ignored when the list is empty
    };
    const Bound a{-60.5, -34.2, -60.4, -34.1};
    const Bound ab{-60.5, -34.3, -60.3, -34.1};
    const Bound b{-60.45, -34.3, -60.3, -34.15};
    // In the last step A would stretch the west edge from -60.45 to -60.5, but it is added without
    // margins, so the bound stays that of B.
    const Step steps[] = {
        {"add", "A", {"a.rpt"}, "a.rpt", a},
        {"add", "B", {"a.rpt", "b.rpt"}, "a.rpt", ab},
        {"add", "E", {"a.rpt", "b.rpt", "vacio.txt"}, "a.rpt", ab},
        // The selected file goes: the one that took its place is selected.
        {"remove", "A", {"b.rpt", "vacio.txt"}, "b.rpt", b},
        {"add front", "A", {"a.rpt", "b.rpt", "vacio.txt"}, "b.rpt", ab},
        {"remove", "E", {"a.rpt", "b.rpt"}, "b.rpt", ab},
        {"remove", "B", {"a.rpt"}, "a.rpt", a},
        {"remove", "A", {}, "", a},
        // An empty work first, then a real one: the bound is the real one's.
        {"add", "E", {"vacio.txt"}, "vacio.txt", {0, 0, 0, 0}},
        {"add", "B", {"vacio.txt", "b.rpt"}, "vacio.txt", b},
        {"add no margins", "A", {"vacio.txt", "b.rpt", "a.rpt"}, "vacio.txt", b},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.action << " " << s.file);
        FilePtr f = files[s.file];
        const std::string action = s.action;
        if (action == "remove") {
            w.removeFile(f);
        } else {
            // A plain "add" passes true, false. Only "add no margins" clears the second argument
            // and only "add front" sets the third.
            w.addFile(f, action != "add no margins", action == "add front");
            w.loadFileList(true);
        }
        EXPECT_EQ(rows(w.fileList), s.rows);
        EXPECT_EQ(selectedRow(w.fileList), s.selected);
        EXPECT_EQ(w.plotCount(), short(s.rows.size()));
        // With no file left there is no selected file to dereference, so this case has its own
        // checks and skips the rest of the loop body.
        if (s.rows.empty()) {
            EXPECT_EQ(fileFormats::g_selectedFile, nullptr);
            EXPECT_EQ(w.DataList->topLevelItemCount(), 0);
            EXPECT_EQ(w.windowTitle(), FrmMap::plainTitle());
            EXPECT_FALSE(w.button("save")->isEnabled());
            continue;
        }
        // An ASSERT, because the following lines dereference the pointer.
        ASSERT_NE(fileFormats::g_selectedFile, nullptr);
        EXPECT_EQ(fileFormats::g_selectedFile->name(), s.selected);
        ASSERT_EQ(w.DataList->topLevelItemCount(), 1);
        EXPECT_EQ(w.DataList->topLevelItem(0)->text(1).toStdString(), std::string(s.selected) + " ");
        EXPECT_EQ(w.windowTitle().toStdString(), "Fieldora - [..." + fileFormats::g_selectedFile->path() + "]");
        // A west of 0 marks a step whose bound must still be uninitialized, as when only the empty
        // work is open. A real expected bound therefore can't have its west edge at 0.
        if (s.bound.west != 0) {
            EXPECT_DOUBLE_EQ(w.g_bound->XMin, s.bound.west);
            EXPECT_DOUBLE_EQ(w.g_bound->YMin, s.bound.south);
            EXPECT_DOUBLE_EQ(w.g_bound->XMax, s.bound.east);
            EXPECT_DOUBLE_EQ(w.g_bound->YMax, s.bound.north);
        } else {
            EXPECT_FALSE(w.g_bound->isInitialized());
        }
    }
}

TEST_F(FrmMapFileList, RowsShowTheFileIconOrCopy)
{
    FrmMap& w = loadedWindow();
    w.addFile(files["A"], true, false);
    w.addFile(files["E"], true, false);
    w.loadFileList(false);
    ASSERT_EQ(w.fileList->topLevelItemCount(), 2);
    EXPECT_FALSE(w.fileList->topLevelItem(0)->icon(0).isNull());
    EXPECT_FALSE(w.fileList->topLevelItem(1)->icon(0).isNull());
    // Without keeping the selection the last row is selected.
    EXPECT_EQ(selectedRow(w.fileList), "vacio.txt");
    EXPECT_EQ(fileFormats::g_selectedFile, files["E"]);
}

TEST_F(FrmMapFileList, TitleShowsTheEndOfTheSelectedPath)
{
    FrmMap& w = loadedWindow();
    const std::string longName(60, 'x');
    struct Case {
        std::string path;
        std::string title;
    };
    // The expected title keeps the last 50 characters and starts at the first separator among
    // them. The /home path has 58 characters, so "/home/ag" is cut off, and the remaining "ro"
    // goes too because the text starts at "/trabajos". A bare name without separators stands
    // whole, without dots.
    const Case cases[] = {
        {"/campo/lote1.rpt", "Fieldora - [.../campo/lote1.rpt]"},
        {"C:\\Datos\\Campo\\lote1.rpt", "Fieldora - [...\\Datos\\Campo\\lote1.rpt]"},
        {"lote1.rpt", "Fieldora - [lote1.rpt]"},
        {"/home/agro/trabajos/2024/campana/norte/lote-ocho/lote8.rpt",
         "Fieldora - [.../trabajos/2024/campana/norte/lote-ocho/lote8.rpt]"},
        // No separator among the last 50 characters: the 50 characters stand.
        {"/datos/" + longName + ".rpt", "Fieldora - [..." + std::string(46, 'x') + ".rpt]"},
    };
    for (const Case& c : cases) {
        auto f = std::make_shared<ListedFile>("f", c.path);
        // Empties the list left by the previous case, so the new file is the only row and the
        // title can only come from it.
        w.reset();
        w.addFile(f, true, false);
        w.loadFileList(true);
        EXPECT_EQ(w.windowTitle().toStdString(), c.title) << c.path;
    }
    // The last file is still loaded here, yet the title must switch to the untitled form.
    w.setTitle(true);
    EXPECT_EQ(w.windowTitle(), "Fieldora - [Untitled]");
}

TEST_F(FrmMapFileList, SummaryListShowsTheRowsAndTheirFile)
{
    FrmMap& w = loadedWindow();
    auto props = std::make_shared<FileProperties>();
    props->addProperty("Superficie", "12.5", "ha");
    props->addProperty("Operario", "Juan", "");
    props->FileName = "/campo/Wrk01.txt";
    // The summary is handed over directly, with no file in the list. Value and unit are joined by
    // a space, so "12.5" and "ha" read "12.5 ha".
    w.showResumen(props);
    ASSERT_EQ(w.DataList->topLevelItemCount(), 2);
    EXPECT_EQ(w.DataList->topLevelItem(0)->text(0), "Superficie");
    EXPECT_EQ(w.DataList->topLevelItem(0)->text(1), "12.5 ha");
    EXPECT_EQ(w.DataList->topLevelItem(1)->text(1), "Juan ");
    EXPECT_EQ(w.workFilePath, "/campo/Wrk01.txt");

    auto empty = std::make_shared<FileProperties>();
    empty->FileName = "/campo/Wrk02.txt";
    // A summary without rows still clears the old ones and moves workFilePath to its own file.
    w.showResumen(empty);
    EXPECT_EQ(w.DataList->topLevelItemCount(), 0);
    EXPECT_EQ(w.workFilePath, "/campo/Wrk02.txt");

    // A null summary must leave the path from the previous call in place.
    w.showResumen(nullptr);
    EXPECT_EQ(w.workFilePath, "/campo/Wrk02.txt");
}

TEST_F(FrmMapFileList, LegendShowsTheSelectedFilesScaleAndTheDefaultAfterItGoes)
{
    FrmMap& w = loadedWindow();
    auto grid = std::make_shared<ListedFile>("grid.pre", "/campo/grid.pre", "dosis2");
    grid->scale = std::make_shared<ColorScale>();
    w.addFile(files["A"], true, false);
    w.addFile(grid, true, false);
    w.loadFileList(false);
    // Comparing the pointers checks that the legend holds the file's own scale object, not an
    // equal copy.
    EXPECT_EQ(w.ColorClass->getScale(), grid->scale);

    // The row is changed through the widget alone, so the global selection and the legend can only
    // follow through the list's signals.
    w.fileList->setCurrentItem(w.fileList->topLevelItem(0));
    EXPECT_EQ(fileFormats::g_selectedFile, files["A"]);
    EXPECT_EQ(w.ColorClass->getScale(), w.defaultColorScale());

    w.fileList->setCurrentItem(w.fileList->topLevelItem(1));
    EXPECT_EQ(w.ColorClass->getScale(), grid->scale);
    // The removed file is the selected one, so both the selection and the legend have to move to
    // what remains.
    w.removeFile(grid);
    EXPECT_EQ(w.ColorClass->getScale(), w.defaultColorScale());
    EXPECT_EQ(fileFormats::g_selectedFile, files["A"]);
}

TEST_F(FrmMapFileList, NothingToAddAddsNothing)
{
    FrmMap& w = loadedWindow();
    w.addFile(nullptr, true, false);
    w.removeFile(nullptr);
    EXPECT_EQ(w.plotCount(), 0);
    EXPECT_EQ(w.fileList->topLevelItemCount(), 0);
}

TEST_F(FrmMapFileList, ResetEmptiesTheWindow)
{
    FrmMap& w = loadedWindow();
    w.addFile(files["A"], true, false);
    w.loadFileList(true);
    w.active(true, true);
    // Gives reset a recorded dose to clear; without it the count of 0 below would prove nothing.
    w.stats.channelDoseSets[1]->addDosis(80);
    auto dates = w.stats.dateSet;
    w.reset();
    EXPECT_EQ(w.plotCount(), 0);
    EXPECT_EQ(w.fileList->topLevelItemCount(), 0);
    EXPECT_EQ(w.DataList->topLevelItemCount(), 0);
    EXPECT_EQ(w.workFilePath, "");
    EXPECT_EQ(w.currentPresc, nullptr);
    EXPECT_EQ(w.stats.channelDoseSets[1]->count(), 0);
    EXPECT_EQ(w.windowTitle(), FrmMap::plainTitle());
    EXPECT_FALSE(w.mnuEdit->menuAction()->isEnabled());
    EXPECT_FALSE(w.CmdPlay->isEnabled());
    // Opening must stay possible, or an emptied window could not take another file.
    EXPECT_TRUE(w.button("open")->isEnabled());
}

TEST_F(FrmMapFileList, RightClickActsOnTheRowUnderThePointer)
{
    FrmMap& w = loadedWindow();
    // The click is aimed at a row's position on screen, so the window has to be shown and laid out
    // first.
    w.show();
    w.addFile(files["A"], true, false);
    w.addFile(files["B"], true, false);
    w.loadFileList(true);
    ASSERT_EQ(fileFormats::g_selectedFile, files["A"]);
    // The info tool marks a row without making it the selected file.
    {
        // With the list's signals blocked, row 1 becomes current while g_selectedFile stays on A.
        // The block ends with the scope, so the click below runs with signals working.
        QSignalBlocker quiet(w.fileList);
        w.fileList->setCurrentItem(w.fileList->topLevelItem(1));
    }
    // Lets pending layout work finish before the row's rectangle is measured.
    QCoreApplication::processEvents();
    const QPoint at = w.fileList->visualItemRect(w.fileList->topLevelItem(1)).center();
    // Item views receive mouse input on their viewport, and visualItemRect uses viewport
    // coordinates, so the event is sent there. The row is already current, so the click can't
    // count on a change of row to update g_selectedFile.
    QMouseEvent press(QEvent::MouseButtonPress, at, w.fileList->viewport()->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.fileList->viewport(), &press);
    // The button state of a release event describes what is still held afterwards, hence NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w.fileList->viewport()->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.fileList->viewport(), &release);
    EXPECT_TRUE(w.mnuFileContext->isVisible());
    w.mnuFileContext->hide();
    EXPECT_EQ(fileFormats::g_selectedFile, files["B"]);

    // The remove action must work on the file the click has just selected, B, which leaves only A.
    w.mnuFileContextRemove->trigger();
    EXPECT_EQ(rows(w.fileList), std::vector<std::string>{"a.rpt"});
}

TEST_F(FrmMapFileList, ATrackerTrackLeavesTheOtherFilesTheirErrorArea)
{
    FrmMap& w = loadedWindow();
    auto tracker = trackGroup("log.skv", [] { return std::make_shared<TrackDataSkv>(); });
    auto console = trackGroup("a.rpt", [] {
        auto r = std::make_shared<TrackDataRPT>();
        r->setCaudal({100});
        r->setDosis({100});
        return r;
    });
    // The tracker goes in first, so a recalculation that gave up on it would also leave the
    // console's file without its error row.
    w.addFile(tracker, true, false);
    w.addFile(console, true, false);
    w.mnuColorErrorMap->setChecked(true);
    w.recalcErrorAreas();
    EXPECT_FALSE(hasRow(*tracker->resumen(), "Hectareas Error"));
    EXPECT_TRUE(hasRow(*console->resumen(), "Hectareas Error"));
}
