/*
 * Drives the prescription features through the main window's handlers, with the real forms,
 * writers and readers behind them. installPrescriptionWiring connects the window to this code, so
 * it runs after the base fixture's SetUp and is undone before its TearDown. A test queues answers
 * for forms, file dialogs and messages, calls a handler, then checks currentPresc, the menus, the
 * global list in fileFormats and the files in a temporary folder. Several tests start from
 * createPrescription, which builds a layer of two polygons from a shapefile on disk.
 */
#include "mainwindow/PrescriptionWiring.h"

#include "FrmMapFixture.h"
#include "ScriptedCommonDialogs.h"
#include "ScriptedModalForms.h"
#include "TestEnvironment.h"
#include "prescription/GridFixture.h"
#include "prescription/ShapefileFixture.h"

#include "mainwindow/ColorScaleViewer.h"
#include "mainwindow/FrmDosisColumn.h"
#include "mainwindow/FrmInput.h"
#include "mainwindow/FrmProgress.h"
#include "mainwindow/FrmSelectDosis.h"
#include "model/geometry/BoundingBox.h"
#include "model/geometry/CoordFunctions.h"
#include "model/files/FileProperties.h"
#include "model/saving/FileReplacement.h"
#include "support/StoppedSave.h"
#include "prescription/GphPRE.h"
#include "prescription/GphPrescOrv.h"
#include "prescription/GphVRT.h"
#include "prescription/PreGridFile.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A PRE grid of 3 columns and 2 rows of 20 m cells, one channel, its north-west
// corner at 33° 30' S, 58° 22.5' W.
std::string smallPre()
{
    // Tests count on this default layout: its 3 by 2 cells are the 6 polygons expected after
    // opening.
    return GridFixture::preBytes(GridFixture::PreLayout{});
}

class PrescriptionWiringTest : public FrmMapFixture {
protected:
    void SetUp() override
    {
        FrmMapFixture::SetUp();
        folder = TestEnvironment::makeTempFolder("wiring");
        installPrescriptionWiring();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the wiring goes first and the base fixture last. The forms are
        // unloaded in between, before the base takes down the main window that can be their
        // parent.
        removePrescriptionWiring();
        frmDosisColumn::unload();
        frmSelectDosis::unload();
        frmProgress::unload();
        frmInput::unload();
        FrmMapFixture::TearDown();
    }

    // Two squares of 0.01 degrees side by side, doses 100 and 150 in DOSIS.
    std::string lotShapefile()
    {
        const fs::path base = folder / "lote7";
        // square takes the south-west corner and the side. The first runs from -60.02 to -60.01
        // and the second on to -60.00, both from -34.01 to -34.00, so dose 100 lies west and 150
        // east.
        ShapefileFixture::write(base, {{"DOSIS"}},
                                {{{ShapefileFixture::square(-60.02, -34.01, 0.01)}, {"100"}},
                                 {{ShapefileFixture::square(-60.01, -34.01, 0.01)}, {"150"}}});
        return ShapefileFixture::path(base, ".shp");
    }

    // The prescription command with the dialog answered: the shapefile with
    // its first column, or a cancel.
    void createPrescription(FrmMap& w, bool accept)
    {
        const std::string path = lotShapefile();
        forms.expectDialog<frmDosisColumn>([&](frmDosisColumn& d) {
            EXPECT_EQ(d.rowCount(), 1);
            EXPECT_EQ(d.parentWidget(), &w);
            if (!accept) {
                d.cmdCancel->click();
                return;
            }
            // Queued before the click, because the click opens the file dialog and returns once it
            // is answered.
            dialogs.expectOpenFile(QString::fromStdString(path));
            d.cmdOpen[0]->click();
            d.cbDosis[0]->setCurrentIndex(0);
            // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so
            // the test emits it to run the form's handler.
            emit d.cbDosis[0]->activated(0);
            d.cmdOk->click();
        });
        w.mnuFilePrescript_Click();
        // A dialog that stays open leaves no prescription: the test stops here
        // instead of reaching into one.
        if (accept) {
            // An ASSERT in a helper returns from the helper alone. Callers that accept the dialog
            // wrap the call in ASSERT_NO_FATAL_FAILURE so that the test stops as well.
            ASSERT_NE(prescription(w), nullptr) << "the dose-column dialog gave no prescription";
        }
    }

