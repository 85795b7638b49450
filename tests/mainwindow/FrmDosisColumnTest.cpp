/*
 * Loads small generated shapefiles into the dose column dialog and checks what its rows show, what
 * OK refuses and what it applies to the maps. A row starts without a file, gets a map through
 * cmdOpen_Click and then a column through its cbDosis list; the map's columnaDosis() stays -1
 * until cmdOk_Click has accepted every row. Settings, system services, messages, file dialogs and
 * the canvas are fakes, so an answer must be scripted before the call that asks for it. The dialog
 * is a single instance, and tests that run several cases unload it before each one.
 */
#include "mainwindow/FrmDosisColumn.h"

#include "FakeSettings.h"
#include "FakeSystemServices.h"
#include "RecordingCanvas.h"
#include "ScriptedCommonDialogs.h"
#include "ScriptedMessageSink.h"
#include "ScriptedModalForms.h"
#include "TestEnvironment.h"
#include "prescription/ShapefileFixture.h"

#include "model/numbers/General.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so the fakes start fresh; the dialog and
// g_appFolder are global and have to be reset by hand.
class FrmDosisColumnTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder doubles as the application folder, which is where the open dialog
        // is expected to start.
        folder = TestEnvironment::makeTempFolder("dosis-column");
        General::g_appFolder = folder.string();
        frmDosisColumn::unload();
    }
    void TearDown() override
    {
        // The dialog goes while the fakes are still installed, since the fixture's members are
        // destroyed only after TearDown.
        frmDosisColumn::unload();
        General::g_appFolder = std::string(".");
    }

    // A shapefile of one square per dose, side by side eastwards from lon, lat,
    // with the numeric column DOSIS and the text column NOMBRE.
    std::string shapefile(const std::string& name, const std::vector<double>& doses, double lon = -60.0,
                          double lat = -34.0)
    {
        // Doses {100, 150} give two squares 0.001 degrees wide, at longitudes -60.000 and -59.999,
        // with the texts "lote 0" and "lote 1". DOSIS is therefore at position 0 of the column
        // list and NOMBRE at position 1.
        std::vector<ShapefileFixture::Record> records;
        for (std::size_t i = 0; i < doses.size(); ++i)
            records.push_back({{ShapefileFixture::square(lon + 0.001 * double(i), lat, 0.001)},
                               {ShapefileFixture::number(doses[i]), "lote " + std::to_string(i)}});
        const fs::path base = folder / name;
        ShapefileFixture::write(base, {{"DOSIS"}, {"NOMBRE", FTString, 20, 0}}, records);
        return ShapefileFixture::path(base, ".shp");
    }

    // Chooses path for row i through the open dialog.
    void openFile(frmDosisColumn& d, int i, const std::string& path)
    {
        // Queued first, because cmdOpen_Click asks for the file within the call.
        dialogs.expectOpenFile(QString::fromStdString(path));
        d.cmdOpen_Click(i);
    }

    // Chooses column position p (from 0) in row i's list, as a click would.
    static void chooseColumn(frmDosisColumn& d, int i, int p)
    {
        // Setting the index from code does not make QComboBox emit activated, so the signal is
        // sent by hand.
        d.cbDosis[std::size_t(i)]->setCurrentIndex(p);
        emit d.cbDosis[std::size_t(i)]->activated(p);
    }

    fs::path folder;
    FakeSettings settings;
    // Its onYield hook runs while the dialog is at work, which lets a test watch the dialog or
    // close it in the middle of an operation.
    ScopedFakeSystemServices services;
    ScriptedMessageSink messages;
    ScriptedCommonDialogs dialogs;
    // The layers given their dose columns redraw themselves on the map picture.
    RecordingCanvas canvas;
    // Takes a reference to canvas, so it must be declared after it: members are destroyed in
    // reverse order, and the canvas then outlives its installation.
    InstalledCanvas installed{canvas};
};

