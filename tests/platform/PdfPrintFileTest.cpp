/*
 * Prints pages of noise through a QPrinter set to PDF and checks what a PdfPrintFile wrapped
 * around it leaves on disk. The tests follow one order: build the printer with its target name,
 * construct the PdfPrintFile before painting, ask ready(), paint, then commit(), with reason()
 * giving the cause of a failure. While the object lives the printer may carry another output name;
 * after its scope closes, the target name must be back. The cases cover success, a write cut
 * short, a device as target, a missing folder and a printer without a file, and finally the check
 * that tells a whole PDF from a damaged one.
 */
#include "platform/PdfPrintFile.h"

#include "FileSizeLimit.h"
#include "PopplerTools.h"
#include "QtPrinting.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The system's reasons as the window words them (in Spanish here).
QString systemText(int code)
{
    switch (code) {
    case EFBIG: return QStringLiteral("el archivo es demasiado grande");
    case ENOSPC: return QStringLiteral("no queda espacio en el disco");
    case ENOENT: return QStringLiteral("no existe el archivo o la carpeta");
    default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

// A PDF printer writing to target.
std::unique_ptr<QPrinter> pdfPrinter(const fs::path& target)
{
    auto printer = std::make_unique<QPrinter>();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(target.string()));
    return printer;
}

// A page of noise, which no compression makes small: a few hundred kilobytes.
void paintNoise(QPrinter& printer)
{
    // At 400 by 400 pixels with three random colour bytes each, the raw picture is 480,000 bytes.
    // The fixed seed paints the same picture on each run.
    QImage noise(400, 400, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));
    painter.drawImage(QRectF(0, 0, 400, 400), noise);
    painter.drawText(50, 450, QStringLiteral("Referencias"));
    EXPECT_TRUE(painter.end());
}

// A whole print to the printer's PDF file.
void printWhole(QPrinter& printer)
{
    PdfPrintFile file(printer);
    paintNoise(printer);
    ASSERT_TRUE(file.commit()) << file.reason().toStdString();
}

} // namespace

class PdfPrintFileTest : public ::testing::Test {
protected:
    // Google Test builds a new fixture for each test, so a test calls makeTempFolder for itself.
    // The order of the two fields matters, because pdf is built from folder.
    fs::path folder = TestEnvironment::makeTempFolder("pdf");
    fs::path pdf = folder / "page.pdf";
};

TEST_F(PdfPrintFileTest, AWholePrintTakesThePlaceOfTheOldPdfAndKeepsItsPermissions)
{
    TestEnvironment::writeFile(pdf, "the old page");
    // Owner read and write plus group read is set explicitly on the old file, so the comparison at
    // the end shows that the new file took these permissions over.
    fs::permissions(pdf, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    auto printer = pdfPrinter(pdf);
    {
        PdfPrintFile file(*printer);
        // ready() comes before painting: a failure to open the output has to show here, not after
        // the page is drawn.
        ASSERT_TRUE(file.ready());
        // Qt writes beside the PDF, under a name of its own.
        const fs::path writing = printer->outputFileName().toStdString();
        EXPECT_EQ(writing.parent_path(), folder);
        EXPECT_NE(writing, pdf);
        paintNoise(*printer);
        EXPECT_TRUE(file.commit()) << file.reason().toStdString();
        EXPECT_EQ(file.reason(), QString());
    }
    // Checked after the inner scope has ended, so it covers whatever the destructor does as well
    // as commit().
    EXPECT_EQ(printer->outputFileName(), QString::fromStdString(pdf.string()));
    // The folder must hold the one PDF and nothing else, so a leftover working file would fail
    // here.
    EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), std::vector<std::string>{"page.pdf"});
    const QString info = pdfInfo(QString::fromStdString(pdf.string()));
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1"))) << info.toStdString();
    EXPECT_EQ(fs::status(pdf).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PdfPrintFileTest, APrintTheDiskCutsShortLeavesTheOldPdfByteForByteAndSaysWhy)
{
    auto printer = pdfPrinter(pdf);
    // A fatal assertion inside printWhole returns only from that helper. The wrapper ends this
    // test too, since the rest needs a whole old PDF.
    ASSERT_NO_FATAL_FAILURE(printWhole(*printer));
    const std::string old = TestEnvironment::readFile(pdf);
    // Twice the limit is 122,880 bytes, while the limit is 61,440. A second print of the same page
    // therefore cannot fit under it.
    ASSERT_GT(old.size(), 2 * 60 * 1024u); // well beyond the limit below
    {
        PdfPrintFile file(*printer);
        ASSERT_TRUE(file.ready());
        {
            // As `ulimit -f 60`: no file may grow beyond 60 KiB.
            FileSizeLimit::Scope nearlyFull(60 * 1024);
            // Both the painting and the commit run under the limit, because buffered output may
            // reach the disk only when the painter ends or the file is committed. The limit is
            // lifted before the results are read.
            paintNoise(*printer);
            EXPECT_FALSE(file.commit());
        }
        // Asked after the limit is gone, so the object must have kept the reason from the moment
        // of failure.
        EXPECT_EQ(file.reason(), systemText(EFBIG));
    }
    EXPECT_EQ(TestEnvironment::readFile(pdf), old);
    EXPECT_EQ(FileSizeLimit::namesIn(folder.string()), std::vector<std::string>{"page.pdf"});
    EXPECT_EQ(printer->outputFileName(), QString::fromStdString(pdf.string()));
}

