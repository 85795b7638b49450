/*
 * Supplies printers and tells where their output goes: a fresh one that turns to a PDF file when
 * the system lists no printer, and a second one carrying the settings of a printer already chosen.
 */
#include "PrinterChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

std::shared_ptr<QPrinter> newPrinter()
{
    auto printer = std::make_shared<QPrinter>();
    // Without a printer the page would go nowhere and painting on it fails.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The system may name a documents folder that does not exist on disk; the home folder then
        // takes its place.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QDir(folder).filePath(QStringLiteral("Fieldora.pdf")));
    }
    return printer;
}

std::unique_ptr<QPrinter> printerLike(const QPrinter& chosen)
{
    // A QPrinter cannot be copied, so its settings are carried over one by one, and one not listed
    // here keeps its default.
    auto printer = std::make_unique<QPrinter>();
    printer->setOutputFormat(chosen.outputFormat());
    // Naming a valid printer switches a QPrinter to native output, which would undo a PDF format
    // set just above.
    if (chosen.outputFormat() == QPrinter::NativeFormat)
        printer->setPrinterName(chosen.printerName());
    printer->setResolution(chosen.resolution());
    printer->setFullPage(chosen.fullPage());
    printer->setPageLayout(chosen.pageLayout());
    printer->setCopyCount(chosen.copyCount());
    printer->setCollateCopies(chosen.collateCopies());
    printer->setColorMode(chosen.colorMode());
    printer->setDuplex(chosen.duplex());
    printer->setPageOrder(chosen.pageOrder());
    printer->setPaperSource(chosen.paperSource());
    printer->setDocName(chosen.docName());
    printer->setCreator(chosen.creator());
    printer->setFontEmbeddingEnabled(chosen.fontEmbeddingEnabled());
    printer->setPdfVersion(chosen.pdfVersion());
    printer->setOutputFileName(chosen.outputFileName());
    return printer;
}

QString printTarget(const QPrinter& printer)
{
    if (!printer.outputFileName().isEmpty())
        return QDir::toNativeSeparators(printer.outputFileName());
    return printer.printerName();
}
