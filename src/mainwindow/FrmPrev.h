#pragma once

#include "PrintSurface.h"
#include "platform/SingleInstance.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QPrinter;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QWidget;
class PreviewPicture;

// The print preview: the printed page at its full size in a picture the user
// drags with the mouse or moves with two scroll bars, with the printer's name
// and (in Spanish) its sheet in the status bar. It also holds the page
// renderer (PrintPage.cpp), which draws the same page on the printer.
//
// One instance, created on first use (`instance()`, `isLoaded()`, `unload()`);
// the preview command releases it after each preview, so each one starts from
// the designed window.
//
// Geometry is kept in twips, as the page measures: 15 twips to the screen
// pixel. The window's outer size counts a frame of FrameWidthTwips x
// FrameHeightTwips around the inner area, the border and caption of a window.
class FrmPrev : public QDialog, public SingleInstance<FrmPrev> {
    Q_OBJECT

public:
    ~FrmPrev() override;

    static constexpr int TwipsPerPixel = 15;
    static constexpr int FrameWidthTwips = 120;
    static constexpr int FrameHeightTwips = 420;

    // One row of the main window's summary list: its caption and value.
    struct SummaryRow {
        QString caption;
        QString value;
    };
    // What the measuring and printing routines answer, twips.
    struct BlockSize {
        float width = 0;
        float height = 0;
    };

    // Renders the page into the page picture, then shows the window modal over
    // owner; returns when it is closed.
    void Preview(QWidget* owner);
    // Draws the whole page on target, a painter open on the printer or on the
    // page picture (PrintPage.cpp).
    void doThePrint(QPainter& target);

    void setCaptions();
    static QString paperSizeName(int code);
    void Form_Load();
    // The layout; also run by the renderer.
    void Form_Resize();

    // Dragging the page; x and y are twips in the page picture.
    void prevPicture_MouseDown(int button, int shift, float x, float y);
    void prevPicture_MouseMove(int button, int shift, float x, float y);
    void prevPicture_MouseUp(int button, int shift, float x, float y);
    void VScroll_Change();
    void HScroll_Change();
    void VScroll_Scroll();
    void HScroll_Scroll();
    // Print options and a new rendering; the button is hidden at load.
    void cmdOptions_Click();

    // Outer size of the window, twips.
    int windowWidthTwips() const;
    int windowHeightTwips() const;
    void setWindowWidthTwips(int width);
    void setWindowHeightTwips(int height);

    // The page picture: its size (the printer's page) and place in the
    // container, twips. A new size gives a new white picture.
    void setPageSize(int width, int height);
    float pageLeft() const { return pageLeft_; }
    float pageTop() const { return pageTop_; }
    int pageWidth() const { return pageWidth_; }
    int pageHeight() const { return pageHeight_; }
    const QImage& pageImage() const { return pageImage_; }
    // The container that clips the page, twips.
    int containerWidth() const { return containerWidth_; }
    int containerHeight() const { return containerHeight_; }
    // Status panels 1 (printer) and 2 (sheet).
    QString statusPanel(int panel) const;

    // What the last rendering drew, twips, in order.
    const std::vector<PrintSurface::Drawn>& pageRecord() const { return pageRecord_; }

    // The printer the page is laid out for: the one of the main window, made
    // there when it has none yet.
    static QPrinter& printer();
    // The printer's page and printable width, twips.
    static int printerPageWidth(QPrinter& printer);
    static int printerPageHeight(QPrinter& printer);
    static int printerScaleWidth(QPrinter& printer);
    static int printerScaleHeight(QPrinter& printer);

    bool dragging = false;
    float dragStartX = 0;
    float dragStartY = 0;

    QLabel* Image1;
    QLabel* Label1;
    QPushButton* cmdOptions;
    QWidget* container;
    QWidget* prevPicture; // the page, shown at full size
    QScrollBar* VScroll;
    QScrollBar* HScroll;
    QStatusBar* Status;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class SingleInstance<FrmPrev>;
    static void created(FrmPrev& form) { form.Form_Load(); }
    FrmPrev();

    // The renderer's pieces (PrintPage.cpp); they draw on drawTarget.
    BlockSize printText(const QString& text, float size, float y, float x);
    float legendItemWidth(const std::vector<SummaryRow>& rows);
    void setFont(int style);
    BlockSize legendSize(const std::vector<SummaryRow>& rows);
    BlockSize printLegend(const std::vector<SummaryRow>& rows, float& x, float& y);
    BlockSize printTextBox(const QString& text, float& x, float& y);
    // How far the page goes on below the map: the heading, the summary or the
    // description box, whichever is higher, and the colour legend (none for
    // nullptr), with the gaps between them.
    float heightBelowMap(const std::vector<SummaryRow>& rows, const QImage* legend);
    void drawBox(float x1, float y1, float x2, float y2);
    void drawPage(PrintSurface& surface, QPrinter* targetPrinter);
    // The page picture drawn afresh: white, then the page.
    void renderPage();
    void placePicture();

    // The surface drawn on while a page is drawn; none otherwise, since the
    // painter it wraps belongs to the caller.
    PrintSurface* drawTarget = nullptr;
    // W, SW, SH and P of the page being drawn, twips.
    float targetWidth_ = 0;
    float targetScaleWidth_ = 0;
    float targetScaleHeight_ = 0;
    float printableWidth_ = 0;
    std::vector<PrintSurface::Drawn> pageRecord_;

    QImage pageImage_;
    float pageLeft_ = 0;
    float pageTop_ = 0;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
    int containerLeft_ = 120;
    int containerTop_ = 480;
    int containerWidth_ = 0;
    int containerHeight_ = 0;
    QLabel* statusPrinter_;
    QLabel* statusSheet_;

    friend class PreviewPicture;
};
