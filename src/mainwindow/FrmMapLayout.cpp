// Placing the window's controls at its size, the two states of the legend
// frame, and closing the window.

#include "FrmMap.h"

#include "ColorScaleViewer.h"
#include "ColorSwatch.h"
#include "FormLayout.h"
#include "MapPictureBox.h"
#include "PrintSettings.h"
#include "model/files/FileProperties.h"
#include "model/numbers/SystemServices.h"
#include "platform/Settings.h"

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

int FrmMap::panelWidthFor(int formWidth)
{
    return std::max(DesignedPanelWidth, formWidth * DesignedPanelWidth / DesignedWidth);
}

void FrmMap::placeLegendContents()
{
    // The frame spans the panel; what it holds keeps its designed size, which
    // the printed legend copies.
    applyTwipsGeometry(Referencia, 0, referenciaTop_, frameData->width() * TwipsPerPixel, referenciaHeight_);
    applyTwipsGeometry(PicError, 120, picErrorTop_, 2535, picErrorHeight_);
    applyTwipsGeometry(ColorClass, 120, colorClassTop_, 2535, colorClassHeight_);
    applyTwipsGeometry(Ref1, 120, 285, 735, 135);
    applyTwipsGeometry(Ref2, 120, 510, 735, 135);
    applyTwipsGeometry(Ref3, 120, 750, 735, 135);
    applyTwipsGeometry(LabelRef1, 1080, 240, 1575, 225);
    applyTwipsGeometry(LabelRef2, 1080, 480, 1575, 225);
    applyTwipsGeometry(labelRef3, 1080, 720, 1575, 225);
}

void FrmMap::Form_Resize()
{
    arrangeControls();
    ZoomUno();
}

void FrmMap::arrangeControls()
{
    if (isMinimized())
        return;

    // The smallest outer size, in twips, less the design's borders (4 pixels
    // each side), caption (23) and menu bar (20): the inner area may not
    // shrink below 555 x 508 pixels, whatever frame the window system draws.
    const QSize minimumForm(MinOuterWidthTwips / TwipsPerPixel - 8, MinOuterHeightTwips / TwipsPerPixel - 51);
    const QSize minimumWindow = minimumForm + (size() - form_->size());
    if (minimumSize() != minimumWindow)
        setMinimumSize(minimumWindow);
    if (width() < minimumWindow.width() || height() < minimumWindow.height())
        resize(std::max(width(), minimumWindow.width()), std::max(height(), minimumWindow.height()));

    const int W = form_->width();
    const int H = form_->height();
    if (W == 0 || H == 0)
        return;
    arrangedFormSize_ = form_->size();

    // The toolbar and the status bar hold to the top and bottom edges.
    const int toolbarHeight = std::max(22, Toolbar1->sizeHint().height());
    Toolbar1->setGeometry(0, 0, W, toolbarHeight);
    const int statusHeight = std::max(18, StatusBar1->sizeHint().height());
    StatusBar1->setGeometry(0, H - statusHeight, W, statusHeight);

    // A statement whose size comes out negative is skipped; the control keeps
    // what it had.
    auto setWidth = [](QWidget* w, int value) {
        if (value >= 0)
            w->resize(value, w->height());
    };
    auto setHeight = [](QWidget* w, int value) {
        if (value >= 0)
            w->resize(w->width(), value);
    };
    auto setLeft = [](QWidget* w, int value) { w->move(value, w->y()); };
    auto setTop = [](QWidget* w, int value) { w->move(w->x(), value); };

    // The panel widens with the window, so that a wide window shows long
    // file names and summary values whole.
    setWidth(frameData, panelWidthFor(W));
    setLeft(frameData, W - frameData->width() - 8);
    setWidth(map, frameData->x() - VScroll1->width() - map->x() - 4);
    setHeight(map, H - statusHeight - animation->height() - HScroll1->height() - 50);
    setHeight(frameData, H - frameData->y() - statusHeight - ViewSpeed->height() - 10);

    // Inside the panel, in twips; the lists and the legend frame span its width.
    const int panelWidth = frameData->width() * TwipsPerPixel;
    const int panelHeight = frameData->height() * TwipsPerPixel;
    applyTwipsGeometry(fileList, 0, 0, panelWidth, 2775);
    referenciaTop_ = panelHeight - referenciaHeight_ - 100;
    applyTwipsGeometry(Referencia, 0, referenciaTop_, panelWidth, referenciaHeight_);
    const int dataListHeight = panelHeight - dataListTop_ - referenciaHeight_ - 160;
    if (dataListHeight >= 0)
        dataListHeight_ = dataListHeight;
    applyTwipsGeometry(DataList, 0, dataListTop_, panelWidth, dataListHeight_);
    fitSummaryColumns();

    setTop(animation, H - statusHeight - 25);
    setWidth(animation, map->width() - CmdStop->x() - CmdStop->width());
    setTop(CmdPlay, animation->y());
    setTop(CmdStop, animation->y());
    setTop(HScroll1, map->y() + map->height() + 2);
    setLeft(VScroll1, map->x() + map->width() + 2);
    setWidth(HScroll1, map->width());
    setHeight(VScroll1, map->height());
    ViewSpeed->setGeometry(frameData->x(), animation->y() - ViewSpeed->height() / 2, frameData->width(),
                           ViewSpeed->height());

    updateScrollBars();
}

