// GCC 12 at -O2 takes the string assignment that the shared fixture's
// TearDown inlines here for an overlapping copy (a false -Wrestrict report).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "mainwindow/FrmMapFixture.h"

#include "FakeShellOpen.h"
#include "ScriptedCommonDialogs.h"
#include "ScriptedModalForms.h"

#include "editors/FrmCoord.h"
#include "editors/FrmCreateLote.h"
#include "mainwindow/BoundaryEditorHook.h"
#include "mainwindow/ColorSwatch.h"
#include "mainwindow/FrmInput.h"
#include "mainwindow/MapPictureBox.h"
#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/display/DrawingSettings.h"
#include "model/files/FileGphGroup.h"
#include "model/files/GphLote.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps CR LF as it stands in the file, which the byte comparisons need. A file that
// cannot be opened reads as an empty text, without an error.
std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a file whose every line ends in CR LF.
std::vector<std::string> crLfLines(const std::string& bytes)
{
    // Cuts at each CR LF and leaves the marks out. For "a\r\nb\r\n" start moves to 3 and then to
    // 6, the size, so the closing check holds; text after the last CR LF is not returned and fails
    // that check. An empty text gives no lines and passes.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", start)) {
        lines.push_back(bytes.substr(start, at - start));
        start = at + 2;
    }
    EXPECT_EQ(start, bytes.size()) << "the last line does not end in CR LF";
    return lines;
}

} // namespace

// Runs the boundary editor against a map window with a view. Vertices come in through mouse events
// sent to the map, through addPoint, or through the coordinate dialog, and the tests follow them
// into the editor's points, its list, the lot graphic and the global file list. Prompts, file and
// colour dialogs are answered by scripts, which must be registered before the action that opens
// them.
class FrmCreateLoteTest : public FrmMapFixture {
protected:
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        window = &activeWindowOverField();
        DrawingSettings::g_coordType = 0;
        // A fixed view ties pixels to the same coordinates in each run; the clicks and the hit
        // test depend on it. The coordinate type above is global and decides how the list's texts
        // are formatted.
        window->setView(2, 2, 10000, 20000);
    }

    // The dialogs the editor opens are unloaded before the editor itself, and the window and the
    // globals of the fixture go last.
    void TearDown() override
    {
        FrmCoord::unload();
        FrmCreateLote::unload();
        frmInput::unload();
        FrmMapFixture::TearDown();
    }

    // Starts a boundary that has no graphic yet; the editor makes one at the first change. The
    // editor is a single instance, so calling this while it is shown gives the same form again,
    // and after it has closed a new reference must be taken from here.
    FrmCreateLote& newBoundary()
    {
        FrmCreateLote& editor = FrmCreateLote::instance();
        editor.loadGrafic(nullptr);
        return editor;
    }

    // The inverse of screenOf. Tests place a vertex with it at a known pixel and expect screenOf
    // to give that same pixel back.
    static GeoPoint at(QPoint pixel) { return CoordFunctions::screenToWorld(float(pixel.x()), float(pixel.y())); }

    // A click on the map through its own mouse events, as a user makes it.
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // The press alone may add a vertex or take hold of one; the release ends a drag. Sending
        // both leaves the map without a vertex being moved, ready for the next click.
        send(QEvent::MouseButtonPress, at, button, button);
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // The global position is derived from the local one, so the map gets the same point
        // whichever of the two it reads. sendEvent returns after the event has been handled, so
        // the effects can be checked at once.
        QMouseEvent event(type, QPointF(at), window->map->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(window->map, &event);
    }

    QPoint screenOf(const GeoPoint& p)
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        CoordFunctions::worldToScreen(p.lon, p.lat, x, y);
        return {x, y};
    }

    // The row number counts from 1 as the list's first column does, and 0 means none. The current
    // item alone is not enough: clearSelection leaves the selection empty, and such a list must
    // count as having no selected row.
    int selectedRow(const FrmCreateLote& editor)
    {
        QTreeWidgetItem* item = editor.pointList->currentItem();
        return item && item->isSelected() ? editor.pointList->indexOfTopLevelItem(item) + 1 : 0;
    }

    // Scripts the lot number prompt and has to be called before the save is started. The answer is
    // captured by value because the script runs after this method has returned.
    void answerLotNumber(const QString& answer)
    {
        forms.expectDialog<frmInput>([answer](frmInput& prompt) {
            EXPECT_EQ(prompt.lblTitle->text(), "Numero de lote? (0-99)");
            EXPECT_EQ(prompt.windowTitle(), "Lote Virtual");
            EXPECT_TRUE(prompt.numeric());
            prompt.txt->setText(answer);
            prompt.cmdAccept->click();
        });
    }

    FrmMap* window = nullptr;
    ScriptedModalForms forms;
    ScriptedCommonDialogs dialogs;
};