TEST_F(FrmDosisColumnTest, NewDialogHasOneEmptyRowAndIsCancelled)
{
    frmDosisColumn& d = frmDosisColumn::instance();
    EXPECT_EQ(d.windowTitle(), "Prescripción y columnas de dosis");
    EXPECT_EQ(d.rowCount(), 1);
    EXPECT_TRUE(d.cancelled);
    EXPECT_EQ(d.lblChannel[0]->text(), "Canal 1:");
    EXPECT_EQ(d.lblNumDosis[0]->text(), "Archivo no cargado");
    EXPECT_EQ(d.boxColor(0), frmDosisColumn::BandNoFile);
    EXPECT_FALSE(d.cmdRemove->isEnabled());
    EXPECT_TRUE(d.cmdAdd->isEnabled());
    EXPECT_TRUE(d.progress->isHidden());
    EXPECT_EQ(d.designRect(d.cmdOk).top(), 1110);
    EXPECT_EQ(d.designRect(d.cmdCancel).top(), 1110);
    // The form ends 1000 twips below the top of the OK and Cancel buttons: 1110 + 1000.
    EXPECT_EQ(d.formHeightTwips(), 2110);
    // There is one entry for each row, even for a row without a file, whose entry is null.
    ASSERT_EQ(d.getChannels().size(), 1u);
    EXPECT_EQ(d.getChannels()[0], nullptr);
}

TEST_F(FrmDosisColumnTest, AddedRowsStandBelowEachOtherAndTheButtonsFollow)
{
    frmDosisColumn& d = frmDosisColumn::instance();
    for (int i = 0; i < 4; ++i)
        d.cmdAdd_Click(); // the fourth click finds four rows and only refreshes
    ASSERT_EQ(d.rowCount(), 4);
    EXPECT_FALSE(d.cmdAdd->isEnabled());
    EXPECT_TRUE(d.cmdRemove->isEnabled());
    for (int i = 1; i < 4; ++i) {
        const std::size_t r = std::size_t(i);
        EXPECT_EQ(d.lblChannel[r]->text(), QStringLiteral("Canal %1").arg(i + 1));
        EXPECT_EQ(d.lblNumDosis[r]->text(), "Archivo no cargado");
        // Each row hangs from the list above it, 250 twips below its lower edge, and the row's
        // other controls are offset from that top t. With a list at 300 that is 315 high, t would
        // be 865, the open button 825, the labels 945 and the box 765.
        const QRect above = d.designRect(d.cbDosis[r - 1]);
        const int t = above.top() + above.height() + 250;
        EXPECT_EQ(d.designRect(d.cbDosis[r]).top(), t) << i;
        EXPECT_EQ(d.designRect(d.cmdOpen[r]).top(), t - 40) << i;
        EXPECT_EQ(d.designRect(d.lblChannel[r]).top(), t + 80) << i;
        EXPECT_EQ(d.designRect(d.lblNumDosis[r]).top(), t + 80) << i;
        EXPECT_EQ(d.designRect(d.box[r]).top(), t - 100) << i;
        EXPECT_EQ(d.designRect(d.cbDosis[r]).left(), 1920);
    }
    // QRect::bottom() is top + height - 1, so the 1 added below gives the true lower edge: a top
    // of 100 and a height of 200 have bottom() 299 and the edge at 300.
    const QRect last = d.designRect(d.lblNumDosis[3]);
    EXPECT_EQ(d.designRect(d.cmdOk).top(), last.bottom() + 1 + 375);
    EXPECT_EQ(d.formHeightTwips(), last.bottom() + 1 + 1000 + 375);

    d.cmdRemove_Click();
    d.cmdRemove_Click();
    d.cmdRemove_Click();
    d.cmdRemove_Click(); // one row is left: nothing more goes
    EXPECT_EQ(d.rowCount(), 1);
    // The slot of a removed row stays and holds null, so code that walks the slots must stop at
    // rowCount().
    EXPECT_EQ(d.cbDosis[1], nullptr);
    EXPECT_FALSE(d.cmdRemove->isEnabled());
    EXPECT_EQ(d.formHeightTwips(), 2110);
}

