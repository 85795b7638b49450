// The preview, printing (on a printer or to a PDF file) and the printer set-up.

#include "FrmMapFileCommandsFixture.h"

#include "platform/PdfPrintFile.h"

using FrmMapPrintCommands = FrmMapFileCommands;

namespace {

// The PDF's one page is an A5 sheet lying on its side.
void expectA5Landscape(const QString& pdf)
{
    // Reads the size line of the PDF's description, such as "Page size: 595 x 420 pts (A5)". The
    // paper name in brackets must match as well as the numbers.
    const QString info = pdfInfo(pdf);
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size: +([0-9.]+) x ([0-9.]+) pts \\(A5\\)")).match(info);
    // A failed assertion leaves just this helper, so the calling test goes on.
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // The name A5 does not tell which way the sheet lies. Its sides are about 420 and 595 points,
    // so a width above the height means landscape.
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "landscape: " << info.toStdString();
}

} // namespace

TEST_F(FrmMapPrintCommands, PreviewShowsItsNoteWhileThePageIsUpAndPrintDrawsThePage)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    RecordingExport page;
    w.mnuFilePrev_Click();
    EXPECT_EQ(page.statusDuringPreview, QStringLiteral("Procesando..."));
    // The note must be gone once the command returns, or it would stay in the status bar after the
    // preview.
    EXPECT_EQ(w.statusPanel(3), QString());

    // A cancelled print dialog must not draw the page.
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::Print);
    w.mnuFilePrint_Click();
    EXPECT_EQ(page.prints, 0);
    dialogs.expectCancel(ScriptedCommonDialogs::Kind::PrinterSetup);
    w.mnuFilePrintconf_Click();
    // The printer object exists although both dialogs were cancelled, so its making does not
    // depend on an accepted choice.
    EXPECT_TRUE(w.printer);
}

TEST_F(FrmMapPrintCommands, WithNoPrinterPrintWritesThePageToAPdfFile)
{
    // With a printer installed the print would not have to fall back to a PDF file, so there would
    // be nothing to check here.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    ExportWiring wiring;
    setExportServices(&wiring);
    dialogs.expectPrint();
    w.mnuFilePrint_Click();
    // The services point at a local object, so they are cleared before it goes out of scope. This
    // comes ahead of the assertions because a failed one leaves the test at once.
    setExportServices(nullptr);
    FrmPrev::unload();

    ASSERT_TRUE(w.printer);
    EXPECT_EQ(w.printer->outputFormat(), QPrinter::PdfFormat);
    const QString pdf = w.printer->outputFileName();
    EXPECT_EQ(QFileInfo(pdf).fileName(), QStringLiteral("Fieldora.pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf));

    // The words with their boxes: the legend's heading and the summary's rows.
    const QString words = QString::fromUtf8(popplerOutput(QStringLiteral("pdftotext"), {"-bbox", pdf, "-"}));
    // Captures the yMin of the heading's word; the part before the closing bracket skips over the
    // other attributes of the same tag.
    const QRegularExpression heading(QStringLiteral("yMin=\"([0-9.]+)\"[^>]*>Referencias<"));
    const QRegularExpressionMatch legend = heading.match(words);
    ASSERT_TRUE(legend.hasMatch()) << words.left(2000).toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral(">Sembradas:<"))) << words.left(2000).toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral(">seeding.rpt<"))) << words.left(2000).toStdString();
    const QRegularExpression pageHeight(QStringLiteral("<page width=\"[0-9.]+\" height=\"([0-9.]+)\""));
    const double pagePoints = pageHeight.match(words).captured(1).toDouble();
    // A pattern that finds nothing converts to 0, and the page height is a divisor below.
    ASSERT_GT(pagePoints, 0);

    // The map above the legend holds the coloured swaths.
    const QString png = QString::fromStdString((folder / "page").string());
    popplerOutput(QStringLiteral("pdftoppm"), {"-r", "50", "-png", "-singlefile", pdf, png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // Turns points into rows of the rendered image. A heading at 421 of 842 points on an image 585
    // rows high gives row 292, and the rows above it hold the map.
    const int legendTop = int(legend.captured(1).toDouble() / pagePoints * page.height());
    int coloured = 0;
    for (int y = 0; y < legendTop; ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Greys, black and white have little or no saturation, and the lower limit on value
            // drops very dark pixels, so lines, text and paper are not counted.
            if (c.hsvSaturation() > 128 && c.value() > 64)
                ++coloured;
        }
    EXPECT_GT(coloured, 2000);
}

TEST_F(FrmMapPrintCommands, APrintThatCannotStartIsReportedInTheProgramsLanguageWithTheReason)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    RecordingExport page;
    w.printer = std::make_shared<QPrinter>();
    w.printer->setOutputFormat(QPrinter::PdfFormat);
    // The folder is deliberately not created, so the file cannot be opened for writing.
    const fs::path pdf = folder / "no such folder" / "page.pdf";
    w.printer->setOutputFileName(QString::fromStdString(pdf.string()));
    struct Case {
        std::int32_t offset;
        const char* text;
        const char* reason;
    };
    const Case cases[] = {{0, "No se pudo imprimir en ", "no existe el archivo o la carpeta"},
                          {300, "Não foi possível imprimir em ", "o arquivo ou a pasta não existe"},
                          {600, "Could not print to ", "no such file or folder"}};
    for (const Case& c : cases) {
        // The offset selects the language: 0 gives Spanish, 300 Portuguese and 600 English. It is
        // set before the command because the message is put together during the print.
        StringTable::g_langOffset = c.offset;
        dialogs.expectPrint();
        // Both the sentence and the reason in brackets must be in the chosen language, with the
        // full path between them.
        messages.expect(MessageAnswer::Ok, c.text + pdf.string() + " (" + c.reason + ")");
        w.mnuFilePrint_Click();
    }
    EXPECT_EQ(page.prints, 0);
    // A print that fails must not create the folder it was missing.
    EXPECT_FALSE(fs::exists(pdf.parent_path()));
}