    GphPrescOrvPtr prescription(FrmMap& w) { return std::dynamic_pointer_cast<GphPrescOrv>(w.currentPresc); }

    // The dose tool at a map point.
    void doseToolAt(FrmMap& w, double lon, double lat)
    {
        // The tool takes screen positions, so the degrees are converted with the current map view.
        // The result is in whole pixels, so a point close to an edge could land on the
        // neighbouring polygon.
        std::int32_t x = 0;
        std::int32_t y = 0;
        CoordFunctions::worldToScreen(lon, lat, x, y);
        w.editPrescDosisAt(float(x), float(y));
    }

    fs::path folder;
    ScriptedModalForms forms;
    ScriptedCommonDialogs dialogs;
};

TEST_F(PrescriptionWiringTest, AcceptedDialogPutsThePrescriptionInTheFileList)
{
    FrmMap& w = loadedWindow();
    ASSERT_NO_FATAL_FAILURE(createPrescription(w, true));

    const GphPrescOrvPtr presc = prescription(w);
    ASSERT_NE(presc, nullptr);
    ASSERT_EQ(presc->channelsCnt(), 1);
    // Dose columns count from 1: the combo's first entry, index 0, is column 1.
    EXPECT_EQ(presc->channel(0)->columnaDosis(), 1);
    EXPECT_EQ(presc->channel(0)->count(), 2);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_EQ(fileFormats::g_files[0], w.currentPresc);
    EXPECT_EQ(w.fileList->topLevelItemCount(), 1);
    EXPECT_EQ(w.mnuFilePrescript->text(), "Cerrar Prescripción");
    EXPECT_TRUE(w.mnuFileSavePrescript->isEnabled());
    EXPECT_FALSE(frmDosisColumn::isLoaded());
    EXPECT_EQ(PrescriptionWiring().channelFileName(w.currentPresc, 0), "lote7.shp");

    // Closing takes it out again.
    w.mnuFilePrescript_Click();
    // One menu handler both creates and closes: with a prescription open it closes it, and the
    // caption tells which of the two comes next.
    EXPECT_EQ(w.currentPresc, nullptr);
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    EXPECT_EQ(w.mnuFilePrescript->text(), "Crear Prescripción...");
}

TEST_F(PrescriptionWiringTest, CancelledDialogAddsNothing)
{
    FrmMap& w = loadedWindow();
    createPrescription(w, false);
    EXPECT_EQ(w.currentPresc, nullptr);
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    EXPECT_EQ(w.mnuFilePrescript->text(), "Crear Prescripción...");
    EXPECT_FALSE(frmDosisColumn::isLoaded());
}

TEST_F(PrescriptionWiringTest, DoseToolGivesThePolygonUnderTheClickANewDose)
{
    FrmMap& w = loadedWindow();
    ASSERT_NO_FATAL_FAILURE(createPrescription(w, true));
    const GphPrescPtr layer = prescription(w)->channel(0);
    // Both points are centres of squares: -60.005 is half way between -60.01 and -60.00. The
    // pointers are kept because the dose tool changes these same polygon objects, so value can be
    // read again after each call.
    const GphPolygonMultiPtr east = layer->getPolygonAtPoint(-60.005, -34.005);
    const GphPolygonMultiPtr west = layer->getPolygonAtPoint(-60.015, -34.005);
    ASSERT_NE(east, nullptr);
    ASSERT_NE(west, nullptr);

    // A cancel changes nothing.
    forms.expectDialog<frmSelectDosis>([](frmSelectDosis& f) { f.CmdCancel->click(); });
    doseToolAt(w, -60.005, -34.005);
    EXPECT_FLOAT_EQ(east->value, 150);

    forms.expectDialog<frmSelectDosis>([&](frmSelectDosis& f) {
        // The legend of the layer, on the class of the polygon's dose.
        ASSERT_NE(f.viewer->selectedClase(), nullptr);
        EXPECT_DOUBLE_EQ(f.viewer->selectedClase()->Min, 150);
        // The dialog opens on the legend option when the layer has a scale, so the typed one has
        // to be chosen before OK.
        f.rbManual->click();
        f.txtNewDosis->setText("175");
        f.cmdOk->click();
    });
    doseToolAt(w, -60.005, -34.005);
    EXPECT_FLOAT_EQ(east->value, 175);
    EXPECT_FLOAT_EQ(west->value, 100);
    // The scale is rebuilt from the polygons' doses: 150 is gone, 175 came.
    const ColorScalePtr& scale = layer->escalaColor();
    std::vector<double> classes;
    for (int i = 0; i < scale->count(); ++i)
        classes.push_back(scale->getClass(i)->Min);
    // 0 is a class though neither polygon has that dose; the others are the west's 100 and the
    // east's new 175.
    EXPECT_EQ(classes, (std::vector<double>{0, 100, 175}));

    // Off the polygons no dialog comes.
    doseToolAt(w, -59.9, -34.005);
}