TEST_F(FrmDosisColumnTest, ChosenFileListsItsColumnsAndAColumnShowsWhetherItServes)
{
    const std::string path = shapefile("lote", {100, 150, 100});
    frmDosisColumn& d = frmDosisColumn::instance();
    std::vector<std::pair<int, bool>> bar; // value and visibility as the load goes on
    // The bar is hidden again once cmdOpen_Click returns, so its state has to be sampled at the
    // yields during the load.
    services.fake.onYield = [&] { bar.emplace_back(d.progress->value(), !d.progress->isHidden()); };
    openFile(d, 0, path);

    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].file.filter, "Archivos Shape (*.shp) |*.shp| ");
    EXPECT_EQ(dialogs.calls[0].file.initDir.toStdString(), folder.string());
    // The folder of the chosen file is saved as soon as the file is opened, without waiting for
    // OK.
    EXPECT_EQ(settings.value("PrescOpenPath").value_or("").toStdString(), General::getFolder(path));
    EXPECT_EQ(d.lblChannel[0]->toolTip().toStdString(), path);
    EXPECT_EQ(d.cmdOpen[0]->toolTip().toStdString(), path);
    EXPECT_EQ(d.lblNumDosis[0]->text(), "Columna no seleccionada");
    ASSERT_EQ(d.cbDosis[0]->count(), 2);
    EXPECT_EQ(d.cbDosis[0]->itemText(0), "DOSIS");
    EXPECT_EQ(d.cbDosis[0]->itemText(1), "NOMBRE");
    // Loading selects no column, not even the only numeric one.
    EXPECT_EQ(d.cbDosis[0]->currentIndex(), -1);
    ASSERT_NE(d.getChannels()[0], nullptr);
    EXPECT_EQ(d.getChannels()[0]->columnaDosis(), -1); // applied only at OK
    // The bar shows while the records load and hides at the end.
    ASSERT_FALSE(bar.empty());
    EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](auto b) { return b.second && b.first > 0; }));
    EXPECT_TRUE(d.progress->isHidden());
    // After a load every button is on, the remove button of the only row too.
    EXPECT_TRUE(d.cmdRemove->isEnabled());
    EXPECT_TRUE(d.cmdOk->isEnabled());

    // Zero counts as a dose although no record holds it, and the repeated 100 counts once, so
    // {100, 150, 100} gives three.
    chooseColumn(d, 0, 0);
    EXPECT_EQ(d.lblNumDosis[0]->text(), "3 dosis diferentes"); // 0, 100 and 150
    EXPECT_EQ(d.boxColor(0), frmDosisColumn::BandUsable);
    // A text column can be chosen all the same; the row only marks it invalid, and the refusal
    // comes at OK.
    chooseColumn(d, 0, 1);
    EXPECT_EQ(d.lblNumDosis[0]->text(), "Invalido: Valores No Numericos");
    EXPECT_EQ(d.boxColor(0), frmDosisColumn::BandInvalid);

    // Another file for the row replaces the map; the band keeps its colour.
    const GphPrescPtr first = d.getChannels()[0];
    openFile(d, 0, shapefile("otro", {70}));
    EXPECT_NE(d.getChannels()[0], first);
    EXPECT_EQ(d.lblNumDosis[0]->text(), "Columna no seleccionada");
    EXPECT_EQ(d.cbDosis[0]->currentIndex(), -1);
    EXPECT_EQ(d.boxColor(0), frmDosisColumn::BandInvalid);
}

TEST_F(FrmDosisColumnTest, CancelledOpenDialogAndMissingFileLeaveTheRowEmpty)
{
    frmDosisColumn& d = frmDosisColumn::instance();
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::OpenFile);
    d.cmdOpen_Click(0);
    EXPECT_EQ(d.lblNumDosis[0]->text(), "Archivo no cargado");
    EXPECT_EQ(d.getChannels()[0], nullptr);
    // A cancelled dialog must not overwrite the remembered folder.
    EXPECT_TRUE(settings.writes.empty());

    // A missing file still gives the row a map, one without columns, and no message appears. A
    // file cut short, tested further down, does bring one.
    openFile(d, 0, (folder / "missing.shp").string());
    EXPECT_EQ(d.lblNumDosis[0]->text(), "Columna no seleccionada");
    EXPECT_EQ(d.cbDosis[0]->count(), 0);
    ASSERT_NE(d.getChannels()[0], nullptr);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FrmDosisColumnTest, OkRefusesARowThatIsNotReady)
{
    struct Case {
        const char* what;
        bool second;   // the failing row is the second one
        bool loadFile; // the failing row has a map
        int column;    // column chosen in it, -1 none
        const char* message;
    };
    // Messages count channels from 1 while rows count from 0, so a failure in row 1 is reported as
    // "Canal 2".
    const Case cases[] = {
        {"no file", false, false, -1, "Canal 1: Debe cargar archivos shape para todos los canales"},
        {"no column", true, true, -1, "Canal 2: Debe seleccionar una columna de dosis para todos los canales"},
        {"text column", false, true, 1, "Canal 1: La columna no puede utilizarse porque contiene valores no numéricos"},
    };
    const std::string path = shapefile("lote", {100, 150});
    for (const Case& c : cases) {
        frmDosisColumn::unload();
        frmDosisColumn& d = frmDosisColumn::instance();
        int failing = 0;
        // The first row is made fully ready, so only the second can be the cause of the refusal.
        if (c.second) {
            openFile(d, 0, path);
            chooseColumn(d, 0, 0);
            d.cmdAdd_Click();
            failing = 1;
        }
        if (c.loadFile)
            openFile(d, failing, path);
        if (c.column >= 0)
            chooseColumn(d, failing, c.column);
        // The expected text names both the channel and the reason, so a refusal for another reason
        // does not match it.
        messages.expect(MessageAnswer::Ok, c.message);
        d.cmdOk_Click();
        EXPECT_TRUE(d.cancelled) << c.what;
        // The row without a file has a null map, which counts as -1 here. In the second case row 0
        // was ready, and still nothing may be applied to it.
        EXPECT_EQ(d.getChannels()[0] ? d.getChannels()[0]->columnaDosis() : -1, -1) << c.what;
        // Stops the test here when no message came, since back() on an empty list is undefined.
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.back().icon, MessageIcon::Exclamation) << c.what;
    }
}