TEST_F(FrmMapPrintCommands, APrintTheDiskCutsShortLeavesTheOldPdfWholeAndSaysWhy)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    ExportWiring wiring;
    setExportServices(&wiring);
    // A folder of its own, so that the listing at the end shows whether the failed print left any
    // other file beside the PDF.
    const fs::path stick = folder / "stick";
    fs::create_directories(stick);
    const fs::path pdf = stick / "campo.pdf";
    w.printer = std::make_shared<QPrinter>();
    w.printer->setOutputFormat(QPrinter::PdfFormat);
    w.printer->setOutputFileName(QString::fromStdString(pdf.string()));

    // The first print has no limit on it and makes the good file that the second one must not
    // damage.
    dialogs.expectPrint();
    w.mnuFilePrint_Click();
    const QString info = pdfInfo(QString::fromStdString(pdf.string()));
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1"))) << info.toStdString();
    const std::string old = contentOf(pdf);
    // The second print draws the same page, so a first file of more than 81440 bytes makes it
    // certain that the 61440 byte limit is hit.
    ASSERT_GT(old.size(), 60 * 1024u + 20000); // well beyond the limit below

    dialogs.expectPrint();
    messages.expect(MessageAnswer::Ok, "No se pudo imprimir en " + pdf.string() + " (el archivo es demasiado grande)");
    {
        // As `ulimit -f 60`: no file may grow beyond 60 KiB.
        FileSizeLimit::Scope nearlyFull(60 * 1024);
        w.mnuFilePrint_Click();
    }
    // Compared byte by byte, so a file that was cut short or written anew would fail.
    EXPECT_EQ(contentOf(pdf), old);
    EXPECT_EQ(FileSizeLimit::namesIn(stick.string()), std::vector<std::string>{"campo.pdf"});
    // The printer must still name the user's file after the failure, or the next print would go
    // elsewhere.
    EXPECT_EQ(w.printer->outputFileName(), QString::fromStdString(pdf.string()));
    setExportServices(nullptr);
    FrmPrev::unload();
}