TEST_F(FrmCreateLoteTest, MapClicksAddVerticesToANewBoundaryInFrontOfTheList)
{
    // Another file is already in the list, so the new boundary landing at index 0 shows that it
    // goes in front and not to the end.
    auto other = std::make_shared<FileGphGroup>();
    other->FileName = "other";
    window->addFile(other, false, false);

    FrmCreateLote& editor = newBoundary();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(boundaryEditorHook()->shown(), true);
    EXPECT_EQ(editor.lote(), nullptr); // nothing until the first change

    const std::vector<QPoint> clicks{{100, 100}, {200, 100}, {200, 200}};
    for (QPoint p : clicks)
        click(p);

    ASSERT_EQ(editor.vertexCount(), 3);
    ASSERT_NE(editor.lote(), nullptr);
    EXPECT_EQ(editor.lote()->getPointCnt(), 3);
    // The positions are compared as pixels because a click passes from pixel to coordinates;
    // turned back, they must hit the pixel clicked. The graphic must hold the very same longitude
    // as the editor's own list of points.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(screenOf(editor.points()[std::size_t(i)]), clicks[std::size_t(i)]);
        EXPECT_EQ(editor.lote()->getPointX(i), editor.points()[std::size_t(i)].lon);
    }
    ASSERT_EQ(fileFormats::g_fileCount, 2);
    EXPECT_EQ(fileFormats::g_files[0], editor.loteFile());
    EXPECT_EQ(editor.loteFile()->name(), "Lote");
    EXPECT_EQ(window->fileList->topLevelItem(0)->text(0), "Lote");

    ASSERT_EQ(editor.pointList->topLevelItemCount(), 3);
    const QTreeWidgetItem* row = editor.pointList->topLevelItem(2);
    EXPECT_EQ(row->text(0), "3");
    EXPECT_EQ(row->text(1).toStdString(), CoordFunctions::formatCoord(editor.points()[2].lat, 0));
    EXPECT_EQ(row->text(2).toStdString(), CoordFunctions::formatCoord(editor.points()[2].lon, 0));
    EXPECT_EQ(selectedRow(editor), 3); // the map selects the new last row
}

TEST_F(FrmCreateLoteTest, AreaLabelInHectaresWithTheLocalesMark)
{
    FrmCreateLote& editor = newBoundary();
    EXPECT_EQ(editor.lblHect->text(), "");
    // Two vertices have no area.
    editor.addPoint(0, 0);
    // An untouched boundary shows no area, while one with two vertices already shows a zero.
    editor.addPoint(0.001, 0);
    EXPECT_EQ(editor.lblHect->text(), "0.0 Has");
    // A square of 0.001 degrees at the equator: 12392 square metres.
    editor.addPoint(0.001, 0.001);
    editor.addPoint(0, 0.001);
    // 12392 square metres are 1.2392 hectares, shown with one decimal.
    EXPECT_EQ(editor.lblHect->text(), "1.2 Has");
    services.fake.separator = ",";
    // No vertex was being moved; the call serves to have the label written again, now with the
    // other decimal mark. The area stays the same.
    editor.endMovingVertex();
    EXPECT_EQ(editor.lblHect->text(), "1,2 Has");
}

TEST_F(FrmCreateLoteTest, HitTestTakesTheFirstVertexStrictlyWithinThreePixels)
{
    FrmCreateLote& editor = newBoundary();
    editor.addPoint(at({100, 100}).lon, at({100, 100}).lat);
    editor.addPoint(at({102, 100}).lon, at({102, 100}).lat);
    editor.addPoint(at({120, 100}).lon, at({120, 100}).lat);
    struct Case {
        double x, y;
        int idx;
    };
    // The distance counts on each axis by itself. The point 104.9, 102.9 is 2.9 away from the
    // second vertex in both directions, about 4.1 in a straight line, and still hits it; 120, 103
    // fails because its vertical distance is exactly 3.
    const Case cases[] = {
        {101, 100, 0},     // both of the first two are near: the lower index wins
        {104.9, 102.9, 1}, // within 3 of the second only
        {105, 100, -1},    // exactly 3 pixels from the second is no hit
        {120, 103, -1},    {118, 97.5, 2}, {50, 50, -1},
    };
    for (const Case& c : cases) {
        // A start value that is neither an index of this boundary nor -1, so the check also fails
        // when the method leaves idx untouched.
        std::int16_t idx = 99;
        editor.highlightVertex(c.x, c.y, idx);
        EXPECT_EQ(idx, c.idx) << c.x << "," << c.y;
        EXPECT_EQ(window->map->vertex.visible, c.idx >= 0) << c.x;
        // A hit does two things besides giving the index: it centres the marker on the vertex and
        // selects the vertex's row, which counts from 1.
        if (c.idx >= 0) {
            EXPECT_EQ(window->map->vertex.rect.center(), screenOf(editor.points()[std::size_t(c.idx)])) << c.x;
            EXPECT_EQ(selectedRow(editor), c.idx + 1) << c.x;
        }
    }
}