TEST_F(PdfPrintFileTest, ADeviceNamedAsThePdfGetsItWrittenIntoItAndRefusesWithItsReason)
{
    struct stat before {};
    // On Linux, /dev/full accepts being opened but fails each write with ENOSPC. Its device number
    // is kept to prove later that the node itself was not replaced by an ordinary file.
    ASSERT_EQ(::stat("/dev/full", &before), 0);
    const QDir temporaries(QDir::tempPath());
    // Names that begin with a dot are listed only with QDir::Hidden. The list is taken before and
    // after and compared, so files already there from elsewhere do not matter.
    const QStringList leftBefore = temporaries.entryList({QStringLiteral(".full.*")}, QDir::Hidden | QDir::Files);
    auto printer = pdfPrinter("/dev/full");
    {
        PdfPrintFile file(*printer);
        ASSERT_TRUE(file.ready()) << file.reason().toStdString();
        paintNoise(*printer);
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.reason(), systemText(ENOSPC));
    }
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    // Renaming a finished PDF over the target would turn the device into a regular file; still
    // being a character device with the same number rules that out.
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(temporaries.entryList({QStringLiteral(".full.*")}, QDir::Hidden | QDir::Files), leftBefore);
    EXPECT_EQ(printer->outputFileName(), QStringLiteral("/dev/full"));
}

TEST_F(PdfPrintFileTest, AFolderThatTakesNoFileIsReportedBeforeAnythingIsPrinted)
{
    const fs::path missing = folder / "no such folder" / "page.pdf";
    auto printer = pdfPrinter(missing);
    // The folder in the middle of the path does not exist, so the constructor already fails with
    // ENOENT. The printer must keep its own file name, and a later commit() must report failure as
    // well.
    PdfPrintFile file(*printer);
    EXPECT_FALSE(file.ready());
    EXPECT_EQ(file.reason(), systemText(ENOENT));
    EXPECT_EQ(printer->outputFileName(), QString::fromStdString(missing.string()));
    EXPECT_FALSE(file.commit());
}

TEST_F(PdfPrintFileTest, APrinterThatPrintsToNoFileIsLeftAsItIs)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::NativeFormat);
    PdfPrintFile file(printer);
    // With no output file there is nothing to replace, so ready() and commit() both succeed
    // without a page being painted, and the file name stays empty.
    EXPECT_TRUE(file.ready());
    EXPECT_EQ(printer.outputFileName(), QString());
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(file.reason(), QString());
}

TEST_F(PdfPrintFileTest, OnlyTheWholeFileIsAWholePdf)
{
    auto printer = pdfPrinter(pdf);
    ASSERT_NO_FATAL_FAILURE(printWhole(*printer));
    const std::string whole = TestEnvironment::readFile(pdf);
    // rfind gives the position of the line break before the last "xref"; adding one makes table
    // the offset of its letter x.
    const std::size_t table = whole.rfind("\nxref") + 1;
    struct Case {
        const char* what;
        std::string bytes;
        bool whole;
    };
    // Each damaged case spoils one thing. The lost block drops 4,096 bytes, from 1,000 up to
    // 5,096, and leaves the end intact. The table case drops the single byte at table + 10. The
    // last one overwrites the first five bytes, where a PDF has its signature, with five others,
    // so the length and later offsets stay the same.
    const Case cases[] = {
        {"as Qt wrote it", whole, true},
        {"empty", "", false},
        {"cut at 60 KiB", whole.substr(0, 60 * 1024), false},
        {"cut in its trailer", whole.substr(0, whole.size() - 20), false},
        {"its end of file cut", whole.substr(0, whole.size() - 2), false},
        {"a block lost on the way", whole.substr(0, 1000) + whole.substr(5096), false},
        {"a byte lost in its table", whole.substr(0, table + 10) + whole.substr(table + 11), false},
        {"no PDF", "xref\n" + whole.substr(5), false},
    };
    for (const Case& c : cases) {
        const fs::path file = folder / "case.pdf";
        TestEnvironment::writeFile(file, c.bytes);
        EXPECT_EQ(PdfPrintFile::isWholePdf(file.string()), c.whole) << c.what;
    }
    // A path with no file behind it must give false too.
    EXPECT_FALSE(PdfPrintFile::isWholePdf((folder / "none.pdf").string()));
}