int FrmMap::widestSummaryPanelWidth()
{
    // The widest rows the readers write, measured as the list shows them:
    // their longest names, and the start date and time (an empty unit still
    // adds its blank), which is wider than a serial, a dose with its unit or
    // a file name of twenty characters. The rows the list holds are put back.
    FileProperties widest;
    widest.addProperty("Numero de Serie:", "0000-00000000", "");
    widest.addProperty("Hect. Trabajadas: ", "0000.0", "");
    widest.addProperty("Dosis Prom. (C 4):", "0000.0", "unid/hect");
    widest.addProperty("Hora inicio:", "00/00/0000 - 00:00:00", "");
    const QList<QTreeWidgetItem*> held = DataList->invisibleRootItem()->takeChildren();
    addSummaryRows(widest);
    DataList->resizeColumnToContents(0);
    DataList->resizeColumnToContents(1);
    const int width = DataList->columnWidth(0) + DataList->columnWidth(1) + 2 * DataList->frameWidth() +
                      DataList->verticalScrollBar()->sizeHint().width();
    DataList->clear();
    DataList->addTopLevelItems(held);
    fitSummaryColumns();
    return width;
}

void FrmMap::resizeToOpeningSize(const QRect& available)
{
    resizeToDesignedSize();
    // The panel takes its share of the width: the window is as wide as it
    // takes for the panel to reach what the widest summary needs.
    const int panelWidth = widestSummaryPanelWidth();
    const int formWidth =
        std::max(int(DesignedWidth), (panelWidth * DesignedWidth + DesignedPanelWidth - 1) / DesignedPanelWidth);
    int rowHeight = 0;
    {
        // The list is empty at start: a row is measured on a probe.
        auto* probe = new QTreeWidgetItem(DataList, QStringList{QStringLiteral("Hg"), QStringLiteral("Hg")});
        rowHeight = std::max(DataList->sizeHintForRow(0), DataList->fontMetrics().height());
        delete probe;
    }
    // Room for the horizontal scroll bar too: a long value with its unit
    // reaches past the list.
    const int summaryHeight = SummaryRowsInView * rowHeight + 2 * DataList->frameWidth() +
                              DataList->horizontalScrollBar()->sizeHint().height();
    const int colourLegendTwips = colorClassHeight_ + 350;
    const int aroundTwips = dataListTop_ + colourLegendTwips + 160;
    const int panelHeight = summaryHeight + (aroundTwips + TwipsPerPixel - 1) / TwipsPerPixel;
    const int statusHeight = std::max(18, StatusBar1->sizeHint().height());
    const int formHeight = frameData->y() + panelHeight + statusHeight + ViewSpeed->height() + 10;
    resize(width() + formWidth - form_->width(), height() + std::max(0, formHeight - form_->height()));
    // Until the window system frames the window its frame is not known: room
    // is kept for a title bar and a border on the other sides.
    QRect area = available;
    if (frameGeometry().size() == size()) {
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        area.adjust(border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), -border, -border);
    }
    FormLayout::keepInside(*this, area);
    // The inner area takes its size now (a hidden window's layout waits for
    // the show), so that a job loaded before the first show is laid out and
    // drawn once, at the size it is shown at.
    layout()->invalidate();
    layout()->activate();
}

void FrmMap::showColorScaleLegend()
{
    ColorClass->show();
    for (QWidget* w : std::initializer_list<QWidget*>{Ref1, Ref2, Ref3, LabelRef1, LabelRef2, labelRef3})
        w->hide();
    recalcErrorAreas();
    if (mnuColorErrorMap->isChecked()) {
        colorClassTop_ = picErrorTop_ + picErrorHeight_ + 100;
        referenciaHeight_ = colorClassHeight_ + picErrorHeight_ + 100 + 350;
        PicError->show();
    } else {
        colorClassTop_ = picErrorTop_;
        referenciaHeight_ = colorClassHeight_ + 350;
        PicError->hide();
    }
    placeLegendContents();
    arrangeControls();
    systemServices().yield();
}

void FrmMap::showSimpleLegend()
{
    for (QWidget* w : std::initializer_list<QWidget*>{Ref1, Ref2, Ref3, LabelRef1, LabelRef2, labelRef3})
        w->show();
    ColorClass->hide();
    referenciaHeight_ = 1095;
    placeLegendContents();
    Form_Resize();
}

void FrmMap::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    saveSetting(QStringLiteral("printDescription"), QString::fromStdString(PrintSettings::printDescription));
    stopAnimation();
    unloadBoundaryEditor();
    // The program ends with its main window.
    QCoreApplication::exit(0);
}
