#include "PrintPageFixture.h"

#include "mainwindow/ColorScaleViewer.h"
#include "mainwindow/MapPictureBox.h"
#include "model/display/ColorScale.h"
#include "mainwindow/PrintPage.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using Drawn = PrintSurface::Drawn;

std::string sample(const char* name)
{
    return std::string(FIELDORA_SOURCE_DIR) + "/samples/" + name;
}

struct Page {
    QImage image;
    std::vector<Drawn> record;
    float W = 0; // page width, twips
    float P = 0; // printable width, twips

    const Drawn* text(const QString& t) const
    {
        for (const Drawn& d : record)
            if (d.kind == Drawn::Text && d.text == t)
                return &d;
        return nullptr;
    }
    std::vector<Drawn> of(Drawn::Kind kind) const
    {
        std::vector<Drawn> all;
        for (const Drawn& d : record)
            if (d.kind == kind)
                all.push_back(d);
        return all;
    }
    // The line from (x1, y1) to (x2, y2), within a twip.
    const Drawn* line(float x1, float y1, float x2, float y2) const
    {
        for (const Drawn& d : record)
            if (d.kind == Drawn::Line && std::abs(d.x1 - x1) < 1 && std::abs(d.y1 - y1) < 1 &&
                std::abs(d.x2 - x2) < 1 && std::abs(d.y2 - y2) < 1)
                return &d;
        return nullptr;
    }
    // Pixels of the page image in a box of twips that are not white.
    int inked(float x1, float y1, float x2, float y2) const
    {
        int n = 0;
        for (int y = int(y1 / 15) + 1; y < int(y2 / 15); ++y)
            for (int x = int(x1 / 15) + 1; x < int(x2 / 15); ++x)
                if (image.valid(x, y) && image.pixel(x, y) != qRgb(255, 255, 255))
                    ++n;
        return n;
    }
};

// The page drawn as the preview draws it: on a white picture of the printer's
// page at 15 twips to the pixel.
Page render(QPrinter& printer)
{
    Page page;
    page.W = float(FrmPrev::printerPageWidth(printer));
    page.P = float(FrmPrev::printerScaleWidth(printer));
    page.image = QImage(int(page.W / 15), FrmPrev::printerPageHeight(printer) / 15, QImage::Format_RGB32);
    page.image.setDotsPerMeterX(3780);
    page.image.setDotsPerMeterY(3780);
    page.image.fill(Qt::white);
    QPainter painter(&page.image);
    FrmPrev::instance().doThePrint(painter);
    painter.end();
    page.record = FrmPrev::instance().pageRecord();
    return page;
}

void fillSummary(FrmMap& w, const std::vector<std::pair<QString, QString>>& rows)
{
    w.DataList->clear();
    for (const auto& [caption, value] : rows) {
        auto* item = new QTreeWidgetItem(QStringList{caption, value});
        w.DataList->addTopLevelItem(item);
    }
}

} // namespace

class PrintPage_ : public PrintPageFixture {};

