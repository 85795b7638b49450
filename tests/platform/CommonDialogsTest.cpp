/*
 * Runs the program's file, colour and print dialogs with no user present, and checks both what
 * they show and what they answer. A handler is queued on ScriptedModalForms before the call that
 * opens the dialog; it then works on the open dialog, and the call's result is compared
 * afterwards. Answers to the overwrite question are queued on ScriptedMessageSink in the same way.
 * The filter and colour conversions are checked on plain values without a dialog, and the last
 * tests cover the scripted replacement reached through commonDialogs().
 */
#include "platform/CommonDialogs.h"

#include "PrintDialogUser.h"
#include "QtPrinting.h"
#include "ScriptedCommonDialogs.h"
#include "ScriptedMessageSink.h"
#include "ScriptedModalForms.h"
#include "TestEnvironment.h"

#include "platform/StringTable.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// The content plays no part, only that the file exists. The full path comes back in the form the
// dialog results are compared with.
QString makeFile(const std::filesystem::path& folder, const char* name)
{
    TestEnvironment::writeFile(folder / name, "x");
    return QString::fromStdString((folder / name).string());
}

// Types a name into the file dialog's name field, as the user does.
void typeName(QFileDialog& dialog, const QString& name)
{
    // The field is found by the object name Qt gives it in its own file dialog; a native dialog
    // has no such child. A failed assertion leaves only this helper, so the handler that called it
    // still goes on.
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

// The OK of a dialog, as the user presses it (a file dialog's own accept is not public).
void press(QDialog& dialog)
{
    // QFileDialog narrows the access of accept, but the call through a QDialog reference is
    // allowed and, being virtual, still runs the file dialog's version.
    dialog.accept();
}

} // namespace

TEST(FileFilter, ParsesLabelsAndPatternsInTurn)
{
    struct Case {
        const char* filter;
        QStringList qt;
    };
    // Labels and patterns alternate between the bars. The patterns are put in brackets behind the
    // label even where the label already names them, hence "(*.rpt) (*.rpt)", and their semicolons
    // become blanks. A closing bar adds no further filter, and an empty text gives an empty list.
    const Case cases[] = {
        {"Archivo RPT (*.rpt)|*.rpt|", {"Archivo RPT (*.rpt) (*.rpt)"}},
        {"Todos los Archivos (rpt, pre, txt)|*.rpt;*.txt;*.pre|Archivos de texto (*.txt)|*.txt",
         {"Todos los Archivos (rpt, pre, txt) (*.rpt *.txt *.pre)", "Archivos de texto (*.txt) (*.txt)"}},
        // a blank after a pattern, and a blank last label with no pattern
        {"ESRI Shapefile Polygonos(shp shx dbf)|*.shp |ESRI Shapefile Puntos(shp shx dbf)|*.shp|",
         {"ESRI Shapefile Polygonos(shp shx dbf) (*.shp)", "ESRI Shapefile Puntos(shp shx dbf) (*.shp)"}},
        {"Archivos Shape (*.shp) |*.shp| ", {"Archivos Shape (*.shp) (*.shp)"}},
        {"Archivo de Prescripción PRE|*.pre", {"Archivo de Prescripción PRE (*.pre)"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toQtNameFilters(parseFileFilter(c.filter)), c.qt) << c.filter;
}

TEST(FileFilter, KeepsPatternsApart)
{
    // Blanks around a pattern go, its letter case stays: "*.rpt; *.TXT ;*.pre" gives three
    // patterns. A last label without patterns is kept as a filter with an empty list, unlike the
    // blank last label in the cases above.
    QList<FileFilter> filters = parseFileFilter("Todos|*.rpt; *.TXT ;*.pre|Sin patrón");
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].patterns, QStringList({"*.rpt", "*.TXT", "*.pre"}));
    EXPECT_EQ(filters[1].label, "Sin patrón");
    EXPECT_TRUE(filters[1].patterns.isEmpty());
}

