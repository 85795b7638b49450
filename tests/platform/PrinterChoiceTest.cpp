/*
 * Checks how printers are made for a print job. newPrinter() must fall back to a PDF file when no
 * printer is installed, and printerLike() must give a second printer with the settings of a chosen
 * one. In both cases printTarget() is compared with the file that the printer will write.
 */
#include "platform/PrinterChoice.h"
#include "QtPrinting.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

TEST(PrinterChoice, WithNoPrinterInstalledThePageGoesToAPdfFileInTheDocumentsFolder)
{
    // The fallback exists only without printers, so the test is skipped elsewhere, before it
    // touches the Documents folder.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    const std::filesystem::path documents = TestEnvironment::homeFolder() / "Documents";
    std::filesystem::remove_all(documents);
    struct Case {
        bool documentsFolder;
        QString folder;
    };
    // The order matters: the first case needs Documents to be absent and expects the home folder,
    // and the second creates it and expects the PDF inside.
    const Case cases[] = {
        {false, QDir::homePath()},
        {true, QString::fromStdString(documents.string())},
    };
    for (const Case& c : cases) {
        if (c.documentsFolder)
            std::filesystem::create_directories(documents);
        const std::shared_ptr<QPrinter> printer = newPrinter();
        EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat) << c.documentsFolder;
        const QString pdf = QDir(c.folder).filePath(QStringLiteral("Fieldora.pdf"));
        EXPECT_EQ(printer->outputFileName(), pdf) << c.documentsFolder;
        EXPECT_EQ(printTarget(*printer), pdf) << c.documentsFolder;
    }
}

TEST(PrinterChoice, APrinterLikeTheChosenOneKeepsItsFilePaperAndOrientation)
{
    QPrinter chosen;
    chosen.setOutputFormat(QPrinter::PdfFormat);
    chosen.setOutputFileName(QString::fromStdString((TestEnvironment::homeFolder() / "campo.pdf").string()));
    chosen.setPageSize(QPageSize(QPageSize::A5));
    chosen.setPageOrientation(QPageLayout::Landscape);
    // The four margins differ, so a swapped pair would show. A5 in landscape is 210 by 148 mm;
    // taking off 12 and 9 across and 7 and 15 down leaves about 189 by 126 mm to print on.
    chosen.setPageMargins(QMarginsF(12, 7, 9, 15), QPageLayout::Millimeter);
    chosen.setColorMode(QPrinter::GrayScale);
    chosen.setCopyCount(3);
    chosen.setDocName(QStringLiteral("lote 4"));

    const std::unique_ptr<QPrinter> job = printerLike(chosen);
    EXPECT_EQ(job->outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(job->outputFileName(), chosen.outputFileName());
    EXPECT_EQ(printTarget(*job), printTarget(chosen));
    EXPECT_TRUE(job->pageLayout().isEquivalentTo(chosen.pageLayout()));
    EXPECT_EQ(job->pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(job->pageLayout().orientation(), QPageLayout::Landscape);
    // The printable rectangle comes from paper, orientation and margins together, so it would
    // reveal a setting applied in an order that changed another.
    EXPECT_EQ(job->pageRect(QPrinter::Point), chosen.pageRect(QPrinter::Point));
    EXPECT_EQ(job->resolution(), chosen.resolution());
    EXPECT_EQ(job->colorMode(), QPrinter::GrayScale);
    EXPECT_EQ(job->copyCount(), 3);
    EXPECT_EQ(job->docName(), QStringLiteral("lote 4"));
}