TEST_F(FrmCreateLoteTest, DraggingAVertexMovesItAndRefreshesTheListAtTheEnd)
{
    FrmCreateLote& editor = newBoundary();
    for (QPoint p : {QPoint(100, 100), QPoint(200, 100), QPoint(200, 200)})
        click(p);
    const QString before = editor.pointList->topLevelItem(1)->text(1);

    // The press is one pixel off the second vertex on both axes, within the hit distance, so it
    // takes hold of that vertex instead of adding a new one.
    send(QEvent::MouseButtonPress, {201, 99}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(window->movingVertex, 1);
    // As in Qt's own move events, no button causes the event, and the held button is given apart.
    // The vertex, the graphic and the marker follow at once, while the list keeps its old text
    // until the release.
    send(QEvent::MouseMove, {150, 160}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(screenOf(editor.points()[1]), QPoint(150, 160));
    EXPECT_EQ(screenOf(GeoPoint{editor.lote()->getPointX(1), editor.lote()->getPointY(1)}), QPoint(150, 160));
    EXPECT_TRUE(window->map->vertex.visible);
    EXPECT_EQ(editor.pointList->topLevelItem(1)->text(1), before); // not during the drag
    send(QEvent::MouseButtonRelease, {150, 160}, Qt::LeftButton, Qt::NoButton);

    // The release must put the index back to -1, so that later moves of the mouse no longer carry
    // the vertex along.
    EXPECT_EQ(window->movingVertex, -1);
    EXPECT_EQ(editor.vertexCount(), 3); // a drag adds nothing
    EXPECT_EQ(editor.pointList->topLevelItem(1)->text(1).toStdString(),
              CoordFunctions::formatCoord(editor.points()[1].lat, 0));
    EXPECT_NE(editor.pointList->topLevelItem(1)->text(1), before);
}

TEST_F(FrmCreateLoteTest, RightClickDeletesTheVertexUnderThePointerElseTheLast)
{
    FrmCreateLote& editor = newBoundary();
    for (QPoint p : {QPoint(100, 100), QPoint(200, 100), QPoint(200, 200), QPoint(100, 200)})
        click(p);
    // One pixel off the second vertex, so that one goes and the third, at 200, 200, moves up to
    // index 1.
    click({200, 101}, Qt::RightButton);
    ASSERT_EQ(editor.vertexCount(), 3);
    EXPECT_EQ(screenOf(editor.points()[1]), QPoint(200, 200));
    // No vertex lies near this point, so the last one goes, the vertex at 100, 200. The second
    // keeps its place, and the selection moves to the row that is now last.
    click({400, 300}, Qt::RightButton);
    ASSERT_EQ(editor.vertexCount(), 2);
    EXPECT_EQ(screenOf(editor.points()[1]), QPoint(200, 200));
    EXPECT_EQ(editor.lote()->getPointCnt(), 2);
    EXPECT_EQ(selectedRow(editor), 2);
}

TEST_F(FrmCreateLoteTest, RightClickOnANewBoundaryWithoutVerticesStillCreatesIt)
{
    FrmCreateLote& editor = newBoundary();
    std::int32_t past = 0;
    // With no vertices, index 0 already lies past the end. The call must not create a graphic,
    // unlike the right click on the map below, which leaves an empty one in the file list.
    editor.deletePoint(past); // past the last: nothing at all
    EXPECT_EQ(editor.lote(), nullptr);
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    click({300, 300}, Qt::RightButton);
    ASSERT_NE(editor.lote(), nullptr);
    EXPECT_EQ(editor.lote()->getPointCnt(), 0);
    EXPECT_EQ(fileFormats::g_fileCount, 1);
}

TEST_F(FrmCreateLoteTest, ListButtonsReorderAndDeleteTheSelectedVertex)
{
    FrmCreateLote& editor = newBoundary();
    editor.addPoint(-58.1, -34.1);
    editor.addPoint(-58.2, -34.2);
    editor.addPoint(-58.3, -34.3);
    // The three longitudes differ, so their sequence is enough to show the order of the vertices
    // after each step.
    auto lons = [&editor] {
        std::vector<double> v;
        for (const GeoPoint& p : editor.points())
            v.push_back(p.lon);
        return v;
    };

    editor.cmdDel->click(); // no row selected: nothing
    editor.cmdUp->click();
    EXPECT_EQ(lons(), (std::vector<double>{-58.1, -58.2, -58.3}));

    editor.pointList->setCurrentItem(editor.pointList->topLevelItem(0));
    editor.cmdUp->click(); // the first row cannot go up
    EXPECT_EQ(lons(), (std::vector<double>{-58.1, -58.2, -58.3}));
    // The selection moves along with the vertex: -58.1 goes from the first row to the second and
    // is still selected, so the next click on the button carries the same vertex on to the third.
    // The graphic has to follow the new order too.
    editor.cmdDown->click();
    EXPECT_EQ(lons(), (std::vector<double>{-58.2, -58.1, -58.3}));
    EXPECT_EQ(selectedRow(editor), 2);
    EXPECT_EQ(editor.lote()->getPointX(1), -58.1);
    editor.cmdDown->click();
    EXPECT_EQ(lons(), (std::vector<double>{-58.2, -58.3, -58.1}));
    editor.cmdDown->click(); // the last row cannot go down
    EXPECT_EQ(lons(), (std::vector<double>{-58.2, -58.3, -58.1}));
    editor.cmdUp->click();
    EXPECT_EQ(lons(), (std::vector<double>{-58.2, -58.1, -58.3}));

    // The first row holds -58.2 at this point. After it is deleted two vertices remain and the
    // selection goes to row 2.
    editor.pointList->setCurrentItem(editor.pointList->topLevelItem(0));
    editor.cmdDel->click();
    EXPECT_EQ(lons(), (std::vector<double>{-58.1, -58.3}));
    EXPECT_EQ(selectedRow(editor), 2); // the last row, not a neighbour
    EXPECT_EQ(editor.lote()->getPointCnt(), 2);
}

TEST_F(FrmCreateLoteTest, RowClickMarksItsVertexOnTheMap)
{
    FrmCreateLote& editor = newBoundary();
    editor.addPoint(at({150, 120}).lon, at({150, 120}).lat);
    // Calls the handler directly with the row's item, so the test covers the link from row to
    // vertex and not the list's own mouse handling.
    editor.pointList_ItemClick(editor.pointList->topLevelItem(0));
    EXPECT_TRUE(window->map->vertex.visible);
    EXPECT_EQ(window->map->vertex.rect.center(), QPoint(150, 120));
}

TEST_F(FrmCreateLoteTest, TypedCoordinateIsAppendedAtTheEndUnselected)
{
    FrmCreateLote& editor = newBoundary();
    click({100, 100});
    click({200, 100});
    // The map clicks selected their rows. Clearing the selection first lets the later check for
    // row 0 show that a typed vertex does not select itself.
    editor.pointList->clearSelection();
    forms.expectDialog<FrmCoord>([](FrmCoord& dialog) {
        dialog.format3->click();
        dialog.txtLatG->setText("34.5");
        dialog.txtLongG->setText("58.25");
        dialog.cmdAcept->click();
    });
    editor.cmdNew->click();
    ASSERT_EQ(editor.vertexCount(), 3);
    // The numbers were typed without a sign; the "-" boxes start checked, so both values arrive
    // negative. They can be compared exactly because 34.5 and 58.25 have exact binary values.
    EXPECT_EQ(editor.points()[2].lat, -34.5);
    EXPECT_EQ(editor.points()[2].lon, -58.25);
    EXPECT_EQ(editor.pointList->topLevelItemCount(), 3);
    EXPECT_EQ(selectedRow(editor), 0);

    // Cancelled: nothing is appended.
    forms.expectDialog<FrmCoord>([](FrmCoord& dialog) {
        dialog.txtLatG->setText("10");
        dialog.CmdCancel->click();
    });
    editor.cmdNew->click();
    EXPECT_EQ(editor.vertexCount(), 3);
}

TEST_F(FrmCreateLoteTest, SavesALotFileThatReadsBack)
{
    const auto folder = TestEnvironment::makeTempFolder("lotes");
    const std::string path = (folder / "campo.lot").string();
    FrmCreateLote& editor = newBoundary();
    QStringList description;
    // Two lines more than the file takes: the save writes the first ten lines of the description
    // and drops the rest.
    for (int i = 1; i <= 12; ++i)
        description << QStringLiteral("linea %1").arg(i);
    description[2] = "12";     // reads as a number: marked
    description[3] = "3.5, 7"; // a vertex line: kept as it stands
    editor.txtDesc->setPlainText(description.join('\n'));
    editor.addPoint(-58.3816, -34.6037);
    editor.addPoint(-58, -34);
    editor.addPoint(-58.5, 0);
    editor.addPoint(-1e-11, -33); // rounds to 0 at ten decimals

    // The save asks for the lot number first and for the file second. Both answers are registered
    // before the button is clicked.
    answerLotNumber("7");
    dialogs.expectSaveFile(QString::fromStdString(path));
    editor.cmdSave->click();

    ASSERT_EQ(dialogs.calls.size(), 1u);
    const FileDialogRequest& request = dialogs.calls[0].file;
    // The number is padded to two digits, so the answer 7 proposes lote07.lot.
    EXPECT_EQ(request.fileName, "lote07.lot");
    EXPECT_EQ(request.title, "Exportar a...");
    EXPECT_EQ(request.filter, "Lote Virtual (lot)|*.lot");
    EXPECT_EQ(request.initDir.toStdString(), General::g_appFolder);
    EXPECT_FALSE(request.overwritePrompt);
    // The folder chosen is remembered with a slash at its end, without the file's name.
    EXPECT_EQ(stored("LotesPath").value_or("").toStdString(), folder.string() + "/");
    EXPECT_EQ(window->inputResult, "7");

    const std::vector<std::string> lines = crLfLines(readBytes(path));
    // Ten description lines and four vertex lines. Vertex lines give latitude before longitude and
    // leave out the minus sign.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "linea 1");
    EXPECT_EQ(lines[2], "12_");
    EXPECT_EQ(lines[3], "3.5, 7");
    EXPECT_EQ(lines[9], "linea 10");
    // The longitude starts at the next print zone, column 15.
    EXPECT_EQ(lines[10], "34.6037 , " + std::string(4, ' ') + "58.3816");
    // The first part has 6 characters and 8 blanks fill it up to 14, so the longitude starts in
    // column 15 again. A whole number keeps its decimal point, unlike the 0 in the next line.
    EXPECT_EQ(lines[11], "34. , " + std::string(8, ' ') + "58.");
    // A coordinate of 0 is written as a number, so its line reads back as a vertex.
    EXPECT_EQ(lines[12], "0 , " + std::string(10, ' ') + "58.5");
    // The longitude -1e-11 was rounded before it was written, so neither a sign nor an exponent
    // gets into the file.
    EXPECT_EQ(lines[13], "33. , " + std::string(8, ' ') + "0");
    const auto entries =
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1); // no temporary file left beside it

    bool ok = false;
    // Opening the file puts it in front of the boundary still held by the editor, which is why the
    // group is taken from index 0.
    window->openLote(path, ok);
    ASSERT_TRUE(ok);
    auto group = std::dynamic_pointer_cast<FileGphGroup>(fileFormats::g_files[0]);
    auto lote = std::dynamic_pointer_cast<GphLote>(group->gphList().front());
    ASSERT_EQ(lote->getPointCnt(), 5); // the "3.5, 7" line and the four vertices
    // The reader makes the unsigned numbers of the file negative, so the description line "3.5, 7"
    // comes back as a vertex at latitude -3.5 and longitude -7, ahead of the four drawn ones.
    EXPECT_EQ(lote->getPointY(0), -3.5);
    EXPECT_EQ(lote->getPointX(0), -7);
    EXPECT_EQ(lote->getPointY(1), -34.6037);
    EXPECT_EQ(lote->getPointX(1), -58.3816);
    EXPECT_EQ(lote->getPointY(2), -34);
    EXPECT_EQ(lote->getPointY(3), 0);
    EXPECT_EQ(lote->getPointX(3), -58.5);
    EXPECT_EQ(lote->getPointY(4), -33);
    EXPECT_EQ(lote->getPointX(4), 0);
    const std::string& readBack = lote->descripcion;
    // The first two lines take 9 characters each with their CR LF, so 22 characters end just after
    // "12_" and its CR. The mark added on saving stays in the text that is read back.
    EXPECT_EQ(readBack.substr(0, 22), "linea 1\r\nlinea 2\r\n12_\r");
    EXPECT_NE(readBack.find("linea 10\r\n"), std::string::npos);
    EXPECT_EQ(readBack.find("linea 11"), std::string::npos);
    EXPECT_EQ(readBack.substr(readBack.size() - 2), "\r\n");
    EXPECT_EQ(readBack.find("58.5"), std::string::npos);
}

TEST_F(FrmCreateLoteTest, ASaveThatFailsIsReportedAndKeepsTheBoundary)
{
    // A place no file can be written to, whoever runs the test: below a file.
    const auto folder = TestEnvironment::makeTempFolder("unwritable");
    TestEnvironment::writeFile(folder / "campos", "");
    const std::string path = (folder / "campos" / "campo.lot").string();
    FrmCreateLote& editor = newBoundary();
    editor.txtDesc->setPlainText("Campo norte");
    editor.addPoint(-58, -34);
    editor.addPoint(-58.5, -34);

    answerLotNumber("3");
    dialogs.expectSaveFile(QString::fromStdString(path));
    messages.expect(MessageAnswer::Ok, "Error al exportar el archivo");
    // Three scripted answers are used in turn: the lot number, the file, and the message about the
    // failed export. The editor must then still be loaded with its vertices, its description and
    // its place in the file list, so the user can try again.
    editor.cmdSave->click();

    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(FrmCreateLote::isLoaded());
    EXPECT_EQ(editor.vertexCount(), 2);
    EXPECT_EQ(editor.txtDesc->toPlainText(), "Campo norte");
    EXPECT_EQ(fileFormats::g_files[0], editor.loteFile());
}

// A boundary file keeps the encoding it was read in; a new one is written in
// the code page the consoles read.
TEST_F(FrmCreateLoteTest, TheDescriptionKeepsTheEncodingOfItsFile)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string vertex = "34. , " + std::string(8, ' ') + "58.\r\n";
    // The letter a is written as \x61 and the literals are split after it because a hex escape
    // takes in all the hex digits that follow; an "a" or a "d" right behind it would become part
    // of the number.
    const Case cases[] = {
        {"code page 1252", "Ca\xF1\x61"
                           "da \x80\r\n" +
                               vertex},
        {"UTF-8", "Ca\xC3\xB1\x61"
                  "da \xE2\x82\xAC\r\n" +
                      vertex},
    };
    const auto folder = TestEnvironment::makeTempFolder("encodings");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder / "in.lot").string();
        TestEnvironment::writeFile(path, c.bytes);
        bool ok = false;
        window->openLote(path, ok);
        ASSERT_TRUE(ok);
        FrmCreateLote& editor = FrmCreateLote::instance();
        editor.loadGrafic(fileFormats::g_files[0]);
        // Both files hold the same text in different bytes, so the editor must show the same for
        // both. The line end of the description appears as a newline at the end.
        EXPECT_EQ(editor.txtDesc->toPlainText(), QString::fromUtf8("Ca\xC3\xB1\x61"
                                                                   "da \xE2\x82\xAC\n"));
        const QString out = QString::fromStdString((folder / "out.lot").string());
        ASSERT_TRUE(editor.writeLotFile(out));
        // Comparing the bytes shows that the encoding is kept and also that the newline at the end
        // of the text does not add an empty line to the file.
        EXPECT_EQ(readBytes(folder / "out.lot"), c.bytes);
        // Closing the editor lets the next case load its file into a new form, without controls or
        // encoding from this one.
        FrmCreateLote::unload();
    }

    FrmCreateLote& editor = newBoundary();
    editor.txtDesc->setPlainText(QString::fromUtf8("Ca\xC3\xB1\x61"
                                                   "da \xE2\x82\xAC"));
    editor.addPoint(-58, -34);
    ASSERT_TRUE(editor.writeLotFile(QString::fromStdString((folder / "new.lot").string())));
    // The two characters outside ASCII take one byte each here, F1 and 80, where UTF-8 would take
    // two and three.
    EXPECT_EQ(readBytes(folder / "new.lot"), "Ca\xF1\x61"
                                             "da \x80\r\n" +
                                                 vertex);
}

