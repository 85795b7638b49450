/*
 * Drives the shapefile export form by clicking its buttons and checks its texts, the message boxes
 * and the files left on disk. The export tests script the user's part with forms.expectDialog
 * first and then call exportFiles or runModal, which runs that script while the form is open. A
 * batch takes a list whose first entry is the folder, while single mode takes its paths from
 * SHPdlgOrig and SHPdlgDest. The dialog instance and the language offset outlive a test, so the
 * fixture resets both. Exported shapefiles are read back with shapelib and compared by their
 * vertex counts.
 */
#include "mainwindow/ShpExportDialog.h"

#include "platform/StringTable.h"
#include "support/ExportCheck.h"
#include "support/FakeSystemServices.h"
#include "support/ScriptedMessageSink.h"
#include "support/ScriptedModalForms.h"
#include "support/TestEnvironment.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A tracker log of n points flying west, all spraying.
std::string trackerLog(int n)
{
    std::string text = "TRACKER LOG FILE V1.5\r\n0\r\nSKV\r\n12\r\n34\r\n4711\r\n58.0\r\n34.0\r\n20\r\n";
    for (int k = 0; k < n; ++k) {
        char line[32];
        // Fixed-width hexadecimal fields without separators: for k = 1 the line is 00064 01388 014
        // 096 written together. Only the first field changes from point to point.
        std::snprintf(line, sizeof line, "%05X%05X%03X%03X\r\n", 100 * k, 5000, 20, 150);
        text += line;
    }
    return text;
}

// The number of vertices of each shape of a shapefile; empty when it cannot be read.
std::vector<int> vertexCounts(const fs::path& base)
{
    std::vector<int> counts;
    SHPHandle h = SHPOpen(base.string().c_str(), "rb");
    if (!h)
        return counts;
    int entities = 0, type = 0;
    double minBound[4], maxBound[4];
    SHPGetInfo(h, &entities, &type, minBound, maxBound);
    for (int i = 0; i < entities; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        // An unreadable shape counts as -1, so a comparison fails on it instead of passing over a
        // missing entry. SHPDestroyObject accepts the null object of that case.
        counts.push_back(o ? o->nVertices : -1);
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return counts;
}

std::vector<QString> lines(const QListWidget& list)
{
    std::vector<QString> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.item(i)->text());
    return out;
}

// Gives each test its own folder, scripted forms and messages, and an owner window. Tests that
// open the form several times must also call unload() themselves between runs.
class ShpExportDialogTest : public testing::Test {
protected:
    void SetUp() override { dir = TestEnvironment::makeTempFolder("batch"); }
    // Runs before the members are destroyed, so the dialog goes before the owner window, which as
    // a Qt parent would delete a dialog still attached to it.
    void TearDown() override
    {
        StringTable::g_langOffset = 0;
        ShpExportDialog::unload();
    }

    std::string folder() const { return dir.string() + "/"; }

    ScopedFakeSystemServices services;
    ScriptedModalForms forms;
    ScriptedMessageSink messages;
    QWidget owner;
    fs::path dir;
};

TEST_F(ShpExportDialogTest, DesignedFormShowsItsSpanishCaptionsAndPolygonLength)
{
    // Set before the form is created, to show that the designed captions stay Spanish even with
    // the English offset; only setCaptions() below turns them to English.
    StringTable::g_langOffset = 600;
    ShpExportDialog& d = ShpExportDialog::instance();
    EXPECT_EQ(d.windowTitle(), "Exportar a shp (Poligonos)");
    EXPECT_EQ(d.Label1->text(), "Origen:");
    EXPECT_EQ(d.Label2->text(), "Destino:");
    EXPECT_EQ(d.expAll->text(), "Exportar &todo");
    EXPECT_EQ(d.expFum->text(), "Exportar &solo fumigado");
    EXPECT_EQ(d.Frame1->title(), "Longitud de poligonos");
    EXPECT_EQ(d.cmdExport->text(), "&Exportar");
    EXPECT_EQ(d.cmdCancel->text(), "&Cancelar");
    EXPECT_EQ(d.Slider1->minimum(), 2);
    EXPECT_EQ(d.Slider1->maximum(), 30);
    EXPECT_EQ(d.Slider1->value(), 10);
    EXPECT_EQ(d.Slider1->singleStep(), 1);
    EXPECT_EQ(d.Slider1->pageStep(), 5);
    EXPECT_EQ(d.polyLen->text(), "10");
    EXPECT_TRUE(d.msgs->isHidden());

    // Nothing calls it, but the captions it sets follow the language.
    d.setCaptions();
    EXPECT_EQ(d.windowTitle(), "Export to shp (Polygons)");
    EXPECT_EQ(d.Frame1->title(), "Polygons lenght");
    EXPECT_EQ(d.cmdCancel->text(), "Cancel");
}