TEST_F(FrmMapPrintCommands, PrinterSetupAcceptsAndThePdfPaperAndOrientationChosenThereAreTheNextPrints)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    ExportWiring wiring;
    setExportServices(&wiring);
    w.printer = std::make_shared<QPrinter>();
    w.printer->setOutputFormat(QPrinter::PdfFormat);
    // A starting name that the set-up dialog is to replace; the end of the test checks that no
    // file of this name was made.
    w.printer->setOutputFileName(QString::fromStdString((folder / "Fieldora.pdf").string()));
    const QString chosen = QString::fromStdString((folder / "campo.pdf").string());
    // The language the load put in force reaches the window as the program's
    // loop starts, before any command; a dialog opened before that would be
    // retranslated with it.
    QCoreApplication::processEvents();
    // Qt's own dialogs, as the user sees them.
    setCommonDialogs(nullptr);
    // The handler is registered before the command because the dialog holds up the command until
    // it is closed. It then works on the dialog from inside and closes it with the accept button.
    forms.expectDialog<QPrintDialog>([&](QPrintDialog& d) {
        QPushButton* accept = PrintDialogUser::acceptButton(d);
        ASSERT_TRUE(accept);
        EXPECT_EQ(accept->text(), QStringLiteral("Aceptar"));
        PrintDialogUser::namePdfFile(d, chosen);
        PrintDialogUser::choosePaper(d, QPageSize::A5, QPageLayout::Landscape);
        accept->click();
    });
    w.mnuFilePrintconf_Click();
    EXPECT_FALSE(fs::exists(chosen.toStdString())); // the set-up prints nothing

    // The second dialog is accepted without a change, so the file, paper and orientation of the
    // print can come just from the set-up before it.
    forms.expectDialog<QPrintDialog>([&](QPrintDialog& d) {
        QPushButton* accept = PrintDialogUser::acceptButton(d);
        ASSERT_TRUE(accept);
        EXPECT_EQ(accept->text(), QPrintDialog::tr("&Print")); // Qt's own, in Spanish
        accept->click();
    });
    w.mnuFilePrint_Click();
    // The scripted dialogs are put back in place of Qt's own before the test ends.
    setCommonDialogs(&dialogs);
    setExportServices(nullptr);
    FrmPrev::unload();

    EXPECT_FALSE(fs::exists(folder / "Fieldora.pdf"));
    expectA5Landscape(chosen);
}

TEST_F(FrmMapPrintCommands, APrintAfterOneTheDiskCutShortPrintsWholeOnTheSamePaper)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    ExportWiring wiring;
    setExportServices(&wiring);
    const fs::path stick = folder / "stick";
    const fs::path healthy = folder / "healthy";
    fs::create_directories(stick);
    fs::create_directories(healthy);
    w.printer = std::make_shared<QPrinter>();
    w.printer->setOutputFormat(QPrinter::PdfFormat);
    // Paper and orientation are set on the printer directly and must outlast a failed print.
    w.printer->setPageSize(QPageSize(QPageSize::A5));
    w.printer->setPageOrientation(QPageLayout::Landscape);

    const fs::path refused = stick / "campo.pdf";
    w.printer->setOutputFileName(QString::fromStdString(refused.string()));
    dialogs.expectPrint();
    messages.expect(MessageAnswer::Ok,
                    "No se pudo imprimir en " + refused.string() + " (el archivo es demasiado grande)");
    {
        // Here no good file exists beforehand, so 20 KiB is just low enough to stop the first
        // print of this page.
        FileSizeLimit::Scope nearlyFull(20 * 1024);
        w.mnuFilePrint_Click();
    }
    // With no older file to keep, the failed print must leave nothing under that name, not even a
    // partial PDF.
    EXPECT_FALSE(fs::exists(refused));

    // The user names a file in another folder; the printer is the one chosen.
    for (const char* name : {"campo.pdf", "otra vez.pdf"}) {
        // The first name equals that of the refused file but lies in another folder, and the
        // second has a space in it. Two prints in a row also show that the first good one leaves
        // the printer usable.
        const fs::path pdf = healthy / name;
        w.printer->setOutputFileName(QString::fromStdString(pdf.string()));
        dialogs.expectPrint();
        w.mnuFilePrint_Click();
        // Checks that the file is complete before its page size is read.
        ASSERT_TRUE(PdfPrintFile::isWholePdf(pdf.string())) << name;
        expectA5Landscape(QString::fromStdString(pdf.string()));
    }
    // The pages came out as A5, and the printer's own layout must say the same after the failure
    // and both prints.
    EXPECT_EQ(w.printer->pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(w.printer->pageLayout().orientation(), QPageLayout::Landscape);
    setExportServices(nullptr);
    FrmPrev::unload();
}