TEST_F(FrmCreateLoteTest, LotNumberPromptDecidesTheProposedName)
{
    struct Case {
        const char* answer;
        const char* proposed; // nullptr: no save dialog
        bool message;
    };
    // The range is 0 to 99, both included, and the proposed name has two digits. 100 brings a
    // message and no file dialog; an empty answer ends the save without either.
    const Case cases[] = {
        {"99", "lote99.lot", false}, {"0", "lote00.lot", false}, {"100", nullptr, true}, {"", nullptr, false}};
    FrmCreateLote& editor = newBoundary();
    editor.addPoint(-58, -34);
    for (const Case& c : cases) {
        // The same editor serves the four cases, so the record of calls is emptied to make the
        // count below stand for one case.
        dialogs.calls.clear();
        answerLotNumber(c.answer);
        if (c.message)
            messages.expect(MessageAnswer::Ok, "Número de lote inválido");
        if (c.proposed)
            dialogs.expectCancel(ScriptedCommonDialogs::Kind::SaveFile);
        editor.cmdSave_Click();
        if (c.proposed) {
            ASSERT_EQ(dialogs.calls.size(), 1u) << c.answer;
            EXPECT_EQ(dialogs.calls[0].file.fileName, c.proposed);
        } else {
            EXPECT_TRUE(dialogs.calls.empty()) << c.answer;
        }
    }
    EXPECT_FALSE(stored("LotesPath")); // every dialog was cancelled
}

