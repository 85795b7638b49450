#include "platform/PrinterChoice.h"
#include "QtPrinting.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <gtest/gtest.h>

#include <filesystem>

TEST(PrinterChoice, WithNoPrinterInstalledThePageGoesToAPdfFileInTheDocumentsFolder)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    const std::filesystem::path documents = TestEnvironment::homeFolder() / "Documents";
    std::filesystem::remove_all(documents);
    struct Case {
        bool documentsFolder;
        QString folder;
    };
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