TEST_F(PrintPage_, StartUpPageHoldsTitleMapSummaryAndLegendInTheirPlaces)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    w.loadFile(sample("seeding.rpt"), true, true, true);
    ASSERT_EQ(fileFormats::g_fileCount, 1);
    w.showColorScaleLegend();
    ASSERT_GT(w.DataList->topLevelItemCount(), 3);
    const QImage mapBefore = w.picture().image();

    const Page page = render(printer);
    // FIELDORA_PAGE_IMAGE=file.png keeps the page for a look.
    if (const char* out = std::getenv("FIELDORA_PAGE_IMAGE"))
        page.image.save(QString::fromLocal8Bit(out));

    // The title, centred at 800 twips: no logo, frame, arrow or description.
    const Drawn* title = page.text(QStringLiteral("Fieldora 1.0"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->y1, 800);
    EXPECT_NEAR((title->x1 + title->x2) / 2, page.W / 2, 1);
    EXPECT_EQ(title->color, 8388608);
    EXPECT_FALSE(page.line(180, 180, 180, FrmPrev::printerPageHeight(printer) - 180.0f));

    // Two pictures: the map, at its screen size below the title, and the legend.
    const std::vector<Drawn> pictures = page.of(Drawn::Picture);
    ASSERT_EQ(pictures.size(), 2u);
    const Drawn& map = pictures[0];
    const float mapW = float(mapBefore.width() * 15), mapH = float(mapBefore.height() * 15);
    ASSERT_LT(mapW, page.P - 200);
    EXPECT_FLOAT_EQ(map.x2 - map.x1, mapW);
    EXPECT_FLOAT_EQ(map.y2 - map.y1, mapH);
    EXPECT_FLOAT_EQ(map.x1, (page.W - mapW) / 2);
    EXPECT_FLOAT_EQ(map.y1, title->y2 + 200);
    // The job is on the page where the map is, framed in dark blue.
    EXPECT_GT(page.inked(map.x1 + 60, map.y1 + 60, map.x2 - 60, map.y2 - 60), 500);
    const Drawn* frameTop = page.line(map.x1, map.y1, map.x2, map.y1);
    ASSERT_TRUE(frameTop);
    EXPECT_EQ(frameTop->color, 8388608);

    // "Referencias", then every summary row: its caption in bold with two
    // blanks, its value in normal weight right after it.
    const Drawn* heading = page.text(QStringLiteral("Referencias"));
    ASSERT_TRUE(heading);
    EXPECT_FLOAT_EQ(heading->y1, map.y2 + 200);
    float summaryBottom = 0;
    for (int i = 0; i < w.DataList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = w.DataList->topLevelItem(i);
        const Drawn* caption = page.text(row->text(0) + QStringLiteral("  "));
        ASSERT_TRUE(caption) << row->text(0).toStdString();
        EXPECT_TRUE(caption->bold);
        EXPECT_GT(caption->y1, heading->y2 + 200);
        summaryBottom = std::max(summaryBottom, caption->y2);
        if (!row->text(1).isEmpty()) {
            const Drawn* value = page.text(row->text(1));
            ASSERT_TRUE(value);
            EXPECT_FALSE(value->bold);
        }
    }
    EXPECT_GT(page.inked(0, heading->y2 + 200, page.W, summaryBottom), 300);

    // The colour legend below the summary box, with its picture on the page.
    const Drawn& legend = pictures[1];
    EXPECT_GT(legend.y1, summaryBottom);
    EXPECT_NEAR((legend.x1 + legend.x2) / 2, page.W / 2, 1);
    EXPECT_GT(page.inked(legend.x1, legend.y1, legend.x2, legend.y2), 200);
    EXPECT_TRUE(page.line(legend.x1, legend.y1, legend.x2, legend.y1));
}

TEST_F(PrintPage_, APaintedLogoMovesTheTitleDownAMissingOneDoesNot)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(QString::fromStdString((programFolder / "logo2.jpg").string()), "JPG"));
    const float SW = float(FrmPrev::printerPageWidth(printer));

    struct Case {
        bool logo1, logo2;
        float titleY;
        std::size_t logos;
    };
    const Case cases[] = {
        {true, false, 800, 0},  // logo1.jpg is missing
        {false, false, 800, 0}, // logo2.jpg is there but not asked for
        {true, true, 2000, 1},
    };
    for (const Case& c : cases) {
        PrintSettings::printLogo1 = c.logo1;
        PrintSettings::printLogo2 = c.logo2;
        const Page page = render(printer);
        const Drawn* title = page.text(QStringLiteral("Fieldora 1.0"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->y1, c.titleY) << c.logo1 << c.logo2;
        const std::vector<Drawn> pictures = page.of(Drawn::Picture);
        ASSERT_EQ(pictures.size(), 1 + c.logos);
        if (c.logos) {
            // 1200 twips high with the picture's proportions, ending 300 before the edge.
            const Drawn& l = pictures[0];
            EXPECT_FLOAT_EQ(l.y1, 800);
            EXPECT_FLOAT_EQ(l.y2 - l.y1, 1200);
            EXPECT_FLOAT_EQ(l.x2 - l.x1, 2400);
            EXPECT_FLOAT_EQ(l.x2, SW - 300);
            const QRgb inLogo = page.image.pixel(int((l.x1 + l.x2) / 30), int((l.y1 + l.y2) / 30));
            EXPECT_GT(qRed(inLogo), 200);
            EXPECT_LT(qGreen(inLogo), 60);
        }
    }
}

