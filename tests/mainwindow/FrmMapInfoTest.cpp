// GCC 12 at -O2 takes the string assignment that the shared fixture's
// TearDown inlines here for an overlapping copy (a false -Wrestrict report).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "MissingServices.h"
#include "FrmMapFixture.h"

#include "mainwindow/ColorSwatch.h"
#include "mainwindow/EditorForms.h"
#include "mainwindow/MapPictureBox.h"
#include "mainwindow/PrescriptionServices.h"
#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/files/FileGphGroup.h"
#include "model/files/FileProperties.h"
#include "model/files/GphLote.h"
#include "model/tracks/GphTrack.h"
#include "model/tracks/TrackDataSkv.h"
#include "prescription/GphPolygon.h"
#include "PlainGph.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeWidget>

#include <deque>
#include <string>
#include <vector>

namespace {

// A graphic that answers the info and dose tools as the test says: the index
// it gives (-1 for none) and an info text naming it and the index asked.
class ProbeGph : public PlainGph {
public:
    ProbeGph(std::string shownName, long hit) : name(std::move(shownName)), answer(hit) {}

    // The box is made with the graphic and never given a point here, so callers get a valid
    // pointer to a box that this class leaves as constructed.
    std::shared_ptr<BoundingBox> bound() override { return box; }
    // The point is ignored, so a probe is hit or missed the same way wherever a test asks; tests
    // can use 100, 100 without setting up a view.
    long mouseOver(double, double, long) override { return answer; }
    // The index comes back in the text, which lets a test see that the value from mouseOver was
    // the one handed on: name "top" and answer 4 give "top 4". Lines end in CRLF, as the window is
    // expected to turn them into plain newlines.
    std::string getInfo(long index) override { return name + " " + std::to_string(index) + "\r\nline two\r\n"; }

    std::string name;
    long answer;
    std::shared_ptr<BoundingBox> box = std::make_shared<BoundingBox>();
};

// Builds a file in memory from graphics in the order given, which is the order the hit tests rely
// on.
std::shared_ptr<FileGphGroup> groupOf(const std::string& name, const std::vector<GphPtr>& graphics)
{
    auto group = std::make_shared<FileGphGroup>();
    group->FileName = name;
    // The name goes into the summary as well, so that a test can tell from the window's property
    // list which file's summary is showing.
    group->resumen()->addProperty("Archivo:", name, "");
    for (const GphPtr& g : graphics)
        group->addGph(g);
    return group;
}

// Stands in for the editor windows and keeps the files it was asked to open. It registers itself
// for its own lifetime, so a test holds it as a local and the registration ends with the scope.
class RecordingEditorForms : public EditorForms {
public:
    RecordingEditorForms() { setEditorForms(this); }
    ~RecordingEditorForms() override { setEditorForms(nullptr); }
    void loadProperties(FileProperties&) override {}
    void showWorkSummaryEditor(QWidget*) override {}
    void loadGrafic(const FilePtr& f) override { opened.push_back(f); }
    std::vector<FilePtr> opened;
};

// The prescription library as the dose tool sees it: the layers it knows, and
// the answers of the dose choice in order (true accepts).
class ScriptedPrescriptions : public PrescriptionServices {
public:
    ScriptedPrescriptions() { setPrescriptionServices(this); }
    ~ScriptedPrescriptions() override { setPrescriptionServices(nullptr); }

    // Layers are matched by pointer, not by name: a test must list the very objects it put in the
    // files.
    bool isPolygonLayer(const GphPtr& g) override { return std::find(layers.begin(), layers.end(), g) != layers.end(); }
    bool offerDose(const GphPtr& layer, double, double, QWidget* owner) override
    {
        // The cast is unchecked and holds because the layers the tests list are ProbeGph objects;
        // a layer of another type must not be added to them.
        offered.push_back(std::static_pointer_cast<ProbeGph>(layer)->name);
        EXPECT_EQ(owner, &frmMap());
        // An offer beyond the script fails the test but still returns, as a cancel, since front()
        // on an empty deque is undefined.
        if (answers.empty()) {
            ADD_FAILURE() << "dose choice nobody scripted";
            return false;
        }
        bool accepted = answers.front();
        answers.pop_front();
        return accepted;
    }

