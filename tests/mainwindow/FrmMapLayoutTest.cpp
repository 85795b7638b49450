#include "FrmMapFixture.h"

#include "mainwindow/ColorScaleViewer.h"
#include "mainwindow/GeneralMain.h"
#include "mainwindow/ColorSwatch.h"
#include "mainwindow/MapPictureBox.h"
#include "mainwindow/PrintSettings.h"
#include "model/files/FileProperties.h"
#include "platform/MapPicture.h"

#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

int px(int twips)
{
    return int(std::lround(twips / 15.0));
}

// The panel keeps the share of the width the design gives it, 185 of 717
// pixels, and never goes below its designed 185.
int panelWidth(int formWidth)
{
    return std::max(185, formWidth * 185 / 717);
}

// The placement every size of the window must show.
void expectPlacement(FrmMap& w)
{
    const int W = w.form()->width();
    const int H = w.form()->height();
    const int sb = w.StatusBar1->height();
    SCOPED_TRACE(testing::Message() << W << " x " << H);

    EXPECT_EQ(w.map->geometry().topLeft(), QPoint(8, 32));
    const int P = panelWidth(W);
    EXPECT_EQ(w.frameData->geometry(), QRect(W - P - 8, 32, P, H - 32 - sb - w.ViewSpeed->height() - 10));
    EXPECT_EQ(w.map->width(), w.frameData->x() - w.VScroll1->width() - 8 - 4);
    EXPECT_EQ(w.map->height(), H - sb - w.animation->height() - w.HScroll1->height() - 50);
    EXPECT_EQ(w.HScroll1->geometry(), QRect(8, 32 + w.map->height() + 2, w.map->width(), w.HScroll1->height()));
    EXPECT_EQ(w.VScroll1->geometry(), QRect(8 + w.map->width() + 2, 32, w.VScroll1->width(), w.map->height()));
    EXPECT_EQ(w.animation->y(), H - sb - 25);
    EXPECT_EQ(w.animation->x(), 48);
    EXPECT_EQ(w.animation->width(), w.map->width() - 27 - 20);
    EXPECT_EQ(w.CmdPlay->geometry(), QRect(8, w.animation->y(), 20, 20));
    EXPECT_EQ(w.CmdStop->geometry(), QRect(27, w.animation->y(), 20, 20));
    EXPECT_EQ(w.ViewSpeed->geometry(), QRect(w.frameData->x(), w.animation->y() - 20, P, 41));
    EXPECT_EQ(w.StatusBar1->geometry(), QRect(0, H - sb, W, sb));

    // Inside the panel, in twips: the lists and the legend frame as wide as
    // the panel, the legend 100 twips above the bottom, the summary list
    // ending 60 twips above the legend.
    const int panel = w.frameData->height() * 15;
    const int legend = w.referenciaHeightTwips();
    EXPECT_EQ(w.fileList->geometry(), QRect(0, 0, P, 185));
    EXPECT_EQ(w.Referencia->geometry(), QRect(0, px(panel - legend - 100), P, px(legend)));
    // A summary list that would come out of negative height keeps the height it had.
    const int summary = panel - 2760 - legend - 160;
    if (summary >= 0) {
        EXPECT_EQ(w.DataList->geometry(), QRect(0, px(2760), P, px(summary)));
    } else {
        EXPECT_EQ(w.DataList->geometry().topLeft(), QPoint(0, px(2760)));
    }
    // What the legend frame holds keeps its designed size, as the page prints it.
    if (!w.ColorClass->isHidden()) {
        EXPECT_EQ(w.ColorClass->width(), px(2535));
    }
}

