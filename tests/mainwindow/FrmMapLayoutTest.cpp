#include "FrmMapFixture.h"

#include "mainwindow/ColorScaleViewer.h"
#include "mainwindow/ColorSwatch.h"
#include "mainwindow/MapPictureBox.h"
#include "mainwindow/PrintSettings.h"
#include "model/FileProperties.h"

#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>

namespace {

int px(int twips)
{
    return int(std::lround(twips / 15.0));
}

// The placement every size of the window must show.
void expectPlacement(FrmMap& w)
{
    const int W = w.form()->width();
    const int H = w.form()->height();
    const int sb = w.StatusBar1->height();
    SCOPED_TRACE(testing::Message() << W << " x " << H);

    EXPECT_EQ(w.map->geometry().topLeft(), QPoint(8, 32));
    EXPECT_EQ(w.frameData->geometry(), QRect(W - 185 - 8, 32, 185, H - 32 - sb - w.ViewSpeed->height() - 10));
    EXPECT_EQ(w.map->width(), w.frameData->x() - w.VScroll1->width() - 8 - 4);
    EXPECT_EQ(w.map->height(), H - sb - w.animation->height() - w.HScroll1->height() - 50);
    EXPECT_EQ(w.HScroll1->geometry(), QRect(8, 32 + w.map->height() + 2, w.map->width(), w.HScroll1->height()));
    EXPECT_EQ(w.VScroll1->geometry(), QRect(8 + w.map->width() + 2, 32, w.VScroll1->width(), w.map->height()));
    EXPECT_EQ(w.animation->y(), H - sb - 25);
    EXPECT_EQ(w.animation->x(), 48);
    EXPECT_EQ(w.animation->width(), w.map->width() - 27 - 20);
    EXPECT_EQ(w.CmdPlay->geometry(), QRect(8, w.animation->y(), 20, 20));
    EXPECT_EQ(w.CmdStop->geometry(), QRect(27, w.animation->y(), 20, 20));
    EXPECT_EQ(w.ViewSpeed->geometry(), QRect(w.frameData->x(), w.animation->y() - 20, 185, 41));
    EXPECT_EQ(w.StatusBar1->geometry(), QRect(0, H - sb, W, sb));

    // Inside the panel, in twips: the legend 100 twips above the bottom, the
    // summary list ending 60 twips above the legend.
    const int panel = w.frameData->height() * 15;
    const int legend = w.referenciaHeightTwips();
    EXPECT_EQ(w.fileList->geometry(), QRect(0, 0, 185, 185));
    EXPECT_EQ(w.Referencia->geometry(), QRect(0, px(panel - legend - 100), 185, px(legend)));
    // A summary list that would come out of negative height keeps the height it had.
    const int summary = panel - 2760 - legend - 160;
    if (summary >= 0)
        EXPECT_EQ(w.DataList->geometry(), QRect(0, px(2760), 185, px(summary)));
    else
        EXPECT_EQ(w.DataList->y(), px(2760));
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
        EXPECT_EQ(w.form()->width(), FrmMap::DesignedWidth);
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

// FIELDORA_SCREENSHOT=/tmp/fieldora-main.png saves the window at its designed
// size, to look at.
TEST_F(FrmMapLayout, Screenshot)
{
    const char* target = std::getenv("FIELDORA_SCREENSHOT");
    if (!target)
        GTEST_SKIP() << "FIELDORA_SCREENSHOT not set";
    FrmMap& w = loadedWindow();
    w.resizeToDesignedSize();
    QApplication::processEvents();
    w.showColorScaleLegend();
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QString::fromLocal8Bit(target)));
    w.showSimpleLegend();
    QApplication::processEvents();
    QString second = QString::fromLocal8Bit(target).replace(".png", "-swatches.png");
    EXPECT_TRUE(w.grab().save(second));
}