    std::vector<GphPtr> layers;
    std::deque<bool> answers;
    std::vector<std::string> offered;
};

// Upper-case hexadecimal padded with zeros to at least the given digits: hex(180, 3) is "0B4". A
// larger value is not cut, so it would widen its column and shift the ones after it.
std::string hex(long v, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*lX", digits, v);
    return text;
}

// A tracker log of version 1.5 flying north from 34.5 S 58.25 W at 180 km/h
// over a 20 m swath, one point every 100 millionths of a degree.
std::string trackerLog(const std::vector<long>& flows)
{
    std::string text = "TRACKER LOG FILE V1.5\r\n0\r\npiloto\r\n17\r\nB\r\n0001A3\r\n58.25\r\n34.5\r\n20\r\n";
    // The second coordinate falls by 100 a point: 5000, 4900, 4800. It must not go below zero,
    // where the hexadecimal form would outgrow its five digits; that leaves room for 51 points.
    long y = 5000;
    for (long flow : flows) {
        // One row is 16 digits with no separators, in columns of 5, 5, 3 and 3. The first point
        // with a flow of 30 reads 00100 01388 01E 0B4 when split up.
        text += hex(0x100, 5) + hex(y, 5) + hex(flow, 3) + hex(180, 3) + "\r\n";
        y -= 100;
    }
    return text;
}

} // namespace

class FrmMapInfo : public FrmMapFixture {
protected:
    void SetUp() override
    {
        // The base runs first because it sets the program's folder, language and empty file list
        // that loading the window starts from.
        FrmMapFixture::SetUp();
        window = &loadedWindow();
        window->active(true, true);
        folder = TestEnvironment::makeTempFolder("skv");
    }

    // Writes a log and opens it, answering the success flag of openSkv. The path is the same on
    // each call, so a second call in a test overwrites the first log.
    bool openTracker(const std::vector<long>& flows)
    {
        const auto path = folder / "Log7.skv";
        TestEnvironment::writeFile(path, trackerLog(flows));
        bool ok = false;
        window->openSkv(path.string(), ok);
        return ok;
    }

    // The picture point halfway along segment k of a track.
    QPointF midpointOf(const GphTrack& track, long k)
    {
        // The result holds for the view at the moment of the call, so zoom first. Segment k needs
        // point k + 1 to exist.
        std::int32_t x0, y0, x1, y1;
        CoordFunctions::worldToScreen(track.points()[std::size_t(k)].lon, track.points()[std::size_t(k)].lat, x0, y0);
        CoordFunctions::worldToScreen(track.points()[std::size_t(k + 1)].lon, track.points()[std::size_t(k + 1)].lat,
                                      x1, y1);
        return {(x0 + x1) / 2.0, (y0 + y1) / 2.0};
    }

    // Sends a left press and release straight to the map widget, so the handlers have run when
    // this returns. The release carries no held buttons, as Qt reports the state after the event.
    void click(QPointF at)
    {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, window->map->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(window->map, &event);
        }
    }

    // Index of the first marked row in the file list, or -1 when none is marked.
    int selectedRow() const
    {
        const auto rows = window->fileList->selectedItems();
        return rows.isEmpty() ? -1 : window->fileList->indexOfTopLevelItem(rows.front());
    }

    // Not owned: the window is the single instance, which the base fixture's TearDown destroys.
    FrmMap* window = nullptr;
    std::filesystem::path folder;
};