TEST_F(ShpExportDialogTest, SliderShowsItsValueInThePolygonLength)
{
    ShpExportDialog& d = ShpExportDialog::instance();
    // Both ends of the range and a value between. Each differs from the value before it, starting
    // from 10, because Qt signals no change when the same value is set again.
    for (int v : {30, 2, 17}) {
        d.Slider1->setValue(v);
        EXPECT_EQ(d.polyLen->text(), QString::number(v));
    }
    // A slider held down and moved behaves as in a user's drag, so the label has to follow before
    // the slider is released.
    d.Slider1->setSliderDown(true);
    d.Slider1->setSliderPosition(25);
    EXPECT_EQ(d.polyLen->text(), "25");
    d.Slider1->setSliderDown(false);
}

TEST_F(ShpExportDialogTest, BatchWritesOneLinePerFileAndGoesOnAfterAFailure)
{
    TestEnvironment::writeFile(dir / "Log1.skv", trackerLog(6));
    TestEnvironment::writeFile(dir / "Log3.skv", trackerLog(8));
    ShpExportDialog& d = ShpExportDialog::instance();
    forms.expectDialog<ShpExportDialog>([&](ShpExportDialog& f) {
        EXPECT_EQ(f.parentWidget(), &owner);
        EXPECT_EQ(f.txtOrig->text(), "[Seleccion de Archivos]");
        EXPECT_EQ(f.txtDest->text(), "[Seleccion de Archivos]");
        EXPECT_TRUE(f.msgs->isHidden());
        f.cmdExport->click();
        EXPECT_FALSE(f.msgs->isHidden());
        EXPECT_EQ(f.msgs->pos(), QPoint(8, 8));
        // Log2.skv is listed but was never written to the folder, hence its Error line; Log3.skv
        // after it must still be exported.
        EXPECT_EQ(lines(*f.msgs),
                  (std::vector<QString>{"Exportando Log1.skv:...........Ok", "Exportando Log2.skv:...........Error",
                                        "Exportando Log3.skv:...........Ok"}));
        // The form stays open with its results; it can only be closed now.
        EXPECT_TRUE(f.cmdExport->isHidden());
        EXPECT_EQ(f.cmdCancel->text(), "Cerrar");
        f.cmdCancel->click();
    });
    d.exportFiles({folder(), "Log1.skv", "Log2.skv", "Log3.skv"}, &owner);

    // Each ring closed by its first vertex again.
    EXPECT_EQ(vertexCounts(dir / "Log1"), (std::vector<int>{9}));
    EXPECT_EQ(vertexCounts(dir / "Log3"), (std::vector<int>{13}));
    EXPECT_TRUE(ExportCheck::shapefileIsSound((dir / "Log1").string(), 1));
    EXPECT_TRUE(ExportCheck::shapefileIsSound((dir / "Log3").string(), 1));
    // The failed file must leave none of the three parts of a shapefile behind.
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        EXPECT_TRUE(fs::exists(dir / (std::string("Log1") + ext))) << ext;
        EXPECT_FALSE(fs::exists(dir / (std::string("Log2") + ext))) << ext;
        EXPECT_TRUE(fs::exists(dir / (std::string("Log3") + ext))) << ext;
    }
    EXPECT_GE(services.fake.yields, 4);
}

TEST_F(ShpExportDialogTest, NamesAreTrimmedForTheFileButShownAsListed)
{
    TestEnvironment::writeFile(dir / "Log1.skv", trackerLog(5));
    ShpExportDialog& d = ShpExportDialog::instance();
    forms.expectDialog<ShpExportDialog>([&](ShpExportDialog& f) {
        f.cmdExport->click();
        // The listed name keeps its blanks, so two spaces follow "Exportando" and one stands
        // before the colon.
        EXPECT_EQ(lines(*f.msgs), (std::vector<QString>{"Exportando  Log1.skv :...........Ok"}));
        f.cmdCancel->click();
    });
    d.exportFiles({"  " + folder(), " Log1.skv "}, &owner);
    EXPECT_EQ(vertexCounts(dir / "Log1"), (std::vector<int>{7}));
}

TEST_F(ShpExportDialogTest, OnlyATrailingSkvLeavesTheOutputName)
{
    struct Case {
        const char* listed;
        const char* base;
    };
    // In turn: the extension in capitals, no extension, .skv in the middle only, and a name
    // shorter than the extension itself.
    const Case cases[] = {{"Upper.SKV", "Upper"}, {"plain", "plain"}, {"a.skv.log", "a.skv.log"}, {"ab", "ab"}};
    for (const Case& c : cases) {
        TestEnvironment::writeFile(dir / c.listed, trackerLog(5));
        ShpExportDialog& d = ShpExportDialog::instance();
        forms.expectDialog<ShpExportDialog>([&](ShpExportDialog& f) {
            f.cmdExport->click();
            EXPECT_EQ(lines(*f.msgs), (std::vector<QString>{QString("Exportando ") + c.listed + ":...........Ok"}));
            f.cmdCancel->click();
        });
        d.exportFiles({folder(), c.listed}, &owner);
        // A finished batch leaves the export button hidden and the other one renamed, so the next
        // case needs a new form.
        ShpExportDialog::unload();
        // shapelib would take a last ".log" for an extension of its own.
        EXPECT_EQ(vertexCounts(dir / (std::string(c.base) + ".shp")), (std::vector<int>{7})) << c.listed;
        EXPECT_TRUE(fs::exists(dir / (std::string(c.base) + ".dbf"))) << c.listed;
    }
}