TEST(QtCommonDialogs, OpenAnswersTheChosenFileAndFilter)
{
    auto folder = TestEnvironment::makeTempFolder("open");
    QString chosen = makeFile(folder, "job.rpt");
    ScriptedModalForms forms;
    forms.expectDialog<QFileDialog>([&](QFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Seleccione el archivo RPT...");
        // Both sides are made canonical, so that a temporary folder reached through a symbolic
        // link still compares equal.
        EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(QString::fromStdString(folder.string())).canonicalPath());
        EXPECT_EQ(d.selectedNameFilter(), "Archivos de texto (*.txt)"); // the filter asked for first, by its label
        // The dialog's list counts from 0 and the request and result count from 1: index 2 here is
        // the third filter, which comes back as filterIndex 3, while the request's 2 opened on the
        // second.
        d.selectNameFilter(d.nameFilters().at(2));
        typeName(d, chosen);
        press(d);
    });
    FileDialogRequest request;
    request.title = "Seleccione el archivo RPT...";
    request.filter = "Todos|*.rpt;*.txt|Archivos de texto (*.txt)|*.txt|Archivo RPT (*.rpt)|*.rpt";
    request.filterIndex = 2;
    request.initDir = QString::fromStdString(folder.string());
    FileDialogResult result = QtCommonDialogs().openFile(request);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.fileName, chosen);
    EXPECT_EQ(result.fileNames, QStringList{chosen});
    EXPECT_EQ(result.filterIndex, 3);
}

TEST(QtCommonDialogs, OpenSeveralAnswersEveryFileWithItsFolder)
{
    auto folder = TestEnvironment::makeTempFolder("several");
    QString a = makeFile(folder, "a b.skv");
    QString b = makeFile(folder, "c.skv");
    ScriptedModalForms forms;
    forms.expectDialog<QFileDialog>([&](QFileDialog& d) {
        EXPECT_EQ(d.fileMode(), QFileDialog::ExistingFiles);
        // Each name stands in quotes, so that the blank inside "a b.skv" does not split it. The
        // names are relative to the dialog's folder, yet the result must hold full paths, in the
        // order typed.
        typeName(d, "\"a b.skv\" \"c.skv\"");
        press(d);
    });
    FileDialogRequest request;
    request.filter = "Archivos de Skyvane (*.skv)|*.skv";
    request.initDir = QString::fromStdString(folder.string());
    FileDialogResult result = QtCommonDialogs().openFiles(request);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.fileNames, QStringList({a, b}));
    EXPECT_EQ(result.filterIndex, 1);
}

TEST(QtCommonDialogs, CancelIsAResult)
{
    ScriptedModalForms forms;
    // One rejection for each of the three dialogs opened below; cancelling must come back as a
    // flag in the result.
    forms.expectReject();
    forms.expectReject();
    forms.expectReject();
    FileDialogRequest request;
    request.filter = "Archivo RPT (*.rpt)|*.rpt|";
    EXPECT_TRUE(QtCommonDialogs().openFile(request).cancelled);
    EXPECT_TRUE(QtCommonDialogs().saveFile(request).cancelled);
    EXPECT_TRUE(QtCommonDialogs().chooseColor({}).cancelled);
}