TEST_F(PrintPage_, AMapWiderThanThePrintableWidthIsScaledDownWithItsProportions)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    // 70 mm margins at the sides leave 70 mm of paper's width, and the height
    // holds the summary and the legend below the map.
    printer.setPageMargins(QMarginsF(70, 10, 70, 10), QPageLayout::Millimeter);
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const QImage map = w.picture().image();
    const Page page = render(printer);
    ASSERT_GT(map.width() * 15, page.P - 200);
    const Drawn m = page.of(Drawn::Picture).at(0);
    EXPECT_FLOAT_EQ(m.x2 - m.x1, page.P - 200);
    EXPECT_NEAR((m.y2 - m.y1) / (m.x2 - m.x1), double(map.height()) / map.width(), 1e-4);
    EXPECT_FLOAT_EQ(m.x1, (page.W - (page.P - 200)) / 2);
}

TEST_F(PrintPage_, ElevenShortRowsGoInTwoColumnsOfSixAndFive)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    std::vector<std::pair<QString, QString>> rows;
    for (int i = 1; i <= 11; ++i)
        rows.push_back({QStringLiteral("Fila %1:").arg(i), QStringLiteral("%1 ha").arg(i * 10)});
    fillSummary(w, rows);
    const Page page = render(printer);

    std::vector<const Drawn*> captions;
    for (const auto& r : rows) {
        captions.push_back(page.text(r.first + QStringLiteral("  ")));
        ASSERT_TRUE(captions.back());
    }
    const float line = captions[0]->y2 - captions[0]->y1 + 10;
    const Drawn* heading = page.text(QStringLiteral("Referencias"));
    const float top = heading->y2 + 200;
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(captions[std::size_t(i)]->x1, captions[0]->x1) << i;
        EXPECT_FLOAT_EQ(captions[std::size_t(i)]->y1, top + float(i + 1) * line) << i;
    }
    for (int i = 6; i < 11; ++i) {
        EXPECT_GT(captions[std::size_t(i)]->x1, captions[0]->x1 + 600) << i;
        EXPECT_FLOAT_EQ(captions[std::size_t(i)]->x1, captions[6]->x1) << i;
        EXPECT_FLOAT_EQ(captions[std::size_t(i)]->y1, top + float(i - 5) * line) << i;
    }
    // The box: 100 twips left of the text, (6 + 2) lines high.
    EXPECT_TRUE(page.line(captions[0]->x1 - 100, top, captions[0]->x1 - 100, top + 8 * line));
}

TEST_F(PrintPage_, RowsTooWideForTwoColumnsGoInOne)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    fillSummary(w, {{QString(90, QLatin1Char('W')), QStringLiteral("1")},
                    {QStringLiteral("Corta:"), QStringLiteral("2")},
                    {QStringLiteral("Otra:"), QStringLiteral("3")}});
    const Page page = render(printer);
    const Drawn* first = page.text(QString(90, QLatin1Char('W')) + QStringLiteral("  "));
    const Drawn* third = page.text(QStringLiteral("Otra:  "));
    ASSERT_TRUE(first && third);
    EXPECT_FLOAT_EQ(third->x1, first->x1);
    const float line = first->y2 - first->y1 + 10;
    EXPECT_FLOAT_EQ(third->y1 - first->y1, 2 * line);
    const float top = first->y1 - line;
    EXPECT_TRUE(page.line(first->x1 - 100, top, first->x1 - 100, top + 5 * line));
}

TEST_F(PrintPage_, ADescriptionBoxStandsBesideTheLegendOneLineHigher)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    fillSummary(w, {{QStringLiteral("Área:"), QStringLiteral("12 ha")}});
    PrintSettings::printDescription = "uno\r\ndos\r\ntres";
    const Page page = render(printer);

    const Drawn* heading = page.text(QStringLiteral("Referencias"));
    const float top = heading->y2 + 200;
    const Drawn* caption = page.text(QStringLiteral("Área:  "));
    ASSERT_TRUE(caption);
    // The legend is placed at 300, its text 100 further in.
    EXPECT_FLOAT_EQ(caption->x1, 400);
    const Drawn* uno = page.text(QStringLiteral("uno"));
    const Drawn* dos = page.text(QStringLiteral("dos"));
    const Drawn* tres = page.text(QStringLiteral("tres"));
    ASSERT_TRUE(uno && dos && tres);
    const float line = uno->y2 - uno->y1;
    EXPECT_FLOAT_EQ(uno->y1, top + line);
    EXPECT_FLOAT_EQ(dos->y1, top + 2 * line);
    EXPECT_FLOAT_EQ(tres->y1, top + 3 * line);
    EXPECT_FLOAT_EQ(dos->x1, uno->x1);
    // Its top edge one line above the legend box's top.
    EXPECT_TRUE(page.line(uno->x1 - 100, top - line, uno->x1 - 100, top + 3 * line + line));
    EXPECT_TRUE(page.line(caption->x1 - 100, top, caption->x1 - 100, top + 3 * (caption->y2 - caption->y1 + 10)));
}