TEST_F(PrescriptionWiringTest, SavedPrescriptionIsWrittenAndOpensAsAPreGrid)
{
    FrmMap& w = loadedWindow();
    ASSERT_NO_FATAL_FAILURE(createPrescription(w, true));
    const std::string pre = (folder / "lote7.pre").string();
    dialogs.expectSaveFile(QString::fromStdString(pre));
    // Queues the answer to one prompt. The text is captured by value because the inner lambda runs
    // later, during the save, when the parameter is gone.
    auto answer = [this](const QString& text) {
        forms.expectDialog<frmInput>([text](frmInput& prompt) {
            EXPECT_EQ(prompt.parentWidget(), &FrmMap::instance());
            prompt.txt->setText(text);
            prompt.cmdAccept->click();
        });
    };
    answer("20");  // the working width
    answer("120"); // the backup dose of channel 1
    w.mnuFileSavePrescript_Click();
    ASSERT_EQ(dialogs.calls.size(), 2u); // the shapefile, then the PRE name
    EXPECT_EQ(dialogs.calls[1].file.fileName, "lote7.pre");
    EXPECT_FALSE(frmProgress::isLoaded()); // the writer closed its window
    ASSERT_TRUE(fs::exists(pre));
    // The save writes a set of two files: the grid and a companion with the same stem and the
    // extension .rpt.
    EXPECT_TRUE(fs::exists(folder / "lote7.rpt"));

    // Closing the prescription empties the list, so the grid read back is entry 0.
    w.mnuFilePrescript_Click(); // closed
    w.loadFile(pre, true, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    const auto grid = std::dynamic_pointer_cast<GphPRE>(fileFormats::g_files[0]);
    ASSERT_NE(grid, nullptr);
    // The width typed into the first prompt comes back from the file, which also shows that the
    // two prompts came in the order they were scripted.
    EXPECT_EQ(grid->anchoLabor, 20);
    // The grid covers the shapefile's squares.
    const auto box = grid->bound();
    // Strict comparisons: the grid must reach beyond the western and northern limits of the
    // squares, not just up to them.
    EXPECT_LT(box->XMin, -60.02);
    EXPECT_GT(box->YMax, -34.0);
}

TEST_F(PrescriptionWiringTest, PreFileOpensThroughLoadFileAndShowsItsScale)
{
    FrmMap& w = loadedWindow();
    const fs::path path = folder / "campo.pre";
    TestEnvironment::writeFile(path, smallPre());
    w.loadFile(path.string(), true, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    const auto grid = std::dynamic_pointer_cast<GphPRE>(fileFormats::g_files[0]);
    ASSERT_NE(grid, nullptr);
    // count() is the number of channels, while the polygons are the cells, 3 columns by 2 rows.
    EXPECT_EQ(grid->count(), 1);
    EXPECT_EQ(grid->polygonCount(), 6);
    EXPECT_EQ(w.fileList->topLevelItemCount(), 1);
    EXPECT_TRUE(w.mnuFilePrint->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PrescriptionWiringTest, VrtGridOpensThroughItsOpener)
{
    FrmMap& w = loadedWindow();
    ASSERT_NO_FATAL_FAILURE(createPrescription(w, true));
    const std::string vrt = (folder / "lote7.vrt").string();
    std::string name = "lote7";
    std::string description = "maiz";
    // Writes the file directly instead of through the menu, so no prompt or file name is scripted.
    ASSERT_TRUE(prescription(w)->generateVRT(vrt, 20, name, description));
    EXPECT_FALSE(frmProgress::isLoaded());

    bool ok = false;
    w.openVrt(vrt, ok);
    ASSERT_TRUE(ok);
    // The prescription is still open as entry 0, and the VRT grid is added after it.
    ASSERT_EQ(fileFormats::g_fileCount, 2);
    EXPECT_NE(std::dynamic_pointer_cast<GphVRT>(fileFormats::g_files[1]), nullptr);

    // ok is still true from the call before, so the false checked next was written by this one.
    w.openVrt((folder / "missing.vrt").string(), ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(fileFormats::g_fileCount, 2);
}

TEST_F(PrescriptionWiringTest, ShapefileThroughLoadFileOpensAsAPrescription)
{
    FrmMap& w = loadedWindow();
    const std::string path = lotShapefile();
    // The path given to loadFile already fills the dialog's first row. The column is left to
    // choose, and no file answer is queued.
    forms.expectDialog<frmDosisColumn>([&](frmDosisColumn& d) {
        EXPECT_EQ(d.parentWidget(), &w);
        EXPECT_EQ(d.cmdOpen[0]->toolTip().toStdString(), path);
        ASSERT_EQ(d.cbDosis[0]->count(), 1);
        d.cbDosis[0]->setCurrentIndex(0);
        emit d.cbDosis[0]->activated(0);
        d.cmdOk->click();
    });
    w.loadFile(path, true, true, true);
    const GphPrescOrvPtr presc = prescription(w);
    ASSERT_NE(presc, nullptr);
    EXPECT_EQ(presc->channel(0)->columnaDosis(), 1);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_EQ(fileFormats::g_files[0], w.currentPresc);
    EXPECT_EQ(w.mnuFilePrescript->text(), "Cerrar Prescripción");
    EXPECT_TRUE(w.mnuFileSavePrescript->isEnabled());
    EXPECT_TRUE(dialogs.calls.empty()); // the file was not asked again

    // Cancelled, it adds nothing and keeps the prescription open before.
    forms.expectDialog<frmDosisColumn>([](frmDosisColumn& d) { d.cmdCancel->click(); });
    // lotShapefile writes the same files again and returns the same path. Comparing with presc
    // shows that the earlier object itself is kept, not replaced by an equal one.
    w.loadFile(lotShapefile(), true, false, true);
    EXPECT_EQ(w.currentPresc, presc);
    EXPECT_EQ(fileFormats::g_fileCount, 1);
}

TEST_F(PrescriptionWiringTest, ADamagedShapefileThroughLoadFileIsReportedAndRefused)
{
    FrmMap& w = loadedWindow();
    const fs::path broken = folder / "roto.shp";
    TestEnvironment::writeFile(broken, "not a shapefile");
    messages.expect(MessageAnswer::Ok);
    // The dialog opens in spite of the damaged file, with the reason in the row's label, and has
    // to be cancelled before loadFile can return.
    forms.expectDialog<frmDosisColumn>([](frmDosisColumn& d) {
        EXPECT_EQ(d.lblNumDosis[0]->text(), "Invalido: Archivo dañado o incompleto");
        d.cmdCancel->click();
    });
    w.loadFile(broken.string(), true, false, true);
    EXPECT_EQ(fileFormats::g_fileCount, 0);
    EXPECT_EQ(w.currentPresc, nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("Error al intentar abrir el archivo Shape"), std::string::npos);
}

// A set whose save stopped half way, in a folder that takes no change (a
// read-only medium): the read can neither finish nor undo it, and refuses it
// with where its files lie and who can settle it, rather than show new
// shapes with an old table, or a new grid with an old companion; what was
// open stays open.
TEST_F(PrescriptionWiringTest, AnInterruptedSetThatCannotBeRecoveredHereIsRefused)
{
    FrmMap& w = loadedWindow();
    // Opened beforehand from another folder, this grid shows that the two refusals below leave the
    // list of open files as it was.
    const fs::path open = TestEnvironment::makeTempFolder("open") / "abierto.pre";
    TestEnvironment::writeFile(open, smallPre());
    w.loadFile(open.string(), true, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);

    const fs::path base = folder / "lote";
    ShapefileFixture::write(base, {{"DOSIS"}}, {{{ShapefileFixture::square(-60.02, -34.01, 0.01)}, {"100"}}});
    // The newer set has the same stem but its own folder, because it serves as a source of bytes:
    // the files under base must stay the old ones until the stopped save.
    const fs::path next = TestEnvironment::makeTempFolder("next") / "lote";
    ShapefileFixture::write(next, {{"DOSIS"}},
                            {{{ShapefileFixture::square(-60.02, -34.01, 0.01)}, {"100"}},
                             {{ShapefileFixture::square(-60.01, -34.01, 0.01)}, {"150"}}});
    std::vector<std::string> shapes, newShapes;
    // The order matters. The save stops after replacing the first file, so lote.shp is new while
    // lote.shx and lote.dbf are still old, which is how the expected message lists them.
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        shapes.push_back(ShapefileFixture::path(base, ext));
        newShapes.push_back(TestEnvironment::readFile(ShapefileFixture::path(next, ext)));
    }
    ASSERT_EQ(StoppedSave::stopSetHalfWay(shapes, newShapes), StoppedSave::End::Stopped);
    const fs::path grid = folder / "grilla.pre";
    const std::string companion = PreGridFile::companionPath(grid.string());
    TestEnvironment::writeFile(grid, smallPre());
    TestEnvironment::writeFile(companion, std::string(12, '\0'));
    GridFixture::PreLayout newer;
    newer.doses = {5, 5, 5, 5, 5, 5};
    // The companion comes first here, so the stop leaves a new grilla.rpt of 24 bytes beside the
    // old grilla.pre.
    ASSERT_EQ(
        StoppedSave::stopSetHalfWay({companion, grid.string()}, {std::string(24, '\0'), GridFixture::preBytes(newer)}),
        StoppedSave::End::Stopped);
    // Taken after both stopped saves, hidden files included. It serves to look up their names for
    // the messages and to compare the folder at the end.
    std::map<std::string, std::string> before;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        before[e.path().filename().string()] = TestEnvironment::readFile(e.path());

    // Every change in the folder refused, as a read-only medium refuses it.
    FileReplacement::setCallHook([&](FileReplacement::Call kind, const char* path) {
        // A result other than 0 makes the call fail with that error. Fsync is let through, as it
        // changes no name or content, and so are calls on paths outside this folder.
        return kind != FileReplacement::Call::Fsync && fs::path(path).parent_path() == folder ? EROFS : 0;
    });
    // The refusal says where the new files and the earlier ones lie, and who
    // can settle the set.
    const auto hidden = [&](const std::string& start, const std::string& end) {
        for (const auto& [name, bytes] : before)
            if (name.starts_with(start) && name.ends_with(end))
                return name;
        return std::string("<none>");
    };
    const std::string settles =
        ". Lo arregla " + TestEnvironment::userName() + " al abrirlo con permiso para escribir en su carpeta.";
    messages.expect(MessageAnswer::Ok); // the read could not undo the save
    messages.expect(
        MessageAnswer::Ok,
        "Error al intentar abrir el archivo Shape: Un guardado de " + shapes[0] + ", " + shapes[1] + ", " + shapes[2] +
            " quedó interrumpido y sus archivos están mezclados; aquí no se puede completar ni deshacer. "
            "Archivos nuevos: lote.shp, " +
            hidden(".lote.shx.", ".fieldora-new") + ", " + hidden(".lote.dbf.", ".fieldora-new") +
            "; archivos anteriores: " + hidden(".lote.shp.", ".fieldora-old") + ", lote.shx, lote.dbf" + settles);
    forms.expectDialog<frmDosisColumn>([](frmDosisColumn& d) { d.cmdCancel->click(); });
    w.loadFile(shapes[0], true, false, true);
    messages.expect(MessageAnswer::Ok);
    messages.expect(MessageAnswer::Ok, grid.string() + ": Un guardado de " + companion + ", " + grid.string() +
                                           " quedó interrumpido y sus archivos están mezclados; aquí no se puede "
                                           "completar ni deshacer. Archivos nuevos: grilla.rpt, " +
                                           hidden(".grilla.pre.", ".fieldora-new") + "; archivos anteriores: " +
                                           hidden(".grilla.rpt.", ".fieldora-old") + ", grilla.pre" + settles);
    EXPECT_FALSE(w.loadChosenFile(grid.string(), false, true));
    // The hook refers to this fixture's folder and must not outlive the test. It is cleared before
    // the ASSERT below, which could leave the function early.
    FileReplacement::setCallHook({});

    // Two for the shapefile and two for the grid: first the undo that failed, then the refusal
    // with the file names.
    ASSERT_EQ(messages.shown.size(), 4u);
    EXPECT_NE(messages.shown[0].text.find("No se pudo completar ni deshacer"), std::string::npos)
        << messages.shown[0].text;
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_EQ(w.currentPresc, nullptr);
    std::map<std::string, std::string> after;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        after[e.path().filename().string()] = TestEnvironment::readFile(e.path());
    // Equal maps mean that the two attempts added, removed, renamed or altered no file.
    EXPECT_EQ(after, before);
}

TEST_F(PrescriptionWiringTest, RemovingThePrescriptionsEntryClosesThePrescription)
{
    FrmMap& w = loadedWindow();
    const fs::path grid = folder / "otro.pre";
    TestEnvironment::writeFile(grid, smallPre());
    w.loadFile(grid.string(), true, true, true);
    ASSERT_NO_FATAL_FAILURE(createPrescription(w, true));
    ASSERT_NE(w.currentPresc, nullptr);
    ASSERT_EQ(fileFormats::g_fileCount, 2);
    // The handler of the context menu acts on g_selectedFile, so the test sets it in place of a
    // click on the entry.
    fileFormats::g_selectedFile = w.currentPresc;
    w.mnuFileContextRemove_Click();
    EXPECT_EQ(fileFormats::g_fileCount, 1);
    EXPECT_EQ(w.currentPresc, nullptr);
    // Removing the entry must reset the same state as closing through the menu; otherwise the
    // caption would still offer to close a prescription that is gone.
    EXPECT_EQ(w.mnuFilePrescript->text(), "Crear Prescripción...");
    EXPECT_FALSE(w.mnuFileSavePrescript->isEnabled());
    EXPECT_FALSE(w.button(QStringLiteral("prescDosis"))->isEnabled());

    // The command then builds a new prescription instead of closing one.
    ASSERT_NO_FATAL_FAILURE(createPrescription(w, true));
    EXPECT_NE(w.currentPresc, nullptr);
    EXPECT_EQ(fileFormats::g_fileCount, 2);
}

TEST_F(PrescriptionWiringTest, AWorkingWidthBeyondTheIntegerRangeGetsTheWidthMessage)
{
    FrmMap& w = loadedWindow();
    ASSERT_NO_FATAL_FAILURE(createPrescription(w, true));
    dialogs.expectSaveFile(QString::fromStdString((folder / "ancho.pre").string()));
    // 40000 exceeds the limit of 16383 and also 32767, the largest signed 16-bit value. One prompt
    // is scripted, because the save ends at the width, before it asks for a backup dose.
    forms.expectDialog<frmInput>([](frmInput& prompt) {
        prompt.txt->setText("40000");
        prompt.cmdAccept->click();
    });
    messages.expect(MessageAnswer::Ok, "El ancho de labor debe estar entre 1 y 16383 mts.");
    w.mnuFileSavePrescript_Click();
    EXPECT_FALSE(fs::exists(folder / "ancho.pre"));
    EXPECT_TRUE(w.mnuFilePrint->isEnabled());
}

// A grid another instance of the program is saving: the message names the
// file and the reason, in the window's language, as a failed export does.
TEST_F(PrescriptionWiringTest, AGridThatCannotBeWrittenIsReportedWithItsReason)
{
    // Takes the wording of file errors from the window's string table, so that it follows
    // setLanguage. The source is global and is reset after the loop.
    fileFormats::setStringSource([](long id) { return StringTable::text(int(id)).toStdString(); });
    FrmMap& w = loadedWindow();
    ASSERT_NO_FATAL_FAILURE(createPrescription(w, true));
    const fs::path pre = folder / "lote7.pre";
    // Keeps a save of the same path under way through the whole loop, so the three exports find
    // the file taken. Its bytes reach lote7.pre with finish().
    StoppedSave::SaveUnderWay other(pre.string(), "another instance's grid");
    ASSERT_TRUE(other.started());
    // Each of the three exports waits this long for the lock; with the 2000 ms set again below
    // they would take about six seconds.
    FileReplacement::setLockWait(std::chrono::milliseconds(50));
    const std::pair<std::int32_t, std::string> languages[] = {
        {StringTable::Spanish,
         "No se puede escribir el archivo: " + pre.string() + " (otro guardado del mismo archivo está en curso)"},
        {StringTable::Portuguese, "Não é possível escrever o arquivo: " + pre.string() +
                                      " (outro salvamento do mesmo arquivo está em andamento)"},
        {StringTable::English,
         "Cannot write the file: " + pre.string() + " (another save of the same file is in progress)"},
    };
    for (const auto& [number, told] : languages) {
        std::int32_t language = number;
        w.setLanguage(language);
        dialogs.expectSaveFile(QString::fromStdString(pre.string()));
        // Each export asks both questions before it reaches the file, so the answers are queued
        // anew for each language.
        for (const char* answer : {"20", "120"}) // the working width, the backup dose
            forms.expectDialog<frmInput>([answer](frmInput& prompt) {
                prompt.txt->setText(answer);
                prompt.cmdAccept->click();
            });
        messages.expect(MessageAnswer::Ok, told);
        w.mnuFileSavePrescript_Click();
    }
    fileFormats::setStringSource(nullptr);
    FileReplacement::setLockWait(std::chrono::milliseconds(2000));
    // The refused exports left nothing at the path, and the other save can still finish with its
    // own content.
    EXPECT_FALSE(fs::exists(pre));
    EXPECT_TRUE(other.finish());
    EXPECT_EQ(TestEnvironment::readFile(pre), "another instance's grid");
}

TEST_F(PrescriptionWiringTest, ProgressAndPromptGoToTheMainWindowsForms)
{
    FrmMap& w = loadedWindow();
    Progress& progress = progressWindow();
    progress.init(200, "Generando", true);
    ASSERT_TRUE(frmProgress::isLoaded());
    EXPECT_EQ(frmProgress::instance().windowTitle(), "Progreso: Generando");
    EXPECT_EQ(frmProgress::instance().parentWidget(), &w);
    progress.setProgress(100);
    // The bar takes the step itself, 100 of 200, not the percentage, which would be 50.
    EXPECT_EQ(frmProgress::instance().bar->value(), 100);
    EXPECT_FALSE(progress.canceled());
    // The click sets a flag that running work can read through canceled(). unload clears it, so
    // the next job does not start out cancelled.
    frmProgress::instance().cmdCancel->click();
    EXPECT_TRUE(progress.canceled());
    progress.unload();
    EXPECT_FALSE(frmProgress::isLoaded());
    EXPECT_FALSE(progress.canceled());
    progress.setProgress(5); // harmless once closed

    forms.expectDialog<frmInput>([](frmInput& prompt) {
        EXPECT_EQ(prompt.lblTitle->text(), "Dosis de reguardo para canal 1");
        EXPECT_EQ(prompt.txt->text(), "80");
        prompt.txt->setText("95");
        prompt.cmdAccept->click();
    });
    // The answer is both returned and left in the window's inputResult. The third argument, 80, is
    // the text the box starts with.
    EXPECT_EQ(inputPrompt().showInput("Dosis de reguardo para canal 1", "Fieldora", "80", true), "95");
    EXPECT_EQ(w.inputResult, "95");
    EXPECT_EQ(inputPrompt().text(192), "Ingrese la nueva trocha (mts)");
}

} // namespace