TEST(QtCommonDialogs, SaveAsksBeforeOverwritingOnlyWhenAskedTo)
{
    auto folder = TestEnvironment::makeTempFolder("save");
    QString existing = makeFile(folder, "campo.pre");
    QString fresh = QString::fromStdString((folder / "nuevo.pre").string());
    FileDialogRequest request;
    request.title = "Guardar como...";
    request.filter = "Archivo de Prescripción PRE|*.pre";
    request.initDir = QString::fromStdString(folder.string());

    { // without the question an existing file is taken at once
        ScriptedModalForms forms;
        // No answer is queued, because saveFile has nothing to ask while overwritePrompt is not
        // set.
        ScriptedMessageSink messages;
        forms.expectDialog<QFileDialog>([&](QFileDialog& d) {
            typeName(d, existing);
            press(d);
        });
        FileDialogResult result = QtCommonDialogs().saveFile(request);
        EXPECT_EQ(result.fileName, existing);
    }
    request.overwritePrompt = true;
    { // No goes back to the dialog, where another name is chosen
        ScriptedModalForms forms;
        ScriptedMessageSink messages;
        // A No makes the same saveFile call show its file dialog again, so two dialog handlers are
        // queued for one call.
        messages.expect(MessageAnswer::No);
        forms.expectDialog<QFileDialog>([&](QFileDialog& d) {
            typeName(d, existing);
            press(d);
        });
        forms.expectDialog<QFileDialog>([&](QFileDialog& d) {
            EXPECT_EQ(d.findChild<QLineEdit*>("fileNameEdit")->text(), "campo.pre"); // back with the name refused
            typeName(d, fresh);
            press(d);
        });
        FileDialogResult result = QtCommonDialogs().saveFile(request);
        EXPECT_EQ(result.fileName, fresh);
        // Two names were accepted but only one question was asked: nuevo.pre does not exist yet,
        // so taking it overwrites nothing.
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_NE(messages.shown[0].text.find("campo.pre"), std::string::npos);
        EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
        // The question carries the title of the request, so that it reads as part of the same
        // dialog.
        EXPECT_EQ(messages.shown[0].title, "Guardar como...");
    }
    { // Yes takes the existing file
        ScriptedModalForms forms;
        ScriptedMessageSink messages;
        messages.expect(MessageAnswer::Yes);
        forms.expectDialog<QFileDialog>([&](QFileDialog& d) {
            typeName(d, existing);
            press(d);
        });
        EXPECT_EQ(QtCommonDialogs().saveFile(request).fileName, existing);
    }
}

TEST(QtCommonDialogs, SaveProposesTheGivenName)
{
    auto folder = TestEnvironment::makeTempFolder("propose");
    ScriptedModalForms forms;
    forms.expectDialog<QFileDialog>([&](QFileDialog& d) {
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d.findChild<QLineEdit*>("fileNameEdit")->text(), "job.txt");
        // Accepted as proposed, with nothing typed: the bare name must be joined to the initial
        // folder in the result.
        press(d);
    });
    FileDialogRequest request;
    request.filter = "Archivo de texto (*.txt)|*.txt|Archivo de texto (Separador decimal ',') (*.txt)|*.txt";
    request.initDir = QString::fromStdString(folder.string());
    request.fileName = "job.txt";
    // Both filters have the pattern *.txt, so the pattern cannot tell which one is selected. The 2
    // must survive the way into the dialog and back, since the handler never touches the filter.
    request.filterIndex = 2;
    FileDialogResult result = QtCommonDialogs().saveFile(request);
    EXPECT_EQ(result.fileName, QString::fromStdString((folder / "job.txt").string()));
    EXPECT_EQ(result.filterIndex, 2);
}

TEST(FileFilter, ANameTypedWithoutExtensionGetsTheFiltersOne)
{
    struct Case {
        const char* typed;
        const char* patterns;
        const char* saved;
    };
    // Only a name without an extension is completed, and the first pattern supplies it:
    // "*.bmp;*.dib" turns mapa into mapa.bmp. The dot in the folder campos.2024 does not count as
    // one, nor does the leading dot of .oculto. The patterns "*" and "*.*" name no extension, and
    // an empty list has none to give, so those names stay as typed.
    const Case cases[] = {
        {"/campos/campo", "*.pre", "/campos/campo.pre"},
        {"/campos/campo.pre", "*.pre", "/campos/campo.pre"},
        {"/campos/campo.PRE", "*.pre", "/campos/campo.PRE"},
        // The user's own extension stays.
        {"/campos/campo.dat", "*.pre", "/campos/campo.dat"},
        {"/campos.2024/lote", "*.shp", "/campos.2024/lote.shp"},
        {"/campos/.oculto", "*.kml", "/campos/.oculto.kml"},
        {"/campos/mapa", "*.bmp;*.dib", "/campos/mapa.bmp"},
        {"/campos/datos", "*", "/campos/datos"},
        {"/campos/datos", "*.*", "/campos/datos"},
        {"/campos/datos", "", "/campos/datos"},
    };
    for (const Case& c : cases) {
        FileFilter filter;
        filter.label = "x";
        // Skipping empty parts makes the case with "" a filter with no patterns, not one with a
        // single empty pattern.
        for (const QString& p : QString::fromLatin1(c.patterns).split(';', Qt::SkipEmptyParts))
            filter.patterns << p;
        EXPECT_EQ(withFilterExtension(QString::fromLatin1(c.typed), filter), QString::fromLatin1(c.saved)) << c.typed;
    }
}