// Whether each row of the summary shows its name and its value with the unit
// whole and in view: the list elides a text wider than its cell less the
// margins the style keeps on both sides.
void expectSummaryWhole(FrmMap& w)
{
    QTreeWidget* list = w.DataList;
    const QFontMetrics metrics(list->font());
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    ASSERT_GT(list->topLevelItemCount(), 0);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        SCOPED_TRACE(row->text(0).toStdString() + " " + row->text(1).toStdString());
        EXPECT_LE(metrics.horizontalAdvance(row->text(0)) + margins, list->columnWidth(0));
        EXPECT_LE(metrics.horizontalAdvance(row->text(1)) + margins, list->columnWidth(1));
    }
    // The values take the rest of the list, no more: the unit at their end is
    // in view without scrolling.
    EXPECT_EQ(list->columnViewportPosition(1) + list->columnWidth(1), list->viewport()->width());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
}

} // namespace

class FrmMapLayout : public FrmMapFixture {};

TEST_F(FrmMapLayout, ControlsFollowEverySizeOfTheWindow)
{
    FrmMap& w = loadedWindow();
    ASSERT_EQ(w.form()->size(), QSize(FrmMap::DesignedWidth, FrmMap::DesignedHeight));
    expectPlacement(w);
    EXPECT_EQ(w.frameData->x(), 524);
    EXPECT_EQ(w.map->width(), 495);

    const QSize sizes[] = {{800, 600}, {1280, 900}, {600, 580}, {717, 560}};
    for (QSize s : sizes) {
        w.resize(s);
        QApplication::processEvents();
        expectPlacement(w);
    }
}

TEST_F(FrmMapLayout, WindowDoesNotGoBelowItsMinimumSize)
{
    FrmMap& w = loadedWindow();
    w.resize(300, 200);
    QApplication::processEvents();
    // 8445 x 8385 twips outside, less the designed frame, caption and menu bar.
    EXPECT_EQ(w.form()->size(), QSize(555, 508));
    expectPlacement(w);
}

TEST_F(FrmMapLayout, MinimizedWindowLeavesItsControlsAlone)
{
    FrmMap& w = loadedWindow();
    const QRect before = w.HScroll1->geometry();
    w.setWindowState(Qt::WindowMinimized);
    w.HScroll1->setGeometry(before.x(), 2, 3, before.height());
    w.arrangeControls();
    EXPECT_EQ(w.HScroll1->geometry(), QRect(before.x(), 2, 3, before.height()));
    w.setWindowState(Qt::WindowNoState);
    w.arrangeControls();
    EXPECT_EQ(w.HScroll1->geometry(), before);
}