TEST_F(FrmCreateLoteTest, AnEmptyDescriptionWritesOneEmptyLine)
{
    const auto folder = TestEnvironment::makeTempFolder("empty");
    FrmCreateLote& editor = newBoundary();
    editor.addPoint(-58, -34);
    // writeLotFile is called directly, which leaves out the number prompt and the file dialog. The
    // empty description still gives its own line, so the file begins with CR LF and the vertex
    // stands on the second line.
    ASSERT_TRUE(editor.writeLotFile(QString::fromStdString((folder / "a.lot").string())));
    EXPECT_EQ(readBytes(folder / "a.lot"), "\r\n34. , " + std::string(8, ' ') + "58.\r\n");
    // A folder that is not there: no file, no message.
    EXPECT_FALSE(editor.writeLotFile(QString::fromStdString((folder / "missing" / "b.lot").string())));
}

TEST_F(FrmCreateLoteTest, GoogleEarthPreviewWritesTheKmlAndHandsItToTheDesktop)
{
    for (const char* include : {"kmlhead.inc", "kmlheadb.inc", "kmlPolyhead.inc", "kmlPolyend.inc", "kmlend.inc"})
        TestEnvironment::writeFile(programFolder / include, std::string("<!-- ") + include + " -->\n");
    // The preview is written to the temporary folder.
    const auto work = TestEnvironment::makeTempFolder("tmp");
    // TMPDIR counts for the whole process, so its value is kept here and put back at the end of
    // the test.
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(work.string()));
    // Takes the place of the desktop for the hand-over: it records what would be opened, and its
    // answer decides whether the opening counts as successful.
    FakeShellOpen shell;

    FrmCreateLote& editor = newBoundary();
    // Without a first change there is no graphic to export, so the button gives the error message
    // and nothing is handed to the desktop.
    messages.expect(MessageAnswer::Ok, "Error al exportar el archivo"); // no graphic yet
    editor.cmdGoogleEarth->click();
    EXPECT_TRUE(shell.opened.isEmpty());

    // A boundary of one vertex encloses nothing yet: a triangle shows.
    editor.addPoint(-58.5, -34.25);
    editor.addPoint(-58.5, -34.2);
    editor.addPoint(-58.45, -34.2);
    editor.cmdGoogleEarth->click();
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened[0].toStdString(), (work / "temp-lote.kml").string());
    const std::string kml = readBytes(work / "temp-lote.kml");
    // The KML text has longitude first and latitude second, the other way round than the lot file,
    // and 50 as the third value.
    EXPECT_NE(kml.find("-58.5,-34.25,50"), std::string::npos);

    // The file is written as before, but the desktop now refuses it, which must end in a message
    // to the user.
    shell.answer = false;
    messages.expect(MessageAnswer::Ok, "No se encontró Google Earth");
    editor.cmdGoogleEarth->click();
    qputenv("TMPDIR", previous);
}