TEST_F(PrintPage_, ADescriptionWithNoSummaryStandsBesideTheHeadingsWidth)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    fillSummary(w, {});
    PrintSettings::printDescription = "Lote 4";
    const Page page = render(printer);
    const Drawn* heading = page.text(QStringLiteral("Referencias"));
    const Drawn* text = page.text(QStringLiteral("Lote 4"));
    ASSERT_TRUE(heading && text);
    EXPECT_FLOAT_EQ(text->x1 - 100, 300 + (heading->x2 - heading->x1) + 100);
}

TEST_F(PrintPage_, FrameAndNorthArrowAndTheMapFramesColour)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const float SH = float(FrmPrev::printerPageHeight(printer));
    PrintSettings::northGlyph = "\u00ac";

    struct Case {
        bool border, north;
        long frameColor;
    };
    for (const Case& c : {Case{false, false, 8388608}, Case{true, true, 0}}) {
        PrintSettings::printBorder = c.border;
        PrintSettings::printNorth = c.north;
        const Page page = render(printer);
        if (const char* out = std::getenv("FIELDORA_PAGE_IMAGE"); out && c.north)
            page.image.save(QString::fromLocal8Bit(out).replace(QStringLiteral(".png"), QStringLiteral("-north.png")));
        EXPECT_EQ(page.line(180, 180, 180, SH - 180) != nullptr, c.border);
        const Drawn map = page.of(Drawn::Picture).at(0);
        const Drawn* frame = page.line(map.x1, map.y1, map.x2, map.y1);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->color, c.frameColor);
        // The arrow stands in the map's bottom-right corner, 100 twips inside.
        const Drawn* arrow = nullptr;
        for (const Drawn& d : page.record)
            if (d.kind == Drawn::Text && d.x2 <= map.x2 - 99 && d.x2 >= map.x2 - 101 && d.y2 >= map.y2 - 101 &&
                d.y2 <= map.y2 - 99)
                arrow = &d;
        EXPECT_EQ(arrow != nullptr, c.north);
    }
}

TEST_F(PrintPage_, TheWindowGetsItsOwnBackgroundBackAWhiteOneItsPictureWithoutTheBurntScaleBar)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    w.loadFile(sample("seeding.rpt"), true, true, true);
    const QRgb grey = qRgb(192, 192, 192);

    DrawingSettings::mapBackcolor = "12632256";
    w.refrescar("-1");
    ASSERT_EQ(w.picture().image().pixel(2, 2), grey);
    const Page page = render(printer);
    // Printed on white, the window back on grey without the burnt scale bar.
    const Drawn map = page.of(Drawn::Picture).at(0);
    EXPECT_EQ(page.image.pixel(int(map.x1 / 15) + 3, int(map.y1 / 15) + 3), qRgb(255, 255, 255));
    EXPECT_EQ(w.picture().image().pixel(2, 2), grey);
    EXPECT_EQ(w.picture().image().pixel(40, 32), grey);

    // On a white background the window is not drawn again: it gets back the
    // picture it showed, without the scale bar burnt in for the page.
    DrawingSettings::mapBackcolor = "16777215";
    w.refrescar("-1");
    const QImage shown = w.picture().image().copy();
    render(printer);
    EXPECT_EQ(w.picture().image().pixel(40, 32), qRgb(255, 255, 255));
    EXPECT_TRUE(w.picture().image() == shown);
}