TEST_F(FrmDosisColumnTest, MoreThanSixteenDosesAskBeforeGoingOn)
{
    std::vector<double> sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen.push_back(10.0 * i);
    // The two lists stand on either side of the limit once zero is counted: 10 to 150 make 16
    // doses and pass unasked, 10 to 160 make 17 and bring the question.
    const std::vector<double> fifteen(sixteen.begin(), sixteen.end() - 1);
    const std::string question =
        "Canal 2: Posee más de 16 dosis diferentes, y puede que no sea visualizada correctamente en algunas "
        "consolas actuales.\r\n¿Desea continuar de todas formas?";

    for (MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Cancel, MessageAnswer::Yes}) {
        frmDosisColumn::unload();
        frmDosisColumn& d = frmDosisColumn::instance();
        openFile(d, 0, shapefile("quince", fifteen));
        chooseColumn(d, 0, 0);
        EXPECT_EQ(d.lblNumDosis[0]->text(), "16 dosis diferentes");
        d.cmdAdd_Click();
        openFile(d, 1, shapefile("dieciseis", sixteen));
        chooseColumn(d, 1, 0);
        EXPECT_EQ(d.lblNumDosis[1]->text(), "17 dosis diferentes");

        messages.expect(answer, question);
        d.cmdOk_Click();
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.back().buttons, MessageButtons::YesNoCancel);
        // Cancel and No have the same effect: the dialog remains cancelled and neither map gets
        // its column.
        const bool goesOn = answer == MessageAnswer::Yes;
        EXPECT_EQ(d.cancelled, !goesOn);
        // The row that passed before the question is not applied either.
        EXPECT_EQ(d.getChannels()[0]->columnaDosis(), goesOn ? 1 : -1);
        // Position 0 of the list is stored in the map as 1, and -1 means that no column was
        // applied.
        EXPECT_EQ(d.getChannels()[1]->columnaDosis(), goesOn ? 1 : -1);
    }
}

TEST_F(FrmDosisColumnTest, MapsMoreThanFiveKilometresApartGiveAWarning)
{
    // A degree of latitude is taken as 111320 m. The maps differ in latitude only, so the
    // narrowing of longitude away from the equator plays no part. 5001 m is about 0.0449245
    // degrees and must warn; 5000 m, the limit itself, must not.
    const double degreesPerMetre = 1.0 / 111320.0;
    for (const auto& [metres, warns] : std::vector<std::pair<double, bool>>{{5001, true}, {5000, false}}) {
        frmDosisColumn::unload();
        frmDosisColumn& d = frmDosisColumn::instance();
        openFile(d, 0, shapefile("a", {100}, -60.0, -34.0));
        d.cmdAdd_Click();
        if (warns)
            messages.expect(MessageAnswer::Ok,
                            "CUIDADO: Los mapas que está cargando parecen estar muy distanciados uno del otro");
        // The distance is checked as the second file loads, not at OK, so the warning has to be
        // scripted before this call.
        openFile(d, 1, shapefile("b", {100}, -60.0, -34.0 + metres * degreesPerMetre));
        // The far map stays in its row.
        EXPECT_NE(d.getChannels()[1], nullptr) << metres;
    }
}