TEST_F(FrmCreateLoteTest, AcceptKeepsTheBoundaryNamedAfterItsDescription)
{
    struct Case {
        const char* description;
        const char* name;
    };
    // The name is the first line without blanks around it. A description of nothing but blanks
    // falls back to "Lote", while "\nsur" is not blank as a whole and so gives its empty first
    // line as the name.
    const Case cases[] = {
        {"", "Lote"}, {"   ", "Lote"}, {"Campo Norte\nsur", "Campo Norte"}, {"  Este  ", "Este"}, {"\nsur", ""},
    };
    for (const Case& c : cases) {
        FrmCreateLote& editor = newBoundary();
        editor.txtDesc->setPlainText(c.description);
        // Accept closes the editor but keeps the boundary, even one that was never changed. Five
        // cases therefore leave five files, the newest in front at index 0.
        editor.cmdAcept->click();
        EXPECT_FALSE(FrmCreateLote::isLoaded());
        EXPECT_EQ(boundaryEditorHook(), nullptr);
        ASSERT_GE(fileFormats::g_fileCount, 1);
        EXPECT_EQ(fileFormats::g_files[0]->name(), c.name) << c.description;
        auto lote = std::dynamic_pointer_cast<GphLote>(fileFormats::g_files[0]->gphList().front());
        ASSERT_NE(lote, nullptr);
        EXPECT_EQ(lote->getPointCnt(), 0); // an untouched new boundary, without vertices
    }
    EXPECT_EQ(fileFormats::g_fileCount, 5);
}