// The page takes the legend's picture whole, every row from the first; the
// window's legend stays as it was: its scroll bar shown only where the rows
// need it, at its place, and the rows drawn once, where they were; and the
// map shows its scale bar's caption once, without the one burnt in for the
// page (the saved background is white).
TEST_F(PrintPage_, ThePageLeavesTheWindowsLegendAsItWas)
{
    FrmMap& w = loadedWindow();
    QPrinter& printer = usePrinter(w);
    w.loadFile(sample("seeding.rpt"), true, true, true);
    w.showColorScaleLegend();
    w.show();
    QApplication::processEvents();
    ColorScaleViewer& legend = *w.ColorClass;
    struct Case {
        const char* what;
        int classes;    // 0: the job's own scale
        int scrolledTo; // of the bar's 32767
    };
    const Case cases[] = {{"the job's scale", 0, 0}, {"rows past the box", 40, 0}, {"scrolled rows", 40, 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.classes)
            w.defaultColorScale()->setClassNumberExt(c.classes, 0, 100);
        legend.VScroll->setValue(c.scrolledTo);
        QApplication::processEvents();
        const bool barShown = legend.VScroll->isVisible();
        const int barValue = legend.VScroll->value();
        const QRect picture = legend.pic->geometry();
        const QImage before = legend.grab().toImage();
        const QImage mapBefore = w.map->grab().toImage();
        EXPECT_EQ(barShown, c.classes > 0);

        const Page page = render(printer);
        QApplication::processEvents();
        EXPECT_EQ(legend.VScroll->isVisible(), barShown);
        EXPECT_EQ(legend.VScroll->value(), barValue);
        EXPECT_EQ(legend.pic->geometry(), picture);
        EXPECT_TRUE(legend.grab().toImage() == before) << "the legend on screen changed";
        // The map with its scale bar and caption once, as the window drew them.
        EXPECT_TRUE(w.map->grab().toImage() == mapBefore) << "the map on screen changed";
        // And the page holds the whole scale.
        const Drawn printed = page.of(Drawn::Picture).at(1);
        const int rows = w.defaultColorScale()->count();
        EXPECT_NEAR(printed.y2 - printed.y1, float((rows * 25 + 8) * 15), 15);
    }
}

TEST_F(PrintPage_, PrintingOnAPdfPrinterUsesItsPrintableAreaAndLeavesNoWindowLoaded)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    QPrinter& printer = usePrinter(w, 15);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("page.pdf"));
    printer.setOutputFileName(path);
    PrintSettings::printBorder = true;
    {
        QPainter painter;
        ASSERT_TRUE(painter.begin(&printer));
        PrintPage::doThePrint(painter);
        painter.end();
    }
    EXPECT_FALSE(FrmPrev::isLoaded());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_GT(pdf.size(), 2000);

    // The frame stands 180 twips inside the printable area.
    printer.setOutputFileName(folder.filePath(QStringLiteral("again.pdf")));
    QPainter painter(&printer);
    FrmPrev::instance().doThePrint(painter);
    painter.end();
    const float SW = float(FrmPrev::printerScaleWidth(printer));
    const float SH = float(FrmPrev::printerScaleHeight(printer));
    bool right = false;
    for (const Drawn& d : FrmPrev::instance().pageRecord())
        right = right || (d.kind == Drawn::Line && std::abs(d.x1 - (SW - 180)) < 1 && std::abs(d.y2 - (SH - 180)) < 1);
    EXPECT_TRUE(right);
}

TEST_F(PrintPage_, APortraitA4PageIsTheSameAsOnPaperWithNoBottom)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    w.showColorScaleLegend();
    PrintSettings::northGlyph = "\u00ac";
    // A sheet as wide as A4 and a metre long: nothing below the map ever
    // reaches its bottom, so its page is laid out as if the page had none.
    const QPageSize endless(QSizeF(210, 1000), QPageSize::Millimeter, QStringLiteral("endless"));
    struct Case {
        double sideMm;
        const char* description;
        bool north;
    };
    const Case cases[] = {
        {10, "", false},
        {10, "uno\r\ndos\r\ntres", true},
        {70, "Lote 4", false}, // the map scaled down to the printable width
    };
    for (const Case& c : cases) {
        PrintSettings::printDescription = c.description;
        PrintSettings::printNorth = c.north;
        QPrinter& printer = usePrinter(w);
        printer.setPageMargins(QMarginsF(c.sideMm, 10, c.sideMm, 10), QPageLayout::Millimeter);
        const Page a4 = render(printer);
        printer.setPageSize(endless);
        const Page reference = render(printer);

        ASSERT_EQ(a4.record.size(), reference.record.size()) << c.sideMm << c.description;
        for (std::size_t i = 0; i < a4.record.size(); ++i) {
            const Drawn& a = a4.record[i];
            const Drawn& r = reference.record[i];
            EXPECT_TRUE(a.kind == r.kind && a.text == r.text && a.x1 == r.x1 && a.y1 == r.y1 && a.x2 == r.x2 &&
                        a.y2 == r.y2 && a.color == r.color && a.bold == r.bold)
                << c.sideMm << c.description << " element " << i;
        }
        EXPECT_TRUE(a4.image == reference.image.copy(0, 0, a4.image.width(), a4.image.height()))
            << c.sideMm << c.description;
    }
}