TEST_F(FrmDosisColumnTest, RemovedRowIsNoLongerCheckedAndOkAppliesTheColumns)
{
    frmDosisColumn& d = frmDosisColumn::instance();
    openFile(d, 0, shapefile("lote", {100, 150}));
    chooseColumn(d, 0, 0);
    d.cmdAdd_Click();
    // No column is chosen for this row, so OK would refuse it if it were still there; removing it
    // must take it out of the check.
    openFile(d, 1, shapefile("otro", {20}));
    d.cmdRemove_Click();
    ASSERT_EQ(d.getChannels().size(), 1u);

    d.cmdOk_Click();
    EXPECT_FALSE(d.cancelled);
    EXPECT_EQ(d.getChannels()[0]->columnaDosis(), 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FrmDosisColumnTest, CancelAndTheWindowFrameLeaveItCancelled)
{
    const std::string path = shapefile("lote", {100});
    // The row is complete in both rounds, so OK would have applied its column; that it stays -1 is
    // due to the way the dialog was left.
    for (bool byFrame : {false, true}) {
        frmDosisColumn::unload();
        frmDosisColumn& d = frmDosisColumn::instance();
        openFile(d, 0, path);
        chooseColumn(d, 0, 0);
        ScriptedModalForms forms;
        // The script runs inside runModal below, which returns once the dialog has been closed.
        forms.expectDialog<frmDosisColumn>([byFrame](frmDosisColumn& f) {
            if (byFrame)
                f.close();
            else
                f.cmdCancel->click();
        });
        modalForms().runModal(d);
        EXPECT_TRUE(d.cancelled) << byFrame;
        EXPECT_EQ(d.getChannels()[0]->columnaDosis(), -1);
    }
}

TEST_F(FrmDosisColumnTest, AFileThatCannotBeReadWholeMarksItsRowAndOkRefusesIt)
{
    const std::string path = shapefile("cortado", {100, 150, 200});
    // The last 20 bytes belong to the third square's record, so the file's header and the first
    // two records remain intact.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 20);
    frmDosisColumn& d = frmDosisColumn::instance();
    // This message comes during the load and is scripted without a text; the one at OK is checked
    // word for word. Together they make the two counted at the end.
    messages.expect(MessageAnswer::Ok);
    openFile(d, 0, path);
    EXPECT_EQ(d.lblNumDosis[0]->text(), "Invalido: Archivo dañado o incompleto");
    EXPECT_EQ(d.boxColor(0), frmDosisColumn::BandInvalid);
    // Only the .shp was cut and the column names are in the .dbf, yet the list stays empty, so no
    // column can be chosen for a damaged file.
    EXPECT_EQ(d.cbDosis[0]->count(), 0);

    messages.expect(MessageAnswer::Ok, "Canal 1: El archivo shape no pudo leerse completo y no puede utilizarse");
    d.cmdOk_Click();
    EXPECT_TRUE(d.cancelled);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown.back().icon, MessageIcon::Exclamation);
}

TEST_F(FrmDosisColumnTest, EscOrTheCloseBoxWhileTheColumnsAreAppliedCancels)
{
    const std::string path = shapefile("lote", {100, 150});
    for (bool byFrame : {false, true}) {
        frmDosisColumn::unload();
        frmDosisColumn& d = frmDosisColumn::instance();
        openFile(d, 0, path);
        chooseColumn(d, 0, 0);
        d.cmdAdd_Click();
        // Both rows use the same file, so the maps lie on top of each other and no distance
        // warning interrupts the test.
        openFile(d, 1, path);
        chooseColumn(d, 1, 0);
        ScriptedModalForms forms;
        forms.expectDialog<frmDosisColumn>([&](frmDosisColumn& f) {
            bool closed = false;
            // Applying the columns yields to the event loop, and this hook plays the user who
            // closes the dialog at that moment.
            services.fake.onYield = [&] {
                if (closed)
                    return;
                // Set before closing, so that a yield during or after the close does not close the
                // dialog a second time.
                closed = true;
                if (byFrame)
                    f.close();
                else
                    f.reject(); // what Esc does
            };
            // The columns are applied within this click, so the hook fires before it returns.
            f.cmdOk->click();
        });
        modalForms().runModal(d);
        // Loading a file yields too, so a hook left in place would fire while the next round opens
        // its files.
        services.fake.onYield = nullptr;
        EXPECT_TRUE(d.cancelled) << byFrame;
        // The interruption wins over the OK click that started the work: the result must not be
        // Accepted.
        EXPECT_EQ(d.result(), QDialog::Rejected) << byFrame;
        // The row after the one being applied is left alone.
        EXPECT_EQ(d.getChannels()[1]->columnaDosis(), -1) << byFrame;
        EXPECT_TRUE(d.cmdOk->isEnabled()) << byFrame;
    }
}

} // namespace