TEST_F(FrmCreateLoteTest, CancelAsksBeforeRemovingADrawnBoundary)
{
    FrmCreateLote& editor = newBoundary();
    click({100, 100});
    click({200, 100});
    // The answer No must leave both the editor and the file as they were; the second attempt then
    // answers Yes and removes them.
    messages.expect(MessageAnswer::No, "Desea eliminar el lote dibujado?");
    editor.CmdCancel->click();
    EXPECT_TRUE(FrmCreateLote::isLoaded());
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_EQ(messages.shown.back().title, "Lote");
    EXPECT_EQ(messages.shown.back().buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(messages.shown.back().icon, MessageIcon::Information);

    messages.expect(MessageAnswer::Yes, "Desea eliminar el lote dibujado?");
    // Escape goes through reject, which has to ask the same question as the Cancel button.
    editor.reject(); // Escape
    EXPECT_FALSE(FrmCreateLote::isLoaded());
    EXPECT_EQ(fileFormats::g_fileCount, 0);
}

TEST_F(FrmCreateLoteTest, CancelWithoutVerticesOrGraphicAsksNothing)
{
    FrmCreateLote& editor = newBoundary();
    editor.CmdCancel->click(); // never changed: just closes
    EXPECT_FALSE(FrmCreateLote::isLoaded());

    // The first editor was unloaded by Cancel, so a new reference is taken. This time a vertex is
    // drawn and deleted again, which leaves a graphic without vertices in the file list.
    FrmCreateLote& again = newBoundary();
    EXPECT_EQ(again.CmdCancel->text(), "Cancelar");
    click({100, 100});
    click({100, 100}, Qt::RightButton);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    // No message is scripted here: the empty graphic is removed from the list without a question,
    // unlike a boundary that has vertices.
    again.CmdCancel->click();
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    EXPECT_FALSE(FrmCreateLote::isLoaded());
}

TEST_F(FrmCreateLoteTest, OpensAnExistingBoundaryWithoutRebuildingIt)
{
    auto lote = std::make_shared<GphLote>();
    lote->addPoint(-58.1, -34.1);
    lote->addPoint(-58.2, -34.1);
    lote->addPoint(-58.2, -34.2);
    lote->transparent = true;
    lote->color = 255;
    lote->descripcion = "Campo\r\nsur\r\n";
    auto group = std::make_shared<FileGphGroup>();
    group->addGph(lote);
    group->FileName = "campo.lot";
    window->addFile(group, true, true);

    FrmCreateLote& editor = FrmCreateLote::instance();
    editor.loadGrafic(group);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.lote(), lote);
    EXPECT_EQ(editor.vertexCount(), 3);
    EXPECT_EQ(editor.pointList->topLevelItemCount(), 3);
    EXPECT_TRUE(editor.chkTransp->isChecked());
    // For a boundary that was opened rather than newly drawn the button reads "Eliminar", since it
    // removes something that existed before the editor did.
    EXPECT_EQ(editor.CmdCancel->text(), "Eliminar");
    EXPECT_EQ(editor.txtDesc->toPlainText(), "Campo\nsur\n");
    EXPECT_EQ(editor.picColor->fillColor(), 255);
    EXPECT_EQ(group->FileName, "campo.lot"); // not rebuilt on opening

    // This is the first change since opening, and with it the file takes its name from the first
    // line of the description: "campo.lot" becomes "Campo". The description goes back to the
    // graphic with CR LF, although the text box holds bare newlines.
    editor.chkTransp->click();
    EXPECT_FALSE(lote->transparent);
    EXPECT_EQ(group->FileName, "Campo");
    EXPECT_EQ(lote->descripcion, "Campo\r\nsur\r\n");

    messages.expect(MessageAnswer::Yes, "Desea eliminar el lote dibujado?");
    editor.CmdCancel->click();
    EXPECT_EQ(fileFormats::g_fileCount, 0);
}

TEST_F(FrmCreateLoteTest, TheVertexListHoldsItsHeadingsAndCoordinatesWhole)
{
    auto lote = std::make_shared<GphLote>();
    // The vertices are chosen for long texts: six decimals in both values, a longitude of three
    // digits and a latitude near the pole.
    lote->addPoint(-58.123456, -34.654321);
    lote->addPoint(-158.2, -34.1);
    lote->addPoint(-58.2, -84.987654);
    auto group = std::make_shared<FileGphGroup>();
    group->addGph(lote);
    group->FileName = "campo.lot";
    window->addFile(group, true, true);

    struct Case {
        long coordType;
        const char* shown;
    };
    const Case cases[] = {{0, "degrees"}, {1, "degrees, minutes and seconds"}, {2, "degrees and minutes"}};
    for (const Case& c : cases) {
        DrawingSettings::g_coordType = c.coordType;
        // The editor is closed and made again so that its list is filled, and its columns sized,
        // under the notation of this case.
        FrmCreateLote::unload();
        FrmCreateLote& editor = FrmCreateLote::instance();
        editor.loadGrafic(group);
        QTreeWidget& list = *editor.pointList;
        ASSERT_EQ(list.topLevelItemCount(), 3) << c.shown;
        for (int column = 0; column < list.columnCount(); ++column) {
            // The width has to hold the heading as well as the cells; whichever is wider decides.
            // The size hints come from the list itself and so follow its font and style.
            EXPECT_GE(list.columnWidth(column), list.header()->sectionSizeHint(column))
                << c.shown << ": heading " << list.headerItem()->text(column).toStdString();
            for (int row = 0; row < list.topLevelItemCount(); ++row) {
                const QModelIndex cell = list.model()->index(row, column);
                EXPECT_GE(list.columnWidth(column), list.sizeHintForIndex(cell).width())
                    << c.shown << ": " << cell.data().toString().toStdString();
            }
        }
        EXPECT_EQ(list.columnWidth(0), 40) << c.shown;
    }
    // The notation is a global setting, so it is put back once the cases are through.
    DrawingSettings::g_coordType = 0;
}