TEST_F(ShpExportDialogTest, OptionsAndSliderAreReadForTheBatch)
{
    TestEnvironment::writeFile(dir / "Log1.skv", trackerLog(40));
    struct Case {
        int length;
        std::vector<int> vertices;
    };
    // Points 2 to 39 are counted; polygons after the first share its last cross line.
    const Case cases[] = {{30, {61, 19}}, {10, {21, 23, 23, 19}}};
    for (const Case& c : cases) {
        ShpExportDialog& d = ShpExportDialog::instance();
        forms.expectDialog<ShpExportDialog>([&](ShpExportDialog& f) {
            // Moved while the form is already open, so the batch has to read the slider when the
            // export is clicked, not when the form is prepared.
            f.Slider1->setValue(c.length);
            EXPECT_EQ(f.polyLen->text(), QString::number(c.length));
            f.cmdExport->click();
            f.cmdCancel->click();
        });
        d.exportFiles({folder(), "Log1.skv"}, &owner);
        // Both cases write to the same Log1, so the second also shows that an earlier export is
        // replaced.
        EXPECT_EQ(vertexCounts(dir / "Log1"), c.vertices) << c.length;
        ShpExportDialog::unload();
    }
}

TEST_F(ShpExportDialogTest, ResultTextsFollowTheLanguage)
{
    StringTable::g_langOffset = 600;
    ShpExportDialog& d = ShpExportDialog::instance();
    forms.expectDialog<ShpExportDialog>([&](ShpExportDialog& f) {
        EXPECT_EQ(f.txtOrig->text(), "[Files selection]");
        f.cmdExport->click();
        EXPECT_EQ(lines(*f.msgs), (std::vector<QString>{"Exporting none.skv:...........Error"}));
        EXPECT_EQ(f.cmdCancel->text(), "Close");
        f.cmdCancel->click();
    });
    d.exportFiles({folder(), "none.skv"}, &owner);
}

TEST_F(ShpExportDialogTest, ListWithoutFolderEndsTheBatchWithAMessage)
{
    messages.expect(MessageAnswer::Ok, "Error al exportar la lista de archivos");
    ShpExportDialog& d = ShpExportDialog::instance();
    forms.expectDialog<ShpExportDialog>([&](ShpExportDialog& f) {
        f.cmdExport->click();
        // Without even a folder entry no file is tried, so the list stays empty and the message is
        // the only report.
        EXPECT_EQ(f.msgs->count(), 0);
        f.cmdCancel->click();
    });
    d.exportFiles({}, &owner);
    // Stops the test here when no message came, since the lines below index the first one.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages.shown[0].title, "");
}

TEST_F(ShpExportDialogTest, SingleModeReportsWithAMessageAndCloses)
{
    TestEnvironment::writeFile(dir / "Log1.skv", trackerLog(5));
    struct Case {
        std::string source;
        const char* text;
        MessageIcon icon;
    };
    const Case cases[] = {
        {(dir / "Log1.skv").string(), "Archivo exportado correctamente.", MessageIcon::Information},
        {(dir / "none.skv").string(), "Se ha producido un error en la exportación.", MessageIcon::Exclamation},
    };
    for (const Case& c : cases) {
        ShpExportDialog& d = ShpExportDialog::instance();
        // Single mode goes around exportFiles: the paths are set on the form, which is then run
        // directly.
        d.SHPdlgOrig = c.source;
        d.SHPdlgDest = (dir / "single").string();
        messages.expect(MessageAnswer::Ok, c.text);
        // Only the export is clicked; the form must close by itself with Accepted, after a failure
        // as well as after a success.
        forms.expectDialog<ShpExportDialog>([](ShpExportDialog& f) { f.cmdExport->click(); });
        EXPECT_EQ(modalForms().runModal(d), QDialog::Accepted);
        EXPECT_EQ(messages.shown.back().icon, c.icon);
        EXPECT_EQ(messages.shown.back().title, "Fieldora");
        ShpExportDialog::unload();
    }
    // The failing second case had the same destination, so this also checks that it left the first
    // case's shapefile intact.
    EXPECT_EQ(vertexCounts(dir / "single"), (std::vector<int>{7}));
}

} // namespace