TEST(QtCommonDialogs, SaveAddsTheChosenFiltersExtensionBeforeAskingToOverwrite)
{
    auto folder = TestEnvironment::makeTempFolder("save-extension");
    const QString existing = makeFile(folder, "campo.kml");
    FileDialogRequest request;
    request.filter = "Shapefile de poligonos|*.shp|Google Earth|*.kml|Texto|*.txt";
    request.initDir = QString::fromStdString(folder.string());
    request.overwritePrompt = true;
    ScriptedModalForms forms;
    ScriptedMessageSink messages;
    messages.expect(MessageAnswer::Yes);
    forms.expectDialog<QFileDialog>([&](QFileDialog& d) {
        // The second filter is chosen and the name typed without extension, so "campo" becomes
        // "campo.kml", a file that exists. Were the question decided on the typed name, "campo"
        // would not be found and the file would be replaced unasked.
        d.selectNameFilter(d.nameFilters().at(1));
        typeName(d, QString::fromStdString((folder / "campo").string()));
        press(d);
    });
    const FileDialogResult result = QtCommonDialogs().saveFile(request);
    EXPECT_EQ(result.fileName, existing);
    // The list must carry the completed name too, not the typed one. value(0) gives an empty
    // string if the list is empty, so the check fails without stopping the program.
    EXPECT_EQ(result.fileNames.value(0), existing);
    EXPECT_EQ(result.filterIndex, 2);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("campo.kml"), std::string::npos);
}

TEST(QtCommonDialogs, ColourStartsFromTheCurrentOneAndAnswersTheChosenOne)
{
    ScriptedModalForms forms;
    forms.expectDialog<QColorDialog>([](QColorDialog& d) {
        // The colour of the request must already be selected when the dialog opens.
        EXPECT_EQ(d.currentColor(), QColor(0x80, 0x80, 0xFF));
        d.setCurrentColor(QColor(0, 255, 0));
        press(d);
    });
    ColorDialogRequest request;
    request.initial = QColor(0x80, 0x80, 0xFF); // 16744576 as the program stores it
    ColorDialogResult result = QtCommonDialogs().chooseColor(request);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.color, QColor(0, 255, 0));
    // Pure green is 255 * 256 = 65280.
    EXPECT_EQ(result.storedValue(), 65280);
}

TEST(ColorDialogResult, StoredValueIsRedPlus256GreenPlus65536Blue)
{
    struct Case {
        QColor color;
        long stored;
    };
    // The first case is 128 + 128 * 256 + 255 * 65536 = 16744576. Red is the lowest byte, the
    // reverse of QRgb, where blue is; white and black would hide a swap of the two, but pure red
    // must give 255 and not 16711680.
    const Case cases[] = {{QColor(0x80, 0x80, 0xFF), 16744576},
                          {QColor(0, 0xFF, 0x40), 4259584},
                          {QColor(255, 255, 255), 16777215},
                          {QColor(255, 0, 0), 255},
                          {QColor(0, 0, 0), 0}};
    for (const auto& c : cases) {
        ColorDialogResult r;
        r.color = c.color;
        EXPECT_EQ(r.storedValue(), c.stored) << c.stored;
    }
}

TEST(QtCommonDialogs, PrintDialogsOfferAPdfFileButNeitherPagesNorSelection)
{
    ScriptedModalForms forms;
    // Printer setup and print both show a QPrintDialog, so the same handler is queued once for
    // each.
    for (int i = 0; i < 2; ++i) {
        forms.expectDialog<QPrintDialog>([](QPrintDialog& d) {
            EXPECT_TRUE(d.testOption(QAbstractPrintDialog::PrintToFile));
            EXPECT_FALSE(d.testOption(QAbstractPrintDialog::PrintPageRange));
            EXPECT_FALSE(d.testOption(QAbstractPrintDialog::PrintSelection));
            d.reject();
        });
    }
    QPrinter printer;
    EXPECT_TRUE(QtCommonDialogs().printerSetup(printer, nullptr).cancelled);
    EXPECT_TRUE(QtCommonDialogs().print(printer, nullptr).cancelled);
}