TEST_F(FrmCreateLoteTest, RefusesAFileThatHoldsNoBoundary)
{
    auto group = std::make_shared<FileGphGroup>();
    group->addGph(std::make_shared<GphLote>());
    // This group holds no graphic, so loading it leaves the editor hidden. The other group holds a
    // lot without vertices, which is enough to be accepted.
    auto track = std::make_shared<FileGphGroup>();
    FrmCreateLote& editor = FrmCreateLote::instance();
    editor.loadGrafic(track);
    EXPECT_FALSE(editor.isVisible());
    // The static entry reaches the same single instance, which is why the reference taken above
    // shows the result.
    FrmCreateLote::loadGraficFor(group);
    EXPECT_TRUE(editor.isVisible());
}

TEST_F(FrmCreateLoteTest, SwatchColourGoesToTheGraphicNowOrWhenItIsMade)
{
    FrmCreateLote& editor = newBoundary();
    // The colour number holds red in the lowest byte, then green, then blue: yellow is 255 + 255 *
    // 256 = 65535, and the blue chosen next is 255 * 65536 = 16711680.
    EXPECT_EQ(editor.picColor->fillColor(), 65535);
    dialogs.expectColor(QColor(0, 0, 255));
    editor.picColor_Click();
    EXPECT_EQ(dialogs.calls[0].color.initial, QColor(255, 255, 0));
    EXPECT_EQ(editor.picColor->fillColor(), 16711680);
    // Choosing a colour does not create the graphic. The editor keeps the colour and gives it to
    // the graphic that the first vertex creates.
    EXPECT_EQ(editor.lote(), nullptr);
    editor.addPoint(-58, -34);
    EXPECT_EQ(editor.lote()->color, 16711680);
    EXPECT_FALSE(editor.lote()->transparent);

    dialogs.expectColor(QColor(0, 255, 0));
    editor.picColor_Click();
    EXPECT_EQ(editor.lote()->color, 65280);
    // A cancelled colour dialog must leave the green of the step before, 255 * 256 = 65280.
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::Color);
    editor.picColor_Click();
    EXPECT_EQ(editor.lote()->color, 65280);
}

TEST_F(FrmCreateLoteTest, TransparencyOnANewBoundaryCreatesItsGraphic)
{
    FrmCreateLote& editor = newBoundary();
    // Unlike the colour, a click on this box counts as a change: it creates the graphic and its
    // entry in the file list although no vertex has been drawn.
    editor.chkTransp->click();
    ASSERT_NE(editor.lote(), nullptr);
    EXPECT_TRUE(editor.lote()->transparent);
    EXPECT_EQ(fileFormats::g_fileCount, 1);
}

TEST_F(FrmCreateLoteTest, ANewBoundaryWhileShownKeepsTheControlsAndTheOldBoundary)
{
    FrmCreateLote& editor = newBoundary();
    editor.txtDesc->setPlainText("Primero");
    click({100, 100});
    // Keeps hold of the first boundary's file, to show later that the second one neither replaced
    // it nor added its vertices to it.
    const auto first = editor.loteFile();

    // Lets go of the first boundary without touching the controls. Until the next change the list
    // still shows the old row while the editor itself has no vertices, so the two may differ in
    // between.
    editor.loadGrafic(nullptr);
    EXPECT_EQ(editor.txtDesc->toPlainText(), "Primero");
    EXPECT_EQ(editor.pointList->topLevelItemCount(), 1); // until the next change
    EXPECT_EQ(editor.vertexCount(), 0);
    // The click creates the second graphic and fills the list again: one row, now for the new
    // vertex, with the first boundary still holding its own.
    click({150, 150});
    EXPECT_NE(editor.loteFile(), first);
    ASSERT_EQ(fileFormats::g_fileCount, 2);
    EXPECT_EQ(first->gphList().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<GphLote>(first->gphList().front())->getPointCnt(), 1);
    EXPECT_EQ(editor.pointList->topLevelItemCount(), 1);
}

TEST_F(FrmCreateLoteTest, ClosingHidesTheMarkerAndKeepsTheBoundary)
{
    FrmCreateLote& editor = newBoundary();
    click({100, 100});
    std::int16_t idx = -1;
    // Shows the marker first, so that the check after closing proves it was hidden and not merely
    // absent.
    editor.highlightVertex(100, 100, idx);
    ASSERT_TRUE(window->map->vertex.visible);
    // Closing the window unloads the editor and takes it off the map's hook, but leaves the
    // boundary in the file list, where Cancel would have asked to remove it.
    editor.close();
    EXPECT_FALSE(FrmCreateLote::isLoaded());
    EXPECT_FALSE(window->map->vertex.visible);
    EXPECT_EQ(boundaryEditorHook(), nullptr);
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    // The map's clicks go to nobody now.
    click({200, 200});
    EXPECT_EQ(std::dynamic_pointer_cast<GphLote>(fileFormats::g_files[0]->gphList().front())->getPointCnt(), 1);
}

TEST_F(FrmCreateLoteTest, TheMainWindowsUnloadTakesTheEditor)
{
    newBoundary();
    // The window closes the editor without holding a reference given by the test, and must report
    // afterwards that no boundary editor is shown.
    window->unloadBoundaryEditor();
    EXPECT_FALSE(FrmCreateLote::isLoaded());
    EXPECT_FALSE(window->boundaryEditorShown());
}