TEST_F(FrmMapInfo, ClickOnATrackShowsThePointRecord)
{
    // Four points make three segments. Segment 2 starts at the third point, whose flow is 0, which
    // is the flow the record must show.
    ASSERT_TRUE(openTracker({30, 30, 0, 45}));
    // Must come before midpointOf, which converts with the scale and offsets of the current view.
    window->ZoomUno();
    auto track = std::dynamic_pointer_cast<GphTrack>(fileFormats::g_files[0]->gphList().at(0));
    ASSERT_TRUE(track);
    ASSERT_EQ(track->count(), 3);

    window->button(QStringLiteral("info"))->setChecked(true);
    click(midpointOf(*track, 2));

    ASSERT_TRUE(window->picInfo->isVisibleTo(window));
    QString expected = QString::fromStdString(track->pointInfo(2)->resumen());
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(window->txtInfo->text(), expected);
    // The literal text pins the record itself; the comparison above only shows that the window and
    // the track agree.
    EXPECT_TRUE(window->txtInfo->text().startsWith(QStringLiteral("Velocidad: 180 km/h\nCaudal: 0 lts/min\n")));
}

TEST_F(FrmMapInfo, NothingUnderThePointChangesNothing)
{
    // First with no file at all, then with a file whose graphic reports a miss.
    window->showInfoAt(100, 100);
    EXPECT_FALSE(window->picInfo->isVisibleTo(window));

    window->addFile(groupOf("a", {std::make_shared<ProbeGph>("a", -1)}), false, false);
    window->showInfoAt(100, 100);
    EXPECT_FALSE(window->picInfo->isVisibleTo(window));
    EXPECT_TRUE(window->txtInfo->text().isEmpty());
}

TEST_F(FrmMapInfo, TheFileOnTopAnswersAndOnlyItsRowIsMarked)
{
    // The second graphic of the first file answers before anything of the second file.
    window->addFile(groupOf("top", {std::make_shared<ProbeGph>("miss", -1), std::make_shared<ProbeGph>("top", 4)}),
                    false, false);
    window->addFile(groupOf("below", {std::make_shared<ProbeGph>("below", 0)}), false, false);
    window->loadFileList(false); // the last row selected, its summary shown
    ASSERT_EQ(selectedRow(), 1);
    // Taken before the query, because the row mark is to move to the answering file while the
    // selected file, its summary and the title stay with the other one.
    const FilePtr selected = fileFormats::g_selectedFile;
    const QString title = window->windowTitle();

    window->showInfoAt(100, 100);

    EXPECT_EQ(window->txtInfo->text(), QStringLiteral("top 4\nline two\n"));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(fileFormats::g_selectedFile, selected);
    ASSERT_EQ(window->DataList->topLevelItemCount(), 1);
    EXPECT_EQ(window->DataList->topLevelItem(0)->text(1).trimmed(), QStringLiteral("below"));
    EXPECT_EQ(window->windowTitle(), title);
}

TEST_F(FrmMapInfo, TheBoxFitsTheTextAndStaysOnTheMapNearItsEdges)
{
    window->addFile(groupOf("a", {std::make_shared<ProbeGph>("a", 0)}), false, false);
    const int w = window->map->width();
    const int h = window->map->height();
    window->showInfoAt(100, 100);
    // The text is the same for each query, so the size measured here also serves to work out the
    // corners expected below.
    const QRect text = window->txtInfo->geometry();
    const QFontMetrics metrics(window->txtInfo->font());
    // "line two" is the longest line of the probe's text, so it sets the width; the 5 is added on
    // top.
    EXPECT_EQ(text.width(), metrics.horizontalAdvance(QStringLiteral("line two")) + 5);
    EXPECT_GE(text.height(), 2 * metrics.height());
    EXPECT_EQ(window->picInfo->width(), text.width() + 2 * text.left());
    EXPECT_EQ(window->picInfo->height(), text.height() + 2 * text.top());

    struct Case {
        QPointF at;
        QPoint corner;
    };
    // Near an edge the corner moves back by the text's size, each axis on its own. On a map 600
    // wide with a text 50 wide, a query at x = 598 puts the corner at 548.
    const Case cases[] = {
        {{100, 100}, {100, 100}},
        {{float(w - 2), 100}, {w - 2 - text.width(), 100}},
        {{100, float(h - 2)}, {100, h - 2 - text.height()}},
        {{float(w - 2), float(h - 2)}, {w - 2 - text.width(), h - 2 - text.height()}},
    };
    for (const Case& c : cases) {
        window->showInfoAt(float(c.at.x()), float(c.at.y()));
        EXPECT_EQ(window->picInfo->pos(), c.corner) << c.at.x() << "," << c.at.y();
        EXPECT_TRUE(window->picInfo->isVisibleTo(window));
    }
}