TEST_F(PrintPage_, ALandscapePageHoldsTheTitleTheMapTheSummaryAndTheLegend)
{
    FrmMap& w = loadedWindow();
    w.loadFile(sample("seeding.rpt"), true, true, true);
    w.showColorScaleLegend();
    const QImage screenMap = w.picture().image();
    struct Case {
        QPageSize::PageSizeId paper;
        const char* description;
    };
    const Case cases[] = {
        {QPageSize::A4, ""},
        {QPageSize::A4, "uno\r\ndos\r\ntres\r\ncuatro\r\ncinco\r\nseis\r\nsiete\r\nocho\r\nnueve\r\ndiez"},
        {QPageSize::Letter, "Lote 4"},
        {QPageSize::A5, ""},
    };
    for (const Case& c : cases) {
        PrintSettings::printDescription = c.description;
        QPrinter& printer = usePrinter(w);
        printer.setPageSize(QPageSize(c.paper));
        printer.setPageOrientation(QPageLayout::Landscape);
        const Page page = render(printer);
        const QString paper = QPageSize(c.paper).name() + QLatin1Char(' ') + QLatin1String(c.description);
        // The page is laid out in the printable area, which the printer puts
        // inside the paper's margins; the preview shows it on the whole sheet.
        const float SH = float(FrmPrev::printerScaleHeight(printer));
        ASSERT_LT(SH, float(FrmPrev::printerPageHeight(printer)));
        float bottom = 0;
        for (const Drawn& d : page.record) {
            EXPECT_GE(std::min(d.x1, d.x2), 0) << paper.toStdString() << ' ' << d.text.toStdString();
            EXPECT_LE(std::max(d.x1, d.x2), page.W) << paper.toStdString() << ' ' << d.text.toStdString();
            EXPECT_GE(std::min(d.y1, d.y2), 0) << paper.toStdString() << ' ' << d.text.toStdString();
            EXPECT_LE(std::max(d.y1, d.y2), SH + 1) << paper.toStdString() << ' ' << d.text.toStdString();
            bottom = std::max({bottom, d.y1, d.y2});
        }
        // The map shrinks only as far as the rest needs.
        EXPECT_NEAR(bottom, SH, 1) << paper.toStdString();

        ASSERT_TRUE(page.text(QStringLiteral("Fieldora 1.0"))) << paper.toStdString();
        ASSERT_TRUE(page.text(QStringLiteral("Referencias"))) << paper.toStdString();
        for (int i = 0; i < w.DataList->topLevelItemCount(); ++i)
            EXPECT_TRUE(page.text(w.DataList->topLevelItem(i)->text(0) + QStringLiteral("  ")))
                << paper.toStdString() << ' ' << i;
        const std::vector<Drawn> pictures = page.of(Drawn::Picture);
        ASSERT_EQ(pictures.size(), 2u) << paper.toStdString();
        const Drawn& map = pictures[0];
        EXPECT_LT(map.y2 - map.y1, float(screenMap.height() * 15)) << paper.toStdString();
        EXPECT_GT(map.y2 - map.y1, 500) << paper.toStdString();
        EXPECT_NEAR((map.y2 - map.y1) / (map.x2 - map.x1), double(screenMap.height()) / screenMap.width(), 1e-4)
            << paper.toStdString();
        EXPECT_NEAR((map.x1 + map.x2) / 2, page.W / 2, 1) << paper.toStdString();
        EXPECT_TRUE(page.line(map.x1, map.y1, map.x2, map.y1)) << paper.toStdString();
        EXPECT_GT(page.inked(map.x1 + 30, map.y1 + 30, map.x2 - 30, map.y2 - 30), 200) << paper.toStdString();
        // The colour legend at its own size, whole on the page.
        const Drawn& legend = pictures[1];
        EXPECT_GT(legend.y1, map.y2) << paper.toStdString();
        EXPECT_GT(page.inked(legend.x1, legend.y1, legend.x2, legend.y2), 200) << paper.toStdString();
    }
}