TEST(QtCommonDialogs, PrinterSetupAcceptsInTheProgramsLanguageAndItsPaperReachesThePrintDialog)
{
    struct Case {
        std::int32_t offset;
        const char* accept;
    };
    const Case cases[] = {{0, "Aceptar"}, {300, "Aceitar"}, {600, "Accept"}};
    const std::filesystem::path folder = TestEnvironment::makeTempFolder("setup");
    for (const Case& c : cases) {
        // The offset is a global that selects the language of the program's texts, so it has to be
        // set before the dialog is built, and is put back to 0 after the loop for the tests that
        // follow.
        StringTable::g_langOffset = c.offset;
        // A new printer for each case, so that the A5 landscape chosen in one language cannot make
        // the next one pass.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString((folder / "page.pdf").string()));
        ScriptedModalForms forms;
        forms.expectDialog<QPrintDialog>([&](QPrintDialog& d) {
            QPushButton* accept = PrintDialogUser::acceptButton(d);
            // A failed assertion here leaves the handler only, and the dialog is then not accepted
            // by it.
            ASSERT_TRUE(accept);
            EXPECT_EQ(accept->text(), QString::fromUtf8(c.accept));
            PrintDialogUser::choosePaper(d, QPageSize::A5, QPageLayout::Landscape);
            accept->click();
        });
        // The print dialog that follows starts from that choice and keeps its own button.
        forms.expectDialog<QPrintDialog>([&](QPrintDialog& d) {
            QPushButton* accept = PrintDialogUser::acceptButton(d);
            ASSERT_TRUE(accept);
            // Compared through Qt's own translation, so that the check holds whether or not a Qt
            // translation is installed; the setup dialog's text must not leak into this one.
            EXPECT_EQ(accept->text(), QPrintDialog::tr("&Print"));
            accept->click();
        });
        EXPECT_FALSE(QtCommonDialogs().printerSetup(printer, nullptr).cancelled) << c.accept;
        EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5) << c.accept;
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape) << c.accept;
        EXPECT_FALSE(QtCommonDialogs().print(printer, nullptr).cancelled) << c.accept;
        // The second handler accepts without touching the paper, so A5 landscape is still there
        // only if the print dialog took the printer's layout over and did not write back a default
        // of its own.
        EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5) << c.accept;
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape) << c.accept;
    }
    StringTable::g_langOffset = 0;
}

TEST(ScriptedCommonDialogs, AnswersInOrderAndRecordsTheRequests)
{
    ScriptedCommonDialogs dialogs;
    // Answers are used up in the order queued, so the save has to be asked for before the colour.
    dialogs.expectSaveFile("/tmp/fields.shp", 2);
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::Color);
    FileDialogRequest request;
    request.title = "Exportar a...";
    FileDialogResult saved = commonDialogs().saveFile(request);
    EXPECT_FALSE(saved.cancelled);
    EXPECT_EQ(saved.fileName, "/tmp/fields.shp");
    EXPECT_EQ(saved.filterIndex, 2);
    EXPECT_TRUE(commonDialogs().chooseColor({}).cancelled);
    // The cancelled dialog is recorded as well as the answered one, and each record keeps the
    // request it was shown with.
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].file.title, "Exportar a...");
}

TEST(ScriptedCommonDialogs, UnscriptedOrUnexpectedDialogFailsTheTest)
{
    // The macro passes only if the block gives exactly one non-fatal failure containing this text.
    // The inner check must therefore hold: an unscripted dialog is reported and still answers as
    // cancelled.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedCommonDialogs dialogs;
            EXPECT_TRUE(commonDialogs().openFile({}).cancelled);
        },
        "unscripted open file dialog");
    // An answer queued for another kind of dialog is not handed out: the save reports the mismatch
    // and comes back cancelled, without the queued file.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedCommonDialogs dialogs;
            dialogs.expectOpenFile("/tmp/a.rpt");
            EXPECT_TRUE(commonDialogs().saveFile({}).cancelled);
        },
        "expected a open file dialog, shown a save file");
}