TEST_F(FrmMapLayout, LegendFrameHasThreeStates)
{
    FrmMap& w = loadedWindow();
    struct Case {
        const char* name;
        bool scale;
        bool errorMap;
        int legendTwips;
        int viewerTopTwips;
    };
    const Case cases[] = {
        {"colour scale", true, false, 3350, 240},
        {"colour scale with the error box", true, true, 3945, 835},
        {"swatches", false, false, 1095, -1},
        {"colour scale again", true, false, 3350, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.mnuColorErrorMap->setChecked(c.errorMap);
        if (c.scale)
            w.showColorScaleLegend();
        else
            w.showSimpleLegend();
        EXPECT_EQ(w.referenciaHeightTwips(), c.legendTwips);
        EXPECT_EQ(w.ColorClass->isHidden(), !c.scale);
        EXPECT_EQ(w.colorScaleShown(), c.scale);
        for (QWidget* swatch : {static_cast<QWidget*>(w.Ref1), static_cast<QWidget*>(w.Ref2),
                                static_cast<QWidget*>(w.Ref3), static_cast<QWidget*>(w.LabelRef1),
                                static_cast<QWidget*>(w.LabelRef2), static_cast<QWidget*>(w.labelRef3)})
            EXPECT_EQ(swatch->isHidden(), c.scale) << swatch->objectName().toStdString();
        if (c.scale) {
            EXPECT_EQ(w.PicError->isHidden(), !c.errorMap);
            EXPECT_EQ(w.colorClassTopTwips(), c.viewerTopTwips);
            EXPECT_EQ(w.ColorClass->geometry(), QRect(8, px(c.viewerTopTwips), 169, 200));
        }
        expectPlacement(w);
    }
}

TEST_F(FrmMapLayout, SummaryListGivesWhatTheLegendTakes)
{
    FrmMap& w = loadedWindow();
    w.resize(900, 760);
    QApplication::processEvents();
    const bool scaleShown[] = {true, false, true};
    for (bool scale : scaleShown) {
        const int summaryBefore = w.DataList->height() * 15;
        const int legendBefore = w.referenciaHeightTwips();
        if (scale)
            w.showColorScaleLegend();
        else
            w.showSimpleLegend();
        const int grown = w.DataList->height() * 15 - summaryBefore;
        EXPECT_NEAR(grown, legendBefore - w.referenciaHeightTwips(), 15) << scale;
        expectPlacement(w);
    }
}

TEST_F(FrmMapLayout, ClosingKeepsThePrintDescription)
{
    FrmMap& w = loadedWindow();
    PrintSettings::printDescription = "Lote 7, cosecha fina";
    w.close();
    EXPECT_EQ(stored("printDescription"), QString("Lote 7, cosecha fina"));
}

TEST_F(FrmMapLayout, OpensWhereTheSummaryShowsAllItsRowsBesideTheColourScale)
{
    FrmMap& w = loadedWindow();
    const QSize minimum = w.minimumSize();
    struct Case {
        const char* name;
        QRect available;
    };
    const Case cases[] = {{"a tall screen", {0, 0, 1920, 1040}}, {"a small screen", {100, 50, 800, 570}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.move(c.available.right() - 100, c.available.bottom() - 100);
        w.resizeToOpeningSize(c.available);
        QApplication::processEvents();
        EXPECT_GE(w.form()->width(), FrmMap::DesignedWidth);
        EXPECT_TRUE(c.available.contains(w.frameGeometry()));
        EXPECT_EQ(w.minimumSize(), minimum);
        expectPlacement(w);
        w.showColorScaleLegend();
        // The longest summary: a row for each that a reader may write.
        auto summary = std::make_shared<FileProperties>();
        for (int i = 0; i < FrmMap::SummaryRowsInView; ++i)
            summary->addProperty("Dosis Prom. (C " + std::to_string(i) + "):", "1234.5", "unid/hect");
        w.showResumen(summary);
        QApplication::processEvents();
        QTreeWidgetItem* last = w.DataList->topLevelItem(FrmMap::SummaryRowsInView - 1);
        const bool allRows = w.DataList->visualItemRect(last).bottom() < w.DataList->viewport()->height();
        if (c.available.height() >= 1000)
            EXPECT_TRUE(allRows);
        else
            EXPECT_GE(w.frameGeometry().height(),
                      c.available.height() - w.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w));
        // The values begin inside the list.
        const int valueLeft = w.DataList->columnViewportPosition(1);
        EXPECT_GE(w.DataList->columnWidth(0),
                  w.DataList->fontMetrics().horizontalAdvance(QStringLiteral("Dosis Prom. (C 0):")));
        EXPECT_LT(valueLeft + w.DataList->fontMetrics().horizontalAdvance(QStringLiteral("12")),
                  w.DataList->viewport()->width());
    }
}

TEST_F(FrmMapLayout, SummaryShowsEveryValueOfTheSamplesWholeAtTheOpeningSize)
{
    // The program's own typeface, as the program starts with it.
    General::useProgramFont();
    struct ResetFont {
        ~ResetFont() { QApplication::setFont(QFont()); }
    } resetFont;
    const std::filesystem::path named = programFolder / "Lote Norte ñandú.rpt";
    std::filesystem::copy_file(std::string(FIELDORA_SOURCE_DIR) + "/samples/seeding.rpt", named);
    const std::string samples[] = {std::string(FIELDORA_SOURCE_DIR) + "/samples/seeding.rpt",
                                   std::string(FIELDORA_SOURCE_DIR) + "/samples/spraying.rpt",
                                   std::string(FIELDORA_SOURCE_DIR) + "/samples/old8.rpt",
                                   std::string(FIELDORA_SOURCE_DIR) + "/samples/log.txt", named.string()};
    const QRect screens[] = {{0, 0, 1920, 1040}, {0, 0, 1366, 728}};
    for (const QRect& screen : screens) {
        FrmMap& w = loadedWindow();
        w.resizeToOpeningSize(screen);
        w.show();
        QApplication::processEvents();
        for (const std::string& sample : samples) {
            SCOPED_TRACE(sample + " on a screen " + std::to_string(screen.width()) + " wide");
            w.loadFile(sample, true, true, true);
            QApplication::processEvents();
            ASSERT_EQ(w.plotCount(), 1);
            EXPECT_EQ(w.DataList->topLevelItem(0)->text(1).trimmed(),
                      QString::fromStdString(fileFormats::g_selectedFile->name()));
            expectSummaryWhole(w);
        }
        FrmMap::destroyInstance();
        fileFormats::clearFileList();
    }
}

TEST_F(FrmMapLayout, PanelWidensWithTheWindowAndKeepsItsDesignedWidthAsItsLeast)
{
    FrmMap& w = loadedWindow();
    w.show();
    w.loadFile(std::string(FIELDORA_SOURCE_DIR) + "/samples/spraying.rpt", true, true, true);
    struct Case {
        QSize size;
        int panel;
    };
    const Case cases[] = {
        {{1600, 1000}, 412}, {{1024, 600}, 264}, {{FrmMap::DesignedWidth, 560}, 185}, {{555, 508}, 185}};
    for (const Case& c : cases) {
        w.resize(c.size + (w.size() - w.form()->size()));
        QApplication::processEvents();
        SCOPED_TRACE(w.form()->width());
        EXPECT_EQ(w.frameData->width(), c.panel);
        expectPlacement(w);
        // The values take all the list leaves them, and at a width that gives
        // the panel what the summary needs, all of it is in view.
        if (c.size.width() >= 1024) {
            expectSummaryWhole(w);
        } else {
            EXPECT_GE(w.DataList->columnViewportPosition(1) + w.DataList->columnWidth(1),
                      w.DataList->viewport()->width());
        }
    }
}

// At the designed size with a job loaded, the map on screen is the map
// picture as drawn, pixel for pixel, once the light shapes over it (the scale
// bar and its marks) are put away and its labels left out; and the colour legend shows the colour of
// every class of the scale.
TEST_F(FrmMapLayout, ScreenShowsThePictureAsDrawnAndTheLegendTheColoursOfTheScale)
{
    FrmMap& w = loadedWindow();
    w.resizeToDesignedSize();
    QApplication::processEvents();
    w.loadFile(std::string(FIELDORA_SOURCE_DIR) + "/samples/seeding.rpt", true, true, true);
    w.showColorScaleLegend();
    QApplication::processEvents();

    for (MapPictureBox::LineShape* shape : {&w.map->EscalaShow, &w.map->EscLine1, &w.map->EscLine2, &w.map->Ruler})
        shape->visible = false;
    // The map widget alone, without the labels that lie over it.
    QImage screen(w.map->size(), QImage::Format_ARGB32_Premultiplied);
    w.map->render(&screen, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QImage& picture = w.picture().image();
    ASSERT_EQ(screen.size(), picture.size());
    long differing = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            differing += screen.pixel(x, y) != picture.pixel(x, y);
    EXPECT_EQ(differing, 0) << "pixels of the screen that are not the picture's";

    const QImage legend = w.ColorClass->grab().toImage();
    const ColorScalePtr scale = w.ColorClass->getScale();
    ASSERT_GT(scale->count(), 1);
    for (int i = 0; i < scale->count(); ++i) {
        const QRgb colour = MapPicture::toQColor(scale->getClass(i)->color).rgb();
        bool shown = false;
        for (int y = 0; y < legend.height() && !shown; ++y)
            for (int x = 0; x < legend.width() && !shown; ++x)
                shown = legend.pixel(x, y) == colour;
        EXPECT_TRUE(shown) << "class " << i << " of the scale";
    }
}