TEST_F(FrmMapInfo, ABoundaryOpensTheBoundaryEditorInstead)
{
    RecordingEditorForms forms;
    auto lote = std::make_shared<GphLote>();
    for (auto [x, y] : {std::pair{-60.0, -33.0}, {-59.99, -33.0}, {-59.99, -33.01}, {-60.0, -33.01}})
        lote->addPoint(x, y);
    auto boundary = groupOf("lote", {lote});
    window->addFile(groupOf("other", {std::make_shared<ProbeGph>("other", -1)}), false, false);
    window->addFile(boundary, true, false);
    window->loadFileList(true);
    window->ZoomUno();
    // Shown beforehand, so that finding it hidden at the end proves the boundary case closes it.
    window->picInfo->show();
    window->button(QStringLiteral("info"))->setChecked(true);

    std::int32_t x, y;
    // The centre of the square, well inside the boundary rather than on its line.
    CoordFunctions::worldToScreen(-59.995, -33.005, x, y);
    window->showInfoAt(float(x), float(y));

    ASSERT_EQ(forms.opened.size(), 1u);
    // Compares pointers: the editor must receive the listed file itself.
    EXPECT_EQ(forms.opened[0], boundary);
    EXPECT_EQ(selectedRow(), 1);
    // Opening the editor also ends the info tool: its button is released and the cursor is the
    // arrow again.
    EXPECT_FALSE(window->button(QStringLiteral("info"))->isChecked());
    EXPECT_FALSE(window->picInfo->isVisibleTo(window));
    EXPECT_EQ(window->map->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FrmMapInfo, DoseToolOffersOnlyPrescriptionLayersUntilOneIsAccepted)
{
    ScriptedPrescriptions prescriptions;
    auto work = std::make_shared<ProbeGph>("work", 0);
    auto upper = std::make_shared<ProbeGph>("upper", 0);
    auto lower = std::make_shared<ProbeGph>("lower", 0);
    auto elsewhere = std::make_shared<ProbeGph>("elsewhere", -1);
    // "work" is hit but is not a prescription layer, and "elsewhere" is a layer but is not hit, so
    // neither may be offered.
    prescriptions.layers = {upper, lower, elsewhere};
    window->addFile(groupOf("work", {work}), false, false);
    window->addFile(groupOf("presc", {elsewhere, upper}), false, false);
    window->addFile(groupOf("presc2", {lower}), false, false);

    struct Case {
        std::deque<bool> answers;
        std::vector<std::string> offered;
    };
    // With {false, true}, "upper" is offered and cancelled, then "lower" is offered and accepted.
    // With {true}, the search stops at "upper".
    const Case cases[] = {
        {{true}, {"upper"}},
        {{false, true}, {"upper", "lower"}}, // a cancel offers the layer below
        {{false, false}, {"upper", "lower"}},
    };
    for (const Case& c : cases) {
        prescriptions.offered.clear();
        prescriptions.answers = c.answers;
        window->editPrescDosisAt(100, 100);
        EXPECT_EQ(prescriptions.offered, c.offered);
        // Leftover answers would mean the tool stopped asking too early.
        EXPECT_TRUE(prescriptions.answers.empty());
    }
    EXPECT_FALSE(window->picInfo->isVisibleTo(window));
}

TEST_F(FrmMapInfo, DoseToolDoesNothingWithoutThePrescriptionLibrary)
{
    window->addFile(groupOf("presc", {std::make_shared<ProbeGph>("upper", 0)}), false, false);
    // Made after the file is added, so that the list holds just what the dose tool itself asks
    // for.
    ScopedMissingServices missing; // what a release build does
    window->editPrescDosisAt(100, 100);
    EXPECT_FALSE(window->picInfo->isVisibleTo(window));
    EXPECT_EQ(missing.used, std::vector<std::string>{"the prescription services"});
}

TEST_F(FrmMapInfo, APrescriptionPolygonBecomesAFieldBoundaryAtTheFrontOfTheList)
{
    const FilePtr other = groupOf("a", {std::make_shared<ProbeGph>("a", -1)});
    window->addFile(other, false, false);
    auto poly = std::make_shared<GphPolygon>();
    const std::vector<GeoPoint> vertices = {{-60.0, -34.0}, {-60.0, -33.99}, {-59.99, -33.99}, {-59.99, -34.0}};
    for (const GeoPoint& p : vertices)
        poly->addPoint(p.lon, p.lat);

    window->polygonToLote(poly);

    ASSERT_EQ(fileFormats::g_fileCount, 2);
    // The file that was at index 0 has moved to 1, since the new boundary goes in front.
    EXPECT_EQ(fileFormats::g_files[1], other);
    const auto group = std::dynamic_pointer_cast<FileGphGroup>(fileFormats::g_files[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->FileName, "Polígono");
    EXPECT_EQ(group->filePath, "");
    EXPECT_EQ(group->iconName, "ruler");
    ASSERT_EQ(group->gphList().size(), 1u);
    const auto lote = std::dynamic_pointer_cast<GphLote>(group->gphList()[0]);
    ASSERT_NE(lote, nullptr);
    // Four vertices stay four: the first is not repeated at the end to close the ring. The
    // coordinates below are compared exactly, so the copy may not round them.
    ASSERT_EQ(lote->getPointCnt(), long(vertices.size()));
    for (long i = 0; i < lote->getPointCnt(); ++i) {
        EXPECT_EQ(lote->getPointX(i), vertices[std::size_t(i)].lon) << i;
        EXPECT_EQ(lote->getPointY(i), vertices[std::size_t(i)].lat) << i;
    }
    EXPECT_EQ(window->fileList->topLevelItemCount(), 2);
}

TEST_F(FrmMapInfo, TrackerLogTellsWhetherItRecordsSpraying)
{
    // With zero flow at each point the log counts as having no spraying data: the status panel
    // says so and the third reference is hidden.
    ASSERT_TRUE(openTracker({0, 0, 0}));
    EXPECT_EQ(window->statusPanel(3), StringTable::text(181));
    EXPECT_TRUE(window->labelRef3->isHidden());
    EXPECT_TRUE(window->Ref3->isHidden());
    // The list name is in lower case, while the window title keeps the spelling of the path.
    EXPECT_EQ(fileFormats::g_files[0]->name(), "log7.skv");
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Log7.skv")));

    // Empties the file list before the next log; the count of 1 at the end depends on it.
    window->reset();
    // A single point with flow is enough to count as spraying, and it gives the dose range its top
    // of 30.
    ASSERT_TRUE(openTracker({0, 30, 0}));
    EXPECT_TRUE(window->statusPanel(3).isEmpty());
    EXPECT_FALSE(window->labelRef3->isHidden());
    EXPECT_FALSE(window->Ref3->isHidden());
    EXPECT_EQ(window->stats.totalDoseMin, 0);
    EXPECT_EQ(window->stats.totalDoseMax, 30);

    // A file without points is said and leaves the window as it was.
    const auto empty = folder / "Log8.skv";
    TestEnvironment::writeFile(empty, trackerLog({}));
    // Has to be scripted before the call, because the message sink fails the test on a message
    // nobody expected.
    messages.expect(MessageAnswer::Ok, "Archivo sin puntos: " + empty.string());
    // Starts as true, so the false checked below must have been written by openSkv.
    bool ok = true;
    window->openSkv(empty.string(), ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_TRUE(window->statusPanel(3).isEmpty());
}
